// Cutting a triangle mesh to a section box: the part inside the box stays, the openings
// the six box faces leave can be closed with cap faces.
//
// The box lives in its own frame: x from -width/2 to width/2, y from -length/2 to
// length/2, z from 0 to height (the frame's origin is the centre of the base). Meshes
// arrive in world space, as a world-space modifier sees them.
#pragma once
#include "Geom/box3.h"
#include "engines/status.h"
#include "Geom/matrix3.h"
#include "mesh.h"

namespace bvn {

struct SectionParams {
  float width = 0.0f;   // system units, >= 0
  float length = 0.0f;  // system units, >= 0
  float height = 0.0f;  // system units, >= 0
  bool enabled = true;     // off: meshes pass through
  bool capHoles = true;    // close the openings of every cut
  bool affectRend = true;  // off: renderings see the uncut mesh (decided by the caller)
};

// Makes a box frame usable for sectioning: scale goes (each axis unit length) and an axis
// triple that is not right-handed and square is rebuilt around the z axis. Returns
// whether tm changed, so the caller can write it back to the box's node.
bool SquareSectionFrame(Matrix3& tm);

enum class SectionPlace { Inside, Outside, Crossing };
// Where a mesh whose bounds in box space are boxBounds lies: wholly inside the box
// (boundaries included), wholly outside (touching counts as outside), or across a face.
SectionPlace PlaceInSectionBox(const Box3& boxBounds, const SectionParams& params);

// Keeps the part of mesh (world space) inside the box whose frame is boxTM (world space,
// without scale: see SquareSectionFrame). A mesh inside stays as it is, one outside
// becomes empty; otherwise every box face the mesh crosses cuts it in the order -x, +x,
// -y, +y, bottom, top, and with capHoles each cut's closed loops of new edges are capped.
// Loops that do not close (open input) stay open. The result goes through a poly mesh so
// that the cut triangles merge into polygons. An empty mesh or a box of zero size on
// some axis gives InvalidParameter or DegenerateInput and leaves mesh unchanged.
Status CutToSectionBox(Mesh& mesh, const Matrix3& boxTM, const SectionParams& params);

// After a cut of mesh (its edge selection holds the edges the cut made, its vertex
// selection their ends): welds cut vertices closer than 0.0001, chains the cut edges into
// loops and caps the closed ones. Returns the number of loops capped.
int CapCutLoops(Mesh& mesh);

}  // namespace bvn
