// Rail layout of K_Rail: every spline of a shape becomes a railing. One module of
// railing (modelled along +x, its depth along y, up along z) is repeated along the
// spline and bent onto it; an optional column stands at every module joint. The spline
// is cut into runs at corners sharper than 15 degrees; each run gets its own rail, and
// without columns the runs are mitred so that neighbouring rails meet on the corner's
// bisector plane.
#pragma once
#include "shape.h"
#include "mnmesh.h"
#include "engines/status.h"
#include <vector>

namespace bvn {

struct RailParams {
  float gap = 0.0f;      // space each side of a column (or between modules), system units
  float offset = 0.0f;   // shift of the railing to the left of the spline, system units
  float stretch = 1.0f;  // length factor of the module (0.1 .. 10)
  float scale = 1.0f;    // size factor of module and column (0.1 .. 10)
  int segs = 10;         // cuts per module length, so that the module bends (1 .. 1000)
  bool interpSeg = false;  // cut only where the run bends, per run, instead of uniformly
  bool wiseSeg = true;     // cut only the parts of the module longer than one segment
  bool integer = false;    // fit a whole number of modules into each run
  bool reverse = false;    // run the railing the other way along each spline
};

// Faces a module copy or column has to be cut into at most: above this the layout
// answers TooLarge rather than building a railing of tens of millions of faces.
constexpr double kMaxRailFaces = 2.0e7;

// Builds the railing of every spline of shape into out (emptied first). rail is the
// module, column may be null; both in their own object space, material ids kept.
// shape is changed as the layout reads it: reversed with reverse, automatic knots made
// Bezier (the curve stays). Degenerate cases:
//  - rail without faces, or a repeat distance (module length plus gaps and column) not
//    above 0: DegenerateInput, out left empty;
//  - scale, stretch or segs out of range or not finite: InvalidParameter;
//  - a run of zero length (coincident knots) is skipped; a spline with fewer than two
//    knots gives nothing.
Status BuildRail(BezierShape& shape, const MNMesh& rail, const MNMesh* column, const RailParams& params, MNMesh& out);

// Moves a module vertex p onto run: f is its fraction of len along the run (beyond the
// ends of an open run it continues straight along the end tangent), p.y + offset its
// distance to the left of the run, p.z its height.
Point3 BendRailPoint(const Point3& p, Spline3D& run, float len, float f, float offset);

// A corner of a spline where it is cut into runs: the knot and its turn in radians
// (negative for a left turn seen from above, 0 for the start of an open spline).
struct RailCorner {
  int knot = 0;
  float angle = 0.0f;
};

// The corners of one spline, in knot order (exposed for the modifier's tests).
std::vector<RailCorner> FindRailCorners(Spline3D& spline);
inline std::vector<RailCorner> FindRailCorners(Spline3D&& spline) { return FindRailCorners(spline); }

}  // namespace bvn
