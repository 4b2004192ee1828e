// Script values: the base class every script-visible value derives from, the
// classes that describe them, the shared constants and the collector.
//
// Plug-in code makes values with `new` and never deletes them. Every value made
// with `new` is owned by the collector, which frees the unreachable ones when
// the host reaches a safe point (between top-level listener statements, or at a
// reset). A value that C++ code keeps across safe points must be pinned with
// make_heap_static(). Values that are static objects (the constants below,
// primitives) are never collected. A class derived from Value must have Value
// as its first (or only) base.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include "maxtypes.h"
#include "Geom/matrix3.h"
#include "Geom/point2.h"
#include "Geom/point3.h"

class Value;
class Name;
class BitArray;
class INode;
class Bitmap;

// Text sink the values print themselves into.
class CharStream {
 public:
  virtual ~CharStream() = default;
  virtual void puts(const MCHAR* s) = 0;
  void putch(MCHAR c);
  void printf(const MCHAR* fmt, ...);
};

// Collects the text in memory.
class StringStream : public CharStream {
 public:
  void puts(const MCHAR* s) override { text_ += s; }
  const MCHAR* to_string() const { return text_.c_str(); }
  const std::wstring& str() const { return text_; }
  void clear() { text_.clear(); }

 private:
  std::wstring text_;
};

// Writes UTF-8 to a C stream.
class FileStream : public CharStream {
 public:
  explicit FileStream(FILE* f) : file_(f) {}
  void puts(const MCHAR* s) override;

 private:
  FILE* file_;
};

// Hooks through which code outside the runtime (the scene layer) gives a class
// its script properties and methods without subclassing.
typedef Value* (*property_get_hook)(Value* self, Name* prop);
typedef Value* (*property_set_hook)(Value* self, Name* prop, Value* val);
typedef Value* (*method_call_hook)(Value* self, Name* method, Value** arg_list, int count);

class ValueMetaClass;

// Base of all script values.
class Value {
 public:
  Value() = default;
  Value(const Value&) = delete;
  Value& operator=(const Value&) = delete;
  virtual ~Value() = default;

  // Values made with new are registered with the collector.
  static void* operator new(size_t size);
  static void operator delete(void* p);

  virtual ValueMetaClass* tag() const;
  bool is_kind_of(const ValueMetaClass* c) const;

  // The host's conversions; each throws ConversionError for values of another kind.
  virtual int to_int();
  virtual int64_t to_int64();
  virtual float to_float();
  virtual double to_double() { return to_float(); }
  virtual const MCHAR* to_string();
  virtual BOOL to_bool();
  virtual Point3 to_point3();
  virtual Point2 to_point2();
  virtual Matrix3 to_matrix3();
  virtual BitArray& to_bitarray();
  virtual INode* to_node();
  virtual Bitmap* to_bitmap();
  virtual Name* to_name();

  // Readable form (strings quoted, as the listener echoes them).
  virtual void sprin1(CharStream* s);
  // Display form (strings as their text, as print and format write them).
  virtual void sprint(CharStream* s) { sprin1(s); }

  // Script access: obj.prop, obj.prop = v, obj[i], obj[i] = v, fn args, obj.method args.
  // The defaults consult the class's hooks and otherwise raise the host's errors.
  virtual Value* get_property(Name* prop);
  virtual Value* set_property(Name* prop, Value* val);
  virtual Value* get_index(Value* index);
  virtual Value* put_index(Value* index, Value* val);
  virtual Value* apply(Value** arg_list, int count);
  virtual Value* call_method(Name* method, Value** arg_list, int count);
  virtual bool is_function() const { return false; }
  // Value equality as the listener's == sees it; identity unless a class says otherwise.
  virtual bool equals(Value* other) { return other == this; }

  // Keeps a heap value alive for the rest of the session.
  Value* make_heap_static();
  bool is_heap_static() const { return pinned_; }

  // Pushes the values this value refers to, so the collector keeps them.
  virtual void gc_trace(std::vector<Value*>& children) {}

 private:
  friend class Collector;
  uint32_t gc_epoch_ = 0;
  bool pinned_ = false;
};

// The class of a value: its name, its base and its optional property hooks.
class ValueMetaClass : public Value {
 public:
  ValueMetaClass(const MCHAR* name, ValueMetaClass* base = nullptr) : name_(name), base_(base) {}
  ValueMetaClass* tag() const override;
  const MCHAR* name() const { return name_; }
  ValueMetaClass* base() const { return base_; }
  void sprin1(CharStream* s) override { s->puts(name_); }

