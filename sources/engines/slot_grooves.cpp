#include "engines/slot_grooves.h"

#include <cmath>
#include <string>

#include "engines/finite.h"
#include "engines/mesh_flags.h"
#include "engines/mesh_query.h"
#include "engines/matrix_ops.h"

namespace bvn {
namespace {

// Normals closer than this are one plane (merged), and edges whose faces bend more than
// kFlatDot are creases that get no groove.
constexpr float kCoplanarDot = 0.99999f;
constexpr float kFlatDot = 0.999f;
constexpr float kBackToBackDot = -0.999f;
// A face is a wall when its normal is within this of horizontal, top or bottom when its
// normal's Z is at least kFlatUp.
constexpr float kWallZ = 0.1f;
constexpr float kFlatUp = 0.99f;
// The grid runs over the object's extent grown by this many times its size each way, so
// that a gizmo far from the object still covers it.
constexpr float kGridMargin = 5.0f;
// The rounded groove's bottom.
constexpr int kUSegments = 7;
constexpr double kTwoPi = 6.283185307179586;

bool LiveEdge(const MNMesh& mesh, int e) { return !mesh.E(e)->GetFlag(MN_DEAD); }

// The two faces of an edge, when it has exactly two live ones.
bool TwoFaces(const MNMesh& mesh, int e, int& fa, int& fb) {
  const MNEdge* edge = mesh.E(e);
  fa = edge->f1;
  fb = edge->f2;
  if (fa < 0 || fb < 0 || fa == fb || fa >= mesh.numf || fb >= mesh.numf) return false;
  return !mesh.F(fa)->GetFlag(MN_DEAD) && !mesh.F(fb)->GetFlag(MN_DEAD);
}

float FaceDot(const MNMesh& mesh, int fa, int fb) {
  return FaceNormal(mesh, fa, true) % FaceNormal(mesh, fb, true);
}

BitArray FlaggedFaces(const MNMesh& mesh, DWORD flag) {
  BitArray set(mesh.numf);
  for (int f = 0; f < mesh.numf; ++f)
    if (!mesh.F(f)->GetFlag(MN_DEAD) && mesh.F(f)->GetFlag(flag)) set.Set(f);
  return set;
}

BitArray FlaggedEdges(const MNMesh& mesh, DWORD flag) {
  BitArray set(mesh.nume);
  for (int e = 0; e < mesh.nume; ++e)
    if (LiveEdge(mesh, e) && mesh.E(e)->GetFlag(flag)) set.Set(e);
  return set;
}

BitArray EdgesOfFaces(const MNMesh& mesh, const BitArray& faces) {
  BitArray set(mesh.nume);
  for (int f = 0; f < mesh.numf; ++f) {
    if (!faces[f] || mesh.F(f)->GetFlag(MN_DEAD)) continue;
    const MNFace* face = mesh.F(f);
    for (int j = 0; j < face->deg; ++j) set.Set(face->edg[j]);
  }
  return set;
}

BitArray FaceRange(const MNMesh& mesh, int from) {
  BitArray set(mesh.numf);
  for (int f = from; f < mesh.numf; ++f)
    if (!mesh.F(f)->GetFlag(MN_DEAD)) set.Set(f);
  return set;
}

// The gizmo's grid in object space: the planes' axes come from the gizmo, the range from
// the object's extent (grown so the whole object is covered).
struct GridFrame {
  Matrix3 tm;
  Point3 min, max;
};

bool MakeGridFrame(const Matrix3& gizmoTm, const Box3& box, GridFrame& frame) {
  if (!Finite(gizmoTm) || !Finite(box.pmin) || !Finite(box.pmax)) return false;
  if (std::fabs(Determinant3(gizmoTm)) < 1e-12f) return false;
  Matrix3 itm = Inverse(gizmoTm);
  Point3 lo = itm * box.pmin, hi = itm * box.pmax;
  Matrix3 unscaled = gizmoTm;
  unscaled.NoScale();
  lo = unscaled * lo;
  hi = unscaled * hi;
  Point3 size = hi - lo;
  frame.tm = gizmoTm;
  frame.max = hi + size * kGridMargin;
  frame.min = lo - size * kGridMargin;
  return true;
}

// Dissolves edges between coplanar faces (a triangulated quad loses its diagonal). With a
// face selection to keep, the edges of the selected faces stay.
void MergeCoplanarFaces(MNMesh& mesh, bool keepSelected, const GrooveOps& ops) {
  BitArray keep = keepSelected ? EdgesOfFaces(mesh, FlaggedFaces(mesh, MN_SEL)) : BitArray(mesh.nume);
  BitArray dissolve(mesh.nume);
  for (int e = 0; e < mesh.nume; ++e) {
    if (!LiveEdge(mesh, e) || keep[e]) continue;
    int fa, fb;
    if (TwoFaces(mesh, e, fa, fb) && FaceDot(mesh, fa, fb) > kCoplanarDot) dissolve.Set(e);
  }
  if (dissolve.AnyBitSet()) ops.dissolveEdges(mesh, dissolve);
  mesh.CollapseDeadStructs();
  mesh.FillInMesh();
}

struct FaceClasses {
  BitArray target, walls, flats;
};

FaceClasses ClassifyFaces(const MNMesh& mesh, int affect) {
  FaceClasses c;
  c.target = affect == kAffectSelected ? FlaggedFaces(mesh, MN_SEL) : FaceRange(mesh, 0);
  c.walls = c.target;
  c.flats = c.target;
  const Point3 up(0.0f, 0.0f, 1.0f);
  for (int f = 0; f < mesh.numf; ++f) {
    float d = up % FaceNormal(mesh, f, true);
    if (std::fabs(d) > kWallZ) c.walls.Clear(f);
    bool flat = affect == kAffectTop ? d >= kFlatUp : affect == kAffectBottom ? d <= -kFlatUp : std::fabs(d) >= kFlatUp;
    if (!flat) c.flats.Clear(f);
  }
  if (affect == kAffectWall) {
    c.target = c.walls;
    c.flats.ClearAll();
  } else if (affect >= kAffectTopBottom) {
    c.target = c.flats;
    c.walls.ClearAll();
  }
  return c;
}

// Whether planes every step across the grid frame are few enough to cut (each walks
// the whole mesh) and their indices fit an int. Counted in doubles, before any cut.
bool GridCountable(const GridFrame& frame, float step) {
  constexpr double kMostIndex = 2147483647.0;
  for (int axis = 0; axis < 3; ++axis) {
    const double lo = frame.min[axis] / static_cast<double>(step), hi = frame.max[axis] / static_cast<double>(step);
    if (!(hi - lo <= kMaxSlotPlanesPerAxis) || !(std::fabs(lo) < kMostIndex) || !(std::fabs(hi) < kMostIndex))
      return false;
  }
  return true;
}

// Cuts the selected faces with planes across one gizmo axis every step.
void CutAxis(MNMesh& mesh, const GridFrame& frame, int axis, float step, float gapWidth) {
  Point3 unit(0.0f, 0.0f, 0.0f);
  unit[axis] = 1.0f;
  Point3 normal = Normalize(frame.tm.VectorTransform(unit));
  float base = normal % frame.tm.GetTrans();
  float lo = frame.min[axis], hi = frame.max[axis];
  // Truncation toward zero, as the grid always has been counted.
  for (int k = static_cast<int>(std::ceil(lo / step)); hi / step > static_cast<float>(k); ++k) {
    float pos = step * static_cast<float>(k);
    if (pos < lo + gapWidth || pos > hi - gapWidth) continue;
    Point3 plane = normal;
    mesh.Slice(plane, base + pos, 0.0f, false, false, true, MN_SEL, TRIANGULATION_ENHANCED_2024);
  }
}

void CutGrid(MNMesh& mesh, const GridFrame& frame, const FaceClasses& classes, const SlotParams& p) {
  mesh.FaceSelect(p.dirTB == kTopQuad ? classes.target : classes.walls);
  if (p.dirx) CutAxis(mesh, frame, 0, p.horiDist, p.gapWidth);
  if (p.diry) CutAxis(mesh, frame, 1, p.horiDist, p.gapWidth);
  if (p.dirz) CutAxis(mesh, frame, 2, p.vertDist, p.gapWidth);
  if (p.dirTB == kTopQuad) return;
  // Top and bottom faces get their own pattern, its long side along X or along Y.
  mesh.ClearFFlags(MN_SEL);
  mesh.FaceSelect(classes.flats);
  bool alongX = p.dirTB == kTopDirX;
  if (p.dirx) CutAxis(mesh, frame, 0, alongX ? p.horiDist : p.vertDist, p.gapWidth);
  if (p.diry) CutAxis(mesh, frame, 1, alongX ? p.vertDist : p.horiDist, p.gapWidth);
}

// With a separate top pattern, lines of the two patterns meeting closer than the gap
// would leave slivers: their ends are welded.
void WeldShortEdges(MNMesh& mesh, float gapWidth) {
  for (int e = 0; e < mesh.nume; ++e) {
    if (!LiveEdge(mesh, e)) continue;
    const MNEdge* edge = mesh.E(e);
    if (edge->v1 == edge->v2) continue;
    if ((mesh.P(edge->v1) - mesh.P(edge->v2)).Length() <= gapWidth) mesh.WeldVerts(edge->v1, edge->v2);
  }
  mesh.CollapseDeadStructs();
  mesh.FillInMesh();
}

// Grooves follow cut lines inside flat areas only, never a crease of the object.
BitArray GrooveEdges(const MNMesh& mesh) {
  BitArray edges = FlaggedEdges(mesh, MN_SEL);
  for (int e = 0; e < mesh.nume; ++e) {
    int fa, fb;
    if (edges[e] && TwoFaces(mesh, e, fa, fb) && FaceDot(mesh, fa, fb) < kFlatDot) edges.Clear(e);
  }
  return edges;
}

double RoundedGrooveChamfer(float gapWidth, float gapDepth) {
  double a = std::max(double(gapWidth), 2.0 * gapDepth), b = std::min(double(gapWidth), 2.0 * gapDepth);
  return ((kTwoPi * b) / 2.0 + 4.0 * (a - b)) / 2.0;
}

void MakeGrooves(MNMesh& mesh, const BitArray& edges, const SlotParams& p, const GrooveOps& ops) {
  if (p.type == kSlotRect || p.type == kSlotBucket) {
    int firstStrip = mesh.numf;
    ops.chamferEdges(mesh, edges, p.gapWidth, 1);
    BitArray strips = FaceRange(mesh, firstStrip);
    if (p.type == kSlotRect)
      ops.extrudeFaces(mesh, strips, -p.gapDepth, 0.0f, 1);
    else
      ops.extrudeFaces(mesh, strips, -p.gapDepth, -p.gapWidth / 1.5f, 1);
    return;
  }
  ops.extrudeEdges(mesh, edges, p.gapWidth, -p.gapDepth);
  if (p.type == kSlotU)
    ops.chamferEdges(mesh, edges, static_cast<float>(RoundedGrooveChamfer(p.gapWidth, p.gapDepth)), kUSegments);
}

// Grooves crossing in a thin panel can leave faces back to back inside big polygons of the
// original surface; the edges between them go.
void RemoveBackToBackEdges(MNMesh& mesh, int originalFaces, const GrooveOps& ops) {
  BitArray edges(mesh.nume);
  for (int f = 0; f < originalFaces && f < mesh.numf; ++f) {
    const MNFace* face = mesh.F(f);
    if (face->GetFlag(MN_DEAD) || face->deg <= 4) continue;
    for (int j = 0; j < face->deg; ++j) {
      int e = face->edg[j], fa, fb;
      if (e >= 0 && e < mesh.nume && TwoFaces(mesh, e, fa, fb) && FaceDot(mesh, fa, fb) < kBackToBackDot)
        edges.Set(e);
    }
  }
  if (edges.AnyBitSet()) ops.removeEdges(mesh, edges);
}

bool ValidLength(float v) { return std::isfinite(v) && v >= 0.0f; }

Status CheckParams(const SlotParams& p) {
  if (!ValidLength(p.horiDist)) return Status::Fail(StatusCode::InvalidParameter, "horiDist");
  if (!ValidLength(p.vertDist)) return Status::Fail(StatusCode::InvalidParameter, "vertDist");
  if (!ValidLength(p.gapWidth)) return Status::Fail(StatusCode::InvalidParameter, "gapWidth");
  if (!ValidLength(p.gapDepth)) return Status::Fail(StatusCode::InvalidParameter, "gapDepth");
  if (p.type < kSlotV || p.type > kSlotBucket) return Status::Fail(StatusCode::InvalidParameter, "type");
  if (p.affect < kAffectAll || p.affect > kAffectBottom) return Status::Fail(StatusCode::InvalidParameter, "affect");
  if (p.dirTB < kTopQuad || p.dirTB > kTopDirY) return Status::Fail(StatusCode::InvalidParameter, "dirTB");
  return Status::Success();
}

}  // namespace

Status SlotGrooves(MNMesh& mesh, const Matrix3& gizmoTm, const Box3& box, const SlotParams& p, const GrooveOps& ops) {
  if (Status s = CheckParams(p); !s) return s;
  if (std::min(p.horiDist, p.vertDist) == 0.0f) return Status::Success();
  GridFrame frame;
  if (!MakeGridFrame(gizmoTm, box, frame)) return Status::Fail(StatusCode::InvalidParameter, "gizmo");
  if (!GridCountable(frame, std::min(p.horiDist, p.vertDist)))
    return Status::Fail(StatusCode::TooLarge, "grid step too fine for the object");
  mesh.CollapseDeadStructs();
  mesh.FillInMesh();

  MergeCoplanarFaces(mesh, p.affect == kAffectSelected, ops);
  FaceClasses classes = ClassifyFaces(mesh, p.affect);
  int originalFaces = mesh.numf;
  if (classes.target.AnyBitSet()) {
    CutGrid(mesh, frame, classes, p);
    // A gap too wide for the grid leaves the cut lines and their selection.
    if (2.0f * p.gapWidth > std::min(p.horiDist, p.vertDist)) return Status::Success();
  }
  if (p.dirTB != kTopQuad) WeldShortEdges(mesh, p.gapWidth);
  BitArray edges = GrooveEdges(mesh);
  if (p.mode == kSlotWire) {
    ClearMeshSelection(mesh);
    return Status::Success();
  }
  int firstNew = mesh.numf;
  MakeGrooves(mesh, edges, p, ops);
  if (p.type != kSlotBucket) RemoveBackToBackEdges(mesh, originalFaces, ops);
  // Select the groove faces before compacting, which renumbers them.
  mesh.FaceSelect(FaceRange(mesh, firstNew));
  mesh.CollapseDeadStructs();
  mesh.FillInMesh();
  for (int f = 0; f < mesh.numf; ++f)
    if (mesh.F(f)->deg > 4) mesh.RetriangulateFace(f, TRIANGULATION_ENHANCED_2024);
  mesh.Resmooth(false, false, ~DWORD(0));
  mesh.ClearVFlags(MN_SEL);
  mesh.ClearEFlags(MN_SEL);
  return Status::Success();
}

}  // namespace bvn
