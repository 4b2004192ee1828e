#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "hostprims.h"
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

// Two edges of a box meeting at its top corner (1, 1, 2): the top edge along X and the
// upright one. The corner's ridge vertex rises along the sum of both edges' face normals,
// (1, 2, 1) / sqrt(6), which leans towards its lowest set edge (the top edge, cosine
// 1 / sqrt(6)): the height is divided by the sine so that the ridge keeps its height
// across that edge. The far ends rise square to their edges, by the plain height.
TEST(ExtrudeEdgeSet, ACornerRisesByTheHeightOverTheSine) {
  PolyObject* box = MakeBoxObject(2, 2, 2, 1, 1, 1);
  MNMesh mesh = box->mm;
  box->DeleteMe();
  auto vertAt = [&](const Point3& p) {
    for (int v = 0; v < mesh.numv; ++v)
      if (Length(mesh.P(v) - p) < 1e-5f) return v;
    return -1;
  };
  const int corner = vertAt(Point3(1, 1, 2)), alongX = vertAt(Point3(-1, 1, 2)), below = vertAt(Point3(1, 1, 0));
  ASSERT_TRUE(corner >= 0 && alongX >= 0 && below >= 0);
  const int top = mesh.FindEdgeFromVertToVert(corner, alongX), upright = mesh.FindEdgeFromVertToVert(corner, below);
  ASSERT_LT(top, upright) << "the top edge is the corner's lowest set edge";
  BitArray set(mesh.nume);
  set.Set(top);
  set.Set(upright);
  ASSERT_TRUE(ExtrudeEdgeSet(mesh, set, 0.0f, 0.5f));

  const Point3 up = Normalize(Point3(1, 2, 1));
  const float sine = std::sqrt(1.0f - 1.0f / 6.0f);
  EXPECT_GE(vertAt(Point3(1, 1, 2) + up * (0.5f / sine)), 0) << "the corner, mitred";
  EXPECT_GE(vertAt(Point3(-1, 1, 2) + Normalize(Point3(0, 1, 1)) * 0.5f), 0) << "the top edge's far end";
  EXPECT_GE(vertAt(Point3(1, 1, 0) + Normalize(Point3(1, 1, 0)) * 0.5f), 0) << "the upright edge's foot";
  for (int v = 0; v < mesh.numv; ++v) {
    const Point3 q = mesh.P(v);
    ASSERT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z)) << v;
  }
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

// Map channels through the edge operations: every face keeps a map face of its own
// degree with vertices in range, and the faces the grid had keep their texture where
// the surface is: a corner's texture point is its old one, at most as far off as the
// operation moved the corner.
TEST(EdgeOperations, MapChannelsStayValidAndOnTheSurface) {
  struct Case {
    const char* name;
    bool chamfer;
    float moved;  // the farthest a corner moves across the grid
  };
  const Case cases[] = {{"chamfer", true, 0.2f}, {"extrusion", false, 0.25f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MNMesh mesh = QuadGrid(3, 3);
    mesh.InitMap(0);
    mesh.InitMap(1);
    const int faces = mesh.numf;
    const BitArray set = Edges(mesh, {{4, 5}, {5, 6}, {6, 7}});
    if (c.chamfer) {
      ChamferEdgeSet(mesh, set, 0.2f, 3);
    } else {
      ASSERT_TRUE(ExtrudeEdgeSet(mesh, set, 0.5f, 2.0f));
    }
    ASSERT_GT(mesh.numf, faces);
    for (int mp : {0, 1}) {
      SCOPED_TRACE(mp);
      const MNMap* map = mesh.M(mp);
      ASSERT_TRUE(mesh.MapLive(mp));
      ASSERT_EQ(map->numf, mesh.numf);
      for (int f = 0; f < mesh.numf; ++f) {
        if (mesh.f[f].GetFlag(MN_DEAD)) continue;
        ASSERT_EQ(map->f[f].deg, mesh.f[f].deg) << "face " << f;
        for (int k = 0; k < mesh.f[f].deg; ++k) {
          const int tv = map->f[f].tv[k];
          ASSERT_GE(tv, 0);
          ASSERT_LT(tv, map->numv);
          const UVVert uv = map->v[tv];
          if (mp == 0) {
            EXPECT_EQ(uv, UVVert(1.0f, 1.0f, 1.0f)) << "face " << f;
          } else if (f < faces) {
            const Point3 at = mesh.P(mesh.f[f].vtx[k]);
            EXPECT_LE(std::fabs(uv.x * 3.0f - at.x), c.moved + 1e-4f) << "face " << f << " corner " << k;
            EXPECT_LE(std::fabs(uv.y * 3.0f - at.y), c.moved + 1e-4f) << "face " << f << " corner " << k;
          }
        }
      }
    }
  }
}

}  // namespace
