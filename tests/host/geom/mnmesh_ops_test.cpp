// Poly mesh editing operations: edge and vertex removal, face extrusion with its directions
// and outlines, edge chamfer with segments, edge extrusion.
#include <gtest/gtest.h>

#include <cmath>

#include "fixtures.h"
#include "MNChamferData10.h"
#include "mnmesh.h"

using namespace geomtest;

namespace {

void ExpectNear(const Point3& a, const Point3& b, float eps = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

TEST(MNMeshRemove, InteriorEdgeMergesItsFaces) {
  MNMesh m = MakeGrid(3, 3);
  m.SetMapNum(2);
  m.InitMap(1);
  int e = m.FindEdgeFromVertToVert(GridVert(3, 1, 1), GridVert(3, 1, 2));
  ASSERT_TRUE(m.RemoveEdge(e));
  EXPECT_TRUE(m.e[e].GetFlag(MN_DEAD));
  EXPECT_EQ(LiveFaces(m), 8);
  EXPECT_TRUE(LinksConsistent(m));
  // Its ends keep three edges each.
  for (int v : {GridVert(3, 1, 1), GridVert(3, 1, 2)}) EXPECT_EQ(m.VertEdges(v).size(), 3u);
  int border = m.FindEdgeFromVertToVert(0, 1);
  EXPECT_FALSE(m.RemoveEdge(border));  // a border edge has no second face
  m.CollapseDeadStructs();
  EXPECT_TRUE(LinksConsistent(m));
  int hexagons = 0;
  for (const MNFace& fc : m.f) hexagons += fc.deg == 6;
  EXPECT_EQ(hexagons, 1);
}

TEST(MNMeshRemove, VertexJoinsItsTwoEdgesOrMergesItsFaces) {
  // Straight-run vertex: removing the edge between two quads leaves (1,1) with two edges.
  MNMesh m = MakeGrid(2, 1);
  int mid = GridVert(2, 1, 1);
  ASSERT_TRUE(m.RemoveEdge(m.FindEdgeFromVertToVert(GridVert(2, 1, 0), mid)));
  ASSERT_EQ(m.VertEdges(mid).size(), 2u);
  ASSERT_TRUE(m.RemoveVertex(mid));
  EXPECT_TRUE(m.v[mid].GetFlag(MN_DEAD));
  EXPECT_TRUE(LinksConsistent(m));
  EXPECT_EQ(LiveEdges(m), 5);
  m.CollapseDeadStructs();
  EXPECT_EQ(m.numf, 1);
  EXPECT_EQ(m.f[0].deg, 5);

  // Interior vertex of four quads: all its faces become one, the vertex goes.
  MNMesh g = MakeGrid(2, 2);
  int centre = GridVert(2, 1, 1);
  ASSERT_TRUE(g.RemoveVertex(centre));
  EXPECT_TRUE(g.v[centre].GetFlag(MN_DEAD));
  g.CollapseDeadStructs();
  EXPECT_EQ(g.numf, 1);
  EXPECT_EQ(g.f[0].deg, 8);
  EXPECT_TRUE(LinksConsistent(g));

  // A vertex with no edge left is simply removed.
  MNMesh lone = MakeGrid(1, 1);
  int extra = lone.NewVert(Point3(5, 5, 5));
  EXPECT_TRUE(lone.RemoveVertex(extra));
  EXPECT_TRUE(lone.v[extra].GetFlag(MN_DEAD));
}

TEST(MNMeshExtrude, SideFacesFollowAndMovedFacesStayInPlace) {
  struct Case {
    const char* name;
    std::vector<int> faces;
    bool eachFace;
    int sideFaces, newVerts;
  };
  const Case cases[] = {
      {"box top by itself", {1}, true, 4, 4},
      {"two grid faces as one group", {0, 1}, false, 6, 6},
      {"two grid faces each by itself", {0, 1}, true, 8, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool box = c.faces.size() == 1;
    MNMesh m = box ? MakeBox() : MakeGrid(2, 2);
    const int numf0 = m.numf, numv0 = m.numv;
    std::vector<std::vector<Point3>> before;
    for (int ff : c.faces) {
      m.f[ff].SetFlag(MN_USER);
      std::vector<Point3> ps;
      for (int vv : m.f[ff].vtx) ps.push_back(m.P(vv));
      before.push_back(ps);
    }
    bool ok;
    if (c.eachFace) {
      ok = m.ExtrudeFaces(MN_USER);
    } else {
      MNFaceClusters fc(m, MN_USER);
      EXPECT_EQ(fc.count, 1);
      ok = m.ExtrudeFaceClusters(fc);
    }
    ASSERT_TRUE(ok);
    EXPECT_EQ(m.numf, numf0 + c.sideFaces);
    EXPECT_EQ(m.numv, numv0 + c.newVerts);
    EXPECT_TRUE(LinksConsistent(m));
    if (box) {
      EXPECT_TRUE(IsClosedSurface(m));
    }
    for (size_t k = 0; k < c.faces.size(); ++k) {
      const MNFace& fc = m.f[c.faces[k]];
      EXPECT_TRUE(fc.GetFlag(MN_USER));
      for (int j = 0; j < fc.deg; ++j) {
        EXPECT_GE(fc.vtx[j], numv0);            // moved onto the new vertices...
        EXPECT_EQ(m.P(fc.vtx[j]), before[k][j]);  // ...which start where the old ones are
      }
    }
    for (int ff = numf0; ff < m.numf; ++ff) EXPECT_FALSE(m.f[ff].GetFlag(MN_USER));
  }
}

TEST(MNMeshExtrude, ClusterDirectionsRaiseTheGroupByTheHeight) {
  MNMesh m = MakeGrid(3, 1);
  m.f[0].SetFlag(MN_USER);
  m.f[1].SetFlag(MN_USER);
  MNFaceClusters before(m, MN_USER);
  ASSERT_TRUE(m.ExtrudeFaceClusters(before));
  MNFaceClusters after(m, MN_USER);
  Tab<Point3> normals, centres;
  after.GetNormalsCenters(m, normals, centres);
  ASSERT_EQ(after.count, 1);
  ExpectNear(normals[0], Point3(0, 0, 1));
  ExpectNear(centres[0], Point3(1.0f, 0.5f, 0.0f));
  MNChamferData cd;
  m.GetExtrudeDirection(&cd, &after, normals.Addr(0));
  Tab<Point3> delta;
  cd.GetDelta(2.5f, delta);
  for (int i = 0; i < m.numv; ++i) m.P(i) += delta[i];
  for (int ff : {0, 1})
    for (int vv : m.f[ff].vtx) EXPECT_FLOAT_EQ(m.P(vv).z, 2.5f);
  for (int vv : m.f[2].vtx) EXPECT_FLOAT_EQ(m.P(vv).z, 0.0f);  // the unflagged face stays
}

TEST(MNMeshExtrude, LocalNormalDirectionsThroughTheExtensionInterface) {
  MNMesh m = MakeBox();
  m.f[1].SetFlag(MN_USER);  // top
  m.f[3].SetFlag(MN_USER);  // right
  auto* local = static_cast<IMNMeshUtilities8*>(m.GetInterface(IMNMESHUTILITIES8_INTERFACE_ID));
  ASSERT_NE(local, nullptr);
  MNChamferData cd;
  ASSERT_TRUE(local->ExtrudeFaceClusterAlongLocalNormals(cd, MN_USER, 1.0f));
  ExpectNear(cd.vdir[4], Point3(0, 0, 1));                                  // top only
  ExpectNear(cd.vdir[5], Normalize(Point3(1, 0, 1)));                       // top and right
  ExpectNear(cd.vdir[0], Point3(0, 0, 0));                                  // neither
  EXPECT_EQ(m.GetInterface(Interface_ID(1, 2)), nullptr);
}

TEST(MNMeshExtrude, OutlineGrowsTheBorderByTheAmount) {
  MNMesh m = MakeGrid(3, 3);
  m.f[4].SetFlag(MN_USER);  // centre quad (1..2, 1..2)
  m.f[5].SetFlag(MN_USER);  // and its right neighbour (2..3, 1..2)
  for (int kind : {1, 2}) {
    SCOPED_TRACE(kind);
    MNTempData temp(&m);
    Tab<Point3>* dir = temp.OutlineDir(kind, MN_USER);
    ASSERT_NE(dir, nullptr);
    ASSERT_EQ(dir->Count(), m.numv);
    ExpectNear((*dir)[GridVert(3, 1, 1)], Point3(-1, -1, 0));
    ExpectNear((*dir)[GridVert(3, 2, 1)], Point3(0, -1, 0));  // straight border: straight out
    ExpectNear((*dir)[GridVert(3, 3, 2)], Point3(1, 1, 0));
    ExpectNear((*dir)[GridVert(3, 0, 0)], Point3(0, 0, 0));   // off the border
  }
  EXPECT_EQ(MNTempData().OutlineDir(1), nullptr);
}

// Chamfering one box edge: n rows replace it, the end faces become pentagons or larger, and
// the deltas slide the new vertices along the box edges by the amount.
TEST(MNMeshChamfer, BoxEdgeWithSegments) {
  for (int segments : {1, 2, 4}) {
    SCOPED_TRACE(segments);
    MNMesh m = MakeBox();
    m.SetMapNum(2);
    m.InitMap(1);
    int e = m.FindEdgeFromVertToVert(5, 6);  // top-right edge, x = 1, z = 1
    m.e[e].SetFlag(MN_USER);
    MNChamferData base;
    MNChamferData10 data(base);
    auto* chamfer = static_cast<IMNMeshUtilities10*>(m.GetInterface(IMNMESHUTILITIES10_INTERFACE_ID));
    ASSERT_NE(chamfer, nullptr);
    ASSERT_TRUE(chamfer->ChamferEdges(MN_USER, data, false, segments));
    EXPECT_EQ(m.numf, 6 + segments);
    EXPECT_EQ(LiveVerts(m), 6 + 2 * (segments + 1));
    EXPECT_TRUE(LinksConsistent(m));
    EXPECT_TRUE(IsClosedSurface(m));
    Tab<Point3> delta;
    data.GetDelta(0.25f, delta);
    ASSERT_EQ(delta.Count(), m.numv);
    for (int i = 0; i < m.numv; ++i) m.P(i) += delta[i];
    for (int mp = -NUM_HIDDENMAPS; mp < m.MNum(); ++mp) {
      Tab<UVVert> md;
      if (data.GetMapDelta(m, mp, 0.25f, md)) {
        EXPECT_EQ(md.Count(), m.M(mp)->numv);
      }
    }
    // Top face (1) and right face (3) lost a 0.25 band along the old edge.
    for (int vv : m.f[1].vtx) EXPECT_LE(m.P(vv).x, 0.75f + 1e-5f);
    for (int vv : m.f[3].vtx) EXPECT_LE(m.P(vv).z, 0.75f + 1e-5f);
    // The end faces (front 2, back 4) now have the strip's rows as corners.
    EXPECT_EQ(m.f[2].deg, 4 + segments);
    EXPECT_EQ(m.f[4].deg, 4 + segments);
    // The original edge index is the strip's first row, at the top face's new border.
    EXPECT_FALSE(m.e[e].GetFlag(MN_DEAD));
    EXPECT_TRUE(m.e[e].f1 == 1 || m.e[e].f2 == 1);
    m.CollapseDeadStructs();
    EXPECT_TRUE(LinksConsistent(m));
  }
}

TEST(MNMeshChamfer, RunsAcrossAGridAndCrossings) {
  struct Case {
    const char* name;
    bool crossing;
    int segments, newFaces;
  };
  // A 4x4 grid; the run is the interior line y = 2 from border to border (4 edges), the
  // crossing adds x = 2 (4 more edges) and a cap where they meet.
  const Case cases[] = {{"run, 1 segment", false, 1, 4}, {"run, 3 segments", false, 3, 12},
                        {"crossing, 1 segment", true, 1, 9}, {"crossing, 2 segments", true, 2, 17}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MNMesh m = MakeGrid(4, 4);
    for (int i = 0; i < 4; ++i) {
      m.e[m.FindEdgeFromVertToVert(GridVert(4, i, 2), GridVert(4, i + 1, 2))].SetFlag(MN_USER);
      if (c.crossing) m.e[m.FindEdgeFromVertToVert(GridVert(4, 2, i), GridVert(4, 2, i + 1))].SetFlag(MN_USER);
    }
    MNChamferData cd;
    ASSERT_TRUE(m.ChamferEdges(MN_USER, &cd, false, c.segments));
    EXPECT_EQ(m.numf, 16 + c.newFaces);
    EXPECT_TRUE(LinksConsistent(m));
    Tab<Point3> delta;
    cd.GetDelta(0.2f, delta);
    for (int i = 0; i < m.numv; ++i) m.P(i) += delta[i];
    // No original face is crossed by the opening: every face below the run stays below
    // y = 1.8, every face above it above y = 2.2.
    for (int ff = 0; ff < 16; ++ff) {
      bool below = ff / 4 < 2;
      for (int vv : m.f[ff].vtx) {
        if (below) EXPECT_LE(m.P(vv).y, 1.8f + 1e-5f);
        else EXPECT_GE(m.P(vv).y, 2.2f - 1e-5f);
      }
    }
  }
}

TEST(MNMeshChamfer, NothingFlaggedChangesNothing) {
  MNMesh m = MakeBox();
  MNChamferData cd;
  EXPECT_FALSE(m.ChamferEdges(MN_USER, &cd, false, 2));
  EXPECT_EQ(m.numf, 6);
  EXPECT_EQ(m.numv, 8);
}

TEST(MNMeshExtrudeEdges, RidgeKeepsTheEdgeIndicesAndPointsUp) {
  MNMesh m = MakeGrid(4, 2);
  std::vector<int> run;
  for (int i = 0; i < 4; ++i) {
    int e = m.FindEdgeFromVertToVert(GridVert(4, i, 1), GridVert(4, i + 1, 1));
    m.e[e].SetFlag(MN_USER);
    run.push_back(e);
  }
  MNChamferData cd(m);
  Tab<Point3> up;
  ASSERT_TRUE(m.ExtrudeEdges(MN_USER, &cd, up));
  EXPECT_EQ(m.numf, 8 + 8);  // two faces along each edge
  EXPECT_TRUE(LinksConsistent(m));
  ASSERT_EQ(up.Count(), m.numv);
  for (int e : run) {
    const MNEdge& ed = m.e[e];
    // The old edge index is the ridge: its ends point up, between two new faces.
    ExpectNear(up[ed.v1], Point3(0, 0, 1));
    ExpectNear(up[ed.v2], Point3(0, 0, 1));
    EXPECT_GE(ed.f1, 8);
    EXPECT_GE(ed.f2, 8);
  }
  Tab<Point3> delta;
  cd.GetDelta(0.5f, delta);
  for (int i = 0; i < m.numv; ++i) m.P(i) += delta[i] + up[i] * -0.3f;
  // The opening is the width wide, the ridge the height deep.
  for (int vv : m.f[1].vtx) EXPECT_LE(m.P(vv).y, 0.75f + 1e-5f);
  for (int vv : m.f[5].vtx) EXPECT_GE(m.P(vv).y, 1.25f - 1e-5f);
  EXPECT_FLOAT_EQ(m.P(m.e[run[1]].v1).z, -0.3f);
}

}  // namespace
