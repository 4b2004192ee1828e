// Helper objects. A group's head node holds a dummy whose box encloses the group's
// members in the head's space.
#pragma once
#include "Geom/box3.h"
#include "object.h"

#define DUMMY_CLASS_ID 0x876234

class HelperObject : public Object {
 public:
  SClass_ID SuperClassID() override { return HELPER_CLASS_ID; }
  BOOL IsRenderable() override { return FALSE; }
};

class DummyObject : public HelperObject {
 public:
  Class_ID ClassID() override { return Class_ID(DUMMY_CLASS_ID, 0); }
  void GetClassName(MSTR& s, bool localized = true) const override { s = _M("Dummy"); }
  void SetBox(const Box3& b) { box_ = b; }
  Box3 GetBox() const { return box_; }
  void GetDeformBBox(TimeValue t, Box3& box, Matrix3* tm, BOOL useSel) override {
    box.Init();
    if (box_.IsEmpty()) return;
    for (int i = 0; i < 8; ++i) box += tm ? tm->PointTransform(box_[i]) : box_[i];
  }
  void GetLocalBoundBox(TimeValue t, INode*, ViewExp*, Box3& box) override { GetDeformBBox(t, box, nullptr, FALSE); }

 private:
  Box3 box_;
};
