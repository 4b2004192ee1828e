// A ray: origin and direction.
#pragma once
#include "point3.h"

class Ray {
 public:
  Point3 p;    // origin
  Point3 dir;  // direction, not necessarily unit length
  Ray() = default;
  Ray(const Point3& origin, const Point3& direction) : p(origin), dir(direction) {}
};
