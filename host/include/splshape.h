// The editable spline object: a BezierShape in the pipeline.
#pragma once
#include "shape.h"
#include "object.h"

class SplineShape : public ShapeObject {
 public:
  // The splines this object carries. Code that edits them in place through GetShape must then call
  // InvalidateGeomCache, or the cached curves and box stay stale.
  BezierShape shape;

  Class_ID ClassID() override { return splineShapeClassID; }
  void GetClassName(MSTR& s, bool) const override { s = L"SplineShape"; }
  // True only for the spline shape's own class id.
  BOOL IsSubClassOf(Class_ID id) override { return id == splineShapeClassID; }
  int CanConvertToType(Class_ID obtype) override;
  Object* ConvertToType(TimeValue t, Class_ID obtype) override;
  ReferenceTarget* Clone(RemapDir& remap) override;
  // The box of the knots and handles, which contains the curves, mapped through tm when one is
  // given.
  void GetDeformBBox(TimeValue t, Box3& box, Matrix3* tm, BOOL useSel) override { box = shape.GetBoundingBox(tm); }
  void GetLocalBoundBox(TimeValue t, INode*, ViewExp*, Box3& box) override { box = shape.GetBoundingBox(); }

  // One curve per spline, so curve indices are spline indices.
  int NumberOfCurves(TimeValue t) override { return shape.splineCount; }
  BOOL CurveClosed(TimeValue t, int curve) override;
  Point3 InterpCurve3D(TimeValue t, int curve, float param, int ptype) override;
  Point3 TangentCurve3D(TimeValue t, int curve, float param, int ptype) override;
  float LengthOfCurve(TimeValue t, int curve) override;
  int NumberOfPieces(TimeValue t, int curve) override;
  BezierShape& GetShape() { return shape; }
};
