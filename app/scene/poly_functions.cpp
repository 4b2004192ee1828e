// polyop: face material ids of editable polys (polyop.setFaceMatID, polyop.getFaceMatID,
// polyop.getNumFaces). Scripts number faces and material ids from 1, the mesh from 0.
#include "inode.h"
#include "maxscript/maxscript.h"
#include "maxscript/maxwrapper/mxsobjects.h"
#include "polyobj.h"

#include <vector>

namespace {

// Throws the argument-count error whenever count differs from expected, so the caller never reads
// past its argument array.
void NeedArgs(const MCHAR* fn, int count, int expected) {
  if (count != expected) throw ArgCountError(fn, expected, count);
}

// The editable poly at the bottom of the node's stack.
PolyObject* EditablePolyOf(Value* v) {
  INode* node = v->to_node();
  Object* obj = node->GetObjectRef();
  Object* base = obj ? obj->FindBaseObject() : nullptr;
  // FindBaseObject looks past modifiers, so a modified Editable_Poly is accepted; a node with no
  // object gets the same error.
  if (!base || base->ClassID() != polyObjectClassID) throw RuntimeError(_M("polyop needs an Editable_Poly, got "), v);
  return static_cast<PolyObject*>(base);
}

// Script face 1 is index 0; anything below 1, past numf or on an MN_DEAD face is an error.
int LiveFaceIndex(MNMesh& mm, Value* face) {
  int f = face->to_int() - 1;
  if (f < 0 || f >= mm.numf || mm.F(f)->GetFlag(MN_DEAD)) throw RuntimeError(_M("Face index out of range: "), face);
  return f;
}

// A face, an array of faces, a bit array of faces or #all.
std::vector<int> FaceList(MNMesh& mm, Value* faces) {
  std::vector<int> list;
  // #all skips MN_DEAD faces quietly, where naming one by index raises an error.
  if (auto* name = dynamic_cast<Name*>(faces)) {
    if (!same_name(name->to_string(), L"all")) throw RuntimeError(_M("Expected #all, got "), faces);
    for (int f = 0; f < mm.numf; ++f)
      if (!mm.F(f)->GetFlag(MN_DEAD)) list.push_back(f);
  } else if (auto* arr = dynamic_cast<Array*>(faces)) {
    for (int i = 0; i < arr->size; ++i) list.push_back(LiveFaceIndex(mm, arr->data[i]));
  } else if (auto* bits = dynamic_cast<BitArrayValue*>(faces)) {
    // Set bit f stands for script face f + 1 and is checked like any given index, so a set bit
    // past the mesh raises an error.
    for (int f = 0; f < bits->bits.GetSize(); ++f)
      if (bits->bits[f]) list.push_back(LiveFaceIndex(mm, Integer::intern(f + 1)));
  } else {
    list.push_back(LiveFaceIndex(mm, faces));
  }
  return list;
}

Value* SetFaceMatIDFn(Value** a, int c) {
  NeedArgs(_M("polyop.setFaceMatID"), c, 3);
  PolyObject* poly = EditablePolyOf(a[0]);
  int id = a[2]->to_int();
  // Stored as id - 1, so script ids 1 to 65536 become 0 to 65535.
  if (id < 1 || id > 65536) throw RuntimeError(_M("Material ID must be between 1 and 65536, got "), a[2]);
  // The whole list is checked before any face changes, so one bad index leaves the mesh as it was.
  for (int f : FaceList(poly->mm, a[1])) poly->mm.F(f)->material = static_cast<MtlID>(id - 1);
  // Material and topology parts are reported changed so dependents re-evaluate.
  poly->NotifyDependents(FOREVER, PART_MTL | PART_TOPO, REFMSG_CHANGE);
  return &ok;
}

Value* GetFaceMatIDFn(Value** a, int c) {
  NeedArgs(_M("polyop.getFaceMatID"), c, 2);
  PolyObject* poly = EditablePolyOf(a[0]);
  return Integer::intern(poly->mm.F(LiveFaceIndex(poly->mm, a[1]))->material + 1);
}

Value* GetNumFacesFn(Value** a, int c) {
  NeedArgs(_M("polyop.getNumFaces"), c, 1);
  // numf includes dead faces, so this can exceed the count #all visits.
  return Integer::intern(EditablePolyOf(a[0])->mm.numf);
}

Primitive set_face_mat_id(_M("setFaceMatID"), _M("polyop"), SetFaceMatIDFn);
Primitive get_face_mat_id(_M("getFaceMatID"), _M("polyop"), GetFaceMatIDFn);
Primitive get_num_faces(_M("getNumFaces"), _M("polyop"), GetNumFacesFn);

}  // namespace
