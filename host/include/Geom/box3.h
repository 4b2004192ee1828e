// Axis-aligned 3D box. A fresh box is empty (min above max) until a point is added.
#pragma once
#include <algorithm>

#include "Geom/matrix3.h"
#include "Geom/point3.h"

// An axis-aligned box held as two corners; a default box is empty until a point is added.
class Box3 {
 public:
  // The sentinels are reversed (min at 1e30, max at -1e30), so the first += sets both corners to
  // that point, and IsEmpty holds until then because pmin exceeds pmax on every axis.
  Point3 pmin{1e30f, 1e30f, 1e30f};
  Point3 pmax{-1e30f, -1e30f, -1e30f};

  Box3() = default;
  Box3(const Point3& p, const Point3& q) : pmin(p), pmax(q) {}

  void Init() { pmin = Point3(1e30f, 1e30f, 1e30f); pmax = Point3(-1e30f, -1e30f, -1e30f); }
  bool IsEmpty() const { return pmin.x > pmax.x || pmin.y > pmax.y || pmin.z > pmax.z; }
  Point3 Min() const { return pmin; }
  Point3 Max() const { return pmax; }
  Point3 Center() const { return (pmin + pmax) * 0.5f; }
  // An empty box gives a zero width rather than the difference of the sentinels, which would be
  // about -2e30 per axis.
  Point3 Width() const { return IsEmpty() ? Point3(0.0f, 0.0f, 0.0f) : pmax - pmin; }
  // Corner i: bit 0 picks max x, bit 1 max y, bit 2 max z.
  Point3 operator[](int i) const {
    return Point3((i & 1) ? pmax.x : pmin.x, (i & 2) ? pmax.y : pmin.y, (i & 4) ? pmax.z : pmin.z);
  }

  Box3& operator+=(const Point3& p) {
    pmin = Point3(std::min(pmin.x, p.x), std::min(pmin.y, p.y), std::min(pmin.z, p.z));
    pmax = Point3(std::max(pmax.x, p.x), std::max(pmax.y, p.y), std::max(pmax.z, p.z));
    return *this;
  }
  Box3& operator+=(const Box3& b) {
    // The empty case must be skipped: adding its pmin (1e30) and then its pmax (-1e30) as points
    // would stretch this box to span ±1e30 on every axis.
    if (b.IsEmpty()) return *this;
    *this += b.pmin;
    return *this += b.pmax;
  }
  Box3 operator+(const Point3& p) const { Box3 r = *this; return r += p; }
  Box3 operator+(const Box3& b) const { Box3 r = *this; return r += b; }
  // The box around the eight transformed corners.
  Box3 operator*(const Matrix3& m) const {
    // Transforming the sentinel corners would give a huge non-empty box, so an empty box is
    // returned unchanged.
    if (IsEmpty()) return *this;
    Box3 r;
    for (int i = 0; i < 8; ++i) r += (*this)[i] * m;
    return r;
  }
  Box3& operator*=(const Matrix3& m) { return *this = *this * m; }
  void Scale(float s) {
    // Scales the half-extent about the centre: a box from 0 to 4 with s = 0.5 has centre 2 and
    // half-extent 1, giving 1 to 3.
    Point3 c = Center(), h = (pmax - pmin) * (0.5f * s);
    pmin = c - h;
    pmax = c + h;
  }
  void Translate(const Point3& p) { pmin += p; pmax += p; }
  void EnlargeBy(float s) { pmin -= Point3(s, s, s); pmax += Point3(s, s, s); }
  bool Contains(const Point3& p) const {
    return p.x >= pmin.x && p.x <= pmax.x && p.y >= pmin.y && p.y <= pmax.y && p.z >= pmin.z &&
           p.z <= pmax.z;
  }
  // An axis-aligned box lies inside another exactly when both of its corners do.
  bool Contains(const Box3& b) const { return !b.IsEmpty() && Contains(b.pmin) && Contains(b.pmax); }
  bool Intersects(const Box3& b) const {
    // The intervals are closed, so boxes that only touch on a face, edge or corner count as
    // intersecting.
    return !IsEmpty() && !b.IsEmpty() && pmin.x <= b.pmax.x && b.pmin.x <= pmax.x &&
           pmin.y <= b.pmax.y && b.pmin.y <= pmax.y && pmin.z <= b.pmax.z && b.pmin.z <= pmax.z;
  }
  bool operator==(const Box3& b) const { return pmin == b.pmin && pmax == b.pmax; }
  bool operator!=(const Box3& b) const { return !(*this == b); }
};
