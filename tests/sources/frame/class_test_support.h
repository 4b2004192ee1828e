// Small scene pieces the class tests share: a shape object that clones, a keeper that
// owns scene nodes beyond a modifier's life, and class creation.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "frame/module.h"
#include "hold.h"
#include "hostui.h"
#include "inode.h"
#include "iparamm2.h"
#include "maxapi.h"
#include "object.h"
#include "polyobj.h"

class TestShape : public ShapeObject {
 public:
  Class_ID ClassID() override { return Class_ID(0x7E570002, 1); }
  ReferenceTarget* Clone(RemapDir& remap) override {
    auto* copy = new TestShape();
    BaseClone(this, copy, remap);
    return copy;
  }
};

// Holds scene nodes (and through them their objects) until the test ends, then takes
// them out of the scene.
class NodeKeeper : public ReferenceMaker {
 public:
  ~NodeKeeper() override {
    for (ReferenceTarget* r : refs_)
      if (r) static_cast<INode*>(r)->Delete(0, 0);
    DeleteAllRefs();
  }
  int NumRefs() override { return static_cast<int>(refs_.size()); }
  ReferenceTarget* GetReference(int i) override { return refs_[static_cast<size_t>(i)]; }
  void SetReference(int i, ReferenceTarget* r) override { refs_[static_cast<size_t>(i)] = r; }
  INode* NewNode(Object* obj, const wchar_t* name) {
    INode* node = CreateObjectNode(obj, name);
    refs_.push_back(nullptr);
    ReplaceReference(NumRefs() - 1, node);
    return node;
  }

 private:
  std::vector<ReferenceTarget*> refs_;
};

inline ClassDesc2* DescOf(int index) { return static_cast<ClassDesc2*>(LibClassDesc(index)); }

// A new instance made the way the host makes it.
inline ReferenceTarget* CreateInstance(int index) {
  return static_cast<ReferenceTarget*>(DescOf(index)->Create(FALSE));
}

inline void DestroyInstance(ReferenceTarget* obj) {
  if (obj) obj->DeleteMe();
}

// The open rollout of an instance, or null.
inline HWND RolloutOf(Animatable* obj) {
  IParamBlock2* pb = obj->GetParamBlock(0);
  IParamMap2* map = pb ? pb->GetMap() : nullptr;
  return map ? map->GetHWnd() : nullptr;
}

inline bool ControlEnabled(HWND dlg, int id) {
  HWND c = GetDlgItem(dlg, id);
  return c && IsWindowEnabled(c);
}

// Registry indices of the classes that live in the scene (the exporter does not).
inline std::vector<int> SceneClassIndices() { return {0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12}; }
