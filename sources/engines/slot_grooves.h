// Grooves between panels: a regular grid cut into the faces of a poly mesh, started and
// oriented by a gizmo, and (in slot mode) the cut lines turned into V, U, rectangular or
// bucket grooves. The new groove faces come out selected.
#pragma once
#include "Geom/bitarray.h"
#include "Geom/box3.h"
#include "engines/status.h"
#include "Geom/matrix3.h"
#include "mnmesh.h"

namespace bvn {

enum SlotProfile { kSlotV = 0, kSlotU = 1, kSlotRect = 2, kSlotBucket = 3 };
enum SlotAffect { kAffectAll = 0, kAffectSelected, kAffectWall, kAffectTopBottom, kAffectTop, kAffectBottom };
enum SlotTopDir { kTopQuad = 0, kTopDirX = 1, kTopDirY = 2 };
enum SlotMode { kSlotWire = 0, kSlotGrooves = 1 };

struct SlotParams {
  int type = kSlotV;           // groove profile (SlotProfile)
  float gapWidth = 5.0f;       // groove width, world units, >= 0
  float gapDepth = 5.0f;       // groove depth, world units, >= 0
  float horiDist = 600.0f;     // grid step along the gizmo's X and Y (0 disables the modifier)
  float vertDist = 300.0f;     // grid step along the gizmo's Z (0 disables the modifier)
  bool dirx = true, diry = true, dirz = true;  // which gizmo axes get cutting planes
  int affect = kAffectAll;     // which faces are cut (SlotAffect)
  int dirTB = kTopQuad;        // how horizontal faces are gridded (SlotTopDir)
  int mode = kSlotWire;        // lines only, or grooves (SlotMode)
};

// The edge and face operations the grooves are made with: the module's shared mesh
// helpers, handed in so that this engine stays on plain geometry. Sets are copies sized
// to the mesh's current counts.
struct GrooveOps {
  void (*dissolveEdges)(MNMesh&, BitArray edges);  // removes edges, then the vertices left redundant; compacts
  void (*removeEdges)(MNMesh&, BitArray edges);    // RemoveEdge on each live edge of the set
  void (*chamferEdges)(MNMesh&, BitArray edges, float amount, int segments);
  bool (*extrudeEdges)(MNMesh&, BitArray edges, float width, float height);
  bool (*extrudeFaces)(MNMesh&, BitArray faces, float height, float outline, int type);
};

// Each plane of the grid walks the whole mesh: past this many along one axis the cutting
// would run for hours (a step of 1e-30 on a box would never end).
constexpr double kMaxSlotPlanesPerAxis = 100000.0;

// mesh: the object in object space (filled in or not). gizmoTm maps gizmo space into object
// space (the grid's origin and axes); box is the object's box as the modifier context gives
// it. Dead elements are compacted away. A zero grid step leaves the mesh as it is and answers
// Ok; a step, width or depth that is negative or not finite answers InvalidParameter and
// leaves the mesh as it is; so does a gizmo matrix without an inverse,
// or a gizmo or box holding a number that is not finite. A step so fine that the grid
// would need more than kMaxSlotPlanesPerAxis planes along an axis (the grid spans the
// object and five times its size each side) answers TooLarge and leaves the mesh as it is.
Status SlotGrooves(MNMesh& mesh, const Matrix3& gizmoTm, const Box3& box, const SlotParams& p,
                   const GrooveOps& ops);

}  // namespace bvn
