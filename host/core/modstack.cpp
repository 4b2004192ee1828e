// The modifier stack of a node.
#include "modstack.h"

#include "hold.h"
#include "inode.h"
#include "maxapi.h"
#include "notify.h"
#include "polyobj.h"
#include "triobj.h"

Object* CopyPipelineObject(Object* obj) {
  if (!obj) return nullptr;
  RemapDir& remap = NewDefaultRemapDir();
  auto* copy = static_cast<Object*>(obj->Clone(remap));
  remap.DeleteThis();
  return copy;
}

IDerivedObject::IDerivedObject(Object* base) { ReplaceReference(0, base); }

IDerivedObject::~IDerivedObject() {
  for (Entry& e : mods_) delete e.mc.localData;
  DeleteAllRefs();
}

ReferenceTarget* IDerivedObject::Clone(RemapDir& remap) {
  Object* base = base_ ? static_cast<Object*>(remap.CloneRef(base_)) : nullptr;
  if (base_ && !base) return nullptr;
  auto* copy = new IDerivedObject(base);
  for (Entry& e : mods_) {
    Modifier* mod = e.mod ? static_cast<Modifier*>(remap.CloneRef(e.mod)) : nullptr;
    if (e.mod && !mod) {
      delete copy;
      return nullptr;
    }
    copy->AppendModifier(mod, *e.tm, *e.box, e.mc.localData ? e.mc.localData->Clone() : nullptr);
  }
  return copy;
}

ReferenceTarget* IDerivedObject::GetReference(int i) {
  if (i == 0) return base_;
  if (i >= 1 && i <= NumModifiers()) return mods_[static_cast<size_t>(i - 1)].mod;
  return nullptr;
}

void IDerivedObject::SetReference(int i, ReferenceTarget* r) {
  if (i == 0) base_ = static_cast<Object*>(r);
  if (i >= 1 && i <= NumModifiers()) mods_[static_cast<size_t>(i - 1)].mod = static_cast<Modifier*>(r);
}

RefResult IDerivedObject::NotifyRefChanged(const Interval&, ReferenceTarget*, PartID&, RefMessage, BOOL) {
  return REF_SUCCEED;
}

Modifier* IDerivedObject::GetModifier(int i) {
  return i >= 0 && i < NumModifiers() ? mods_[static_cast<size_t>(i)].mod : nullptr;
}

ModContext* IDerivedObject::GetModContext(int i) {
  return i >= 0 && i < NumModifiers() ? &mods_[static_cast<size_t>(i)].mc : nullptr;
}

namespace {

bool IsWorldSpace(Modifier* mod) { return mod && mod->SuperClassID() == WSM_CLASS_ID; }

class ToWorldDeformer : public Deformer {
 public:
  explicit ToWorldDeformer(const Matrix3& tm) : tm_(tm) {}
  Point3 Map(int, Point3 p) override { return p * tm_; }

 private:
  Matrix3 tm_;
};

// The pipeline object as a mesh that world-space modifiers can move and cut.
Object* DeformableForWorld(Object* work, TimeValue t) {
  if (work->IsSubClassOf(triObjectClassID) || work->IsSubClassOf(polyObjectClassID)) return work;
  if (!work->CanConvertToType(triObjectClassID)) return work;
  Object* tri = work->ConvertToType(t, triObjectClassID);
  if (!tri || tri == work) return work;
  work->DeleteThis();
  return tri;
}

}  // namespace

ObjectState IDerivedObject::EvalUpTo(TimeValue t, int count, INode* node) {
  if (!base_) return ObjectState();
  ObjectState baseState = base_->Eval(t);
  Object* work = CopyPipelineObject(baseState.obj);
  if (!work) return ObjectState();
  bool inWorld = false;
  for (int i = 0; i < count && i < NumModifiers(); ++i) {
    Entry& e = mods_[static_cast<size_t>(i)];
    if (IsWorldSpace(e.mod)) {
      if (!node) break;  // world-space modifiers act only where a node places the object
      if (!inWorld) {
        work = DeformableForWorld(work, t);
        ToWorldDeformer toWorld(node->GetObjectTM(t));
        work->Deform(&toWorld, FALSE);
        inWorld = true;
      }
    }
    if (!e.mod || !e.mod->IsEnabled()) continue;
    Class_ID in = e.mod->InputType();
    if (!work->CanConvertToType(in)) continue;  // the modifier cannot take this object
    Object* converted = work->ConvertToType(t, in);
    if (!converted) continue;
    if (converted != work) {
      work->DeleteThis();
      work = converted;
    }
    ObjectState os(work);
    e.mod->ModifyObject(t, e.mc, &os, node);
    if (os.obj != work) {
      // The modifier replaced the object: the pipeline owns both and drops the old one.
      work->DeleteThis();
      work = os.obj;
    }
    if (!work) return ObjectState();
  }
  return ObjectState(work);
}

