// What the slice grid cleans up after cutting, and what it must leave alone.
#include <gtest/gtest.h>

#include <cmath>

#include "engines/slice_grid.h"

using namespace bvn;

namespace {

// One quad 10 x 4 in the XY plane, with an extra vertex `gap` along its bottom edge
// from the corner (a five-sided face).
MNMesh QuadWithNearCorner(float gap) {
  MNMesh mm;
  mm.NewVert(Point3(0.0f, 0.0f, 0.0f));
  mm.NewVert(Point3(gap, 0.0f, 0.0f));
  mm.NewVert(Point3(10.0f, 0.0f, 0.0f));
  mm.NewVert(Point3(10.0f, 4.0f, 0.0f));
  mm.NewVert(Point3(0.0f, 4.0f, 0.0f));
  int verts[5] = {0, 1, 2, 3, 4};
  mm.NewFace(0, 5, verts);
  mm.FillInMesh();
  return mm;
}

float ShortestEdge(const MNMesh& mm) {
  float shortest = 1e30f;
  for (int e = 0; e < mm.nume; ++e) {
    if (mm.e[e].GetFlag(MN_DEAD)) continue;
    shortest = std::min(shortest, (mm.P(mm.e[e].v1) - mm.P(mm.e[e].v2)).Length());
  }
  return shortest;
}

TEST(SliceGridCleanUp, ShortEdgesCollapseAndInputCornersStay) {
  struct Row {
    const char* name;
    float gap;
    SliceParams p;
    int verts;  // live vertices afterwards
  };
  const Row rows[] = {
      // An edge under 0.001 is collapsed even when nothing is cut.
      {"short edge, all counts 1", 0.0005f, {1, 1, 1}, 4},
      {"short edge, cut in two along x", 0.0005f, {2, 1, 1}, 6},
      // The input's own corners keep their two edges: they are never dissolved.
      {"edge of 0.002 kept, all counts 1", 0.002f, {1, 1, 1}, 5},
      {"edge of 0.002 kept, cut in two along x", 0.002f, {2, 1, 1}, 7},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    MNMesh mm = QuadWithNearCorner(r.gap);
    SliceGrid(mm, Matrix3(), mm.getBoundingBox(), r.p);
    EXPECT_EQ(mm.numv, r.verts);
    EXPECT_GE(ShortestEdge(mm), 0.001f);
    // A collapsed edge may move its corner by half its length, no more.
    auto near = [](float a, float b) { return std::fabs(a - b) < 0.001f; };
    int corners = 0;
    for (int v = 0; v < mm.numv; ++v) {
      const Point3 p = mm.P(v);
      corners += (near(p.x, 0.0f) || near(p.x, 10.0f)) && (near(p.y, 0.0f) || near(p.y, 4.0f));
    }
    EXPECT_EQ(corners, 4);
  }
}

// Two quads sharing an edge that leans across the cut at x = 5 by 0.0008: the cut's
// vertices on the outline land 0.0004 from the shared edge's ends and collapse into
// them, which leaves the vertex the cut put on the shared edge between just two edges.
// It is dissolved: the two faces come back as they were.
TEST(SliceGridCleanUp, ACutVertexLeftWithTwoEdgesIsDissolved) {
  MNMesh mm;
  const Point3 corners[6] = {{0.0f, 0.0f, 0.0f}, {5.0004f, 0.0f, 0.0f}, {10.0f, 0.0f, 0.0f},
                             {10.0f, 4.0f, 0.0f}, {4.9996f, 4.0f, 0.0f}, {0.0f, 4.0f, 0.0f}};
  for (const Point3& p : corners) mm.NewVert(p);
  mm.NewQuad(0, 1, 4, 5);
  mm.NewQuad(1, 2, 3, 4);
  mm.FillInMesh();
  SliceGrid(mm, Matrix3(), mm.getBoundingBox(), {2, 1, 1});
  EXPECT_EQ(mm.numv, 6);
  EXPECT_EQ(mm.numf, 2);
  for (int v = 0; v < mm.numv; ++v) {
    EXPECT_TRUE(mm.v[v].GetFlag(MN_USER)) << "vertex " << v << " was made by the cut";
    EXPECT_GT(Length(mm.P(v) - Point3(5, 2, 0)), 0.1f) << "vertex " << v;
  }
  EXPECT_GE(ShortestEdge(mm), 0.001f);
}

}  // namespace

namespace {

// A selection the input carried is cleared on every element, not only on faces.
TEST(SliceGridCleanUp, TheInputsSelectionIsCleared) {
  MNMesh mm = QuadWithNearCorner(0.002f);
  for (int v = 0; v < mm.numv; ++v) mm.v[v].SetFlag(MN_SEL);
  for (int e = 0; e < mm.nume; ++e) mm.e[e].SetFlag(MN_SEL);
  for (int f = 0; f < mm.numf; ++f) mm.f[f].SetFlag(MN_SEL);
  SliceGrid(mm, Matrix3(), mm.getBoundingBox(), {3, 2, 1});
  for (int v = 0; v < mm.numv; ++v) EXPECT_FALSE(mm.v[v].GetFlag(MN_SEL)) << "vertex " << v;
  for (int e = 0; e < mm.nume; ++e) EXPECT_FALSE(mm.e[e].GetFlag(MN_SEL)) << "edge " << e;
  for (int f = 0; f < mm.numf; ++f) EXPECT_FALSE(mm.f[f].GetFlag(MN_SEL)) << "face " << f;
}

}  // namespace
