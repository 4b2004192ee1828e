// The script constructor of editable meshes from their vertices and triangles:
//
//   mesh vertices:#([0,0,0], [10,0,0], [10,10,5]) faces:#([1,2,3]) materialIDs:#(2) name:"Roof"
//
// Faces are 1-based vertex triples, wound counter-clockwise seen from their front. Every edge
// is visible and every face has smoothing group 0 and material id 1 (1-based, as scripts
// count them) unless materialIDs: gives one per face. A face naming a vertex that does not
// exist, or a list of the wrong kind, raises an error and creates nothing.
#include <string>

#include "inode.h"
#include "maxscript/maxscript.h"
#include "maxscript/maxwrapper/mxsobjects.h"
#include "scene/scene_functions.h"
#include "triobj.h"

namespace {

Array* ListKey(Value** arg_list, int count, const MCHAR* name, bool required) {
  Value* v = _get_key_arg(arg_list, count, Name::intern(name));
  if (v == &unsupplied) {
    if (required) throw RuntimeError(_M("mesh needs "), Name::intern(name));
    return nullptr;
  }
  if (!v->is_kind_of(class_tag(Array))) throw TypeError(_M("mesh: not an array: "), v);
  return static_cast<Array*>(v);
}

Value* MeshFn(Value** arg_list, int count) {
  Array* vertices = ListKey(arg_list, count, L"vertices", true);
  Array* faces = ListKey(arg_list, count, L"faces", true);
  Array* materials = ListKey(arg_list, count, L"materialIDs", false);
  if (materials && materials->size != faces->size)
    throw RuntimeError(_M("mesh: materialIDs needs one id per face, got "), Integer::intern(materials->size));
  TriObject* obj = CreateNewTriObject();
  Mesh& mesh = obj->mesh;
  try {
    mesh.setNumVerts(vertices->size);
    for (int i = 0; i < vertices->size; ++i) mesh.setVert(i, vertices->data[i]->to_point3());
    mesh.setNumFaces(faces->size);
    for (int i = 0; i < faces->size; ++i) {
      Point3 corners = faces->data[i]->to_point3();
      int v[3] = {int(corners.x) - 1, int(corners.y) - 1, int(corners.z) - 1};
      for (int k = 0; k < 3; ++k)
        if (v[k] < 0 || v[k] >= vertices->size || float(v[k] + 1) != corners[k])
          throw RuntimeError(_M("mesh: no such vertex in face: "), faces->data[i]);
      mesh.faces[i].setVerts(v);
      mesh.faces[i].setEdgeVisFlags(1, 1, 1);
      mesh.faces[i].setSmGroup(0);
      int id = materials ? materials->data[i]->to_int() : 1;
      if (id < 1 || id > 65536) throw RuntimeError(_M("mesh: material ids run from 1: "), materials->data[i]);
      mesh.faces[i].setMatID(MtlID(id - 1));
    }
  } catch (...) {
    obj->DeleteThis();
    throw;
  }
  mesh.InvalidateGeomCache();
  Value* name = _get_key_arg(arg_list, count, Name::intern(L"name"));
  std::wstring nodeName = name == &unsupplied ? std::wstring(L"Mesh") : std::wstring(name->to_string());
  return MAXNode::intern(CreateObjectNode(obj, nodeName.c_str()));
}

}  // namespace

void InstallMeshCreation() { RegisterGlobalFunction(L"mesh", MeshFn); }
