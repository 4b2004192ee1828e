// bvn.removeEdges node edges: removes the edges from a bare editable poly and
// cleans up the vertices the removal leaves redundant. True when done, false
// when the node's object (the top of its stack) is not an editable poly.
#include "inode.h"
#include "maxapi.h"
#include "maxscript/maxscript.h"
#include "maxscript/maxwrapper/mxsobjects.h"
#include "maxscript/foundation/numbers.h"
#include "maxscript/foundation/3dmath.h"
#include "polyobj.h"
#include "util/geom_helpers.h"

Value* removeEdges_cf(Value** arg_list, int count);

namespace {

Primitive removeEdges_pf(_M("removeEdges"), _M("bvn"), removeEdges_cf);

}  // namespace

Value* removeEdges_cf(Value** arg_list, int count) {
  check_arg_count(bvn.removeEdges, 2, count);
  if (!is_node(arg_list[0])) throw TypeError(_M("bvn.removeEdges"), arg_list[0], &MAXNode_class);
  INode* node = arg_list[0]->to_node();  // raises the deleted-object error for a deleted node
  Object* obj = node->GetObjectRef();
  if (!obj || !obj->IsSubClassOf(polyObjectClassID)) return &false_value;
  auto* poly = static_cast<PolyObject*>(obj);

  // The set is sized to the mesh's edges: bits past the last edge name nothing.
  BitArray edges = arg_list[1]->to_bitarray();
  edges.SetSize(poly->mm.nume, 1);
  RemoveEdgesClean(poly->mm, edges);

  poly->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  node->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  node->InvalidateWS();
  Interface* ip = GetCOREInterface();
  ip->RedrawViews(ip->GetTime(), REDRAW_NORMAL);
  return &true_value;
}
