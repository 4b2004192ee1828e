// bvn.polyline node: replaces the node's shape by a spline shape of corner knots
// at the shape's interpolated points (its own step setting), so every curve
// becomes straight segments. True when replaced, false when the object is no
// spline shape and cannot become one.
#include "engines/bezier_fit.h"
#include "maxapi.h"
#include "maxscript/maxscript.h"
#include "maxscript/maxwrapper/mxsobjects.h"
#include "maxscript/foundation/numbers.h"
#include "maxscript/foundation/3dmath.h"
#include "script/geometry_primitives.h"
#include "splshape.h"

namespace {

Primitive polyline_pf(_M("polyline"), _M("bvn"), polyline_cf);

}  // namespace

Value* polyline_cf(Value** arg_list, int count) {
  check_arg_count(bvn.polyline, 1, count);
  if (!is_node(arg_list[0])) throw TypeError(_M("bvn.polyline"), arg_list[0], &MAXNode_class);
  INode* node = arg_list[0]->to_node();  // raises the deleted-object error for a deleted node

  const TimeValue t = GetCOREInterface()->GetTime();
  geometry_script::ObjectHolder converted;
  SplineShape* source = geometry_script::EvalSplineShape(node, t, converted);
  if (!source) return &false_value;
  PolyShape lines;
  source->shape.MakePolyShape(lines, PSHAPE_BUILTIN_STEPS, FALSE);

  auto* result = new SplineShape();
  BezierShape polyline = bvn::PolylineShape(lines);
  result->shape = polyline;
  geometry_script::ReplaceNodeObject(node, result, t);
  return &true_value;
}
