// The reference, sub-anim and parameter-block plumbing that every class of the
// library shares: one auto-constructed block at reference 0, shown as the single
// sub-anim "Parameters". Base is Modifier, WSModifier, GeomObject, WSMObject ...
#pragma once
#include "frame/module.h"
#include "iparamm2.h"
#include "object.h"
#include "resource.h"

template <class Base>
class BlockOwner : public Base {
 public:
  IParamBlock2* pblock = nullptr;

  // Modifiers are never made with the mouse; objects that are override this.
  CreateMouseCallBack* GetCreateMouseCallBack() override { return nullptr; }

  int NumRefs() override { return 1; }
  ReferenceTarget* GetReference(int i) override { return i == 0 ? pblock : nullptr; }
  void SetReference(int i, ReferenceTarget* r) override {
    if (i == 0) pblock = static_cast<IParamBlock2*>(r);
  }
  int NumSubs() override { return 1; }
  Animatable* SubAnim(int i) override { return i == 0 ? pblock : nullptr; }
  MSTR SubAnimName(int i, bool localized) override {
    const MCHAR* s = i == 0 ? GetResString(IDS_PARAMETERS) : nullptr;
    return MSTR(s ? s : L"");
  }
  int NumParamBlocks() override { return 1; }
  IParamBlock2* GetParamBlock(int i) override { return i == 0 ? pblock : nullptr; }
  IParamBlock2* GetParamBlockByID(short id) override {
    return pblock && pblock->ID() == id ? pblock : nullptr;
  }
  RefResult NotifyRefChanged(const Interval&, ReferenceTarget* hTarget, PartID&, RefMessage message,
                             BOOL) override {
    if (message == REFMSG_TARGET_DELETED && hTarget == pblock) pblock = nullptr;
    return REF_SUCCEED;
  }

 protected:
  // Clone helper: the copy gets a clone of the block, then the base classes' share.
  template <class T>
  T* CloneInto(T* copy, RemapDir& remap) {
    copy->ReplaceReference(0, remap.CloneRef(pblock));
    this->BaseClone(this, copy, remap);
    return copy;
  }
};
