// Mesh routines of the roof tile layout: preparing a picked tile, finding a slope's eave
// or top boundary, the closed solid that clips tiles at a slope's border, and bending a
// ridge tile onto a ridge line. Also the small edge and vertex set queries they share
// with the layout (the module's own set helpers live outside the engines).
#pragma once
#include <vector>

#include "Geom/bitarray.h"
#include "mnmesh.h"
#include "Geom/point3.h"
#include "spline3d.h"

namespace bvn {

// Scales the tile by scale about the origin, then centres its box on x = 0. With alignY
// its box also starts at y = 0 (cap, pan and ridge tiles run along +y from there);
// without it y is kept (eave and drip tiles, whose box maximum y is their length).
// z is never moved. Leaves the mesh compacted and filled in.
void PrepareTileMesh(MNMesh& mesh, bool alignY, float scale);

// The eave chain (top false) or the top chain (top true) of a slope: the lowest (highest)
// open edge, grown along open edges that turn by less than 30 degrees seen from above.
// Empty when the slope has no open edge. Sized to the mesh's edge count.
BitArray FindEdgeChain(MNMesh& mesh, bool top);

// A closed solid from down below the slope to up above it, with the wall along the eave
// chain pushed out by a further up, so tiles hanging over the eave are not clipped there.
// Triangulated around face centres and prepared for booleans.
MNMesh BuildSlopeSolid(const MNMesh& slope, float up, float down, const BitArray& eaveChain);

// p of a ridge tile (x across, y along, z up) carried onto the spline: y measures the
// length along it, x goes sideways (to the right of the horizontal tangent) and z stays
// up. Past the ends of an open spline the point continues along the end tangent; a
// closed spline wraps around.
Point3 BendAlongSpline(const Point3& p, Spline3D& s);

// ---- set queries shared with the layout; dead elements are never in a result ----
BitArray OpenEdgeSet(const MNMesh& mesh);
BitArray VertsOfEdges(const MNMesh& mesh, const BitArray& edges);
// Live edges with an end in verts.
BitArray EdgesTouchingVerts(const MNMesh& mesh, const BitArray& verts);
BitArray FacesWithEdges(const MNMesh& mesh, const BitArray& edges);
// (x, y, 0) normalised; zero for a vertical vector.
Point3 FlatNormal(const Point3& v);
// One polyline per open run of connected edges of the set, each starting at the run's
// end with the lower vertex index; closed loops give none.
std::vector<std::vector<Point3>> EdgeRuns(const MNMesh& mesh, BitArray edges);
// A spline of corner knots and straight segments through the points.
Spline3D PolylineSpline(const std::vector<Point3>& points);

}  // namespace bvn
