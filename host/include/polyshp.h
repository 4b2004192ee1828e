// Shapes made of straight-segment lines: what a Bezier shape becomes once it
// is interpolated (BezierShape::MakePolyShape), and the linear shapes a plug-in
// builds point by point.
//
// PolyLine and PolyShape publish their point and line arrays as the host does
// (numPts/pts, numLines/lines); the arrays are owned by the object and stay
// valid until its next change. Only the member functions change them.
#pragma once
#include <vector>
#include "Geom/box3.h"
#include "Geom/matrix3.h"
#include "maxtypes.h"
#include "Geom/point3.h"
#include "tab.h"

class Mesh;
class MeshCapInfo;
class ShapeHierarchy;

// Point flags.
#define POLYPT_KNOT 0x100          // the point is a knot of the source spline
#define POLYPT_INTERPOLATED 0x200  // the point lies between two knots
#define POLYPT_SMOOTH 0x400        // the point lies on a curved stretch

// Line flags.
#define POLYLINE_CLOSED (1 << 0)

// Cap kinds of MakeCap (both give the same triangulation over the line points).
#define CAPTYPE_MORPH 0
#define CAPTYPE_GRID 1

class PolyPt {
 public:
  Point3 p;
  DWORD flags = 0;
  DWORD aux = 0;  // for knots: the knot index; for interpolated points: the segment index
  int mtlID = 0;

  PolyPt() = default;
  PolyPt(const Point3& ap, DWORD aflags = 0, DWORD aaux = 0, int amtl = 0)
      : p(ap), flags(aflags), aux(aaux), mtlID(amtl) {}
  int GetMatID() const { return mtlID; }
  void SetMatID(int id) { mtlID = id; }
};

class PolyLine {
 public:
  int numPts = 0;
  PolyPt* pts = nullptr;
  DWORD flags = 0;
  Box3 bdgBox;

  PolyLine() = default;
  PolyLine(const PolyLine& o) : flags(o.flags), bdgBox(o.bdgBox), points_(o.points_) { Sync(); }
  PolyLine& operator=(const PolyLine& o);

  void Init();  // removes every point and opens the line
  void Close() { flags |= POLYLINE_CLOSED; }
  void Open() { flags &= ~DWORD(POLYLINE_CLOSED); }
  bool IsClosed() const { return (flags & POLYLINE_CLOSED) != 0; }

  void Append(const PolyPt& p);
  // Inserts before index where (clamped into 0..numPts).
  void Insert(int where, const PolyPt& p);
  // Returns false for an index out of range.
  bool Delete(int where);
  // Resizes; new points are at the origin.
  void SetNumPts(int count);

  // Index must be in 0..numPts-1; outside it answers a scratch point rather
  // than touching memory it does not own.
  PolyPt& operator[](int i);
  const PolyPt& operator[](int i) const;

  // Segments: numPts for a closed line, numPts - 1 for an open one.
  int Segments() const;
  float CurveLength() const;
  // Point and unit direction at u in [0, 1]: PARAM_SIMPLE gives every segment an
  // equal share, PARAM_NORMALIZED measures u along the length.
  Point3 InterpCurve3D(float u, int ptype = 0) const;
  Point3 TangentCurve3D(float u, int ptype = 0) const;
  // Orientation seen from +z, by the signed area.
  bool IsClockWise() const;
  // True when the XY projection of p lies inside the closed line (even-odd rule).
  bool SurroundsPoint(const Point3& p) const;
  void Reverse();
  void Transform(const Matrix3& tm);
  void BuildBoundingBox();

 private:
  void Sync() {
    numPts = static_cast<int>(points_.size());
    pts = points_.empty() ? nullptr : points_.data();
  }
  void Locate(float u, int ptype, int& seg, float& t) const;

  std::vector<PolyPt> points_;
  mutable PolyPt scratch_;
};

class PolyShape {
 public:
  int numLines = 0;
  PolyLine* lines = nullptr;
  Box3 bdgBox;

  PolyShape() = default;
  PolyShape(const PolyShape& o) : bdgBox(o.bdgBox), lines_(o.lines_) { Sync(); }
  PolyShape& operator=(const PolyShape& o);

  void NewShape();  // removes every line
  void SetNumLines(int count, BOOL keep = TRUE);
  // Appends an empty line and returns it (valid until the next change of the line list).
  PolyLine& NewLine();
  void Append(const PolyLine& line);
  bool Delete(int line);

  // Index must be in 0..numLines-1; outside it answers a scratch line.
  PolyLine& operator[](int i);
  const PolyLine& operator[](int i) const;

  void Transform(const Matrix3& tm);
  void BuildBoundingBox();
  // Nests the closed lines (which lies inside which) and marks those whose
  // direction must flip so outlines run counter-clockwise and holes clockwise.
  void OrganizeCurves(TimeValue t, ShapeHierarchy* hier = nullptr);
  // Triangulates the areas the closed lines enclose (lines inside others are
  // holes, lines inside holes islands) into capInfo. The lines must lie in one
  // plane, in any orientation; the triangles wind like the largest line.
  // Returns 0 (capInfo empty) when there is nothing to cap or the lines cross.
  int MakeCap(TimeValue t, MeshCapInfo& capInfo, int capType = CAPTYPE_MORPH);

 private:
  void Sync() {
    numLines = static_cast<int>(lines_.size());
    lines = lines_.empty() ? nullptr : lines_.data();
  }

  std::vector<PolyLine> lines_;
  mutable PolyLine scratch_;
};

// ---- caps ----

// A point of a closed line used by a cap.
struct CapVert {
  int poly = 0;   // line index in the shape
  int point = 0;  // point index in the line
};

// A cap triangle over three entries of MeshCapInfo::verts. Edge k runs from
// corner k to corner k + 1; it is visible when it lies along a line.
struct CapFace {
  int v[3] = {0, 0, 0};
  bool visible[3] = {false, false, false};
};

class MeshCapInfo {
 public:
  Tab<CapVert> verts;
  Tab<CapFace> faces;
  void Init() {
    verts.ZeroCount();
    faces.ZeroCount();
  }
};

// The mesh vertex of every point of one line (-1 while unmapped).
class MeshCapPoly {
 public:
  int numVerts = 0;
  std::vector<int> verts;

  void Init(const PolyLine& line) {
    numVerts = line.numPts;
    verts.assign(static_cast<size_t>(numVerts), -1);
  }
  void SetVert(int point, int meshVert) {
    if (point >= 0 && point < numVerts) verts[point] = meshVert;
  }
};

// Puts a cap into a triangle mesh: each line point is mapped to a mesh vertex
// (points left unmapped get new vertices at their position, through tm when
// given), and every cap triangle becomes a face.
class MeshCapper {
 public:
  explicit MeshCapper(const PolyShape& shape);
  int NumPolys() const { return static_cast<int>(polys_.size()); }
  // Index must be in 0..NumPolys()-1; outside it answers a scratch entry.
  MeshCapPoly& operator[](int poly);
  // Appends the cap faces after the mesh's faces: flip reverses their winding,
  // smooth is their smoothing group, mtlID their material (negative: 0).
  // Returns 1, or 0 when capInfo does not match the shape (nothing added).
  int CapMesh(Mesh& mesh, const MeshCapInfo& capInfo, BOOL flip, DWORD smooth, const Matrix3* tm = nullptr,
              int mtlID = -1);

 private:
  const PolyShape& shape_;
  std::vector<MeshCapPoly> polys_;
  MeshCapPoly scratch_;
};
