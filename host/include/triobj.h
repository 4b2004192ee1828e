// The triangle-mesh object.
#pragma once
#include "mesh.h"
#include "object.h"

class TriObject : public GeomObject {
 public:
  Mesh mesh;

  Class_ID ClassID() override { return triObjectClassID; }
  void GetClassName(MSTR& s, bool) const override { s = L"TriMeshObject"; }
  // Since ClassID() returns triObjectClassID, only that id answers true.
  BOOL IsSubClassOf(Class_ID id) override { return id == triObjectClassID || id == ClassID(); }
  int CanConvertToType(Class_ID obtype) override;
  Object* ConvertToType(TimeValue t, Class_ID obtype) override;
  ReferenceTarget* Clone(RemapDir& remap) override;
  // t and useSel do not change the result: the box covers the whole mesh, with tm passed on to
  // getBoundingBox.
  void GetDeformBBox(TimeValue t, Box3& box, Matrix3* tm, BOOL useSel) override { box = mesh.getBoundingBox(tm); }
  void GetLocalBoundBox(TimeValue t, INode*, ViewExp*, Box3& box) override { box = mesh.getBoundingBox(); }
  int NumPoints() override { return mesh.getNumVerts(); }
  // An index outside 0..getNumVerts()-1 yields the origin instead of reading past verts.
  Point3 GetPoint(int i) override { return i >= 0 && i < mesh.getNumVerts() ? mesh.verts[i] : Point3(0, 0, 0); }
  void Deform(Deformer* defProc, int useSel = 0) override;
  Mesh& GetMesh() { return mesh; }
};

TriObject* CreateNewTriObject();
