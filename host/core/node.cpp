// Scene nodes and the scene's root.
#include <algorithm>
#include <memory>

#include "hostnodenames.h"
#include "ilayer.h"
#include "inode.h"
#include "maxapi.h"
#include "modstack.h"

namespace {

INode*& RootSlot() {
  static INode* root = nullptr;
  return root;
}

INode* Root() {
  INode*& r = RootSlot();
  if (!r) {
    r = new INode();
    r->MarkAsRoot();
    r->SetName(L"Scene Root");
  }
  return r;
}

bool InSceneTree(INode* n) {
  while (n && !n->IsRootNode()) n = n->GetParentNode();
  return n == Root();
}

void CollectNodes(INode* n, std::vector<INode*>& out) {
  for (int i = 0; i < n->NumberOfChildren(); ++i) {
    INode* c = n->GetChildNode(i);
    out.push_back(c);
    CollectNodes(c, out);
  }
}

}  // namespace

INode::INode() = default;

INode::~INode() {
  HostNodeDestroyed(this);
  delete wsOwned_;
  wsOwned_ = nullptr;
  DeleteAllRefs();
}

ReferenceTarget* INode::GetReference(int i) {
  if (i == OBJ_REF) return obj_;
  if (i == MTL_REF) return reinterpret_cast<ReferenceTarget*>(mtl_);
  if (i == NODE_LAYER_REF) return HostLayerNamed(MSTR(layer_.empty() ? L"0" : layer_.c_str()));
  return nullptr;
}

void INode::SetReference(int i, ReferenceTarget* r) {
  if (i == OBJ_REF) obj_ = static_cast<Object*>(r);
  if (i == MTL_REF) mtl_ = reinterpret_cast<Mtl*>(r);
  wsValid_ = false;
}

RefResult INode::NotifyRefChanged(const Interval&, ReferenceTarget*, PartID&, RefMessage message, BOOL) {
  if (message == REFMSG_CHANGE || message == REFMSG_TARGET_DELETED) wsValid_ = false;
  return REF_SUCCEED;
}

RefResult INode::MaybeAutoDelete() {
  if (parent_ || isRoot_) return REF_FAIL;
  return ReferenceTarget::MaybeAutoDelete();
}

void INode::SetName(const MCHAR* s) {
  std::wstring old = std::move(name_);
  name_ = s ? s : L"";
  HostNodeRenamed(this, old, name_);
}

void INode::SetObjectRef(Object* o) {
  ReplaceReference(OBJ_REF, o);
  wsValid_ = false;
}

void INode::SetMtl(Mtl* m) { ReplaceReference(MTL_REF, reinterpret_cast<ReferenceTarget*>(m)); }

const ObjectState& INode::EvalWorldState(TimeValue t, BOOL) {
  // The stack hands out fresh copies; each evaluation replaces the previous one.
  delete wsOwned_;
  wsOwned_ = nullptr;
  ws_ = ObjectState();
  if (!obj_) return ws_;
  const bool derived = obj_->SuperClassID() == GEN_DERIVOB_CLASS_ID;
  ws_ = derived ? static_cast<IDerivedObject*>(obj_)->EvalWorldSpace(t, this) : obj_->Eval(t);
  if (ws_.obj && ws_.obj != obj_ && !ws_.obj->IsObjectLocked()) wsOwned_ = ws_.obj;
  wsTM_ = GetObjectTM(t);
  const bool inWorld = derived && static_cast<IDerivedObject*>(obj_)->HasWorldSpaceModifiers();
  ws_.tm = (ws_.obj && ws_.obj->IsWorldSpaceObject()) || inWorld ? nullptr : &wsTM_;
  wsValid_ = true;
  return ws_;
}

Matrix3 INode::ObjectOffsetTM() {
  Matrix3 m;
  m.IdentityMatrix();
  m.Scale(offsetScale_);
  Matrix3 r;
  offsetRot_.MakeMatrix(r);
  m = m * r;
  m.Translate(offsetPos_);
  return m;
}

Matrix3 INode::GetNodeTM(TimeValue, Interval* valid) {
  if (valid) *valid = FOREVER;
  return tm_;
}

void INode::SetNodeTM(TimeValue, const Matrix3& tm) {
  // Children keep their place relative to the parent.
  Matrix3 inv = Inverse(tm_);
  for (INode* c : children_) c->SetNodeTM(0, c->GetNodeTM(0) * inv * tm);
  tm_ = tm;
  wsValid_ = false;
  NotifyDependents(FOREVER, PART_TM, REFMSG_CHANGE);
}

Matrix3 INode::GetObjectTM(TimeValue t, Interval* valid) { return ObjectOffsetTM() * GetNodeTM(t, valid); }

Matrix3 INode::GetObjTMAfterWSM(TimeValue t, Interval* valid) {
  // A world-space object's points are already in world space. The last evaluation is
  // asked, not a new one: that would free the object a caller may still hold.
  Object* obj = wsValid_ ? ws_.obj : obj_;
  if (obj && obj->IsWorldSpaceObject()) return Matrix3();
  // World-space modifiers leave the object's points in world space.
  if (obj_ && obj_->SuperClassID() == GEN_DERIVOB_CLASS_ID &&
      static_cast<IDerivedObject*>(obj_)->HasWorldSpaceModifiers())
    return Matrix3();
  return GetObjectTM(t, valid);
}

bool INode::HasAncestor(INode* node) {
  for (INode* up = parent_; up; up = up->parent_)
    if (up == node) return true;
  return false;
}

void INode::AttachChild(INode* node, int) {
  // A node cannot become its own ancestor: the tree would close into a ring that every
  // walk down it (transforms, names, deletion) would go round for ever.
  if (!node || node == this || HasAncestor(node)) return;
  // A node moved out of the scene's tree frees its names and those below it.
  if (node->parent_ && !InSceneTree(this)) HostNodeLeftScene(node, true);
  if (node->parent_) {
    auto& sib = node->parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), node), sib.end());
  }
  node->parent_ = this;
  children_.push_back(node);
}

void INode::Detach(TimeValue, int) {
  if (!parent_ || isRoot_) return;
  Root()->AttachChild(this);
}

void INode::Delete(TimeValue t, int) {
  if (isRoot_ || deleted_) return;
  deleted_ = true;
  // The modify panel lets go of what it edits on this node before the node goes.
  if (GetHostInterface()->CurEditNode() == this) GetHostInterface()->SetCurEditObject(nullptr);
  INode* newParent = parent_ ? parent_ : Root();
  std::vector<INode*> kids = children_;
  for (INode* c : kids) newParent->AttachChild(c);
  if (parent_) {
    auto& sib = parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    parent_ = nullptr;
  }
  auto& sel = GetHostInterface()->selection;
  sel.erase(std::remove(sel.begin(), sel.end(), this), sel.end());
  HostNodeLeftScene(this, false);
  NotifyDependents(FOREVER, PART_ALL, REFMSG_TARGET_DELETED);
  DeleteAllRefs();
  if (Dependents().empty()) DeleteThis();
}

INode* CreateObjectNode(Object* obj, const MCHAR* name) {
  auto* n = new INode();
  if (name) n->SetName(name);
  Root()->AttachChild(n);
  n->SetObjectRef(obj);
  return n;
}

std::vector<INode*> HostSceneNodes() {
  std::vector<INode*> out;
  CollectNodes(Root(), out);
  return out;
}

void HostResetScene() {
  std::vector<INode*> nodes = HostSceneNodes();
  GetHostInterface()->selection.clear();
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) (*it)->Delete(0, 0);
}

INode* HostInterface::GetRootNode() { return Root(); }
