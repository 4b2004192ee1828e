#include "engines/slice_grid.h"

#include <algorithm>
#include <vector>

#include "engines/context_extent.h"
#include "engines/finite.h"
#include "engines/mesh_flags.h"

namespace bvn {
namespace {

// Every cut walks the whole mesh, so a cut that meets nothing (past the mesh,
// or through a mesh flat along the normal) is not made at all. Cutting only adds
// points on existing edges, so the mesh's span along the normal stays as it is.
void CutAlong(MNMesh& mesh, const Point3& normal, float start, float size, int segs) {
  float lo = 0.0f, hi = 0.0f;
  bool any = false;
  for (int v = 0; v < mesh.numv; ++v) {
    if (mesh.V(v)->GetFlag(MN_DEAD)) continue;
    const float d = normal % mesh.P(v);
    lo = any ? std::min(lo, d) : d;
    hi = any ? std::max(hi, d) : d;
    any = true;
  }
  for (int i = 1; i < segs; ++i) {
    float offset = start + (size * static_cast<float>(i)) / static_cast<float>(segs);
    if (!(lo < offset && offset < hi)) continue;
    Point3 plane = normal;
    mesh.Slice(plane, offset, 0.0f, false, false, false, MN_SEL, TRIANGULATION_ENHANCED_2024);
  }
}

void CollapseShortEdges(MNMesh& mesh) {
  for (int e = 0; e < mesh.nume; ++e) {
    MNEdge* edge = mesh.E(e);
    edge->ClearFlag(MN_USER);
    if (edge->GetFlag(MN_DEAD)) continue;
    if ((mesh.P(edge->v1) - mesh.P(edge->v2)).Length() < 0.001f) edge->SetFlag(MN_USER);
  }
  MNMeshUtilities(&mesh).CollapseEdges(MN_USER);
}

// Vertices made by the cuts (no MN_USER) that are left between just two edges.
// Dissolving one leaves its neighbours' edge counts as they were (two edges become one), so
// the counts are taken once, and the mesh's vertex lists are only built when one is found.
void DissolveTwoEdgeVertices(MNMesh& mesh) {
  std::vector<int> live(static_cast<size_t>(mesh.numv), 0);
  for (int e = 0; e < mesh.nume; ++e) {
    const MNEdge* edge = mesh.E(e);
    if (edge->GetFlag(MN_DEAD)) continue;
    ++live[edge->v1];
    if (edge->v2 != edge->v1) ++live[edge->v2];
  }
  for (int v = 0; v < mesh.numv; ++v) {
    const MNVert* vert = mesh.V(v);
    if (live[v] == 2 && !vert->GetFlag(MN_DEAD) && !vert->GetFlag(MN_USER)) mesh.RemoveVertex(v);
  }
}

}  // namespace

Status SliceGrid(MNMesh& mesh, const Matrix3& tm, const Box3& box, const SliceParams& p) {
  if (p.segx < 1 || p.segy < 1 || p.segz < 1) return Status::Fail(StatusCode::InvalidParameter, "segments below 1");
  ContextExtent ext = MeasureContext(tm, box);
  Point3 size = ext.Size();
  // A context or mesh holding a NaN or an infinity places every cut nowhere.
  if (!Finite(ext.itm) || !Finite(ext.min) || !Finite(size))
    return Status::Fail(StatusCode::InvalidParameter, "not a finite number");
  mesh.CollapseDeadStructs();
  mesh.FillInMesh();
  for (int v = 0; v < mesh.numv; ++v) mesh.V(v)->SetFlag(MN_USER);
  CutAlong(mesh, ContextAxis(ext, Point3(1, 0, 0)), ext.min.x, size.x, p.segx);
  CutAlong(mesh, ContextAxis(ext, Point3(0, 1, 0)), ext.min.y, size.y, p.segy);
  CutAlong(mesh, ContextAxis(ext, Point3(0, 0, 1)), ext.min.z, size.z, p.segz);
  CollapseShortEdges(mesh);
  DissolveTwoEdgeVertices(mesh);
  mesh.CollapseDeadStructs();
  ClearMeshSelection(mesh);
  return Status::Success();
}

}  // namespace bvn
