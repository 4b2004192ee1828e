// Cubic Bezier splines: knots with in and out handles, open or closed.
//
// A knot's handles are absolute positions, not offsets from the knot. What the
// curve really uses depends on the knot type: automatic knots get handles
// computed from their neighbours, corner knots have each handle a third of the
// way along its own segment (so the handles give the directions into and out of
// the corner), Bezier and Bezier-corner knots use the handles as stored. A segment leaving a
// knot of line type LTYPE_LINE is a straight line run at constant speed,
// whatever the handles say.
//
// Curve parameters run from 0 to 1 over the whole spline. With the simple
// parameter every segment gets an equal share of the range; with the normalised
// parameter a value is the fraction of the spline's length.
//
// Indices out of range are programmer errors; the accessors answer a default
// value (or do nothing) instead of reading or writing past the knot list.
#pragma once
#include <vector>
#include "Geom/box3.h"
#include "Geom/matrix3.h"
#include "Geom/point3.h"
#include "win/wintypes.h"

// Knot types.
#define KTYPE_AUTO 0
#define KTYPE_CORNER 1
#define KTYPE_BEZIER 2
#define KTYPE_BEZIER_CORNER 3

// Line types of the segment leaving a knot.
#define LTYPE_CURVE 0
#define LTYPE_LINE 1

// Parameterisation of a spline's knots (kept for the host's constructor; the
// curve itself is always the cubic Bezier through the knots).
#define PARM_UNIFORM 0
#define PARM_ARCLENGTH 1
#define PARM_CENTRIPETAL 2
#define PARM_CUSTOM 3

// Parameter types of the interpolation queries.
#define SPLINE_INTERP_SIMPLE 0
#define SPLINE_INTERP_NORMALIZED 1
#define PARAM_SIMPLE 0
#define PARAM_NORMALIZED 1

class SplineKnot {
 public:
  SplineKnot() = default;
  SplineKnot(int knotType, int lineType, Point3 p, Point3 in, Point3 out, int mtlID = 0)
      : ktype_(knotType), ltype_(lineType), point_(p), in_(in), out_(out), matID_(mtlID) {}

  int Ktype() const { return ktype_; }
  void SetKtype(int t) { ktype_ = t; }
  int Ltype() const { return ltype_; }
  void SetLtype(int t) { ltype_ = t; }
  Point3 Knot() const { return point_; }
  void SetKnot(const Point3& p) { point_ = p; }
  Point3 InVec() const { return in_; }
  void SetInVec(const Point3& p) { in_ = p; }
  Point3 OutVec() const { return out_; }
  void SetOutVec(const Point3& p) { out_ = p; }
  int GetMatID() const { return matID_; }
  void SetMatID(int id) { matID_ = id; }

  bool operator==(const SplineKnot& o) const {
    return ktype_ == o.ktype_ && ltype_ == o.ltype_ && point_ == o.point_ && in_ == o.in_ &&
           out_ == o.out_ && matID_ == o.matID_;
  }
  bool operator!=(const SplineKnot& o) const { return !(*this == o); }

 private:
  int ktype_ = KTYPE_CORNER;
  int ltype_ = LTYPE_CURVE;
  Point3 point_, in_, out_;
  int matID_ = 0;
};

class Spline3D {
 public:
  // itype: the type given to knots created by the shape's editing tools;
  // dtype: how the spline is drawn; ptype: the knot parameterisation.
  explicit Spline3D(int itype = KTYPE_CORNER, int dtype = KTYPE_BEZIER, int ptype = PARM_UNIFORM);

  // Removes every knot and opens the spline; the construction types stay.
  void NewSpline();

  int KnotCount() const { return static_cast<int>(knots_.size()); }
  // Closed: one segment per knot; open: one fewer (none for an empty spline).
  int Segments() const;
  int Closed() const { return closed_ ? 1 : 0; }
  int SetClosed(int flag = 1);
  int SetOpen() { return SetClosed(0); }

  // Inserts before index where (-1 or the knot count appends). Returns 1 when
  // added, 0 for an index out of range.
  int AddKnot(const SplineKnot& k, int where = -1);
  // Returns 1 when deleted, 0 for an index out of range.
  int DeleteKnot(int where);

