// bvn.spl2str node: the node's spline shape as text (see engines/mesh_text.h),
// headed by the shape's step count, placed by the node's rotation, scale and
// object offset, in millimetres; undefined when the object is no spline shape.
#include "engines/mesh_text.h"
#include "maxapi.h"
#include "maxscript/maxscript.h"
#include "maxscript/maxwrapper/mxsobjects.h"
#include "maxscript/foundation/numbers.h"
#include "maxscript/foundation/3dmath.h"
#include "script/geometry_primitives.h"
#include "splshape.h"

namespace {

Primitive spl2str_pf(_M("spl2str"), _M("bvn"), spl2str_cf);

}  // namespace

Value* spl2str_cf(Value** arg_list, int count) {
  check_arg_count(bvn.spl2str, 1, count);
  INode* node = arg_list[0]->to_node();
  const float mm = geometry_script::MillimetreInSystemUnits(_M("bvn.spl2str"));

  const TimeValue t = GetCOREInterface()->GetTime();
  geometry_script::ObjectHolder converted;
  SplineShape* spline = geometry_script::EvalSplineShape(node, t, converted);
  if (!spline) return &undefined;
  const Matrix3 tm = geometry_script::WriteTransform(node, t);
  BezierShape& shape = spline->shape;
  return geometry_script::AnsiStringValue(bvn::WriteShapeText(shape, shape.steps, tm, mm));
}
