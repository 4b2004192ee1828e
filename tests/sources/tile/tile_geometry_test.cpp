// Tile preparation, eave and top chains, slope solids and ridge bending, on worked examples.
#include <gtest/gtest.h>

#include "engines/tile_geometry.h"
#include "tile_fixtures.h"

using namespace tiletest;

namespace {

TEST(TileGeometry, PrepareTileMeshCentresAndAligns) {
  struct Case {
    bool alignY;
    float scale;
    Point3 lo, hi;
  };
  const Case cases[] = {
      {true, 1.0f, Point3(-2.0f, 0.0f, 0.5f), Point3(2.0f, 4.0f, 1.5f)},
      {false, 1.0f, Point3(-2.0f, -1.0f, 0.5f), Point3(2.0f, 3.0f, 1.5f)},
      {true, 2.0f, Point3(-4.0f, 0.0f, 1.0f), Point3(4.0f, 8.0f, 3.0f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.alignY << " " << c.scale);
    MNMesh tile = TileBox(Point3(2.0f, -1.0f, 0.5f), Point3(6.0f, 3.0f, 1.5f), 1);
    bvn::PrepareTileMesh(tile, c.alignY, c.scale);
    Box3 box = tile.getBoundingBox();
    EXPECT_TRUE(box.Min().Equals(c.lo, 1e-5f)) << box.Min().x << " " << box.Min().y << " " << box.Min().z;
    EXPECT_TRUE(box.Max().Equals(c.hi, 1e-5f));
  }
}

// Edges of the result chain as sorted pairs of vertex positions' x and y.
std::vector<int> ChainEdges(const BitArray& chain) {
  std::vector<int> edges;
  for (int i = chain.FirstSet(); i >= 0; i = chain.FirstSet(i + 1)) edges.push_back(i);
  return edges;
}

TEST(TileGeometry, RectangleSlopeChainsAreItsLowestAndHighestEdges) {
  MNMesh m = OneSlopeRoof(Slope());
  BitArray eave = bvn::FindEdgeChain(m, false);
  BitArray top = bvn::FindEdgeChain(m, true);
  ASSERT_EQ(eave.NumberSet(), 1);
  ASSERT_EQ(top.NumberSet(), 1);
  const MNEdge& low = m.e[eave.FirstSet()];
  const MNEdge& high = m.e[top.FirstSet()];
  EXPECT_EQ(m.P(low.v1).z + m.P(low.v2).z, 0.0f);
  EXPECT_FLOAT_EQ(m.P(high.v1).z + m.P(high.v2).z, 1.0f);
}

// Two eave edges meeting with a 20 degree turn seen from above; the rest of the outline
// turns by 90 degrees. Either eave edge may be the lower one.
TEST(TileGeometry, EaveChainFollowsGentleTurnsWhicheverEdgeIsLowest) {
  for (float lowerLeft : {0.0f, 0.02f}) {
    SCOPED_TRACE(lowerLeft);
    const float turn = 20.0f * 3.14159265f / 180.0f;
    MNMesh m;
    Point3 a(0.0f, 0.0f, lowerLeft), b(1.0f, 0.0f, 0.01f), c = b + Point3(std::cos(turn), std::sin(turn), 0.02f - lowerLeft);
    m.NewVert(a);
    m.NewVert(b);
    m.NewVert(c);
    m.NewVert(c + Point3(0.0f, 1.0f, 0.5f));
    m.NewVert(b + Point3(0.0f, 1.0f, 0.5f));
    m.NewVert(a + Point3(0.0f, 1.0f, 0.5f));
    m.NewQuad(0, 1, 4, 5);
    m.NewQuad(1, 2, 3, 4);
    m.FillInMesh();
    BitArray eave = bvn::FindEdgeChain(m, false);
    std::vector<int> expected = {m.FindEdgeFromVertToVert(0, 1), m.FindEdgeFromVertToVert(1, 2)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ChainEdges(eave), expected);
  }
}

float Volume(const MNMesh& m) {
  float volume = 0.0f;
  for (int ff = 0; ff < m.numf; ++ff) {
    const MNFace& fc = m.f[ff];
    if (fc.GetFlag(MN_DEAD)) continue;
    for (int j = 1; j + 1 < fc.deg; ++j)
      volume += (m.P(fc.vtx[0]) % (m.P(fc.vtx[j]) ^ m.P(fc.vtx[j + 1]))) / 6.0f;
  }
  return volume;
}

TEST(TileGeometry, SlopeSolidIsClosedAndPushedOutAlongTheEave) {
  Slope s;
  MNMesh slope = OneSlopeRoof(s);
  BitArray eave = bvn::FindEdgeChain(slope, false);
  const float up = 0.15f, down = 0.05f;
  MNMesh solid = bvn::BuildSlopeSolid(slope, up, down, eave);
  EXPECT_TRUE(solid.IsClosed());
  for (int ff = 0; ff < solid.numf; ++ff) EXPECT_EQ(solid.f[ff].deg, 3);
  // The slab over the slope, and the eave wall moved out by up over the slab's height.
  const float expected = s.width * s.Length() * (up + down) + s.width * (up + down) * up;
  EXPECT_NEAR(Volume(solid), expected, 1e-4f);
  Box3 box = solid.getBoundingBox();
  EXPECT_NEAR(box.Min().x, 0.0f, 1e-5f);
  EXPECT_NEAR(box.Max().x, s.width, 1e-5f);
  // The eave side reaches up further out than the slope's own edge.
  EXPECT_LT(box.Min().y, -up * s.Up().y + 1e-4f);
}

TEST(TileGeometry, BendAlongSplineFollowsTheLineAndRunsOnPastItsEnds) {
  Spline3D line = bvn::PolylineSpline({Point3(0.0f, 0.0f, 1.0f), Point3(10.0f, 0.0f, 1.0f)});
  struct Case {
    Point3 p, expected;
  };
  const Case cases[] = {
      {Point3(0.0f, 4.0f, 0.0f), Point3(4.0f, 0.0f, 1.0f)},
      {Point3(1.0f, 4.0f, 0.5f), Point3(4.0f, -1.0f, 1.5f)},  // x to the right of the way along
      {Point3(0.0f, 12.0f, 0.0f), Point3(12.0f, 0.0f, 1.0f)},       // beyond the end: straight on
      {Point3(0.0f, -3.0f, 0.0f), Point3(-3.0f, 0.0f, 1.0f)},
  };
  for (const Case& c : cases) {
    Point3 got = bvn::BendAlongSpline(c.p, line);
    EXPECT_TRUE(got.Equals(c.expected, 1e-4f)) << got.x << " " << got.y << " " << got.z;
  }
  Spline3D bent = bvn::PolylineSpline({Point3(0.0f, 0.0f, 0.0f), Point3(5.0f, 0.0f, 0.0f), Point3(5.0f, 5.0f, 0.0f)});
  Point3 got = bvn::BendAlongSpline(Point3(0.0f, 7.0f, 0.0f), bent);
  EXPECT_TRUE(got.Equals(Point3(5.0f, 2.0f, 0.0f), 1e-4f)) << got.x << " " << got.y;
}

}  // namespace
