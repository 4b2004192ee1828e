// A shape of Bezier splines: the geometry a spline shape object carries.
//
// The shape owns its splines. splineCount and splines publish the list as the
// host does; they are kept in step by the member functions and stay valid
// until the next change of the list.
#pragma once
#include <memory>
#include <vector>
#include "Geom/bitarray.h"
#include "Geom/box3.h"
#include "Geom/matrix3.h"
#include "maxtypes.h"
#include "polyshp.h"
#include "shphier.h"
#include "spline3d.h"

class BezierShape;

// Steps arguments of MakePolyShape.
#define PSHAPE_BUILTIN_STEPS -2   // the shape's own steps and adaptive setting
#define PSHAPE_ADAPTIVE_STEPS -1  // as many steps as the curvature needs

// Per-spline selections: one bit set per spline.
class ShapeSubSel {
 public:
  int polys = 0;

  BitArray& operator[](int poly);
  const BitArray& operator[](int poly) const;
  void ClearAll();
  void SetAll();
  void Empty();

 protected:
  void Resize(const std::vector<int>& sizes, BOOL save);
  std::vector<BitArray> sel_;
  BitArray scratch_;
};

// Vertex selection: three bits per knot (in handle, knot, out handle).
class ShapeVSel : public ShapeSubSel {
 public:
  void SetSize(const BezierShape& shape, BOOL save = FALSE);
};

// Segment selection: one bit per segment.
class ShapeSSel : public ShapeSubSel {
 public:
  void SetSize(const BezierShape& shape, BOOL save = FALSE);
};

// Spline selection: one bit per spline.
class ShapePSel {
 public:
  BitArray sel;
  int polys = 0;

  void SetSize(const BezierShape& shape, BOOL save = FALSE);
  void Set(int poly) { sel.Set(poly); }
  void Clear(int poly) { sel.Clear(poly); }
  bool operator[](int poly) const { return sel[poly]; }
  void ClearAll() { sel.ClearAll(); }
  void SetAll() { sel.SetAll(); }
  void Empty() { sel.SetSize(0); polys = 0; }
};

class BezierShape {
 public:
  int splineCount = 0;
  Spline3D** splines = nullptr;
  // Interpolation steps between knots (0 draws straight chords).
  int steps = 6;
  // Drops the interior steps of straight segments.
  BOOL optimize = FALSE;
  // Chooses the steps per segment from its curvature instead of steps.
  BOOL adaptive = FALSE;
  ShapeVSel vertSel;
  ShapeSSel segSel;
  ShapePSel polySel;
  Box3 bdgBox;

  BezierShape() = default;
  BezierShape(const BezierShape& o) { *this = o; }
  BezierShape& operator=(const BezierShape& o);
  ~BezierShape() = default;

  // Removes every spline and the selections; steps and flags stay.
  void NewShape();
  // Appends a new empty spline and returns it.
  Spline3D* NewSpline(int itype = KTYPE_CORNER, int dtype = KTYPE_BEZIER, int ptype = PARM_UNIFORM);
  // Appends a copy of spline (the caller keeps its own) and returns the copy.
  Spline3D* AddSpline(const Spline3D* spline);
  // Inserts a copy before index (clamped); returns the copy.
  Spline3D* InsertSpline(const Spline3D* spline, int index);
  // Returns 1 when deleted, 0 for an index out of range.
  int DeleteSpline(int index);
  // Null for an index out of range.
  Spline3D* GetSpline(int index);
  const Spline3D* GetSpline(int index) const;
  int SplineCount() const { return splineCount; }

  int GetNumVerts() const;  // Bezier vertices: three per knot
  int GetNumSegs() const;

  // Call after editing splines in place: drops every cached curve and the box.
  void InvalidateGeomCache();
  // Resizes the selections to the current splines, keeping the bits they share.
  void UpdateSels();

  void Transform(const Matrix3& tm);
  void BuildBoundingBox();
  // Box of the knots and handles, optionally through tm.
  Box3 GetBoundingBox(const Matrix3* tm = nullptr);

  // Interpolates every spline into one line of pshp (in spline order, empty
  // splines give empty lines). steps >= 0 forces a step count,
  // PSHAPE_BUILTIN_STEPS uses the shape's own setting, PSHAPE_ADAPTIVE_STEPS
  // adapts to the curvature. optimize drops the steps of straight segments.
  void MakePolyShape(PolyShape& pshp, int steps = PSHAPE_BUILTIN_STEPS, BOOL optimize = FALSE) const;
  // Nesting and orientation of the closed splines (see ShapeHierarchy).
  void OrganizeCurves(TimeValue t, ShapeHierarchy* hier = nullptr) const;

 private:
  void Sync();
  std::vector<std::unique_ptr<Spline3D>> owned_;
  std::vector<Spline3D*> pointers_;
};
