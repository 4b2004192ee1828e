// A plane cut made directly on a triangle mesh (no poly-mesh round trip), for the
// common cut of MeshDelta::Slice: every face, nothing split apart.
#pragma once
#include "mesh.h"

// Cuts the triangles of from with the plane N . p = offset into out. Crossed edges get one
// vertex each (shared by the faces on both sides, maps interpolated); remove drops what lies
// on the side N points away from. out's edge selection holds the open edges lying in the
// plane (the cut's edges, and old ones the removal opened), its vertex selection their ends;
// the face selection is cleared. Vertices no face uses any more go.
void SliceTriangles(const Mesh& from, Point3 N, float offset, bool remove, Mesh& out);
