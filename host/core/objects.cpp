// Poly, triangle and spline objects and their conversions.
#include "polyobj.h"
#include "splshape.h"
#include "triobj.h"

// --- PolyObject ---

int PolyObject::CanConvertToType(Class_ID obtype) {
  return obtype == polyObjectClassID || obtype == triObjectClassID || obtype == defObjectClassID ||
         obtype == mapObjectClassID;
}

Object* PolyObject::ConvertToType(TimeValue, Class_ID obtype) {
  // These class IDs return the object itself, so the caller's result may be this and not a new
  // object.
  if (obtype == polyObjectClassID || obtype == defObjectClassID || obtype == mapObjectClassID) return this;
  if (obtype == triObjectClassID) {
    // Triangle output is a new TriObject filled from mm, distinct from this object.
    TriObject* tri = CreateNewTriObject();
    mm.OutToTri(tri->mesh);
    return tri;
  }
  // Any class ID not accepted by CanConvertToType yields null.
  return nullptr;
}

ReferenceTarget* PolyObject::Clone(RemapDir& remap) {
  auto* copy = new PolyObject();
  copy->mm = mm;
  // The mesh data is copied first, then BaseClone runs with the remap.
  BaseClone(this, copy, remap);
  return copy;
}

PolyObject* CreateEditablePolyObject() { return new PolyObject(); }

// --- TriObject ---

int TriObject::CanConvertToType(Class_ID obtype) {
  return obtype == triObjectClassID || obtype == polyObjectClassID || obtype == defObjectClassID ||
         obtype == mapObjectClassID;
}

Object* TriObject::ConvertToType(TimeValue, Class_ID obtype) {
  if (obtype == triObjectClassID || obtype == defObjectClassID || obtype == mapObjectClassID) return this;
  // Poly output is a new object built from the triangles, then completed by FillInMesh before it
  // is returned.
  if (obtype == polyObjectClassID) {
    PolyObject* poly = CreateEditablePolyObject();
    poly->mm.SetFromTri(mesh);
    poly->mm.FillInMesh();
    return poly;
  }
  return nullptr;
}

ReferenceTarget* TriObject::Clone(RemapDir& remap) {
  auto* copy = new TriObject();
  copy->mesh = mesh;
  BaseClone(this, copy, remap);
  return copy;
}

TriObject* CreateNewTriObject() { return new TriObject(); }

// --- SplineShape ---

int SplineShape::CanConvertToType(Class_ID obtype) {
  // A spline shape converts only to its own class and the generic ID, never to a mesh.
  return obtype == splineShapeClassID || obtype == defObjectClassID;
}

Object* SplineShape::ConvertToType(TimeValue, Class_ID obtype) {
  if (obtype == splineShapeClassID || obtype == defObjectClassID) return this;
  return nullptr;
}

ReferenceTarget* SplineShape::Clone(RemapDir& remap) {
  auto* copy = new SplineShape();
  copy->shape = shape;
  BaseClone(this, copy, remap);
  return copy;
}

BOOL SplineShape::CurveClosed(TimeValue, int curve) {
  // An index outside 0..splineCount-1 gives no spline; this and the curve queries below then
  // answer not closed, the origin, zero length or zero pieces.
  Spline3D* s = curve >= 0 && curve < shape.splineCount ? shape.GetSpline(curve) : nullptr;
  return s && s->Closed();
}

Point3 SplineShape::InterpCurve3D(TimeValue, int curve, float param, int ptype) {
  Spline3D* s = curve >= 0 && curve < shape.splineCount ? shape.GetSpline(curve) : nullptr;
  return s ? s->InterpCurve3D(param, ptype) : Point3(0, 0, 0);
}

Point3 SplineShape::TangentCurve3D(TimeValue, int curve, float param, int ptype) {
  Spline3D* s = curve >= 0 && curve < shape.splineCount ? shape.GetSpline(curve) : nullptr;
  return s ? s->TangentCurve3D(param, ptype) : Point3(0, 0, 0);
}

float SplineShape::LengthOfCurve(TimeValue, int curve) {
  Spline3D* s = curve >= 0 && curve < shape.splineCount ? shape.GetSpline(curve) : nullptr;
  return s ? s->SplineLength() : 0.0f;
}

int SplineShape::NumberOfPieces(TimeValue, int curve) {
  Spline3D* s = curve >= 0 && curve < shape.splineCount ? shape.GetSpline(curve) : nullptr;
  return s ? s->Segments() : 0;
}

void TriObject::Deform(Deformer* defProc, int) {
  // An empty mesh is skipped; otherwise the deformer gets the vertex count and the start of the
  // vertex array at once.
  if (defProc && mesh.numVerts > 0) defProc->ApplyToAll(mesh.numVerts, mesh.verts.data());
}

void PolyObject::Deform(Deformer* defProc, int) {
  if (!defProc) return;
  // Each vertex is mapped by its index and position and written back in place.
  for (int i = 0; i < mm.numv; ++i) mm.v[i].p = defProc->Map(i, mm.v[i].p);
}
