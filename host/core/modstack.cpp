// The modifier stack of a node.
#include "modstack.h"

#include "inode.h"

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

ObjectState IDerivedObject::EvalUpTo(TimeValue t, int count) {
  if (!base_) return ObjectState();
  ObjectState baseState = base_->Eval(t);
  Object* work = CopyPipelineObject(baseState.obj);
  if (!work) return ObjectState();
  for (int i = 0; i < count && i < NumModifiers(); ++i) {
    Entry& e = mods_[static_cast<size_t>(i)];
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
    e.mod->ModifyObject(t, e.mc, &os, nullptr);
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

void IDerivedObject::AddModifier(Modifier* mod, TimeValue t) {
  if (!mod) return;
  ObjectState below = EvalUpTo(t, NumModifiers());
  Entry e;
  e.tm = std::make_unique<Matrix3>();
  e.box = std::make_unique<Box3>();
  if (below.obj) {
    below.obj->GetDeformBBox(t, *e.box, nullptr, FALSE);
    below.obj->DeleteThis();
  }
  e.mc = ModContext(e.tm.get(), e.box.get(), nullptr);
  mods_.push_back(std::move(e));
  // The new slot starts empty; ReplaceReference fills it and registers the dependency.
  mods_.back().mod = nullptr;
  ReplaceReference(NumModifiers(), mod);
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

void IDerivedObject::DeleteModifier(int i) {
  if (i < 0 || i >= NumModifiers()) return;
  Modifier* mod = mods_[static_cast<size_t>(i)].mod;
  ReplaceReference(i + 1, nullptr, FALSE);
  delete mods_[static_cast<size_t>(i)].mc.localData;
  mods_.erase(mods_.begin() + i);
  if (mod) mod->MaybeAutoDelete();
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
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
