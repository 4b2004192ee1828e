// Cutting poly meshes with a plane.
#include <gtest/gtest.h>

#include <cmath>

#include "fixtures.h"
#include "mnmesh.h"

using namespace geomtest;

namespace {

// Slice takes its plane's normal by reference, as the host's does: a named one for each call.
Point3& Plane(float x, float y, float z) {
  static thread_local Point3 normal;
  normal = Point3(x, y, z);
  return normal;
}

int SelectedEdges(const MNMesh& m) {
  int n = 0;
  for (const MNEdge& ed : m.e) n += !ed.GetFlag(MN_DEAD) && ed.GetFlag(MN_SEL);
  return n;
}

struct SliceCase {
  const char* name;
  Point3 normal;
  float offset;
  bool split, remove;
  int faces, verts, cutEdges;
  bool closed;
};

// A unit box cut at x = 0.5 (or through two corners diagonally).
TEST(MNMeshSlice, BoxCases) {
  const float r = std::sqrt(0.5f);
  const SliceCase cases[] = {
      {"cut only", {1, 0, 0}, 0.5f, false, false, 10, 12, 4, true},
      {"split", {1, 0, 0}, 0.5f, true, false, 10, 16, 8, false},
      {"split and remove", {1, 0, 0}, 0.5f, true, true, 5, 8, 4, false},
      {"remove without split", {1, 0, 0}, 0.5f, false, true, 5, 8, 4, false},
      {"plane misses", {1, 0, 0}, 3.0f, false, false, 6, 8, 0, true},
      {"through two vertical edges", {r, -r, 0.0f}, 0.0f, false, false, 8, 8, 2, true},
      {"split through two vertical edges", {r, -r, 0.0f}, 0.0f, true, false, 8, 12, 4, false},
      {"removed through two vertical edges", {r, -r, 0.0f}, 0.0f, true, true, 4, 6, 2, false},
  };
  for (const SliceCase& c : cases) {
    SCOPED_TRACE(c.name);
    MNMesh m = MakeBox();
    m.SetMapNum(2);
    m.InitMap(1);
    Point3 normal = c.normal;
    ASSERT_TRUE(m.Slice(normal, c.offset, 0.0f, c.split, c.remove));
    EXPECT_TRUE(LinksConsistent(m));
    EXPECT_EQ(LiveFaces(m), c.faces);
    EXPECT_EQ(LiveVerts(m), c.verts);
    EXPECT_EQ(SelectedEdges(m), c.cutEdges);
    EXPECT_EQ(IsClosedSurface(m), c.closed);
    if (c.remove) {
      for (const MNVert& v : m.v)
        if (!v.GetFlag(MN_DEAD)) {
          EXPECT_GE(c.normal % v.p, c.offset - 1e-6f);  // the back half is gone
        }
    }
    // Map coordinates stay the box-normalised positions, new vertices included.
    for (int ff = 0; ff < m.numf; ++ff) {
      if (m.f[ff].GetFlag(MN_DEAD)) continue;
      for (int j = 0; j < m.f[ff].deg; ++j) {
        UVVert uv = m.M(1)->V(m.M(1)->F(ff)->tv[j]);
        EXPECT_NEAR(uv.x, m.P(m.f[ff].vtx[j]).x, 1e-5f);
        EXPECT_NEAR(uv.z, m.P(m.f[ff].vtx[j]).z, 1e-5f);
      }
    }
    m.CollapseDeadStructs();
    EXPECT_TRUE(LinksConsistent(m));
  }
}

TEST(MNMeshSlice, FlaggedFacesOnlyAndOldEdgeIndices) {
  MNMesh m = MakeGrid(4, 1);
  m.f[1].SetFlag(MN_USER);
  m.f[2].SetFlag(MN_USER);
  int bottom = m.FindEdgeFromVertToVert(GridVert(4, 1, 0), GridVert(4, 2, 0));
  m.e[bottom].SetFlag(MN_TARG);
  // y = 0.5 crosses every face; only the flagged two are cut, but their neighbours' shared
  // edges get the new vertex too.
  ASSERT_TRUE(m.Slice(Plane(0, 1, 0), 0.5f, 0.0f, false, false, true, MN_USER));
  EXPECT_TRUE(LinksConsistent(m));
  EXPECT_EQ(m.numf, 6);
  EXPECT_EQ(SelectedEdges(m), 2);
  EXPECT_EQ(m.f[0].deg, 5);  // gained the vertex on its right edge
  EXPECT_EQ(m.f[3].deg, 5);
  EXPECT_TRUE(m.e[bottom].GetFlag(MN_TARG));  // untouched edges keep index and flags
  EXPECT_EQ(m.e[bottom].v1 + m.e[bottom].v2, GridVert(4, 1, 0) + GridVert(4, 2, 0));
  for (int ff = 4; ff < 6; ++ff) EXPECT_TRUE(m.f[ff].GetFlag(MN_USER));  // pieces keep flags
}

TEST(MNMeshSlice, ConcaveFaceCrossedTwiceGivesThreePieces) {
  // A U shape opening upward, cut across both arms.
  MNMesh m;
  for (Point3 p : {Point3(0, 0, 0), Point3(3, 0, 0), Point3(3, 3, 0), Point3(2, 3, 0), Point3(2, 1, 0),
                   Point3(1, 1, 0), Point3(1, 3, 0), Point3(0, 3, 0)})
    m.NewVert(p);
  int u[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  m.NewFace(-1, 8, u);
  m.FillInMesh();
  ASSERT_TRUE(m.Slice(Plane(0, 1, 0), 2.0f, 0.0f, false, false));
  EXPECT_TRUE(LinksConsistent(m));
  EXPECT_EQ(m.numf, 3);
  EXPECT_EQ(SelectedEdges(m), 2);
  EXPECT_FALSE(m.Slice(Plane(0, 0, 0), 1.0f, 0.0f, false, false));  // no plane: nothing done
}

TEST(MNMeshSlice, ThresholdKeepsNearVerticesOnThePlane) {
  MNMesh m = MakeGrid(2, 1);
  // x = 1.0001 with threshold 0.001: the middle column counts as on the plane, so the cut
  // makes no new vertex and splits nothing.
  ASSERT_TRUE(m.Slice(Plane(1, 0, 0), 1.0001f, 0.001f, false, false));
  EXPECT_EQ(m.numv, 6);
  EXPECT_EQ(m.numf, 2);
  ASSERT_TRUE(m.Slice(Plane(1, 0, 0), 1.0001f, 0.001f, true, true));
  EXPECT_EQ(LiveFaces(m), 1);
  EXPECT_TRUE(LinksConsistent(m));
}

}  // namespace

namespace {

// Cut after cut, as a grid of slabs is made: the mesh stays closed and consistent, each cut
// through the box's four side faces adds four faces and a loop of four selected edges.
TEST(MNMeshSlice, RepeatedCutsIntoSlabs) {
  MNMesh m = MakeBox();
  m.SetMapNum(2);
  m.InitMap(1);
  for (int i = 1; i < 5; ++i) {
    m.ClearEFlags(MN_SEL);
    ASSERT_TRUE(m.Slice(Plane(1, 0, 0), 0.2f * i, 0.0f, false, false));
    EXPECT_EQ(SelectedEdges(m), 4);
  }
  for (int j = 1; j < 3; ++j) m.Slice(Plane(0, 0, 1), j / 3.0f, 0.0f, false, false);
  EXPECT_TRUE(LinksConsistent(m));
  EXPECT_TRUE(IsClosedSurface(m));
  // 5 slabs along x, 3 along z: top and bottom have 5 faces, front and back 15, the ends 3.
  EXPECT_EQ(m.numf, 5 * 2 + 15 * 2 + 3 * 2);
  m.CollapseDeadStructs();
  EXPECT_TRUE(LinksConsistent(m));
}

}  // namespace