  property_get_hook get_hook = nullptr;
  property_set_hook set_hook = nullptr;
  method_call_hook call_hook = nullptr;

 private:
  const MCHAR* name_;
  ValueMetaClass* base_;
};

extern ValueMetaClass Value_class;
extern ValueMetaClass ValueMetaClass_class;
extern ValueMetaClass Number_class;
extern ValueMetaClass Integer_class;
extern ValueMetaClass Integer64_class;
extern ValueMetaClass Float_class;
extern ValueMetaClass Boolean_class;
extern ValueMetaClass UndefinedClass_class;
extern ValueMetaClass OkClass_class;
extern ValueMetaClass UnsuppliedClass_class;
extern ValueMetaClass String_class;
extern ValueMetaClass Name_class;
extern ValueMetaClass Array_class;
extern ValueMetaClass BitArray_class;
extern ValueMetaClass Point2_class;
extern ValueMetaClass Point3_class;
extern ValueMetaClass Matrix3_class;
extern ValueMetaClass MAXNode_class;
extern ValueMetaClass MAXBitMap_class;
extern ValueMetaClass Function_class;
extern ValueMetaClass Struct_class;

#define class_tag(c) (&c##_class)

// The singletons: undefined, ok, unsupplied (a keyword argument not given) and the
// marker that separates positional from keyword arguments.
class Undefined : public Value {
 public:
  ValueMetaClass* tag() const override { return &UndefinedClass_class; }
  void sprin1(CharStream* s) override { s->puts(_M("undefined")); }
};
class Ok : public Value {
 public:
  ValueMetaClass* tag() const override { return &OkClass_class; }
  void sprin1(CharStream* s) override { s->puts(_M("OK")); }
};
class Unsupplied : public Value {
 public:
  ValueMetaClass* tag() const override { return &UnsuppliedClass_class; }
  void sprin1(CharStream* s) override { s->puts(_M("unsupplied")); }
};
class KeyArgMarker : public Value {
 public:
  void sprin1(CharStream* s) override { s->puts(_M("<keyarg_marker>")); }
};

extern Undefined undefined;
extern Ok ok;
extern Unsupplied unsupplied;
extern KeyArgMarker keyarg_marker_value;

// The collector over values made with new.
class Collector {
 public:
  // Frees every heap value not reachable from the pinned values, the registered
  // globals and extra_roots. Call only where no C++ frame holds an unpinned value.
  static void collect(const std::vector<Value*>& extra_roots = {});
  // Number of heap values alive (for tests and diagnostics).
  static size_t live_count();
};

// Readable and display texts of a value.
std::wstring sprin1_string(Value* v);
std::wstring sprint_string(Value* v);
// UTF-8 form of a wide text (the host's text towards the outside).
std::string wide_to_utf8(const std::wstring& s);
std::wstring utf8_to_wide(const std::string& s);

// Type predicates (null-safe; derived classes count as their base).
inline bool is_undefined(const Value* v) { return v && v->tag() == &UndefinedClass_class; }
inline bool is_unsupplied(const Value* v) { return v && v->tag() == &UnsuppliedClass_class; }
inline bool is_integer(const Value* v) { return v && v->is_kind_of(&Integer_class); }
inline bool is_integer64(const Value* v) { return v && v->is_kind_of(&Integer64_class); }
inline bool is_float(const Value* v) { return v && v->is_kind_of(&Float_class); }
inline bool is_number(const Value* v) { return v && v->is_kind_of(&Number_class); }
inline bool is_bool(const Value* v) { return v && v->is_kind_of(&Boolean_class); }
inline bool is_string(const Value* v) { return v && v->is_kind_of(&String_class); }
inline bool is_name(const Value* v) { return v && v->is_kind_of(&Name_class); }
inline bool is_array(const Value* v) { return v && v->is_kind_of(&Array_class); }
inline bool is_bitarray(const Value* v) { return v && v->is_kind_of(&BitArray_class); }
inline bool is_point2(const Value* v) { return v && v->is_kind_of(&Point2_class); }
inline bool is_point3(const Value* v) { return v && v->is_kind_of(&Point3_class); }
inline bool is_matrix3(const Value* v) { return v && v->is_kind_of(&Matrix3_class); }
inline bool is_node(const Value* v) { return v && v->is_kind_of(&MAXNode_class); }
inline bool is_bitmap(const Value* v) { return v && v->is_kind_of(&MAXBitMap_class); }
inline bool is_function(const Value* v) { return v && v->is_function(); }
