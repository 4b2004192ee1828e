// What the geometry primitives share; see geometry_primitives.h.
#include <cmath>
#include <memory>

#include "maxapi.h"
#include "maxscript/maxscript.h"
#include "maxscript/maxwrapper/mxsobjects.h"
#include "maxscript/foundation/numbers.h"
#include "maxscript/foundation/3dmath.h"
#include "script/geometry_primitives.h"
#include "splshape.h"
#include "triobj.h"
#include "units.h"
#include "util/text_utils.h"

namespace geometry_script {

// Decodes the string "1mm" through the scene's unit setting. The negated test also rejects NaN,
// and the reciprocal check rejects values so small that dividing by them overflows, so callers can
// divide by the result.
float MillimetreInSystemUnits(const MCHAR* fn) {
  BOOL valid = FALSE;
  const float mm = DecodeUniverseValue(_M("1mm"), &valid);
  if (!valid || !(mm > 0.0f) || !std::isfinite(1.0f / mm))
    throw RuntimeError(fn, _M(": the scene's unit setting gives no usable millimetre"));
  return mm;
}

Matrix3 WriteTransform(INode* node, TimeValue t) {
  Matrix3 ntm = node->GetNodeTM(t);
  ntm.NoTrans();
  const Point3 offset = node->GetObjOffsetPos();
  // The product rotates the offset by the node's rotation, but SetTrans then replaces that
  // translation with the unrotated offset position.
  Matrix3 tm = TransMatrix(offset) * ntm;
  tm.SetTrans(offset);
  // Offset rotation is applied before the node's rotation, and the offset scale after both, so
  // points are scaled, then rotated, then moved.
  PreRotateMatrix(tm, node->GetObjOffsetRot());
  ApplyScaling(tm, ScaleValue(node->GetObjOffsetScale()));
  return tm;
}

std::string ToAnsi(const MCHAR* text) {
  std::unique_ptr<char[]> narrow(WideToAnsi(text));
  return std::string(narrow.get());
}

std::wstring FromAnsi(const std::string& text) {
  std::unique_ptr<wchar_t[]> wide(AnsiToWide(text.c_str()));
  return std::wstring(wide.get());
}

Value* AnsiStringValue(const std::string& text) { return new String(FromAnsi(text).c_str()); }

Value* NewNodeValue(Object* obj, const Matrix3& tm) {
  INode* node = GetCOREInterface()->CreateObjectNode(obj);
  node->SetNodeTM(GetCOREInterface()->GetTime(), tm);
  return MAXNode::intern(node);
}

namespace {

// The result is owned by the caller's holder only when a conversion produced a new object. The
// node's own evaluated object is never stored in converted, so it is never freed here.
Object* EvalAs(INode* node, TimeValue t, Class_ID type, ObjectHolder& converted) {
  Object* obj = node->EvalWorldState(t).obj;
  if (!obj) return nullptr;
  if (obj->IsSubClassOf(type)) return obj;
  if (!obj->CanConvertToType(type)) return nullptr;
  Object* made = obj->ConvertToType(t, type);
  if (made && made != obj) converted.reset(made);
  return made;
}

}  // namespace

TriObject* EvalTriObject(INode* node, TimeValue t, ObjectHolder& converted) {
  return static_cast<TriObject*>(EvalAs(node, t, triObjectClassID, converted));
}

SplineShape* EvalSplineShape(INode* node, TimeValue t, ObjectHolder& converted) {
  return static_cast<SplineShape*>(EvalAs(node, t, splineShapeClassID, converted));
}

void ReplaceNodeObject(INode* node, Object* obj, TimeValue t) {
  // The object reference is swapped and dependents are notified while modify-panel editing is
  // suspended; views are redrawn at t only after editing resumes.
  constexpr DWORD kModifyPanel = 1 << TASK_MODE_MODIFY;
  Interface7* ip = GetCOREInterface7();
  ip->SuspendEditing(kModifyPanel);
  node->SetObjectRef(obj);
  node->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  ip->ResumeEditing(kModifyPanel);
  ip->RedrawViews(t, REDRAW_NORMAL);
}

Matrix3 KeyTransform(Value** arg_list, int count) {
  Value* tm = _get_key_arg(arg_list, count, Name::intern(_M("tm")));
  // An absent tm: keyword arrives as &unsupplied and yields the identity matrix.
  return tm == &unsupplied ? Matrix3() : tm->to_matrix3();
}

}  // namespace geometry_script
