#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "util/geom_helpers.h"

namespace {

MNMesh QuadGrid(int nx, int ny) {
  MNMesh mesh;
  for (int j = 0; j <= ny; ++j)
    for (int i = 0; i <= nx; ++i) mesh.NewVert(Point3(float(i), float(j), 0.0f));
  for (int j = 0; j < ny; ++j) {
    for (int i = 0; i < nx; ++i) {
      int a = j * (nx + 1) + i;
      mesh.NewQuad(a, a + 1, a + nx + 2, a + nx + 1);
    }
  }
  mesh.FillInMesh();
  return mesh;
}

BitArray AllFaces(const MNMesh& mesh) {
  BitArray faces(mesh.numf);
  faces.SetAll();
  return faces;
}

float MinFaceZ(const MNMesh& mesh, int face) {
  float z = 1e30f;
  for (int v : mesh.f[face].vtx) z = std::min(z, mesh.P(v).z);
  return z;
}

TEST(ExtrudeFaceSet, ZeroHeightAndOutlineOnlyAddsSideFaces) {
  for (int type : {0, 1, 2}) {
    SCOPED_TRACE(type);
    MNMesh mesh = QuadGrid(2, 2);
    ASSERT_TRUE(ExtrudeFaceSet(mesh, AllFaces(mesh), 0.0f, 0.0f, type));
    int sides = type == 2 ? 4 * 4 : 8;  // each face alone, or the group's border
    EXPECT_EQ(mesh.numf, 4 + sides);
    for (int v = 0; v < mesh.numv; ++v) EXPECT_EQ(mesh.P(v).z, 0.0f);
  }
}

TEST(ExtrudeFaceSet, HeightMovesTheExtrudedFacesAlongTheirNormal) {
  for (int type : {0, 1, 2, 3}) {
    SCOPED_TRACE(type);
    MNMesh mesh = QuadGrid(2, 1);
    BitArray faces(mesh.numf);
    faces.Set(1);
    ASSERT_TRUE(ExtrudeFaceSet(mesh, faces, 2.0f, 0.0f, type));
    EXPECT_FLOAT_EQ(MinFaceZ(mesh, 1), 2.0f);  // the moved face keeps its index
    EXPECT_FLOAT_EQ(MinFaceZ(mesh, 0), 0.0f);
    EXPECT_EQ(mesh.numf, 2 + 4);
  }
  // A negative type extrudes without moving anything.
  MNMesh mesh = QuadGrid(1, 1);
  ASSERT_TRUE(ExtrudeFaceSet(mesh, AllFaces(mesh), 2.0f, 0.0f, -1));
  for (int v = 0; v < mesh.numv; ++v) EXPECT_EQ(mesh.P(v).z, 0.0f);
}

TEST(ExtrudeFaceSet, OutlineGrowsTheBorder) {
  MNMesh mesh = QuadGrid(1, 1);
  ASSERT_TRUE(ExtrudeFaceSet(mesh, AllFaces(mesh), 1.0f, 0.5f, 0));
  Box3 top;
  top.Init();
  for (int v : mesh.f[0].vtx) top += mesh.P(v);
  EXPECT_NEAR(top.pmin.x, -0.5f, 1e-5f);
  EXPECT_NEAR(top.pmax.y, 1.5f, 1e-5f);
  EXPECT_NEAR(top.pmin.z, 1.0f, 1e-5f);
}

BitArray Edges(MNMesh& mesh, std::vector<std::pair<int, int>> ends) {
  BitArray set(mesh.nume);
  for (auto [a, b] : ends) set.Set(mesh.FindEdgeFromVertToVert(a, b));
  return set;
}

TEST(ExtrudeEdgeSet, RidgeRisesByHeightAndSpreadsByWidth) {
  MNMesh mesh = QuadGrid(3, 3);
  int faces = mesh.numf;
  ASSERT_TRUE(ExtrudeEdgeSet(mesh, Edges(mesh, {{4, 5}, {5, 6}, {6, 7}}), 0.5f, 2.0f));
  EXPECT_GT(mesh.numf, faces);
  int ridge = 0;
  for (int v = 0; v < mesh.numv; ++v) {
    Point3 p = mesh.P(v);
    ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    if (p.z == 0.0f) continue;
    ++ridge;
    EXPECT_FLOAT_EQ(p.z, 2.0f);  // edges across the direction: no mitre growth
    EXPECT_FLOAT_EQ(p.y, 1.0f);
  }
  EXPECT_EQ(ridge, 4);
  // No edge: the host's extrusion fails and the mesh stays.
  MNMesh untouched = QuadGrid(1, 1);
  EXPECT_FALSE(ExtrudeEdgeSet(untouched, BitArray(untouched.nume), 0.5f, 2.0f));
  EXPECT_EQ(untouched.numf, 1);
}

TEST(ChamferEdgeSet, SplitsTheEdgeIntoAStripOfTheAmount) {
  MNMesh mesh = QuadGrid(3, 3);
  int faces = mesh.numf, verts = mesh.numv;
  ChamferEdgeSet(mesh, Edges(mesh, {{5, 6}}), 0.2f, 3);
  EXPECT_GT(mesh.numf, faces);
  float low = 1.0f, high = 1.0f;
  for (int v = verts; v < mesh.numv; ++v) {
    low = std::min(low, mesh.P(v).y);
    high = std::max(high, mesh.P(v).y);
  }
  EXPECT_NEAR(low, 0.8f, 1e-5f);
  EXPECT_NEAR(high, 1.2f, 1e-5f);
}

TEST(ExtrudeEdgeSet, MitreFactorIsOneOverTheSine) {
  struct Case {
    float cosine, factor;
  };
  auto over = [](double c) { return static_cast<float>(1.0 / std::sin(std::acos(c))); };
  const Case cases[] = {
      {0.0f, 1.0f},
      {0.5f, 1.0f / std::sqrt(0.75f)},
      {-0.5f, 1.0f / std::sqrt(0.75f)},
      {0.99f, over(0.99f)},  // about 7.09: steep edges are not capped
      {-0.99f, over(-0.99f)},
      {0.999f, over(0.999f)},
      {1.0f, 1.0f},  // edge along the direction: no slant to make up for
      {-1.0f, 1.0f},
      {1.0000002f, 1.0f},  // rounding past 1: no NaN
      {-1.0000002f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cosine);
    float f = EdgeExtrusionMitreFactor(c.cosine);
    EXPECT_FALSE(std::isnan(f));
    EXPECT_NEAR(f, c.factor, 1e-5f * c.factor);
  }
  EXPECT_NEAR(EdgeExtrusionMitreFactor(0.99f), 7.0888f, 1e-3f);
}

}  // namespace
