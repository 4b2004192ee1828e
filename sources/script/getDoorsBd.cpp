// bvn.getDoorsBd doors frame: the box, in the frame's coordinates, that holds the
// doors' vertices lying within the middle eight tenths of their common height,
// so that thresholds and head trims do not widen it. An array of the minimum and
// maximum corners, or undefined when no vertex lies in that band or a vertex (in
// the frame) is not a finite number.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "inode.h"
#include "maxapi.h"
#include "maxscript/maxscript.h"
#include "maxscript/maxwrapper/mxsobjects.h"
#include "maxscript/foundation/numbers.h"
#include "maxscript/foundation/3dmath.h"
#include "polyobj.h"

Value* getDoorsBd_cf(Value** arg_list, int count);

namespace {

Primitive getDoorsBd_pf(_M("getDoorsBd"), _M("bvn"), getDoorsBd_cf);

// The node's object transform: node, then the object offset's position,
// rotation and scale.
Matrix3 ObjectTransform(INode* node, TimeValue t) {
  Matrix3 tm = node->GetNodeTM(t);
  tm.SetTrans(node->GetObjOffsetPos() * tm);
  PreRotateMatrix(tm, node->GetObjOffsetRot());
  ApplyScaling(tm, ScaleValue(node->GetObjOffsetScale()));
  return tm;
}

// Appends the live vertices of the node's object as a poly mesh, taken into
// frame space by toFrame. Objects that cannot become a poly mesh add nothing.
void AppendDoorPoints(INode* node, TimeValue t, const Matrix3& toFrame, std::vector<Point3>& points) {
  Object* ref = node->GetObjectRef();
  if (!ref) return;
  ObjectState os = ref->Eval(t);
  Object* evaluated = os.obj;
  if (!evaluated) return;
  // A stack hands out a fresh object; a bare object evaluates to itself.
  Object* ownedEval = evaluated != ref ? evaluated : nullptr;
  Object* converted = nullptr;
  PolyObject* poly = nullptr;
  if (evaluated->IsSubClassOf(polyObjectClassID)) {
    poly = static_cast<PolyObject*>(evaluated);
  } else if (evaluated->CanConvertToType(polyObjectClassID)) {
    converted = evaluated->ConvertToType(t, polyObjectClassID);
    poly = static_cast<PolyObject*>(converted);
  }
  if (poly) {
    const Matrix3 tm = ObjectTransform(node, t) * toFrame;
    const MNMesh& mm = poly->mm;
    for (int i = 0; i < mm.numv; ++i)
      if (!mm.v[static_cast<size_t>(i)].GetFlag(MN_DEAD)) points.push_back(mm.v[static_cast<size_t>(i)].p * tm);
  }
  if (converted && converted != evaluated) converted->DeleteThis();
  if (ownedEval) ownedEval->DeleteThis();
}

}  // namespace

Value* getDoorsBd_cf(Value** arg_list, int count) {
  check_arg_count(bvn.getDoorsBd, 2, count);
  if (!is_array(arg_list[0])) throw TypeError(_M("bvn.getDoorsBd"), arg_list[0], &Array_class);
  auto* doors = static_cast<Array*>(arg_list[0]);
  const Matrix3 toFrame = Inverse(arg_list[1]->to_matrix3());

  std::vector<Point3> points;
  for (int i = 0; i < doors->size; ++i) {
    Value* door = doors->data[i];
    if (!is_node(door)) throw TypeError(_M("bvn.getDoorsBd"), door, &MAXNode_class);
    INode* node = door->to_node();  // raises the deleted-object error for a deleted node
    AppendDoorPoints(node, GetCOREInterface()->GetTime(), toFrame, points);
  }
  if (points.empty()) return &undefined;
  // A vertex or frame that is not a finite number has no place to bound.
  for (const Point3& p : points)
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return &undefined;

  double zLow = points.front().z, zHigh = zLow;
  for (const Point3& p : points) {
    zLow = std::min(zLow, static_cast<double>(p.z));
    zHigh = std::max(zHigh, static_cast<double>(p.z));
  }
  const double z10 = zLow * 0.9 + zHigh * 0.1;
  const double z90 = zLow * 0.1 + zHigh * 0.9;

  const float inf = std::numeric_limits<float>::infinity();
  Point3 low(inf, inf, inf), high(-inf, -inf, -inf);
  bool any = false;
  for (const Point3& p : points) {
    if (p.z < z10 || p.z > z90) continue;
    any = true;
    low = Point3(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
    high = Point3(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
  }
  if (!any) return &undefined;
  auto* result = new Array(2);
  result->append(new Point3Value(low));
  result->append(new Point3Value(high));
  return result;
}
