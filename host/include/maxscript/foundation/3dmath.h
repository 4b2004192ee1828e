// Points and matrices.
#pragma once
#include "maxscript/kernel/value.h"

class Point2Value : public Value {
 public:
  explicit Point2Value(const Point2& v) : p(v) {}
  Point2Value(float x, float y) : p(x, y) {}
  ValueMetaClass* tag() const override { return &Point2_class; }
  Point2 to_point2() override { return p; }
  // Widening sets z to zero, so Point2Value(1, 2) converts to Point3(1, 2, 0).
  Point3 to_point3() override { return Point3(p.x, p.y, 0.0f); }
  void sprin1(CharStream* s) override;
  Value* get_property(Name* prop) override;  // x, y
  Value* set_property(Name* prop, Value* val) override;
  bool equals(Value* other) override;

  // The point is held by value; to_point2 and to_point3 return copies of it, so changing a
  // returned point leaves p unchanged.
  Point2 p;
};

class Point3Value : public Value {
 public:
  explicit Point3Value(const Point3& v) : p(v) {}
  Point3Value(float x, float y, float z) : p(x, y, z) {}
  ValueMetaClass* tag() const override { return &Point3_class; }
  Point3 to_point3() override { return p; }
  // Narrowing drops z, so Point3Value(1, 2, 3) converts to Point2(1, 2).
  Point2 to_point2() override { return Point2(p.x, p.y); }
  void sprin1(CharStream* s) override;
  Value* get_property(Name* prop) override;  // x, y, z
  Value* set_property(Name* prop, Value* val) override;
  bool equals(Value* other) override;

  Point3 p;
};

class Matrix3Value : public Value {
 public:
  // The matrix is copied into m, so later changes to the argument do not reach this value, and
  // to_matrix3 likewise returns a copy.
  explicit Matrix3Value(const Matrix3& v) : m(v) {}
  ValueMetaClass* tag() const override { return &Matrix3_class; }
  Matrix3 to_matrix3() override { return m; }
  // (matrix3 [1,0,0] [0,1,0] [0,0,1] [0,0,0])
  void sprin1(CharStream* s) override;
  Value* get_property(Name* prop) override;  // row1..row4, translation, pos
  Value* set_property(Name* prop, Value* val) override;
  bool equals(Value* other) override;

  Matrix3 m;
};
