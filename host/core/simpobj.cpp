// Procedural geometry objects: conversion and measurement through the built mesh.
#include "simpobj.h"

#include "maxapi.h"
#include "polyobj.h"
#include "triobj.h"

// The types listed here are exactly the types ConvertToType can produce: its own class, triangle,
// poly and deformable objects.
int SimpleObject2::CanConvertToType(Class_ID obtype) {
  return obtype == ClassID() || obtype == triObjectClassID || obtype == polyObjectClassID ||
         obtype == defObjectClassID;
}

Object* SimpleObject2::ConvertToType(TimeValue t, Class_ID obtype) {
  // Its own class returns this object itself, with no mesh build and no copy.
  if (obtype == ClassID()) return this;
  if (obtype != triObjectClassID && obtype != polyObjectClassID && obtype != defObjectClassID) return nullptr;
  // Builds the mesh at t and copies it into a new TriObject, which also serves requests for a
  // deformable object.
  UpdateMesh(t);
  TriObject* tri = CreateNewTriObject();
  tri->mesh = mesh;
  if (obtype != polyObjectClassID) return tri;
  // A poly request goes through the triangle object's own conversion, and the temporary triangle
  // object is deleted afterwards.
  Object* poly = tri->ConvertToType(t, polyObjectClassID);
  tri->DeleteThis();
  return poly;
}

void SimpleObject2::GetDeformBBox(TimeValue t, Box3& box, Matrix3* tm, BOOL) {
  UpdateMesh(t);
  box = mesh.getBoundingBox(tm);
}

void SimpleObject2::GetLocalBoundBox(TimeValue t, INode*, ViewExp*, Box3& box) {
  UpdateMesh(t);
  box = mesh.getBoundingBox();
}

int SimpleObject2::NumPoints() {
  // Builds the mesh at the interface's current time, because this call receives no time.
  UpdateMesh(GetCOREInterface()->GetTime());
  return mesh.getNumVerts();
}

Point3 SimpleObject2::GetPoint(int i) {
  UpdateMesh(GetCOREInterface()->GetTime());
  // An index outside the vertex range gives the origin rather than failing.
  return i >= 0 && i < mesh.getNumVerts() ? mesh.verts[static_cast<size_t>(i)] : Point3(0, 0, 0);
}

// Measures the world-space object's built mesh at t in the same way as SimpleObject2.
void SimpleWSMObject::GetDeformBBox(TimeValue t, Box3& box, Matrix3* tm, BOOL) {
  UpdateMesh(t);
  box = mesh.getBoundingBox(tm);
}

void SimpleWSMObject::GetLocalBoundBox(TimeValue t, INode*, ViewExp*, Box3& box) {
  UpdateMesh(t);
  box = mesh.getBoundingBox();
}

int SimpleWSMObject::NumPoints() {
  UpdateMesh(GetCOREInterface()->GetTime());
  return mesh.getNumVerts();
}

Point3 SimpleWSMObject::GetPoint(int i) {
  UpdateMesh(GetCOREInterface()->GetTime());
  return i >= 0 && i < mesh.getNumVerts() ? mesh.verts[static_cast<size_t>(i)] : Point3(0, 0, 0);
}

RefResult SimpleWSMObject2::NotifyRefChanged(const Interval&, ReferenceTarget* hTarget, PartID&, RefMessage message,
                                             BOOL) {
  // Only messages from pblock2 matter. Any such message, deletion included, sets ivalid to NEVER
  // so that no time counts as valid for what was built from the block.
  if (hTarget != pblock2) return REF_SUCCEED;
  if (message == REFMSG_TARGET_DELETED) pblock2 = nullptr;
  ivalid = NEVER;
  return REF_SUCCEED;
}
