// A regular grid of cuts through a poly mesh, with clean-up of what the cuts leave.
#pragma once
#include "Geom/box3.h"
#include "Geom/matrix3.h"
#include "engines/status.h"
#include "mnmesh.h"

namespace bvn {

// K_Slice's parameters; the member initialisers are the parameter block's defaults.
struct SliceParams {
  int segx = 5, segy = 1, segz = 1;  // slabs along the context's X, Y and Z (>= 1)
};

// mesh in object space; tm maps object space to context space, box is the object's box
// there. Cuts only add edges. Afterwards edges shorter than 0.001 are collapsed and
// vertices made by the cuts that keep only two edges are dissolved. Input vertices keep
// the MN_USER flag. Cost: each cut that meets the mesh walks all of its vertices and
// edges once (as the mesh is then) plus the faces it crosses; cuts that meet nothing
// (outside the mesh, or along an axis where the mesh is flat) are skipped. A count below
// 1, or a context (tm, box) that is not finite, is InvalidParameter and leaves the mesh
// as it is.
Status SliceGrid(MNMesh& mesh, const Matrix3& tm, const Box3& box, const SliceParams& p);

}  // namespace bvn
