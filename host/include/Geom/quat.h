// Unit quaternions, angle-axis rotations and scale values.
#pragma once
#include <cmath>
#include "Geom/point3.h"

class Matrix3;

class Quat {
 public:
  float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;

  Quat() = default;
  constexpr Quat(float X, float Y, float Z, float W) : x(X), y(Y), z(Z), w(W) {}
  Quat(const Point3& axis, float angle);  // rotation by angle (radians) about axis
  explicit Quat(const Matrix3& m);        // rotation part of a matrix

  void Identity() { x = y = z = 0.0f; w = 1.0f; }
  bool IsIdentity() const { return x == 0.0f && y == 0.0f && z == 0.0f && w == 1.0f; }
  Quat& Normalize();
  Quat Conjugate() const { return Quat(-x, -y, -z, w); }
  Quat Inverse() const;
  // Quaternion product: (a * b) rotates by a first, then by b (row-vector order, as matrices).
  Quat operator*(const Quat& o) const;
  Quat& operator*=(const Quat& o) { return *this = *this * o; }
  bool operator==(const Quat& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
  bool operator!=(const Quat& o) const { return !(*this == o); }
  void MakeMatrix(Matrix3& m) const;  // m becomes the rotation, translation zero
  float Scalar() const { return w; }
  Point3 Vector() const { return Point3(x, y, z); }
};

// Rotation by an angle about an axis.
class AngAxis {
 public:
  Point3 axis{0.0f, 0.0f, 1.0f};
  float angle = 0.0f;
  AngAxis() = default;
  AngAxis(const Point3& ax, float ang) : axis(ax), angle(ang) {}
  explicit AngAxis(const Quat& q);
};

// A scale along the axes of a rotated frame.
class ScaleValue {
 public:
  Point3 s{1.0f, 1.0f, 1.0f};
  Quat q;
  ScaleValue() = default;
  explicit ScaleValue(const Point3& as) : s(as) {}
  ScaleValue(const Point3& as, const Quat& aq) : s(as), q(aq) {}
  float& operator[](int i) { return s[i]; }
  const float& operator[](int i) const { return s[i]; }
};

Quat QFromAngAxis(float angle, const Point3& axis);
void QuatToMatrix(const Quat& q, Matrix3& m);
Quat Slerp(const Quat& p, const Quat& q, float t);
