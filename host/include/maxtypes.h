// Basic host types: characters, time, class identities and super classes.
#pragma once
#include "win/wintypes.h"

typedef wchar_t MCHAR;
// Pastes L onto its argument, so _M("abc") becomes the wide literal L"abc"; it works only on
// literals.
#define _M(x) L##x

typedef int TimeValue;
// Times are counted in ticks, with this many ticks in one second.
#define TIME_TICKSPERSEC 4800
// The lowest TimeValue; one above it, TIME_NegInfinity + 1, is the value both ends of an empty
// Interval hold.
#define TIME_NegInfinity ((TimeValue)0x80000000)
#define TIME_PosInfinity ((TimeValue)0x7fffffff)
// Frame n is tick n * 160, e.g. frame 10 is tick 1600.
inline int GetTicksPerFrame() { return 160; }  // 30 frames per second

typedef unsigned long ULONG;
typedef ULONG SClass_ID;

// Two-part class identity.
class Class_ID {
 public:
  // The default identity has both parts all ones, so it compares unequal to any identity with
  // another part.
  constexpr Class_ID() : a_(0xffffffff), b_(0xffffffff) {}
  constexpr Class_ID(ULONG a, ULONG b) : a_(a), b_(b) {}
  constexpr ULONG PartA() const { return a_; }
  constexpr ULONG PartB() const { return b_; }
  constexpr bool operator==(const Class_ID& o) const { return a_ == o.a_ && b_ == o.b_; }
  constexpr bool operator!=(const Class_ID& o) const { return !(*this == o); }
  // Orders by part A and then part B, so (1, 9) sorts before (2, 0); this lets Class_ID key
  // ordered containers.
  constexpr bool operator<(const Class_ID& o) const { return a_ < o.a_ || (a_ == o.a_ && b_ < o.b_); }

 private:
  ULONG a_, b_;
};

// Function-publishing interface identity.
class Interface_ID {
 public:
  constexpr Interface_ID() : a_(0xffffffff), b_(0xffffffff) {}
  constexpr Interface_ID(ULONG a, ULONG b) : a_(a), b_(b) {}
  constexpr ULONG PartA() const { return a_; }
  constexpr ULONG PartB() const { return b_; }
  constexpr bool operator==(const Interface_ID& o) const { return a_ == o.a_ && b_ == o.b_; }
  constexpr bool operator!=(const Interface_ID& o) const { return !(*this == o); }

 private:
  ULONG a_, b_;
};

// Super classes.
#define GEN_DERIVOB_CLASS_ID 0x00000002
#define DERIVOB_CLASS_ID 0x00000003
#define WSM_DERIVOB_CLASS_ID 0x00000004
#define GEOMOBJECT_CLASS_ID 0x00000010
#define CAMERA_CLASS_ID 0x00000020
#define LIGHT_CLASS_ID 0x00000030
#define SHAPE_CLASS_ID 0x00000040
#define HELPER_CLASS_ID 0x00000050
#define OSM_CLASS_ID 0x00000810
#define WSM_CLASS_ID 0x00000820
#define WSM_OBJECT_CLASS_ID 0x00000830
#define SCENE_EXPORT_CLASS_ID 0x00000a20
#define BASENODE_CLASS_ID 0x00000001
#define MATERIAL_CLASS_ID 0x00000c00
#define TEXMAP_CLASS_ID 0x00000c10
#define REF_TARGET_CLASS_ID 0x200
#define PARAMETER_BLOCK2_CLASS_ID 0x00000082

// Object class identities of the standard geometry objects.
#define EPOLYOBJ_CLASS_ID Class_ID(0x1bf8338d, 0x192f6098)
#define POLYOBJ_CLASS_ID Class_ID(0x5d21369a, 0x4ecb4ba9)
#define TRIOBJ_CLASS_ID Class_ID(0x0009, 0)
#define EDITTRIOBJ_CLASS_ID Class_ID(0xe44f10b3, 0)
#define SPLINESHAPE_CLASS_ID Class_ID(0x0000000a, 0)
#define LINEARSHAPE_CLASS_ID Class_ID(0x0000000b, 0)
#define GENERIC_SHAPE_CLASS_ID Class_ID(0x0000000d, 0)
#define defObjectClassID Class_ID(0x0000af00, 0)
#define mapObjectClassID Class_ID(0x0000af01, 0)
#define polyObjectClassID POLYOBJ_CLASS_ID
#define triObjectClassID TRIOBJ_CLASS_ID
#define splineShapeClassID SPLINESHAPE_CLASS_ID

// Time interval [start, end] with the host's special values.
class Interval {
 public:
  // An empty interval is held as both ends at TIME_NegInfinity + 1, the same pair NEVER builds.
  constexpr Interval() : start_(TIME_NegInfinity + 1), end_(TIME_NegInfinity + 1) {}  // empty
  constexpr Interval(TimeValue s, TimeValue e) : start_(s), end_(e) {}
  constexpr TimeValue Start() const { return start_; }
  constexpr TimeValue End() const { return end_; }
  void Set(TimeValue s, TimeValue e) { start_ = s; end_ = e; }
  void SetStart(TimeValue s) { start_ = s; }
  void SetEnd(TimeValue e) { end_ = e; }
  // Gives the same pair as FOREVER, which InInterval accepts for every TimeValue.
  void SetInfinite() { start_ = TIME_NegInfinity; end_ = TIME_PosInfinity; }
  void SetEmpty() { start_ = end_ = TIME_NegInfinity + 1; }
  void SetInstant(TimeValue t) { start_ = end_ = t; }
  // Only that exact pair counts as empty: Interval(5, 3) is not Empty(), yet InInterval is false
  // for every t because no t is both >= 5 and <= 3.
  bool Empty() const { return start_ == TIME_NegInfinity + 1 && end_ == TIME_NegInfinity + 1; }
  // Both ends are inclusive, so Interval(0, 10) contains 0 and 10.
  bool InInterval(TimeValue t) const { return !Empty() && t >= start_ && t <= end_; }
  // Intersection keeps the later start and the earlier end: [0, 100] & [50, 200] gives [50, 100],
  // while [0, 10] & [20, 30] gives start 20 past end 10 and so the empty interval.
  Interval operator&(const Interval& o) const {
    if (Empty() || o.Empty()) return Interval();
    TimeValue s = start_ > o.start_ ? start_ : o.start_;
    TimeValue e = end_ < o.end_ ? end_ : o.end_;
    return s > e ? Interval() : Interval(s, e);
  }
  Interval& operator&=(const Interval& o) { return *this = *this & o; }
  bool operator==(const Interval& o) const { return start_ == o.start_ && end_ == o.end_; }
  bool operator!=(const Interval& o) const { return !(*this == o); }

 private:
  TimeValue start_, end_;
};

#define FOREVER Interval(TIME_NegInfinity, TIME_PosInfinity)
#define NEVER Interval(TIME_NegInfinity + 1, TIME_NegInfinity + 1)