ObjectState IDerivedObject::Eval(TimeValue t) { return EvalUpTo(t, NumModifiers()); }

ObjectState IDerivedObject::EvalWorldSpace(TimeValue t, INode* node) { return EvalUpTo(t, NumModifiers(), node); }

bool IDerivedObject::HasWorldSpaceModifiers() {
  for (const Entry& e : mods_)
    if (IsWorldSpace(e.mod)) return true;
  return false;
}

void IDerivedObject::AddModifier(Modifier* mod, TimeValue t) {
  // A modifier that depends on this stack (it picks a node the stack belongs to) would
  // close a loop: the stack stays as it is.
  if (!mod || mod->TestForLoop(FOREVER, this) != REF_SUCCEED) return;
  // World-space modifiers stay on top: an object-space one goes below the first of them.
  int at = NumModifiers();
  if (!IsWorldSpace(mod))
    for (int i = 0; i < NumModifiers(); ++i)
      if (IsWorldSpace(mods_[static_cast<size_t>(i)].mod)) {
        at = i;
        break;
      }
  ObjectState below = EvalUpTo(t, at);
  Entry e;
  e.tm = std::make_unique<Matrix3>();
  e.box = std::make_unique<Box3>();
  if (below.obj) {
    below.obj->GetDeformBBox(t, *e.box, nullptr, FALSE);
    below.obj->DeleteThis();
  }
  e.mc = ModContext(e.tm.get(), e.box.get(), nullptr);
  mods_.insert(mods_.begin() + at, std::move(e));
  // The new slot starts empty; ReplaceReference fills it and registers the dependency.
  mods_[static_cast<size_t>(at)].mod = nullptr;
  ReplaceReference(at + 1, mod);
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

namespace {

// Holds the stack and the modifier taken off it while the undo stack may put it back.
class StackKeeper : public ReferenceMaker {
 public:
  StackKeeper(IDerivedObject* stack, Modifier* mod) {
    ReplaceReference(0, stack);
    ReplaceReference(1, mod);
  }
  ~StackKeeper() override { DeleteAllRefs(); }
  int NumRefs() override { return 2; }
  ReferenceTarget* GetReference(int i) override { return refs_[i == 0 ? 0 : 1]; }
  void SetReference(int i, ReferenceTarget* r) override { refs_[i == 0 ? 0 : 1] = r; }
  IDerivedObject* Stack() { return static_cast<IDerivedObject*>(refs_[0]); }
  Modifier* Mod() { return static_cast<Modifier*>(refs_[1]); }

 private:
  ReferenceTarget* refs_[2] = {nullptr, nullptr};
};

// Undoing puts the modifier back on the stack (object-space ones below the world-space
// ones, as adding does); redoing takes it off again.
// The modifier's local data goes with the record, as the host keeps a deleted modifier's
// context, and comes back with the modifier.
class DeleteModifierRestore : public RestoreObj {
 public:
  DeleteModifierRestore(IDerivedObject* stack, Modifier* mod, LocalModData* localData)
      : keeper_(std::make_unique<StackKeeper>(stack, mod)), localData_(localData) {}
  void Restore(int) override {
    IDerivedObject* stack = keeper_->Stack();
    if (!stack || !keeper_->Mod()) return;
    stack->AddModifier(keeper_->Mod());
    for (int i = 0; i < stack->NumModifiers(); ++i)
      if (stack->GetModifier(i) == keeper_->Mod() && !stack->GetModContext(i)->localData) {
        stack->GetModContext(i)->localData = localData_.release();
        break;
      }
  }
  void Redo() override {
    IDerivedObject* stack = keeper_->Stack();
    if (!stack) return;
    for (int i = stack->NumModifiers() - 1; i >= 0; --i)
      if (stack->GetModifier(i) == keeper_->Mod()) {
        localData_.reset(stack->TakeLocalData(i));
        stack->DeleteModifier(i);
      }
  }
  MSTR Description() override { return MSTR(L"Delete Modifier"); }

 private:
  std::unique_ptr<StackKeeper> keeper_;
  std::unique_ptr<LocalModData> localData_;
};

}  // namespace

LocalModData* IDerivedObject::TakeLocalData(int i) {
  if (i < 0 || i >= NumModifiers()) return nullptr;
  LocalModData* localData = mods_[static_cast<size_t>(i)].mc.localData;
  mods_[static_cast<size_t>(i)].mc.localData = nullptr;
  return localData;
}

void IDerivedObject::DeleteModifier(int i) {
  if (i < 0 || i >= NumModifiers()) return;
  Modifier* mod = mods_[static_cast<size_t>(i)].mod;
  if (mod && GetHostInterface()->GetCurEditObject() == mod) GetHostInterface()->SetCurEditObject(nullptr);
  LocalModData* localData = TakeLocalData(i);
  if (mod && theHold.Holding()) theHold.Put(new DeleteModifierRestore(this, mod, localData));
  else delete localData;
  ReplaceReference(i + 1, nullptr, FALSE);
  mods_.erase(mods_.begin() + i);
  if (mod) mod->MaybeAutoDelete();
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

void Modifier::EnumModContexts(ModContextEnumProc* proc) {
  if (!proc) return;
  // The stacks holding this modifier are among the makers that refer to it. A copy of the
  // list: a callback may change references.
  std::vector<ReferenceMaker*> makers = Dependents();
  for (ReferenceMaker* maker : makers) {
    auto* stack = dynamic_cast<IDerivedObject*>(maker);
    if (!stack) continue;
    for (int i = 0; i < stack->NumModifiers(); ++i)
      if (stack->GetModifier(i) == this && !proc->proc(stack->GetModContext(i))) return;
  }
}

IDerivedObject* GetOrCreateDerivedObject(INode* node) {
  if (!node) return nullptr;
  Object* obj = node->GetObjectRef();
  if (obj && obj->SuperClassID() == GEN_DERIVOB_CLASS_ID) return static_cast<IDerivedObject*>(obj);
  auto* derived = new IDerivedObject(obj);
  node->SetObjectRef(derived);
  return derived;
}

void IDerivedObject::AppendModifier(Modifier* mod, const Matrix3& tm, const Box3& box, LocalModData* localData) {
  Entry e;
  e.tm = std::make_unique<Matrix3>(tm);
  e.box = std::make_unique<Box3>(box);
  e.mc = ModContext(e.tm.get(), e.box.get(), localData);
  mods_.push_back(std::move(e));
  mods_.back().mod = nullptr;
  if (mod) ReplaceReference(NumModifiers(), mod);
}

ReferenceMaker* ModifierHolderOf(INode* node) {
  Object* obj = node ? node->GetObjectRef() : nullptr;
  if (obj && obj->SuperClassID() == GEN_DERIVOB_CLASS_ID) return obj;
  return node;
}

bool HostAddModifier(INode* node, Modifier* mod, TimeValue t) {
  if (!node || !mod) return false;
  if (mod->TestForLoop(FOREVER, ModifierHolderOf(node)) != REF_SUCCEED) return false;
  IDerivedObject* stack = GetOrCreateDerivedObject(node);
  stack->AddModifier(mod, t);
  node->InvalidateWS();
  int at = -1;
  for (int i = 0; i < stack->NumModifiers(); ++i)
    if (stack->GetModifier(i) == mod) at = i;
  NotifyModAddDelParam param;
  param.node = node;
  param.mod = mod;
  param.mc = stack->GetModContext(at);
  BroadcastNotification(NOTIFY_POST_MODIFIER_ADDED, &param);
  node->InvalidateWS();
  return true;
}
