// The poly-mesh object: an MNMesh in the pipeline, convertible to and from triangle meshes.
#pragma once
#include "mnmesh.h"
#include "object.h"

// A geometry object whose vertices, bounds and point queries all come from its MNMesh `mm`, so any
// change to `mm` is seen at once by every query below.
class PolyObject : public GeomObject {
 public:
  MNMesh mm;

  Class_ID ClassID() override { return polyObjectClassID; }
  void GetClassName(MSTR& s, bool) const override { s = L"PolyMeshObject"; }
  BOOL IsSubClassOf(Class_ID id) override { return id == polyObjectClassID || id == ClassID(); }
  int CanConvertToType(Class_ID obtype) override;
  Object* ConvertToType(TimeValue t, Class_ID obtype) override;
  ReferenceTarget* Clone(RemapDir& remap) override;
  // `useSel` is ignored: the box always covers every vertex, taken through `tm` when one is given.
  void GetDeformBBox(TimeValue t, Box3& box, Matrix3* tm, BOOL useSel) override { box = mm.getBoundingBox(tm); }
  void GetLocalBoundBox(TimeValue t, INode*, ViewExp*, Box3& box) override { box = mm.getBoundingBox(); }
  int NumPoints() override { return mm.numv; }
  // An index outside 0..numv-1 answers the origin instead of reading `mm`. For example, with 8
  // vertices, `GetPoint(8)` returns (0, 0, 0).
  Point3 GetPoint(int i) override { return i >= 0 && i < mm.numv ? mm.P(i) : Point3(0, 0, 0); }
  void Deform(Deformer* defProc, int useSel = 0) override;
  // Returns `mm` itself, so edits through this reference change the object directly.
  MNMesh& GetMesh() { return mm; }
};

PolyObject* CreateEditablePolyObject();
