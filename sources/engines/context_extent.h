// The object's extent as the array and slice modifiers measure it: the context box
// brought back through the inverse context matrix, then turned by the context's
// rotation alone (translation and scale removed).
#pragma once
#include "Geom/box3.h"
#include "Geom/matrix3.h"

namespace bvn {

struct ContextExtent {
  Matrix3 itm;   // inverse of the context matrix
  Point3 min, max;
  Point3 Size() const { return max - min; }
};

// tm: object space to context space; box: the object's box in context space.
ContextExtent MeasureContext(const Matrix3& tm, const Box3& box);
// itm applied as a vector (no translation) to axis, normalised.
Point3 ContextAxis(const ContextExtent& ext, const Point3& axis);

}  // namespace bvn
