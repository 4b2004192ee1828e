// The modify panel's current object, its sub-object level and the viewport actions on it.
#include <cmath>

#include "cmdmode.h"
#include "hold.h"
#include "hostsubobj.h"
#include "inode.h"
#include "maxapi.h"
#include "modstack.h"
#include "SubObjAxisCallback.h"

namespace {

// One set of transform modes shared by the whole host. SetSubObjectLevel resets it and lets the
// modifier fill it, and DeleteMode clears single entries.
XFormModes& CurrentModes() {
  static XFormModes modes;
  return modes;
}

// Yields a modifier only while a sub-object level above 0 is active. At level 0, or when the
// edited object is not a modifier, it returns nullptr, and the selection and transform helpers do
// nothing.
Modifier* EditedModifier() {
  auto* ip = GetHostInterface();
  Animatable* obj = ip->GetCurEditObject();
  if (!obj || ip->GetSubObjectLevel() <= 0) return nullptr;
  auto* target = dynamic_cast<Modifier*>(obj);
  return target;
}

ModContext* EditedContext(Modifier* mod) { return HostFindModContext(GetHostInterface()->CurEditNode(), mod); }

// Callback that sums the centres a modifier reports and counts them, so that the caller can
// average them or detect that none were reported. Transforms are ignored.
class CentreSum : public SubObjAxisCallback {
 public:
  void Center(Point3 c, int) override {
    sum += c;
    ++count;
  }
  void TM(Matrix3, int) override {}
  Point3 sum{0.0f, 0.0f, 0.0f};
  int count = 0;
};

}  // namespace

void HostInterface::SetCurEditObject(Animatable* obj, INode* node) {
  // Editing the same object on the same node again changes nothing.
  if (editObject_ == obj && editNode_ == node) return;
  if (editObject_) {
    // The old object leaves sub-object mode, forced, before EndEditParams, so it is still the
    // edited object while it tidies up. The new object then receives the old one as its
    // predecessor.
    SetSubObjectLevel(0, TRUE);
    editObject_->EndEditParams(this, 0, obj);
  }
  Animatable* prev = editObject_;
  editObject_ = obj;
  editNode_ = node;
  subLevel_ = 0;
  if (obj) obj->BeginEditParams(this, 0, prev);
}

void HostInterface::SetSubObjectLevel(int level, BOOL force) {
  auto* mod = dynamic_cast<Modifier*>(editObject_);
  // Without force, the level must lie in 0..NumSubObjTypes of a modifier; a modifier with 2 types
  // accepts 0, 1 and 2 and ignores 3. With force, any level of 0 or more is taken, even when no
  // modifier is being edited.
  if (level < 0 || (!force && (!mod || level > mod->NumSubObjTypes()))) return;
  subLevel_ = level;
  // Resets the modes before activation so that no mode from the previous level is left behind.
  CurrentModes() = XFormModes();
  if (mod) mod->ActivateSubobjSel(level, CurrentModes());
}

void HostInterface::DeleteMode(CommandMode* m) {
  XFormModes& modes = CurrentModes();
  // Clears every slot that points to m, so the shared modes keep no pointer to a mode that is
  // being deleted.
  for (CommandMode** slot : {&modes.move, &modes.rotate, &modes.scale, &modes.uscale, &modes.squash, &modes.select})
    if (*slot == m) *slot = nullptr;
}

const XFormModes& HostInterface::SubObjectModes() const { return CurrentModes(); }

ModContext* HostFindModContext(INode* node, Modifier* mod) {
  if (!node || !mod) return nullptr;
  Object* obj = node->GetObjectRef();
  // Only a node whose object reference is a derived object has contexts. A modifier that is absent
  // from that node's derived object gives nullptr.
  if (!obj || obj->SuperClassID() != GEN_DERIVOB_CLASS_ID) return nullptr;
  auto* derived = static_cast<IDerivedObject*>(obj);
  for (int i = 0; i < derived->NumModifiers(); ++i)
    if (derived->GetModifier(i) == mod) return derived->GetModContext(i);
  return nullptr;
}

