// Whether numbers reaching an engine are finite. A NaN or an infinity (from a scene file,
// a controller, or a mesh that already holds one) is invalid input to every engine: it
// would spread into every vertex it touches.
#pragma once
#include <cmath>
#include <initializer_list>

#include "Geom/matrix3.h"
#include "Geom/point3.h"

namespace bvn {

inline bool Finite(std::initializer_list<float> values) {
  for (float v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

inline bool Finite(const Point3& p) { return Finite({p.x, p.y, p.z}); }

inline bool Finite(const Matrix3& tm) {
  for (int r = 0; r < 4; ++r)
    if (!Finite(tm.GetRow(r))) return false;
  return true;
}

}  // namespace bvn
