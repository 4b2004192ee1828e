// Path bending of K_PathDeform: the object's x axis is laid along a curve, its y axis
// becomes the horizontal direction to the left of the curve and z stays up. The object
// is first cut into segments (uniformly along x, or where the curve bends) so that it
// follows the curve smoothly.
#pragma once
#include "Geom/box3.h"
#include "Geom/matrix3.h"
#include "mnmesh.h"
#include "spline3d.h"
#include "engines/status.h"

namespace bvn {

struct PathBendParams {
  int curve = 0;          // which spline of the path shape (the glue picks it)
  float offset = 0.0f;    // shift along the path, in path lengths (-10 .. 10)
  float stretch = 1.0f;   // length factor when the object keeps its own length (0 .. 10)
  bool match = false;     // stretch the object to the path's length
  bool reverse = false;   // run the object the other way along the path
  int segs = 1;           // cuts along x (1 .. 1000): uniform, or at most this many bends
  float offsetY = 0.0f;   // shift to the side, in object widths (-10 .. 10)
  bool interpSeg = false;  // cut where the path bends instead of uniformly
};

// More plane cuts than this (turns of a closed path times bends) are refused as TooLarge.
constexpr double kMaxPathCuts = 20000.0;

// Bends mesh (object space) along path. tm maps object space to the modifier's context
// and box is the object's box there, as the host hands them to a modifier. Degenerate
// cases, all leaving the mesh as it was:
//  - a path of zero length, or match with an object of no length along x:
//    DegenerateInput;
//  - segs out of 1 .. 1000 or a parameter not finite: InvalidParameter;
//  - curvature cuts on a closed path that would need more than kMaxPathCuts: TooLarge.
// A stretch of 0 lays the whole object on the path's start, as asked.
Status BendMeshAlongPath(MNMesh& mesh, const Matrix3& tm, const Box3& box, Spline3D& path,
                         const PathBendParams& params);

// Where a point of the object with fraction f along the path and p.y to its side goes
// (pathLength continues the path straight beyond the ends of an open one).
Point3 BendAlongPath(const Point3& p, float f, Spline3D& path, float pathLength, bool reverse);

}  // namespace bvn
