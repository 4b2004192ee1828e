// Poly mesh face operations: flipping, smoothing groups, detaching, tessellation, ray casts.
#include <gtest/gtest.h>

#include "fixtures.h"
#include "mnmesh.h"

using namespace geomtest;

namespace {

// All six box faces are flagged; flipping reverses each winding, so face 1's normal turns to
// (0,0,-1), while edge 3 keeps its index, its flag and its two ends, possibly swapped, which
// comparing their sum allows.
TEST(MNMeshFaces, FlipKeepsEdgeIndicesAndReversesNormals) {
  MNMesh m = MakeBox();
  for (MNFace& fc : m.f) fc.SetFlag(MN_USER);
  m.e[3].SetFlag(MN_SEL);
  int v1 = m.e[3].v1, v2 = m.e[3].v2;
  ASSERT_TRUE(m.FlipElementNormals(MN_USER));
  EXPECT_TRUE(LinksConsistent(m));
  EXPECT_EQ(m.GetFaceNormal(1, true), Point3(0, 0, -1));
  EXPECT_TRUE(m.e[3].GetFlag(MN_SEL));
  EXPECT_EQ(m.e[3].v1 + m.e[3].v2, v1 + v2);
  EXPECT_FALSE(m.FlipElementNormals(MN_TARG));
}

TEST(MNMeshFaces, SmoothingGroups) {
  MNMesh m = MakeBox();
  m.AutoSmooth(0.1f);  // every box face is its own region: neighbours get different bits
  for (const MNEdge& ed : m.e) EXPECT_EQ(m.f[ed.f1].smGroup & m.f[ed.f2].smGroup, 0u);
  MNMesh g = MakeGrid(2, 2);
  g.P(GridVert(2, 1, 1)).z = 0.01f;  // a gentle bump
  // With a threshold of 0.2 the slight bump does not split the grid, so all faces share one group;
  // Resmooth with these arguments is expected to clear every group.
  g.AutoSmooth(0.2f);
  for (const MNFace& fc : g.f) EXPECT_EQ(fc.smGroup, g.f[0].smGroup);
  g.Resmooth(false, false, ~DWORD(0));
  for (const MNFace& fc : g.f) EXPECT_EQ(fc.smGroup, 0u);
}

TEST(MNMeshFaces, DetachAndMoveOutElements) {
  MNMesh m = MakeGrid(2, 1);
  m.SetMapNum(2);
  m.InitMap(1);
  m.f[1].SetFlag(MN_USER);
  m.f[1].material = 6;
  // Detaching face 1 of the 2x1 grid copies the two vertices it shared with face 0, so 6 vertices
  // become 8 and face 0 is an element by itself.
  ASSERT_TRUE(m.DetachFaces(MN_USER));
  EXPECT_EQ(m.numv, 8);
  EXPECT_TRUE(LinksConsistent(m));
  BitArray el;
  m.ElementFromFace(0, el);
  EXPECT_EQ(el.NumberSet(), 1);
  MNMesh out;
  // The flagged face moves into out with its four vertices, material and map, and is left dead in
  // m; out's box starts at x = 1, where the face lay.
  m.DetachElementToObject(out, MN_USER, true);
  EXPECT_TRUE(m.f[1].GetFlag(MN_DEAD));
  EXPECT_EQ(out.numf, 1);
  EXPECT_EQ(out.numv, 4);
  EXPECT_EQ(out.f[0].material, 6);
  EXPECT_TRUE(out.MapLive(1));
  EXPECT_TRUE(LinksConsistent(out));
  EXPECT_EQ(out.getBoundingBox().Min(), Point3(1, 0, 0));
}

TEST(MNMeshFaces, TessellateByCentresAndRayCasts) {
  MNMesh m = MakeBox();
  m.SetMapNum(2);
  m.InitMap(1);
  // Each of the 6 quads becomes 4 faces round a new centre vertex: 24 faces and 8 + 6 = 14
  // vertices.
  m.TessellateByCenters();
  EXPECT_EQ(m.numf, 24);
  EXPECT_EQ(m.numv, 14);
  EXPECT_TRUE(LinksConsistent(m));
  EXPECT_TRUE(m.IsClosed());
  float at = 0;
  Point3 n;
  int face = -1;
  ASSERT_TRUE(m.IntersectRay(Ray(Point3(0.3f, 0.4f, 5.0f), Point3(0, 0, -1)), at, n, face));
  // Down from z = 5, the top at z = 1 is 4 units away along the unit direction.
  EXPECT_FLOAT_EQ(at, 4.0f);
  EXPECT_EQ(n, Point3(0, 0, 1));
  // From inside the box the ray meets the far wall, not anything behind its origin.
  ASSERT_TRUE(m.IntersectRay(Ray(Point3(0.5f, 0.5f, 0.5f), Point3(2, 0, 0)), at, n));
  // The far wall is 0.5 away but the direction has length 2, so the returned 0.25 is measured in
  // units of the direction.
  EXPECT_FLOAT_EQ(at, 0.25f);
  EXPECT_FALSE(m.IntersectRay(Ray(Point3(3, 3, 3), Point3(1, 0, 0)), at, n));
}

}  // namespace

