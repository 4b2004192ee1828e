// Poly mesh core: edge building, compaction, maps, appending, bounds, elements, flags.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "fixtures.h"
#include "mnmesh.h"

using namespace geomtest;

namespace {

struct FillCase {
  const char* name;
  MNMesh (*make)();
  int edges, open;
};

TEST(MNMeshFillIn, EdgeCountsAndLinks) {
  const FillCase cases[] = {
      {"box", [] { return MakeBox(); }, 12, 0},
      {"grid 3x2", [] { return MakeGrid(3, 2); }, 17, 10},
      {"single quad", [] { return MakeGrid(1, 1); }, 4, 4},
      {"pentagon and triangle", [] {
         MNMesh m;
         for (Point3 p : {Point3(0, 0, 0), Point3(2, 0, 0), Point3(3, 1, 0), Point3(1, 2, 0), Point3(-1, 1, 0), Point3(3, -1, 0)})
           m.NewVert(p);
         int pent[5] = {0, 1, 2, 3, 4}, tri[3] = {1, 0, 5};
         m.NewFace(-1, 5, pent);
         m.NewFace(-1, 3, tri);
         m.FillInMesh();
         return m;
       }, 7, 6},
  };
  for (const FillCase& c : cases) {
    SCOPED_TRACE(c.name);
    MNMesh m = c.make();
    EXPECT_TRUE(m.GetFlag(MN_MESH_FILLED_IN));
    EXPECT_EQ(m.nume, c.edges);
    int open = 0;
    for (const MNEdge& ed : m.e) open += ed.f2 < 0;
    EXPECT_EQ(open, c.open);
    EXPECT_TRUE(LinksConsistent(m));
  }
}

TEST(MNMeshFillIn, RebuildKeepsEdgeFlagsByVertexPair) {
  MNMesh m = MakeBox();
  int e = m.FindEdgeFromVertToVert(4, 5);
  ASSERT_GE(e, 0);
  m.e[e].SetFlag(MN_SEL | MN_USER);
  m.InvalidateTopoCache(true);
  EXPECT_FALSE(m.GetFlag(MN_MESH_FILLED_IN));
  m.FillInMesh();
  int again = m.FindEdgeFromVertToVert(5, 4);
  ASSERT_GE(again, 0);
  EXPECT_TRUE(m.e[again].GetFlag(MN_SEL | MN_USER));
  int selected = 0;
  for (const MNEdge& ed : m.e) selected += ed.GetFlag(MN_SEL);
  EXPECT_EQ(selected, 1);
}

// After InvalidateTopoCache, FillInMesh keeps an edge list that still describes the faces
// and rebuilds one that does not; each broken case must come back consistent.
TEST(MNMeshFillIn, KeepsMatchingEdgesAndRebuildsStaleOnes) {
  struct Case {
    const char* name;
    void (*edit)(MNMesh&);
    bool kept;
  };
  const Case cases[] = {
      {"untouched", [](MNMesh&) {}, true},
      {"vertex moved", [](MNMesh& m) { m.P(0) = Point3(-1, 0, 0); }, true},
      {"face turned round", [](MNMesh& m) { std::rotate(m.f[1].vtx.begin(), m.f[1].vtx.begin() + 1, m.f[1].vtx.end()); }, false},
      {"face added without edges", [](MNMesh& m) { int q[4] = {4, 5, 6, 7}; m.NewFace(-1, 4, q); }, false},
      {"edge forgets a face", [](MNMesh& m) { m.e[0].f2 = -1; }, false},
      {"face names one edge twice", [](MNMesh& m) { m.f[0].edg[1] = m.f[0].edg[0]; }, false},
      {"edge left without faces", [](MNMesh& m) { m.e.push_back(MNEdge(0, 6, 0)); m.nume++; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MNMesh m = MakeBox();
    m.e[0].SetFlag(MN_USER);
    c.edit(m);
    EXPECT_EQ(m.EdgesMatchFaces(), c.kept);
    m.InvalidateTopoCache(true);
    m.FillInMesh();
    EXPECT_TRUE(m.GetFlag(MN_MESH_FILLED_IN));
    EXPECT_TRUE(LinksConsistent(m));
    EXPECT_TRUE(m.EdgesMatchFaces());
  }
}

// The edges a fill-in must give, found the slow way: each corner takes the first edge made
// between its two vertices whose second side is free and whose first side is another face.
struct RefEdge {
  int v1, v2, f1, f2;
};
std::vector<RefEdge> DirectEdges(const MNMesh& m, std::vector<std::vector<int>>& faceEdges) {
  std::vector<RefEdge> edges;
  faceEdges.assign(static_cast<size_t>(m.numf), {});
  for (int ff = 0; ff < m.numf; ++ff) {
    const MNFace& face = m.f[ff];
    for (int j = 0; j < face.deg; ++j) {
      int a = face.vtx[j], b = face.vtx[(j + 1) % face.deg], found = -1;
      for (size_t k = 0; k < edges.size() && found < 0; ++k) {
        const RefEdge& ed = edges[k];
        bool same = std::min(ed.v1, ed.v2) == std::min(a, b) && std::max(ed.v1, ed.v2) == std::max(a, b);
        if (same && ed.f2 < 0 && ed.f1 != ff) found = static_cast<int>(k);
      }
      if (found >= 0) edges[found].f2 = ff;
      else edges.push_back({a, b, ff, -1}), found = static_cast<int>(edges.size()) - 1;
      faceEdges[ff].push_back(found);
    }
  }
  return edges;
}

// Many faces on one edge, a fan round one vertex and faces on a few vertices at random
// crowd the buckets the fill-in searches; the edges must be those of the direct search.
// Rebuilt from a stale edge list, flags of the edges at the crowded vertex 0 go to the first
// edge made between the same two vertices.
TEST(MNMeshFillIn, CrowdedVerticesGiveTheEdgesOfADirectSearch) {
  struct Case {
    const char* name;
    void (*build)(MNMesh&);
  };
  const Case cases[] = {
      {"300 copies of one triangle, some turned round", [](MNMesh& m) {
         for (int i = 0; i < 3; ++i) m.NewVert(Point3(float(i), float(i * i), 0.0f));
         for (int i = 0; i < 300; ++i) {
           int tri[3] = {0, i % 7 ? 1 : 2, i % 7 ? 2 : 1};
           m.NewFace(-1, 3, tri);
         }
       }},
      {"fan of 1500 triangles round one vertex", [](MNMesh& m) {
         m.NewVert(Point3(0, 0, 0));
         for (int i = 0; i < 1500; ++i) m.NewVert(Point3(std::cos(i * 0.0042f), std::sin(i * 0.0042f), 0.0f));
         for (int i = 0; i < 1500; ++i) {
           int tri[3] = {0, 1 + i, 1 + (i + 1) % 1500};
           m.NewFace(-1, 3, tri);
         }
       }},
      {"600 random triangles and quads on 8 vertices", [](MNMesh& m) {
         for (int i = 0; i < 8; ++i) m.NewVert(Point3(float(i), float(i % 3), float(i % 2)));
         unsigned seed = 7;
         auto next = [&seed] { return int((seed = seed * 1103515245u + 12345u) >> 16) % 8; };
         for (int i = 0; i < 600; ++i) {
           int vv[4] = {next(), next(), next(), next()};
           m.NewFace(-1, 3 + i % 2, vv);
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MNMesh m;
    c.build(m);
    std::vector<std::vector<int>> faceEdges;
    const std::vector<RefEdge> expected = DirectEdges(m, faceEdges);
    m.FillInMesh();
    ASSERT_EQ(m.nume, static_cast<int>(expected.size()));
    for (int x = 0; x < m.nume; ++x) {
      const MNEdge& ed = m.e[x];
      ASSERT_EQ(std::make_tuple(ed.v1, ed.v2, ed.f1, ed.f2),
                std::make_tuple(expected[x].v1, expected[x].v2, expected[x].f1, expected[x].f2)) << "edge " << x;
    }
    for (int ff = 0; ff < m.numf; ++ff)
      EXPECT_EQ(std::vector<int>(m.f[ff].edg.begin(), m.f[ff].edg.end()), faceEdges[ff]) << "face " << ff;

    std::set<std::pair<int, int>> seen;
    std::vector<bool> firstAtZero(expected.size());
    for (size_t x = 0; x < expected.size(); ++x) {
      const auto ends = std::minmax(expected[x].v1, expected[x].v2);
      firstAtZero[x] = ends.first == 0 && seen.insert(ends).second;
      if (ends.first == 0) m.e[x].SetFlag(MN_USER);
    }
    std::reverse(m.e.begin(), m.e.end());
    m.InvalidateTopoCache(true);
    m.FillInMesh();
    ASSERT_EQ(m.nume, static_cast<int>(expected.size()));
    for (int x = 0; x < m.nume; ++x) EXPECT_EQ(m.e[x].GetFlag(MN_USER), firstAtZero[x]) << "edge " << x;
  }
}

TEST(MNMeshMove, TakesTheArraysAndLeavesAnEmptyUsableMesh) {
  MNMesh from = MakeBox();
  from.InitMap(1);
  MNMesh to(std::move(from));
  EXPECT_EQ(to.numf, 6);
  EXPECT_TRUE(to.MapLive(1));
  EXPECT_TRUE(to.GetFlag(MN_MESH_FILLED_IN));
  EXPECT_TRUE(LinksConsistent(to));
  EXPECT_EQ(from.numf, 0);  // NOLINT: the moved-from mesh is empty and still works
  EXPECT_FALSE(from.MapLive(1));
  from = MakeGrid(2, 1);
  to = std::move(from);
  EXPECT_EQ(to.numf, 2);
  EXPECT_FALSE(to.MapLive(1));
  EXPECT_GE(from.NewVert(Point3(0, 0, 0)), 0);
}

TEST(MNMeshCollapse, RemapsEveryIndexAndMap) {
  MNMesh m = MakeGrid(3, 3);
  m.SetMapNum(2);
  m.InitMap(1);
  m.InitMap(0);
  m.f[4].material = 7;
  // Remember each face's corner positions and UVs by the face's centre.
  std::map<std::pair<float, float>, std::vector<Point3>> uvByCentre;
  for (int ff = 0; ff < m.numf; ++ff) {
    Point3 c;
    m.ComputeCenter(ff, c);
    std::vector<Point3> uvs;
    for (int j = 0; j < 4; ++j) uvs.push_back(m.M(1)->V(m.M(1)->F(ff)->tv[j]));
    uvByCentre[{c.x, c.y}] = uvs;
  }
  // Kill the first row of faces and the vertices only they use.
  for (int ff = 0; ff < 3; ++ff) m.f[ff].SetFlag(MN_DEAD);
  for (int i = 0; i <= 3; ++i) m.v[GridVert(3, i, 0)].SetFlag(MN_DEAD);
  m.CollapseDeadStructs();
  EXPECT_EQ(m.numf, 6);
  EXPECT_EQ(m.numv, 12);
  EXPECT_EQ(m.nume, 17);
  EXPECT_EQ(m.M(1)->numv, 12);  // unused map vertices go too
  EXPECT_EQ(m.f[1].material, 7);
  EXPECT_TRUE(LinksConsistent(m));
  for (int ff = 0; ff < m.numf; ++ff) {
    Point3 c;
    m.ComputeCenter(ff, c);
    auto it = uvByCentre.find({c.x, c.y});
    ASSERT_NE(it, uvByCentre.end());
    for (int j = 0; j < 4; ++j) EXPECT_EQ(m.M(1)->V(m.M(1)->F(ff)->tv[j]), it->second[j]);
  }
  // Edges along the removed row became open.
  int open = 0;
  for (const MNEdge& ed : m.e) open += ed.f2 < 0;
  EXPECT_EQ(open, 10);  // the perimeter of the 3 by 2 grid left
}

TEST(MNMeshCollapse, FacesOnDeadVerticesDieWithThem) {
  MNMesh m = MakeGrid(2, 1);
  m.v[0].SetFlag(MN_DEAD);
  m.CollapseDeadStructs();
  EXPECT_EQ(m.numf, 1);
  EXPECT_EQ(m.numv, 5);  // the other vertices stay, even if unused
  EXPECT_TRUE(LinksConsistent(m));
}

TEST(MNMeshGeometry, BoundsTransformAndNormals) {
  MNMesh m = MakeBox();
  m.v[0].SetFlag(MN_DEAD);
  m.NewVert(Point3(100, 100, 100));
  m.v[8].SetFlag(MN_DEAD);
  Box3 b = m.getBoundingBox();
  EXPECT_EQ(b.Min(), Point3(0, 0, 0));  // dead vertices do not count
  EXPECT_EQ(b.Max(), Point3(1, 1, 1));
  Matrix3 tm = ScaleMatrix(Point3(2, 3, 4)) * TransMatrix(Point3(1, 0, 0));
  Box3 tb = m.getBoundingBox(&tm);
  EXPECT_EQ(tb.Min(), Point3(1, 0, 0));
  EXPECT_EQ(tb.Max(), Point3(3, 3, 4));
  m.Transform(tm);
  EXPECT_EQ(m.P(6), Point3(3, 3, 4));
  EXPECT_EQ(m.GetFaceNormal(1, true), Point3(0, 0, 1));
  EXPECT_EQ(m.GetFaceNormal(3, true), Point3(1, 0, 0));
  // An L-shaped (concave) hexagon still gets the right normal, and twice its area unnormalised.
  MNMesh l;
  for (Point3 p : {Point3(0, 0, 0), Point3(2, 0, 0), Point3(2, 1, 0), Point3(1, 1, 0), Point3(1, 2, 0), Point3(0, 2, 0)})
    l.NewVert(p);
  int hex[6] = {0, 1, 2, 3, 4, 5};
  l.NewFace(-1, 6, hex);
  EXPECT_EQ(l.GetFaceNormal(0, false), Point3(0, 0, 6));
}

TEST(MNMeshAppend, KeepsMapsMaterialsAndElements) {
  MNMesh a = MakeBox();
  a.SetMapNum(2);
  a.InitMap(1);
  for (MNFace& fc : a.f) fc.material = 3;
  MNMesh b = MakeBox(Point3(5, 0, 0));
  b.f[2].material = 9;
  b.f[2].SetFlag(MN_SEL);
  a += b;
  EXPECT_EQ(a.numv, 16);
  EXPECT_EQ(a.numf, 12);
  EXPECT_EQ(a.nume, 24);
  EXPECT_EQ(a.f[0].material, 3);
  EXPECT_EQ(a.f[8].material, 9);
  EXPECT_TRUE(a.f[8].GetFlag(MN_SEL));
  EXPECT_TRUE(a.MapLive(1));
  EXPECT_TRUE(LinksConsistent(a));
  EXPECT_EQ(a.P(a.f[7].vtx[0]), Point3(5, 0, 1));
  BitArray first, second;
  a.ElementFromFace(0, first);
  a.ElementFromFace(11, second);
  EXPECT_EQ(first.GetSize(), 12);
  EXPECT_EQ(first.NumberSet(), 6);
  EXPECT_TRUE(first[5] && !first[6]);
  EXPECT_EQ(second.NumberSet(), 6);
  EXPECT_TRUE(second[6] && !second[5]);
}

TEST(MNMeshAppend, UnfilledMeshesStayUnfilledUntilAsked) {
  MNMesh a;
  a.NewVert(Point3(0, 0, 0));
  a.NewVert(Point3(1, 0, 0));
  a.NewVert(Point3(0, 1, 0));
  int tri[3] = {0, 1, 2};
  a.NewFace(-1, 3, tri);
  MNMesh b = MakeGrid(1, 1);
  a += b;
  EXPECT_FALSE(a.GetFlag(MN_MESH_FILLED_IN));
  a.FillInMesh();
  EXPECT_EQ(a.nume, 7);
  EXPECT_TRUE(LinksConsistent(a));
}

TEST(MNMeshFlags, SetsByFlagAndSelection) {
  MNMesh m = MakeGrid(2, 2);
  BitArray sel(3);  // shorter than the face count: the rest count as cleared
  sel.Set(1);
  m.f[3].SetFlag(MN_SEL);
  m.FaceSelect(sel);
  BitArray got;
  EXPECT_TRUE(m.getFacesByFlag(got, MN_SEL));
  EXPECT_EQ(got.GetSize(), 4);
  EXPECT_EQ(got.NumberSet(), 1);
  EXPECT_TRUE(got[1]);
  m.f[1].SetFlag(MN_DEAD);
  EXPECT_FALSE(m.getFacesByFlag(got, MN_SEL));  // dead ones are left out
  m.ClearFFlags(MN_SEL | MN_DEAD);
  m.f[0].SetFlag(MN_USER);
  EXPECT_EQ(m.PropegateComponentFlags(MNM_SL_VERTEX, MN_SEL, MNM_SL_FACE, MN_USER), 4);
  EXPECT_EQ(m.PropegateComponentFlags(MNM_SL_EDGE, MN_TARG, MNM_SL_VERTEX, MN_SEL, true), 4);
}

TEST(MNMeshMaps, ChannelsAndHiddenMaps) {
  MNMesh m = MakeGrid(1, 1);
  EXPECT_EQ(m.MNum(), 0);
  EXPECT_NE(m.M(-2), nullptr);
  EXPECT_EQ(m.M(0), nullptr);
  EXPECT_FALSE(m.MapLive(-1));
  m.SetMapNum(3);
  EXPECT_FALSE(m.MapLive(2));  // new channels wait for InitMap
  m.InitMap(0);
  EXPECT_EQ(m.M(0)->V(0), UVVert(1, 1, 1));
  m.InitMap(2);
  EXPECT_EQ(m.M(2)->V(m.M(2)->F(0)->tv[2]), UVVert(1, 1, 0));
  m.ClearMap(2);
  EXPECT_FALSE(m.MapLive(2));
  int tri[3] = {0, 1, 2};
  m.CreateFace(3, tri);  // live maps grow with the faces
  EXPECT_EQ(m.M(0)->numf, 2);
  EXPECT_TRUE(LinksConsistent(m));
  m.ClearAndFree();
  EXPECT_EQ(m.MNum(), 0);
  EXPECT_EQ(m.numv + m.nume + m.numf, 0);
}

}  // namespace
