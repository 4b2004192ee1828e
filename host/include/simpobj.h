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
