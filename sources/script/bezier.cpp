// bvn.bezier node tolerance: replaces the node's shape by cubic Bezier splines
// fitted to its interpolated lines, split at turns above 30 degrees, each
// segment within tolerance times the line's bounding-box diagonal. True when
// replaced, false when the object is no spline shape and cannot become one.
#include "engines/bezier_fit.h"
#include "engines/finite.h"
#include "maxapi.h"
#include "maxscript/maxscript.h"
#include "maxscript/maxwrapper/mxsobjects.h"
#include "maxscript/foundation/numbers.h"
#include "maxscript/foundation/3dmath.h"
#include "script/geometry_primitives.h"
#include "splshape.h"

namespace {

Primitive bezier_pf(_M("bezier"), _M("bvn"), bezier_cf);

// Knots and handles all finite numbers: a fit of far-out lines can overflow, and a shape
// holding infinity spreads it into everything built on it and cannot be saved.
bool FiniteShape(BezierShape& shape) {
  for (int s = 0; s < shape.splineCount; ++s) {
    Spline3D* spline = shape.splines[s];
    for (int k = 0; k < spline->KnotCount(); ++k)
      if (!bvn::Finite(spline->GetKnotPoint(k)) || !bvn::Finite(spline->GetInVec(k)) ||
          !bvn::Finite(spline->GetOutVec(k)))
        return false;
  }
  return true;
}

}  // namespace

Value* bezier_cf(Value** arg_list, int count) {
  check_arg_count(bvn.bezier, 2, count);
  INode* node = arg_list[0]->to_node();
  bvn::BezierParams params;
  params.tolerance = arg_list[1]->to_float();

  const TimeValue t = GetCOREInterface()->GetTime();
  geometry_script::ObjectHolder converted;
  SplineShape* source = geometry_script::EvalSplineShape(node, t, converted);
  if (!source) return &false_value;
  PolyShape lines;
  source->shape.MakePolyShape(lines, PSHAPE_BUILTIN_STEPS, FALSE);

  BezierShape fitted = bvn::FittedShape(lines, params);
  if (!FiniteShape(fitted)) throw RuntimeError(_M("bvn.bezier: the fitted curves reach beyond finite numbers; the shape is left as it was: "), arg_list[0]);
  auto* result = new SplineShape();
  result->shape = fitted;
  geometry_script::ReplaceNodeObject(node, result, t);
  return &true_value;
}
