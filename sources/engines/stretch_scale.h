// Stretching an object along its box without distorting its details: each vertex keeps its
// distance to the box side nearer to it (stretch), or the whole object is mapped linearly
// onto the new box (scale). Texture coordinates can follow the surface as vertices slide.
#pragma once
#include "Geom/box3.h"
#include "engines/status.h"
#include "Geom/matrix3.h"
#include "mnmesh.h"

namespace bvn {

struct ScaleParams {
  // The new box in normalised coordinates of the old one (0 to 1 on each axis).
  Point3 min{0.0f, 0.0f, 0.0f};
  Point3 max{1.0f, 1.0f, 1.0f};
  // Vertices below the center on an axis follow min, the others (the center included) max.
  Point3 center{0.5f, 0.5f, 0.5f};
  bool scaleMode = false;   // linear scale instead of stretch
  bool preserveUv = true;   // map channels 0 and up follow the sliding surface
};

// Corner n (0 to 7) of the box spanned by lo and hi: x from hi when bit 2 of n is set, y by
// bit 1, z by bit 0; corner 0 is lo and corner 7 is hi.
Point3 ScaleBoxCorner(int n, const Point3& lo, const Point3& hi);

// The box the stretch measures against: an empty box becomes the unit cube around the
// origin, an axis thinner than 0.001 gets that much depth (no division by zero).
Box3 RepairScaleBox(const Box3& box);

// mesh in object space; tm maps object space to the context's space and box is the
// object's box there (repaired as above). Defaults leave every vertex where it is. Points
// that are not finite answer InvalidParameter with the mesh unchanged; a tm without an
// inverse answers DegenerateInput.
Status StretchScale(MNMesh& mesh, const Matrix3& tm, const Box3& box, const ScaleParams& p);

}  // namespace bvn
