// bvn.str2mesh text [tm:<matrix>]: a new editable-mesh node from a mesh text
// (see engines/mesh_text.h). A text outside the format raises a runtime error
// naming what is wrong and where, and creates nothing.
#include "engines/mesh_text.h"
#include "maxscript/maxscript.h"
#include "maxscript/maxwrapper/mxsobjects.h"
#include "maxscript/foundation/numbers.h"
#include "maxscript/foundation/3dmath.h"
#include "script/geometry_primitives.h"
#include "triobj.h"

namespace {

Primitive str2mesh_pf(_M("str2mesh"), _M("bvn"), str2mesh_cf);

}  // namespace

Value* str2mesh_cf(Value** arg_list, int count) {
  check_arg_count_with_keys(bvn.str2mesh, 1, count);
  const std::string text = geometry_script::ToAnsi(arg_list[0]->to_string());
  const Matrix3 tm = geometry_script::KeyTransform(arg_list, count);
  const float mm = geometry_script::MillimetreInSystemUnits(_M("bvn.str2mesh"));

  Mesh mesh;
  std::string error;
  if (!bvn::ReadMeshText(text, mm, mesh, error))
    // The message quotes the script text, which crossed the boundary in the system code page.
    throw RuntimeError(_M("bvn.str2mesh: "), geometry_script::FromAnsi(error).c_str());
  TriObject* obj = CreateNewTriObject();
  obj->mesh = std::move(mesh);
  obj->mesh.InvalidateGeomCache();
  return geometry_script::NewNodeValue(obj, tm);
}
