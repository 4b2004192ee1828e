// Procedural geometry objects: the object builds its own triangle mesh from its
// parameters when the host asks for it, and keeps it until it is invalidated.
#pragma once
#include "mesh.h"
#include "object.h"

class SimpleObject2 : public GeomObject {
 public:
  Mesh mesh;
  // When the mesh is valid; empty means it is rebuilt at the next evaluation.
  Interval ivalid;
  // Set while the creation drag is under way, so the object does not snap to itself.
  BOOL suspendSnap = FALSE;

  // Fills mesh for time t and sets ivalid.
  virtual void BuildMesh(TimeValue t) = 0;
  // Rebuilds the mesh unless it is valid at t.
  void UpdateMesh(TimeValue t) {
    if (!ivalid.InInterval(t)) BuildMesh(t);
  }
  // Asks the rollout to show the current parameter values.
  virtual void InvalidateUI() {}

  ObjectState Eval(TimeValue t) override {
    UpdateMesh(t);
    return ObjectState(this);
  }
  Interval ObjectValidity(TimeValue t) override {
    UpdateMesh(t);
    return ivalid;
  }
  // Mesh and poly-mesh copies, as a collapse of the object would make them.
  int CanConvertToType(Class_ID obtype) override;
  Object* ConvertToType(TimeValue t, Class_ID obtype) override;

  void GetDeformBBox(TimeValue t, Box3& box, Matrix3* tm, BOOL useSel) override;
  void GetLocalBoundBox(TimeValue t, INode* inode, ViewExp* vp, Box3& box) override;
  int NumPoints() override;
  Point3 GetPoint(int i) override;
};

// World-space-modifier objects drawn from a mesh they build themselves (a gizmo in the
// scene); the modifier they create does the work on the bound objects.
class SimpleWSMObject : public WSMObject {
 public:
  Mesh mesh;
  Interval ivalid;

  virtual void BuildMesh(TimeValue t) = 0;
  void UpdateMesh(TimeValue t) {
    if (!ivalid.InInterval(t)) BuildMesh(t);
  }
  virtual void InvalidateUI() {}

  ObjectState Eval(TimeValue t) override {
    UpdateMesh(t);
    return ObjectState(this);
  }
  Interval ObjectValidity(TimeValue t) override {
    UpdateMesh(t);
    return ivalid;
  }
  void GetDeformBBox(TimeValue t, Box3& box, Matrix3* tm, BOOL useSel) override;
  void GetLocalBoundBox(TimeValue t, INode* inode, ViewExp* vp, Box3& box) override;
  int NumPoints() override;
  Point3 GetPoint(int i) override;
  // A gizmo is not rendered.
  BOOL IsRenderable() override { return FALSE; }
};

// The same with one parameter block (reference 0, sub-anim 0); a change of the block makes
// the mesh stale.
class SimpleWSMObject2 : public SimpleWSMObject {
 public:
  IParamBlock2* pblock2 = nullptr;

  int NumRefs() override { return 1; }
  ReferenceTarget* GetReference(int i) override { return i == 0 ? pblock2 : nullptr; }
  void SetReference(int i, ReferenceTarget* r) override {
    if (i == 0) pblock2 = static_cast<IParamBlock2*>(r);
  }
  int NumSubs() override { return 1; }
  Animatable* SubAnim(int i) override { return i == 0 ? pblock2 : nullptr; }
  int NumParamBlocks() override { return 1; }
  IParamBlock2* GetParamBlock(int i) override { return i == 0 ? pblock2 : nullptr; }
  IParamBlock2* GetParamBlockByID(short id) override { return pblock2 && pblock2->ID() == id ? pblock2 : nullptr; }
  RefResult NotifyRefChanged(const Interval&, ReferenceTarget* hTarget, PartID&, RefMessage message, BOOL) override;
};
