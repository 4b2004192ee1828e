#include "engines/slice_grid.h"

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
void DissolveTwoEdgeVertices(MNMesh& mesh) {
  for (int v = 0; v < mesh.numv; ++v) {
    MNVert* vert = mesh.V(v);
    if (vert->GetFlag(MN_DEAD) || vert->GetFlag(MN_USER)) continue;
    int live = 0;
    for (int e : mesh.VertEdges(v)) live += mesh.E(e)->GetFlag(MN_DEAD) ? 0 : 1;
    if (live == 2) mesh.RemoveVertex(v);
  }
}

}  // namespace

void SliceGrid(MNMesh& mesh, const Matrix3& tm, const Box3& box, SliceGridParams p) {
  ContextExtent ext = MeasureContext(tm, box);
  Point3 size = ext.Size();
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
}
