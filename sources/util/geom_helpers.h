// Geometry helpers shared by the plug-in classes: numbers and vectors, point
// distances, and (over a poly mesh) element sets, flags and edge runs.
//
// Sets are BitArrays sized to the element count of their kind; a set a helper
// receives is a copy, and the result is a new set. A source set may be shorter
// than the element count: indices beyond it count as not set.
#pragma once
#include <cstdint>
#include <vector>

#include "shape.h"
#include "Geom/bitarray.h"
#include "inode.h"
#include "mnmesh.h"
#include "Geom/point3.h"
#include "polyobj.h"
#include "splshape.h"

// value clamped into [low, high]; low wins when low exceeds high.
float ClampFloat(float value, float low, float high);

float PointDistance(const Point3& a, const Point3& b);

// Unit vector of (x, y, 0); a vector without horizontal part gives zero.
Point3 FlatDirection(const Point3& v);

// Indices of the set bits, increasing.
std::vector<int32_t> BitIndices(const BitArray& bits);

// Distance from p to the infinite line through a and b (a != b).
float PointToLineDistance(const Point3& p, const Point3& a, const Point3& b);

// Distance from p to the segment from a to b; a degenerate segment (a == b)
// gives the distance to a.
float PointToSegmentDistance(const Point3& p, const Point3& a, const Point3& b);

// Smallest distance from p to the segments of the open polyline through points.
// One point gives the distance to it; no point gives +infinity (no distance).
float PointToPolylineDistance(const Point3& p, std::vector<Point3> points);

// ---- poly-mesh helpers ----
// Each skips dead elements of the kind it scans and never puts one in a result.

// Every live edge missing one of its faces.
BitArray OpenEdges(const MNMesh& mesh);
// One face set per connected element, in the order of their lowest face.
std::vector<BitArray> ElementFaceSets(MNMesh& mesh);
float EdgeLength(const MNMesh& mesh, int edge);

BitArray EdgesFromVerts(const MNMesh& mesh, BitArray verts);
BitArray EdgesOfVert(const MNMesh& mesh, int vert);
BitArray VertsFromEdges(const MNMesh& mesh, BitArray edges);
BitArray FacesFromEdges(const MNMesh& mesh, BitArray edges);
BitArray FacesOfEdge(const MNMesh& mesh, int edge);
BitArray EdgesFromFaces(const MNMesh& mesh, BitArray faces);
BitArray EdgesOfFace(const MNMesh& mesh, int face);

// Clears MN_SEL on every vertex, edge and face.
void ClearMNSelection(MNMesh& mesh);
// MN_USER on every live edge (face) in the set, cleared on the others below the
// set's size; elements beyond the set keep their flag.
void EdgeSetToUserFlag(MNMesh& mesh, BitArray edges);
void FaceSetToUserFlag(MNMesh& mesh, BitArray faces);
// Sets flag on the elements in the set (dead ones included); without keep, the
// flag is first cleared everywhere.
void SetVertFlagsFromSet(MNMesh& mesh, BitArray verts, DWORD flag, bool keep);
void SetEdgeFlagsFromSet(MNMesh& mesh, BitArray edges, DWORD flag, bool keep);
void SetFaceFlagsFromSet(MNMesh& mesh, BitArray faces, DWORD flag, bool keep);
void SetAllVertFlags(MNMesh& mesh, DWORD flag);
void SetAllEdgeFlags(MNMesh& mesh, DWORD flag);
void SetAllFaceFlags(MNMesh& mesh, DWORD flag);

// MNMesh::RemoveEdge (RemoveVertex) on every live element of the set, in index order.
void RemoveSelectedEdges(MNMesh& mesh, BitArray edges);
void RemoveSelectedVerts(MNMesh& mesh, BitArray verts);
// Removes the edges, then the vertices the removal leaves on a straight run or
// without edges, and compacts the mesh.
void RemoveEdgesClean(MNMesh& mesh, BitArray edges);

// Appends one open spline of corner knots and line segments per open run of
// connected edges of the set, each starting at the run's end with the lower
// vertex index. Closed loops (and anything left once no open end remains) are
// not converted. Invalidates the shape's caches and updates its selections.
void EdgesToBezierShape(const MNMesh& mesh, BitArray edges, BezierShape& shape);
// The same runs as a new spline shape owned by the caller.
SplineShape* EdgesToSplineShape(const MNMesh& mesh, BitArray edges);

// Extrudes the faces of the set by height along their direction and grows
// their outline by outline. type 0: each connected group along the group's
// normal; 1 and 3: along local normals; 2 and larger (but 3): each face by
// itself; negative: topology only. False (the mesh as the host left it) when
// the host's extrusion fails.
bool ExtrudeFaceSet(MNMesh& mesh, BitArray faces, float height, float outline, int type);
bool ExtrudeFaces(MNMesh& mesh, BitArray faces, float height, int type);
// Chamfers the edges into segments rows of faces, moving by amount.
void ChamferEdgeSet(MNMesh& mesh, BitArray edges, float amount, int segments);
// Extrudes the edges into ridges: width across, height along the host's
// extrusion direction with mitre compensation (the height over the sine of the
// angle between an edge and that direction). False when the host's extrusion
// fails. Linear in the size of the mesh.
bool ExtrudeEdgeSet(MNMesh& mesh, BitArray edges, float width, float height);

// The factor for the cosine between an edge and its extrusion direction:
// 1 / sin(acos(cosine)) with the cosine clamped into [-1, 1]. An edge exactly
// along the direction (cosine ±1) gets 1: there is no slant to make up for.
float EdgeExtrusionMitreFactor(float cosine);

// ---- scene nodes ----

// A node that exists, is not deleted and hangs in the scene (has a parent).
bool IsNodeUsable(INode* node);
// The node's evaluated object at t as a new poly object owned by the caller:
// turned by the node's rotation and scale and placed by the object offset
// position, without the node's own position (the pivot is the origin). Null
// for an unusable node, an object that cannot become a poly mesh, or (with
// geometryOnly) an object that is not geometry.
PolyObject* NodeToPolyObject(INode* node, TimeValue t, bool geometryOnly);
