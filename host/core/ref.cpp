// Reference bookkeeping: dependents lists, notification, cloning and auto-deletion.
#include "ref.h"

#include <algorithm>
#include <unordered_map>

#include "hostrefloop.h"

ReferenceMaker::~ReferenceMaker() {
  // Virtual calls no longer reach the derived class here: release what we hold directly.
  std::vector<ReferenceTarget*> held = std::move(held_);
  held_.clear();
  for (ReferenceTarget* t : held) t->RemoveDependent(this);
  for (ReferenceTarget* t : held) t->MaybeAutoDelete();
}

void ReferenceMaker::Forget(ReferenceTarget* t) {
  auto it = std::find(held_.begin(), held_.end(), t);
  if (it != held_.end()) held_.erase(it);
}

RefResult ReferenceMaker::ReplaceReference(int which, ReferenceTarget* newtarg, BOOL delOld) {
  if (which < 0 || which >= NumRefs()) return REF_FAIL;
  ReferenceTarget* old = GetReference(which);
  if (old == newtarg) return REF_SUCCEED;
  if (newtarg && newtarg->TestForLoop(FOREVER, this) != REF_SUCCEED) return REF_FAIL;
  if (newtarg) {
    newtarg->AddDependent(this);
    held_.push_back(newtarg);
  }
  SetReference(which, newtarg);
  if (old) {
    Forget(old);
    old->RemoveDependent(this);
    if (delOld) old->MaybeAutoDelete();
  }
  return REF_SUCCEED;
}

RefResult ReferenceMaker::DeleteAllRefs() {
  int n = NumRefs();
  for (int i = 0; i < n; ++i) {
    ReferenceTarget* t = GetReference(i);
    if (!t) continue;
    SetReference(i, nullptr);
    Forget(t);
    t->RemoveDependent(this);
    t->MaybeAutoDelete();
  }
  return REF_SUCCEED;
}

ReferenceTarget::~ReferenceTarget() {
  deleting_ = true;
  // Tell the makers that still point here, so they drop the pointer.
  std::vector<ReferenceMaker*> deps = dependents_;
  for (ReferenceMaker* m : deps) {
    PartID all = PART_ALL;
    m->NotifyRefChanged(FOREVER, this, all, REFMSG_TARGET_DELETED, TRUE);
    int n = m->NumRefs();
    for (int i = 0; i < n; ++i)
      if (m->GetReference(i) == this) m->SetReference(i, nullptr);
    while (std::find(m->held_.begin(), m->held_.end(), this) != m->held_.end()) m->Forget(this);
  }
  dependents_.clear();
}

std::vector<ReferenceMaker*> HostReferencePath(ReferenceTarget* from, ReferenceMaker* to) {
  if (!from || !to) return {};
  if (from == to) return {from};
  // Most targets hold nothing (a new block, an object without a stack): no walk then.
  bool holdsAny = false;
  for (int i = 0; i < from->NumRefs() && !holdsAny; ++i) holdsAny = from->GetReference(i) != nullptr;
  if (!holdsAny) return {};
  // Depth first without recursion: chains of references (nodes picking nodes picking
  // nodes ...) can be longer than the stack is deep. reachedFrom leads back to `from`.
  std::unordered_map<ReferenceMaker*, ReferenceMaker*> reachedFrom{{from, nullptr}};
  std::vector<ReferenceMaker*> pending{from};
  while (!pending.empty()) {
    ReferenceMaker* m = pending.back();
    pending.pop_back();
    const int n = m->NumRefs();
    for (int i = 0; i < n; ++i) {
      ReferenceTarget* t = m->GetReference(i);
      if (!t || !reachedFrom.emplace(t, m).second) continue;
      if (t != to) {
        pending.push_back(t);
        continue;
      }
      std::vector<ReferenceMaker*> path;
      for (ReferenceMaker* at = t; at; at = reachedFrom[at]) path.push_back(at);
      std::reverse(path.begin(), path.end());
      return path;
    }
  }
  return {};
}

RefResult ReferenceTarget::TestForLoop(const Interval&, RefMakerHandle hmaker) {
  return HostReferencePath(this, hmaker).empty() ? REF_SUCCEED : REF_FAIL;
}

void ReferenceTarget::RemoveDependent(ReferenceMaker* m) {
  auto it = std::find(dependents_.begin(), dependents_.end(), m);
  if (it != dependents_.end()) dependents_.erase(it);
}

RefResult ReferenceTarget::NotifyDependents(const Interval& changeInt, PartID partID,
                                            RefMessage message, SClass_ID sclass,
                                            BOOL propagate, ReferenceTarget* fromRef) {
  // Copy: a dependent may drop its reference while being notified.
  std::vector<ReferenceMaker*> deps = dependents_;
  for (ReferenceMaker* m : deps) {
    if (std::find(dependents_.begin(), dependents_.end(), m) == dependents_.end()) continue;
    if (sclass && m->SuperClassID() != sclass) continue;
    PartID part = partID;
    RefResult r = m->NotifyRefChanged(changeInt, this, part, message, propagate);
    if (r == REF_STOP) continue;
    // A deletion concerns the deleted target's own dependents: passed further, it
    // would name the dependent as the deleted one (a block whose picked node was
    // deleted is not itself deleted).
    if (message == REFMSG_TARGET_DELETED) continue;
    if (propagate && m->IsReferenceTarget())
      static_cast<ReferenceTarget*>(m)->NotifyDependents(changeInt, part, message, sclass, propagate, this);
  }
  return REF_SUCCEED;
}

void ReferenceTarget::BaseClone(ReferenceTarget* from, ReferenceTarget* to, RemapDir& remap) {
  if (from && to) remap.AddEntry(from, to);
}

RefResult ReferenceTarget::MaybeAutoDelete() {
  if (deleting_ || !dependents_.empty()) return REF_FAIL;
  return AutoDelete();
}

RefResult ReferenceTarget::AutoDelete() {
  if (deleting_) return REF_FAIL;
  deleting_ = true;
  DeleteAllRefs();
  DeleteThis();
  return REF_SUCCEED;
}

RefResult ReferenceTarget::DeleteMe() {
  if (deleting_) return REF_FAIL;
  deleting_ = true;
  DeleteAllRefs();
  DeleteThis();
  return REF_SUCCEED;
}

ReferenceTarget* RemapDir::FindMapping(ReferenceTarget* from) {
  auto it = map_.find(from);
  return it == map_.end() ? nullptr : it->second;
}

void RemapDir::AddEntry(ReferenceTarget* hfrom, ReferenceTarget* hto) { map_[hfrom] = hto; }

ReferenceTarget* RemapDir::CloneRef(ReferenceTarget* oldTarg) {
  if (!oldTarg) return nullptr;
  if (ReferenceTarget* done = FindMapping(oldTarg)) return done;
  ReferenceTarget* copy = oldTarg->Clone(*this);
  if (copy) AddEntry(oldTarg, copy);
  return copy;
}

RemapDir& NewDefaultRemapDir(BOOL) { return *new RemapDir(); }

ReferenceTarget* CloneRefHierarchy(ReferenceTarget* rm) {
  RemapDir& remap = NewDefaultRemapDir();
  ReferenceTarget* copy = remap.CloneRef(rm);
  remap.DeleteThis();
  return copy;
}
