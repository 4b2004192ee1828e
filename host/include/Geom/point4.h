// Four-component float vector (colours with alpha, homogeneous points).
#pragma once
#include <cmath>
#include "Geom/point3.h"

class Point4 {
 public:
  float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;

  Point4() = default;
  constexpr Point4(float ax, float ay, float az, float aw) : x(ax), y(ay), z(az), w(aw) {}
  Point4(const Point3& p, float aw) : x(p.x), y(p.y), z(p.z), w(aw) {}

  // Any index of 0 or below reads x, 1 reads y, 2 reads z and every index of 3 or more reads w, so
  // an out-of-range index such as 7 or -1 still returns a component instead of failing.
  float& operator[](int i) { return i <= 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
  const float& operator[](int i) const { return i <= 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
  Point4 operator+(const Point4& o) const { return Point4(x + o.x, y + o.y, z + o.z, w + o.w); }
  Point4 operator-(const Point4& o) const { return Point4(x - o.x, y - o.y, z - o.z, w - o.w); }
  Point4 operator*(float f) const { return Point4(x * f, y * f, z * f, w * f); }
  // Exact float comparison with no tolerance, so values that differ only by rounding compare
  // unequal.
  bool operator==(const Point4& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
  bool operator!=(const Point4& o) const { return !(*this == o); }
  // All four components count, w included: (1, 2, 2, 4) gives sqrt(1 + 4 + 4 + 16) = 5.
  float Length() const { return std::sqrt(x * x + y * y + z * z + w * w); }
  // Drops w without dividing by it.
  Point3 XYZ() const { return Point3(x, y, z); }
};
