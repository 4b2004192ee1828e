// bvn.str2spl text [tm:<matrix>]: a new spline-shape node from a spline text
// (see engines/mesh_text.h). A text outside the format raises a runtime error
// naming what is wrong and where, and creates nothing.
#include "engines/mesh_text.h"
#include "maxscript/maxscript.h"
#include "maxscript/maxwrapper/mxsobjects.h"
#include "maxscript/foundation/numbers.h"
#include "maxscript/foundation/3dmath.h"
#include "script/geometry_primitives.h"
#include "splshape.h"

namespace {

Primitive str2spl_pf(_M("str2spl"), _M("bvn"), str2spl_cf);

}  // namespace

Value* str2spl_cf(Value** arg_list, int count) {
  check_arg_count_with_keys(bvn.str2spl, 1, count);
  const std::string text = geometry_script::ToAnsi(arg_list[0]->to_string());
  const Matrix3 tm = geometry_script::KeyTransform(arg_list, count);
  const float mm = geometry_script::MillimetreInSystemUnits(_M("bvn.str2spl"));

  BezierShape shape;
  std::string error;
  if (!bvn::ReadShapeText(text, mm, shape, error))
    // The message quotes the script text, which crossed the boundary in the system code page.
    throw RuntimeError(_M("bvn.str2spl: "), geometry_script::FromAnsi(error).c_str());
  auto* obj = new SplineShape();
  obj->shape = shape;
  return geometry_script::NewNodeValue(obj, tm);
}