  // The knot with the handles the curve uses (computed ones for automatic and
  // corner knots), so a copied knot reproduces the curve once typed Bezier.
  SplineKnot GetKnot(int i) const;
  void SetKnot(int i, const SplineKnot& k);
  int GetKnotType(int i) const;
  // Turning an automatic or corner knot into a Bezier type keeps its current
  // handles, so the curve does not jump.
  void SetKnotType(int i, int type);
  int GetLineType(int i) const;
  void SetLineType(int i, int type);
  Point3 GetKnotPoint(int i) const;
  void SetKnotPoint(int i, const Point3& p);
  Point3 GetInVec(int i) const;
  void SetInVec(int i, const Point3& p);
  Point3 GetOutVec(int i) const;
  void SetOutVec(int i, const Point3& p);
  // Handles as offsets from the knot point.
  Point3 GetRelInVec(int i) const { return GetInVec(i) - GetKnotPoint(i); }
  void SetRelInVec(int i, const Point3& d) { SetInVec(i, GetKnotPoint(i) + d); }
  Point3 GetRelOutVec(int i) const { return GetOutVec(i) - GetKnotPoint(i); }
  void SetRelOutVec(int i, const Point3& d) { SetOutVec(i, GetKnotPoint(i) + d); }
  // Material id of the segment leaving knot seg.
  int GetMatID(int seg) const;
  void SetMatID(int seg, int id);

  // Bezier vertices: in handle, knot, out handle per knot (3 per knot).
  int Verts() const { return KnotCount() * 3; }
  Point3 GetVert(int i) const;
  void SetVert(int i, const Point3& p);

  int GetInitialKnotType() const { return initialKnotType_; }
  int GetDrawType() const { return drawType_; }
  int GetParmType() const { return parmType_; }

  // Brings the computed handles and the length tables up to date. Queries call
  // it themselves; it is public because the host's callers call it after edits.
  void ComputeBezPoints() const;
  void InvalidateGeomCache() { cacheValid_ = false; }

  // Point and unit tangent of one segment at t in [0, 1] (normalised: fraction
  // of the segment's length).
  Point3 InterpBezier3D(int segment, float t, int ptype = SPLINE_INTERP_SIMPLE) const;
  Point3 TangentBezier3D(int segment, float t, int ptype = SPLINE_INTERP_SIMPLE) const;
  // Point and unit tangent of the whole spline at u in [0, 1] (clamped).
  Point3 InterpCurve3D(float u, int ptype = SPLINE_INTERP_SIMPLE) const;
  Point3 TangentCurve3D(float u, int ptype = SPLINE_INTERP_SIMPLE) const;

  float SplineLength() const;
  float SegmentLength(int seg) const;

  // Reverses the knot order (handles swap sides, line types and materials follow
  // their segments). keepZero keeps knot 0 first on a closed spline.
  void Reverse(BOOL keepZero = FALSE);
  void Transform(const Matrix3* tm);
  // Box of the knots and the handles the curve uses (contains the curve).
  Box3 GetBBox() const;
  // Orientation seen from +z (by the signed area of the knot polygon).
  int IsClockWise() const;

 private:
  struct Segment {
    Point3 p0, p1, p2, p3;
  };
  bool ValidKnot(int i) const { return i >= 0 && i < KnotCount(); }
  int NextKnot(int i) const { return i + 1 < KnotCount() ? i + 1 : 0; }
  Segment Controls(int seg) const;
  void ComputeHandles() const;
  void ComputeLengths() const;
  // Spline parameter (segment, t) for a normalised u.
  void LocateNormalized(double u, int& seg, double& t) const;
  void LocateSimple(double u, int& seg, double& t) const;
  double SegmentParamAtFraction(int seg, double fraction) const;
  Point3 SegmentTangent(int seg, double t) const;

  int initialKnotType_, drawType_, parmType_;
  std::vector<SplineKnot> knots_;
  bool closed_ = false;

  // Caches, rebuilt lazily after any edit.
  static constexpr int kSubdivisions = 16;
  mutable bool cacheValid_ = false;
  mutable std::vector<Point3> handleIn_, handleOut_;
  mutable std::vector<double> segLength_;     // per segment
  mutable std::vector<double> segStart_;      // cumulative length before each segment
  mutable std::vector<double> subLength_;     // per segment, kSubdivisions + 1 cumulative entries
  mutable double totalLength_ = 0.0;
};
