#include "engines/slice_grid.h"
#include <chrono>
#include <cstdio>
static double Now(){return std::chrono::duration<double,std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();}

#include <vector>

#include "engines/context_extent.h"
#include "engines/mesh_flags.h"

namespace {

void CutAlong(MNMesh& mesh, const Point3& normal, float start, float size, int segs) {
  for (int i = 1; i < segs; ++i) {
    float offset = start + (size * static_cast<float>(i)) / static_cast<float>(segs);
    mesh.Slice(normal, offset, 0.0f, false, false, false, MN_SEL, 2);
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

void SliceGrid(MNMesh& mesh, const Matrix3& tm, const Box3& box, SliceGridParams p) {
  double t0 = Now();
  ContextExtent ext = MeasureContext(tm, box);
  Point3 size = ext.Size();
  mesh.CollapseDeadStructs();
  mesh.FillInMesh();
  for (int v = 0; v < mesh.numv; ++v) mesh.V(v)->SetFlag(MN_USER);
  double t1 = Now();
  CutAlong(mesh, ContextAxis(ext, Point3(1, 0, 0)), ext.min.x, size.x, p.segx);
  CutAlong(mesh, ContextAxis(ext, Point3(0, 1, 0)), ext.min.y, size.y, p.segy);
  CutAlong(mesh, ContextAxis(ext, Point3(0, 0, 1)), ext.min.z, size.z, p.segz);
  double t2 = Now();
  CollapseShortEdges(mesh);
  double t3 = Now();
  DissolveTwoEdgeVertices(mesh);
  double t4 = Now();
  mesh.CollapseDeadStructs();
  ClearMeshSelection(mesh);
  double t5 = Now();
  std::fprintf(stderr, "prep %.1f cuts %.1f short %.1f dissolve %.1f collapse %.1f\n", t1-t0, t2-t1, t3-t2, t4-t3, t5-t4);
}
