/*
 * Brings the context box's two corners back through the inverse context matrix, then turns them by
 * the context's rotation; ContextAxis reuses that stored inverse to map directions.
 */
#include "engines/context_extent.h"

namespace bvn {

ContextExtent MeasureContext(const Matrix3& tm, const Box3& box) {
  ContextExtent ext;
  ext.itm = Inverse(tm);
  ext.min = ext.itm.PointTransform(box.pmin);
  ext.max = ext.itm.PointTransform(box.pmax);
  // NoTrans and NoScale leave only the rotation, so the corners are turned but neither moved nor
  // rescaled.
  Matrix3 rot = tm;
  rot.NoTrans();
  rot.NoScale();
  ext.min = rot.PointTransform(ext.min);
  ext.max = rot.PointTransform(ext.max);
  return ext;
}

Point3 ContextAxis(const ContextExtent& ext, const Point3& axis) {
  return Normalize(ext.itm.VectorTransform(axis));
}

}  // namespace bvn