Matrix3 HostSubObjectParentTM(INode* node, ModContext* mc, TimeValue t) {
  Matrix3 tm;
  // The result is the inverse of the context's matrix times the node's object matrix at t. A
  // missing context matrix or node leaves that factor out.
  if (mc && mc->tm) tm = Inverse(*mc->tm);
  if (node) tm = tm * node->GetObjectTM(t);
  return tm;
}

bool HostSelectSubObjects(const std::vector<ULONG>& ids, bool add) {
  Modifier* mod = EditedModifier();
  if (!mod) return false;
  int level = GetHostInterface()->GetSubObjectLevel();
  // Without add, the current level's selection is cleared first, so an empty list simply deselects
  // everything.
  if (!add) mod->ClearSelection(level);
  if (ids.empty()) return true;
  HitLog hits;
  INode* node = GetHostInterface()->CurEditNode();
  // Logs each id as a hit on the edited node and its context, then passes the whole list to the
  // modifier in one call that starts at the first hit.
  for (ULONG id : ids) hits.LogHit(node, EditedContext(mod), 0, id);
  mod->SelectSubComponent(hits.First(), TRUE, TRUE, FALSE);
  return true;
}

bool HostSubObjectCenter(Point3& centre) {
  Modifier* mod = EditedModifier();
  if (!mod) return false;
  CentreSum sum;
  mod->GetSubObjectCenters(&sum, GetCOREInterface()->GetTime(), GetHostInterface()->CurEditNode(), EditedContext(mod));
  // When no centre is reported, the function returns false and centre keeps its previous value.
  if (sum.count == 0) return false;
  // The mean of the reported centres; for example, (0,0,0) and (2,4,0) give (1,2,0).
  centre = sum.sum / static_cast<float>(sum.count);
  return true;
}

// Runs one transform of the edited modifier's sub-object selection about its centre,
// as one undoable step.
template <class Apply>
bool TransformSubObjects(const MCHAR* label, Apply apply) {
  Modifier* mod = EditedModifier();
  if (!mod) return false;
  TimeValue t = GetCOREInterface()->GetTime();
  Matrix3 partm = HostSubObjectParentTM(GetHostInterface()->CurEditNode(), EditedContext(mod), t);
  Point3 centre(0.0f, 0.0f, 0.0f);
  // If no centre is found, centre stays at the origin and the transform is applied about that
  // point.
  HostSubObjectCenter(centre);
  Matrix3 axis = TransMatrix(centre);
  // The Begin/Accept pair records everything apply changes as one undo step named by label.
  theHold.Begin();
  apply(mod, t, partm, axis);
  theHold.Accept(label);
  return true;
}

bool HostMoveSubObjects(const Point3& worldOffset) {
  return TransformSubObjects(L"Move", [&](Modifier* mod, TimeValue t, Matrix3& partm, Matrix3& axis) {
    // Copied because Move takes the offset by non-const reference.
    Point3 value = worldOffset;
    mod->Move(t, partm, axis, value, FALSE);
  });
}

bool HostRotateSubObjects(const Quat& q) {
  return TransformSubObjects(L"Rotate", [&](Modifier* mod, TimeValue t, Matrix3& partm, Matrix3& axis) {
    Quat value = q;
    mod->Rotate(t, partm, axis, value, FALSE);
  });
}

int HostDisplayCurrent(HostViewExp& vpt) {
  auto* mod = dynamic_cast<Modifier*>(GetHostInterface()->GetCurEditObject());
  // Unlike the selection helpers, this draws whenever a modifier is being edited, at any level,
  // including 0.
  if (!mod) return 0;
  return mod->Display(GetCOREInterface()->GetTime(), GetHostInterface()->CurEditNode(), &vpt, 0, EditedContext(mod));
}

int HostHitTestCurrent(HostViewExp& vpt, IPoint2 pixel, int flags) {
  auto* mod = dynamic_cast<Modifier*>(GetHostInterface()->GetCurEditObject());
  if (!mod) return 0;
  // The list is cleared first so that it holds only the hits from this test.
  vpt.ClearSubObjHitList();
  return mod->HitTest(GetCOREInterface()->GetTime(), GetHostInterface()->CurEditNode(), HITTYPE_POINT, 0, flags,
                      &pixel, &vpt, EditedContext(mod));
}
