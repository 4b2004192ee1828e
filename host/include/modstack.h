// The derived object: a base object with a stack of object-space modifiers, each
// with the context the host gave it when it was applied.
#pragma once
#include <memory>
#include <vector>

#include "object.h"

class IDerivedObject : public Object {
 public:
  explicit IDerivedObject(Object* base);
  ~IDerivedObject() override;

  Class_ID ClassID() override { return Class_ID(DERIVOB_CLASS_ID, 0); }
  SClass_ID SuperClassID() override { return GEN_DERIVOB_CLASS_ID; }
  int NumRefs() override { return 1 + static_cast<int>(mods_.size()); }
  ReferenceTarget* GetReference(int i) override;
  void SetReference(int i, ReferenceTarget* r) override;
  RefResult NotifyRefChanged(const Interval&, ReferenceTarget*, PartID&, RefMessage, BOOL) override;
  // The whole stack copied, as copying a node copies its object: the base object and every
  // modifier by their own Clone, each context with its matrix, box and a clone of its local
  // data. Null when a part cannot be copied.
  ReferenceTarget* Clone(RemapDir& remap) override;
  Object* FindBaseObject() override { return base_ ? base_->FindBaseObject() : nullptr; }
  BOOL IsShapeObject() override { return base_ && base_->IsShapeObject(); }
  SClass_ID BaseSuperClassID() { return base_ ? base_->SuperClassID() : 0; }

  // Runs the base object, then each enabled object-space modifier bottom to top. The
  // result is a fresh object the caller owns (never the base object itself).
  ObjectState Eval(TimeValue t) override;
  // What the node sees: as Eval, then, when the stack holds world-space modifiers, the
  // object moved into world space by the node's object transform and handed to them.
  ObjectState EvalWorldSpace(TimeValue t, INode* node);
  // Whether world-space modifiers sit on the stack (the node's result is then in world space).
  bool HasWorldSpaceModifiers();

  // Modifiers in stack order, 0 at the bottom (applied first).
  int NumModifiers() { return static_cast<int>(mods_.size()); }
  Modifier* GetModifier(int i);
  ModContext* GetModContext(int i);
  // Hands the local data of modifier i to the caller (null when it has none).
  LocalModData* TakeLocalData(int i);
  // Adds on top of the stack, object-space modifiers below the world-space ones; the
  // context box is the object's box as it reaches the modifier.
  void AddModifier(Modifier* mod, TimeValue t = 0);
  void DeleteModifier(int i);
  // Puts a modifier on top with the context it had when it was saved, without evaluating
  // the stack (scene loading). The context takes ownership of localData.
  void AppendModifier(Modifier* mod, const Matrix3& tm, const Box3& box, LocalModData* localData);
  Object* GetObjRef() { return base_; }

 private:
  struct Entry {
    Modifier* mod = nullptr;
    std::unique_ptr<Matrix3> tm;
    std::unique_ptr<Box3> box;
    ModContext mc;
  };
  ObjectState EvalUpTo(TimeValue t, int count, INode* node = nullptr);
  Object* base_ = nullptr;
  std::vector<Entry> mods_;
};

// Adds mod to the node's stack (made on first use) as the host's "add modifier" command
// does, then broadcasts NOTIFY_POST_MODIFIER_ADDED; a listener may take the modifier off
// again, so the caller must not use mod afterwards unless it holds a reference to it.
// Answers false, changing nothing, when mod depends on the node's stack (it picks the
// node, or a node that depends on it): the stack would close a loop.
bool HostAddModifier(INode* node, Modifier* mod, TimeValue t);
// What a modifier added to the node is held by: its derived object, or the node itself
// while it has none (the loop test of a modifier about to be added is made against it).
ReferenceMaker* ModifierHolderOf(INode* node);
// The node's derived object, made on first use.
IDerivedObject* GetOrCreateDerivedObject(INode* node);
// Object copies the pipeline hands to modifiers.
Object* CopyPipelineObject(Object* obj);