namespace {

TEST(MNMeshBoolean, IntersectionUnionDifferenceOfTwoBoxes) {
  struct Case {
    int type;
    Box3 bounds;
    float volume;
  };
  // A unit box at the origin and one shifted by (0.5,0.5,0) overlap 0.5 x 0.5 x 1 = 0.25, so the
  // union is 2 - 0.25 = 1.75 and the difference 1 - 0.25 = 0.75.
  const Case cases[] = {
      {MESHBOOL_INTERSECTION, Box3(Point3(0.5f, 0.5f, 0.0f), Point3(1.0f, 1.0f, 1.0f)), 0.25f},
      {MESHBOOL_UNION, Box3(Point3(0.0f, 0.0f, 0.0f), Point3(1.5f, 1.5f, 1.0f)), 1.75f},
      {MESHBOOL_DIFFERENCE, Box3(Point3(0.0f, 0.0f, 0.0f), Point3(1.0f, 1.0f, 1.0f)), 0.75f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    MNMesh a = MakeBox();
    a.SetMapNum(2);
    a.InitMap(1);
    for (MNFace& fc : a.f) fc.material = 4;
    MNMesh b = MakeBox(Point3(0.5f, 0.5f, 0.0f));
    MNMesh out;
    ASSERT_TRUE(out.MakeBoolean(a, b, c.type));
    EXPECT_TRUE(out.IsClosed());
    EXPECT_TRUE(LinksConsistent(out));
    Box3 box = out.getBoundingBox();
    EXPECT_TRUE(box.Min().Equals(c.bounds.Min(), 1e-5f));
    EXPECT_TRUE(box.Max().Equals(c.bounds.Max(), 1e-5f));
    // Volume by the divergence theorem over the (outward) triangles.
    float volume = 0.0f;
    for (int ff = 0; ff < out.numf; ++ff) {
      const MNFace& fc = out.f[ff];
      // Sums p0·(p1×p2)/6 over the first three corners of each face, which gives the enclosed
      // volume when the result's faces are triangles wound outward.
      volume += (out.P(fc.vtx[0]) % (out.P(fc.vtx[1]) ^ out.P(fc.vtx[2]))) / 6.0f;
    }
    EXPECT_NEAR(volume, c.volume, 1e-4f);
    ASSERT_TRUE(out.MapLive(1));
    // Faces on the first box keep its material and its (box-normalised) map.
    for (int ff = 0; ff < out.numf; ++ff) {
      const MNFace& fc = out.f[ff];
      Point3 ctr;
      out.ComputeCenter(ff, ctr);
      // Centres on the planes x = 0 or y = 0, or on top or bottom with x below 0.5, lie where only
      // the first box has surface; InitMap spans that unit box, so there each texture coordinate
      // equals the position.
      bool onFirst = ctr.x < 1e-5f || ctr.y < 1e-5f || ((ctr.z < 1e-5f || ctr.z > 1 - 1e-5f) && ctr.x < 0.5f);
      if (!onFirst) continue;
      EXPECT_EQ(fc.material, 4);
      for (int j = 0; j < 3; ++j) EXPECT_TRUE(out.M(1)->V(out.M(1)->F(ff)->tv[j]).Equals(out.P(fc.vtx[j]), 1e-4f));
    }
  }
}

TEST(MNMeshBoolean, OpenOperandFails) {
  MNMesh a = MakeGrid(1, 1), b = MakeBox();
  MNMesh out = MakeBox();
  // An open grid as operand makes the boolean fail, and out, which held a box, is left with no
  // faces.
  EXPECT_FALSE(out.MakeBoolean(a, b, MESHBOOL_INTERSECTION));
  EXPECT_EQ(out.numf, 0);
}

}  // namespace

namespace {

TEST(MNMapPreserve, SlidingVertexTakesTheTextureAlong) {
  MNMesh m = MakeGrid(2, 2);
  m.SetMapNum(3);
  m.InitMap(1);  // u = x / 2, v = y / 2
  m.InitMap(2);
  MapBitArray channels(false);
  channels.Set(1);
  MNMapPreserveData keep;
  // Initialize records the chosen channels before the move; Apply then takes one delta per vertex
  // and moves those map coordinates to follow.
  keep.Initialize(m, channels);
  std::vector<Point3> delta(static_cast<size_t>(m.numv), Point3(0.0f, 0.0f, 0.0f));
  int centre = GridVert(2, 1, 1);
  delta[centre] = Point3(0.2f, -0.1f, 0.5f);  // the lift off the plane changes nothing
  UVVert before1 = m.M(1)->V(m.M(1)->F(0)->tv[2]), before2 = m.M(2)->V(m.M(2)->F(0)->tv[2]);
  keep.Apply(m, delta.data(), m.numv);
  UVVert after1 = m.M(1)->V(m.M(1)->F(0)->tv[2]);
  // u = x/2, so moving x by 0.2 shifts u by 0.1, and v by -0.05.
  EXPECT_NEAR(after1.x - before1.x, 0.1f, 1e-5f);
  EXPECT_NEAR(after1.y - before1.y, -0.05f, 1e-5f);
  EXPECT_EQ(m.M(2)->V(m.M(2)->F(0)->tv[2]), before2);  // channel 2 was not chosen
  EXPECT_EQ(m.M(1)->V(m.M(1)->F(0)->tv[0]), UVVert(0, 0, 0));
}

}  // namespace

namespace {

TEST(MNMapPreserve, HugeObjectsKeepFiniteCoordinates) {
  // The same slide on grids of ordinary and of huge size: the texture moves by the same
  // fraction of the grid, and no coordinate turns NaN.
  for (float size : {2.0f, 2e20f}) {
    SCOPED_TRACE(size);
    MNMesh m = MakeGrid(2, 2);
    for (int v = 0; v < m.numv; ++v) m.P(v) *= size / 2.0f;
    m.SetMapNum(2);
    m.InitMap(1);  // spans the grid whatever its size
    MapBitArray channels(false);
    channels.Set(1);
    MNMapPreserveData keep;
    keep.Initialize(m, channels);
    std::vector<Point3> delta(static_cast<size_t>(m.numv), Point3(0.0f, 0.0f, 0.0f));
    const int centre = GridVert(2, 1, 1);
    // The grid spans 0..size after the scaling above, so a move of a tenth of the size changes u
    // by 0.1 whatever the size.
    delta[centre] = Point3(0.1f * size, 0.0f, 0.0f);
    const UVVert before = m.M(1)->V(m.M(1)->F(0)->tv[2]);
    keep.Apply(m, delta.data(), m.numv);
    for (int t = 0; t < m.M(1)->numv; ++t) {
      const UVVert& uv = m.M(1)->V(t);
      EXPECT_TRUE(std::isfinite(uv.x) && std::isfinite(uv.y) && std::isfinite(uv.z)) << t;
    }
    const UVVert after = m.M(1)->V(m.M(1)->F(0)->tv[2]);
    EXPECT_NEAR(after.x - before.x, 0.1f, 1e-5f) << "the map spans the grid: a tenth of it along";
  }
}

}  // namespace
