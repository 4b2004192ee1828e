// The rectangular array with fractional counts on a poly mesh.
#pragma once
#include "Geom/box3.h"
#include "Geom/matrix3.h"
#include "engines/status.h"
#include "mnmesh.h"

namespace bvn {

// K_Array's parameters; the member initialisers are the parameter block's defaults.
struct ArrayParams {
  float numx = 5.0f, numy = 1.0f;  // copies along X, rows along Y; fractional counts trim
  float ofsx = 10.0f, ofsy = 10.0f;  // step from one copy's origin to the next (world units)
  float gapx = 0.0f, gapy = 0.0f;    // free space between copies (world units)
  bool useGap = true;  // the step is the object's size plus the gap, else the offset
  bool human = true;   // a partial copy is measured against the object's length, else the step
};

// mesh: the object in object space; tm maps object space to context space and box is
// the object's box there. A zero count (exactly 0.0) empties the mesh. The result is
// filled in, compacted and has no selection flags set. Leaves the mesh as it was and
// answers InvalidParameter when a parameter is not a finite number, TooLarge when the
// result would have more elements than a mesh can index.
Status ArrayMesh(MNMesh& mesh, const Matrix3& tm, const Box3& box, ArrayParams p);
bool ArrayParamsAreFinite(const ArrayParams& p);

// Bytes the array's result takes (vertices, edges, faces, map channels, big polygons'
// corners), from the mesh and the two counts: what must be free before it is built.
double ArrayResultBytes(const MNMesh& mesh, float numx, float numy);

}  // namespace bvn
