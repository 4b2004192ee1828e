// Colours of materials and lights: red, green and blue as floats, 1 = full.
#pragma once
#include "Geom/point3.h"

class Color {
 public:
  float r = 0, g = 0, b = 0;
  Color() = default;
  Color(float r_, float g_, float b_) : r(r_), g(g_), b(b_) {}
  explicit Color(const Point3& p) : r(p.x), g(p.y), b(p.z) {}
  explicit operator Point3() const { return Point3(r, g, b); }
  bool operator==(const Color& o) const { return r == o.r && g == o.g && b == o.b; }
};
