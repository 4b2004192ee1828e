// Scene nodes: transform, object offset, hierarchy, name, material, layer, groups,
// selection and the evaluated world state.
#pragma once
#include <string>
#include <vector>

#include "object.h"
#include "Geom/quat.h"

class Mtl;

class INode : public ReferenceTarget {
 public:
  enum { OBJ_REF = 0, MTL_REF = 1, NUM_NODE_REFS = 2 };

  INode();
  ~INode() override;

  Class_ID ClassID() override { return Class_ID(BASENODE_CLASS_ID, 0); }
  SClass_ID SuperClassID() override { return BASENODE_CLASS_ID; }
  int NumRefs() override { return NUM_NODE_REFS; }
  ReferenceTarget* GetReference(int i) override;
  void SetReference(int i, ReferenceTarget* r) override;
  RefResult NotifyRefChanged(const Interval&, ReferenceTarget* hTarget, PartID& partID,
                             RefMessage message, BOOL propagate) override;
  // The scene owns its nodes: a node in the tree stays when the last reference to it goes.
  RefResult MaybeAutoDelete() override;

  const MCHAR* GetName() { return name_.c_str(); }
  void SetName(const MCHAR* s);

  // Object reference: the base object or a derived object holding modifiers.
  Object* GetObjectRef() { return obj_; }
  void SetObjectRef(Object* o);
  // The evaluated object at a time, after the modifier stack and world-space modifiers.
  const ObjectState& EvalWorldState(TimeValue t, BOOL evalHidden = TRUE);

  // Transforms: the node's own, the object offset, and the object's (offset then node).
  Matrix3 GetNodeTM(TimeValue t, Interval* valid = nullptr);
  void SetNodeTM(TimeValue t, const Matrix3& tm);
  Matrix3 GetObjectTM(TimeValue t, Interval* valid = nullptr);
  Matrix3 GetObjTMBeforeWSM(TimeValue t, Interval* valid = nullptr) { return GetObjectTM(t, valid); }
  Matrix3 GetObjTMAfterWSM(TimeValue t, Interval* valid = nullptr);
  Point3 GetObjOffsetPos() { return offsetPos_; }
  void SetObjOffsetPos(Point3 p) { offsetPos_ = p; }
  Quat GetObjOffsetRot() { return offsetRot_; }
  void SetObjOffsetRot(Quat q) { offsetRot_ = q; }
  Point3 GetObjOffsetScale() { return offsetScale_; }
  void SetObjOffsetScale(Point3 s) { offsetScale_ = s; }
  Matrix3 ObjectOffsetTM();

  // Hierarchy.
  INode* GetParentNode() { return parent_; }
  int NumberOfChildren() { return static_cast<int>(children_.size()); }
  INode* GetChildNode(int i) { return i >= 0 && i < NumberOfChildren() ? children_[static_cast<size_t>(i)] : nullptr; }
  // Does nothing when node is this node or one of its ancestors.
  void AttachChild(INode* node, int keepTM = 1);
  // True when node is this node's parent, grandparent ... or the root above them.
  bool HasAncestor(INode* node);
  void Detach(TimeValue t, int keepTM = 1);
  BOOL IsRootNode() { return isRoot_; }

  // Groups, visibility and state.
  BOOL IsGroupHead() { return groupHead_; }
  BOOL IsGroupMember() { return groupMember_; }
  void SetGroupHead(BOOL b) { groupHead_ = b != 0; }
  void SetGroupMember(BOOL b) { groupMember_ = b != 0; }
  BOOL IsHidden(DWORD hflags = 0, BOOL forRenderer = FALSE) { return hidden_; }
  void Hide(BOOL onOff) { hidden_ = onOff != 0; }
  BOOL Selected() { return selected_; }
  void SetSelected(bool s) { selected_ = s; }
  BOOL IsNodeDeleted() { return deleted_; }
  BOOL Renderable() { return renderable_; }
  void SetRenderable(BOOL b) { renderable_ = b != 0; }
  DWORD GetWireColor() { return wireColor_; }
  void SetWireColor(DWORD c) { wireColor_ = c; }

  Mtl* GetMtl() { return mtl_; }
  void SetMtl(Mtl* m);

  const std::wstring& LayerName() { return layer_; }
  void SetLayerName(const std::wstring& l) { layer_ = l; }

  // Removes the node from the scene: children move to the parent, references are dropped.
  void Delete(TimeValue t, int keepChildPosition = 1);
  void MarkAsRoot() { isRoot_ = true; }
  // A changed object or transform makes the cached world state stale.
  void InvalidateWS() { wsValid_ = false; }

 private:
  std::wstring name_;
  Object* obj_ = nullptr;
  Mtl* mtl_ = nullptr;
  Matrix3 tm_;
  Point3 offsetPos_ = Point3(0, 0, 0);
  Quat offsetRot_;
  Point3 offsetScale_ = Point3(1, 1, 1);
  INode* parent_ = nullptr;
  std::vector<INode*> children_;
  bool isRoot_ = false, groupHead_ = false, groupMember_ = false, hidden_ = false;
  bool selected_ = false, deleted_ = false, renderable_ = true;
  DWORD wireColor_ = 0x808080;
  std::wstring layer_ = L"0";
  ObjectState ws_;
  Matrix3 wsTM_;
  bool wsValid_ = false;
  Object* wsOwned_ = nullptr;  // a copy made by the stack, deleted on the next evaluation
};

// The scene: a root node owning the node tree, and creation of nodes.
INode* CreateObjectNode(Object* obj, const MCHAR* name = nullptr);
void HostResetScene();
// Every node of the scene below the root, depth first.
std::vector<INode*> HostSceneNodes();
