// bvn.mesh2str node [map:<bool>]: the node's mesh as text (see engines/mesh_text.h),
// placed by the node's rotation, scale and object offset, in millimetres;
// undefined when the object cannot become a mesh.
#include "engines/mesh_text.h"
#include "maxapi.h"
#include "maxscript/maxscript.h"
#include "maxscript/maxwrapper/mxsobjects.h"
#include "maxscript/foundation/numbers.h"
#include "maxscript/foundation/3dmath.h"
#include "script/geometry_primitives.h"
#include "triobj.h"

namespace {

Primitive mesh2str_pf(_M("mesh2str"), _M("bvn"), mesh2str_cf);

}  // namespace

Value* mesh2str_cf(Value** arg_list, int count) {
  check_arg_count_with_keys(bvn.mesh2str, 1, count);
  INode* node = arg_list[0]->to_node();
  Value* mapArg = _get_key_arg(arg_list, count, Name::intern(_M("map")));
  const bool writeMaps = mapArg == &unsupplied || mapArg->to_bool();
  const float mm = geometry_script::MillimetreInSystemUnits(_M("bvn.mesh2str"));

  const TimeValue t = GetCOREInterface()->GetTime();
  geometry_script::ObjectHolder converted;
  TriObject* tri = geometry_script::EvalTriObject(node, t, converted);
  if (!tri) return &undefined;
  const Matrix3 tm = geometry_script::WriteTransform(node, t);
  return geometry_script::AnsiStringValue(bvn::WriteMeshText(tri->mesh, tm, mm, writeMaps));
}
