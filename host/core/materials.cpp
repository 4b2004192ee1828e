// Standard and multi-materials.
#include "mtl.h"
#include "stdmat.h"

ReferenceTarget* StdMat2::Clone(RemapDir& remap) {
  auto* copy = new StdMat2();
  copy->diffuse_ = diffuse_;
  copy->opacity_ = opacity_;
  // The diffuse map is cloned through remap into reference 0 of the copy. Diffuse and opacity are
  // plain value copies.
  if (diffuseMap_) copy->ReplaceReference(0, remap.CloneRef(reinterpret_cast<ReferenceTarget*>(diffuseMap_)));
  CopyInto(copy, remap);
  return copy;
}

MultiMtl::~MultiMtl() { DeleteAllRefs(); }

void MultiMtl::SetNumSubMtls(int n) {
  // Negative counts clamp to 0. Growing adds empty slots.
  if (n < 0) n = 0;
  // Release the dropped slots while they are still references.
  for (int i = NumSubMtls() - 1; i >= n; --i) ReplaceReference(i, nullptr);
  subs_.resize(static_cast<size_t>(n));
}

// Out-of-range slots give null.
Mtl* MultiMtl::GetSubMtl(int i) { return i >= 0 && i < NumSubMtls() ? subs_[i].mtl : nullptr; }

void MultiMtl::SetSubMtl(int i, Mtl* m) {
  if (i < 0 || i >= NumSubMtls()) return;
  ReplaceReference(i, m);
  NotifyDependents(FOREVER, PART_MTL, REFMSG_CHANGE);
}

void MultiMtl::SetReference(int i, ReferenceTarget* r) {
  // Reference index i is slot i. This only stores the pointer, and out-of-range indices are
  // ignored.
  if (i >= 0 && i < NumSubMtls()) subs_[i].mtl = static_cast<Mtl*>(r);
}

MSTR MultiMtl::GetSubMtlSlotName(int i, bool) { return i >= 0 && i < NumSubMtls() ? subs_[i].name : MSTR(); }

void MultiMtl::SetSubMtlAndName(int mtlid, Mtl* m, const MSTR& subMtlName) {
  if (mtlid < 0) return;
  // Grows the list to fit: slot 5 on a two-slot material gives six slots with slots 2 to 4 empty.
  if (mtlid >= NumSubMtls()) SetNumSubMtls(mtlid + 1);
  // The name is set before SetSubMtl, so the dependents' change notice sees both.
  subs_[mtlid].name = subMtlName;
  SetSubMtl(mtlid, m);
}

void MultiMtl::GetSubMtlAndName(int mtlid, Mtl*& m, MSTR& subMtlName) {
  m = GetSubMtl(mtlid);
  subMtlName = GetSubMtlSlotName(mtlid, false);
}

Color MultiMtl::GetDiffuse(int mtlNum, BOOL backFace) {
  int n = NumSubMtls();
  // mtlNum wraps over the slot count: with 3 slots, 7 picks slot 1. Negative numbers, no slots or
  // an empty slot give mid grey.
  Mtl* sub = n > 0 && mtlNum >= 0 ? subs_[mtlNum % n].mtl : nullptr;
  return sub ? sub->GetDiffuse(0, backFace) : Color(0.5f, 0.5f, 0.5f);
}

void MultiMtl::SetDiffuse(Color c, TimeValue t) {
  // Only slot 0 receives the colour. With no slots nothing changes.
  if (Mtl* first = GetSubMtl(0)) first->SetDiffuse(c, t);
}

ReferenceTarget* MultiMtl::Clone(RemapDir& remap) {
  auto* copy = new MultiMtl();
  // The copy is sized first so the ReplaceReference indices below are in range.
  copy->SetNumSubMtls(NumSubMtls());
  for (int i = 0; i < NumSubMtls(); ++i) {
    copy->subs_[i].name = subs_[i].name;
    copy->ReplaceReference(i, remap.CloneRef(subs_[i].mtl));
  }
  CopyInto(copy, remap);
  return copy;
}

StdMat2* NewDefaultStdMat() { return new StdMat2(); }
MultiMtl* NewDefaultMultiMtl() { return new MultiMtl(); }
