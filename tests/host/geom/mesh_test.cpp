// Triangle meshes and their conversions with poly meshes.
#include <gtest/gtest.h>

#include <algorithm>

#include <vector>

#include <cmath>

#include "fixtures.h"
#include "mesh.h"
#include "meshdelta.h"
#include "mnmesh.h"

using namespace geomtest;

namespace {

Mesh TwoTriangles(Point3 offset) {
  Mesh m;
  m.setNumVerts(4);
  m.verts = {Point3(0, 0, 0) + offset, Point3(1, 0, 0) + offset, Point3(1, 1, 0) + offset, Point3(0, 1, 0) + offset};
  m.setNumFaces(2);
  m.faces[0].setVerts(0, 1, 2);
  m.faces[1].setVerts(0, 2, 3);
  m.faces[0].setEdgeVisFlags(1, 1, 0);  // the diagonal 2-0 is hidden
  m.faces[1].setEdgeVisFlags(0, 1, 1);
  return m;
}

float TriangleArea(const Mesh& m, int f) { return m.FaceNormal(f, false).Length() * 0.5f; }

TEST(Mesh, SizesMapsSelectionsAndCopies) {
  Mesh m = TwoTriangles(Point3(0, 0, 0));
  m.faces[1].setMatID(5);
  m.faces[1].smGroup = 3;
  EXPECT_EQ(m.faces[1].getMatID(), 5);
  EXPECT_FALSE(m.faces[1].getEdgeVis(0));
  EXPECT_TRUE(m.faces[1].getEdgeVis(1));  // the id and the visibility share the flags word
  EXPECT_EQ(m.edgeSel.GetSize(), 6);
  EXPECT_FALSE(m.mapSupport(1));
  m.setMapSupport(1);
  m.setNumMapVerts(1, 4);
  EXPECT_EQ(m.Map(1).fnum, 2);
  m.mapFaces(1)[1].setTVerts(0, 2, 3);
  m.faceSel.Set(1);
  Mesh copy;
  copy.DeepCopy(&m, ALL_CHANNELS);
  EXPECT_EQ(copy.numFaces, 2);
  EXPECT_EQ(copy.mapFaces(1)[1].t[2], 3u);
  EXPECT_TRUE(copy.faceSel[1]);
  EXPECT_EQ(copy.getBoundingBox().Max(), Point3(1, 1, 0));
  Matrix3 tm = TransMatrix(Point3(0, 0, 2));
  EXPECT_EQ(copy.getBoundingBox(&tm).Min(), Point3(0, 0, 2));
  m.setNumFaces(3, true);  // keeps faces and grows the map and selections along
  EXPECT_EQ(m.faces[1].getMatID(), 5);
  EXPECT_EQ(m.Map(1).fnum, 3);
  EXPECT_EQ(m.faceSel.GetSize(), 3);
  EXPECT_TRUE(m.faceSel[1]);
  m.FreeAll();
  EXPECT_EQ(m.numVerts + m.numFaces, 0);
  EXPECT_FALSE(m.mapSupport(1));
  EXPECT_EQ(m.mapVerts(7), nullptr);  // channels beyond the count answer nothing
}

TEST(Mesh, ElementsAcrossSharedEdges) {
  Mesh a = TwoTriangles(Point3(0, 0, 0));
  Mesh b = TwoTriangles(Point3(3, 0, 0));
  // Append b by hand; a third piece touches the first only at a vertex.
  a.setNumVerts(8, true);
  for (int i = 0; i < 4; ++i) a.verts[4 + i] = b.verts[i];
  a.setNumFaces(5, true);
  a.faces[2].setVerts(4, 5, 6);
  a.faces[3].setVerts(4, 6, 7);
  a.faces[4].setVerts(2, 6, 5);  // shares the edge 6-5 with face 2, only vertex 2 with face 0
  BitArray el;
  a.ElementFromFace(0, el);
  EXPECT_EQ(el.NumberSet(), 2);
  a.ElementFromFace(3, el);
  EXPECT_EQ(el.NumberSet(), 3);
  EXPECT_TRUE(el[4]);
  a.ElementFromFace(99, el);
  EXPECT_EQ(el.NumberSet(), 0);
}

TEST(MeshConversion, TrianglesToPolyAndBackKeepVisibilityMapsAndIds) {
  Mesh tri = TwoTriangles(Point3(0, 0, 0));
  tri.setMapSupport(1);
  tri.setNumMapVerts(1, 4);
  for (int i = 0; i < 4; ++i) tri.mapVerts(1)[i] = UVVert(float(i), 0.0f, 0.0f);
  tri.mapFaces(1)[0].setTVerts(0, 1, 2);
  tri.mapFaces(1)[1].setTVerts(0, 2, 3);
  tri.faces[0].setMatID(2);
  tri.faces[1].setMatID(4);
  tri.vertSel.Set(3);
  MNMesh poly(tri);
  EXPECT_EQ(poly.numf, 2);
  EXPECT_EQ(poly.nume, 5);
  EXPECT_TRUE(LinksConsistent(poly));
  int diagonal = poly.FindEdgeFromVertToVert(0, 2);
  EXPECT_TRUE(poly.e[diagonal].GetFlag(MN_EDGE_INVIS));
  EXPECT_FALSE(poly.e[poly.FindEdgeFromVertToVert(0, 1)].GetFlag(MN_EDGE_INVIS));
  EXPECT_TRUE(poly.v[3].GetFlag(MN_SEL));
  EXPECT_EQ(poly.f[1].material, 4);
  EXPECT_EQ(poly.M(1)->V(poly.M(1)->F(1)->tv[2]), UVVert(3, 0, 0));

  Mesh back;
  poly.OutToTri(back);
  ASSERT_EQ(back.numFaces, 2);
  EXPECT_EQ(back.faces[0].getMatID(), 2);
  EXPECT_FALSE(back.faces[0].getEdgeVis(2));
  EXPECT_TRUE(back.faces[0].getEdgeVis(0));
  EXPECT_TRUE(back.vertSel[3]);
  ASSERT_TRUE(back.mapSupport(1));
  EXPECT_EQ(back.mapVerts(1)[back.mapFaces(1)[1].t[2]], UVVert(3, 0, 0));

  // Merging across the hidden diagonal gives a quad that comes back as the same two triangles.
  ASSERT_TRUE(poly.RemoveEdge(diagonal));
  poly.CollapseDeadStructs();
  poly.OutToTri(back);
  ASSERT_EQ(back.numFaces, 2);
  int visible = 0;
  for (const Face& fc : back.faces)
    for (int k = 0; k < 3; ++k) visible += fc.getEdgeVis(k);
  EXPECT_EQ(visible, 4);
}

struct PolygonCase {
  const char* name;
  std::vector<Point3> corners;
  float area;
};

// Concave polygons come out as deg - 2 triangles that keep the winding and cover the area.
TEST(MeshConversion, OutToTriTriangulatesNgons) {
  const PolygonCase cases[] = {
      {"convex hexagon", {{2.0f, 0.0f, 0.0f}, {1.0f, 1.7f, 0.0f}, {-1.0f, 1.7f, 0.0f}, {-2.0f, 0.0f, 0.0f}, {-1.0f, -1.7f, 0.0f}, {1.0f, -1.7f, 0.0f}}, 10.2f},
      {"L shape", {{0.0f, 0.0f, 0.0f}, {2.0f, 0.0f, 0.0f}, {2.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 0.0f}, {1.0f, 2.0f, 0.0f}, {0.0f, 2.0f, 0.0f}}, 3.0f},
      {"comb, facing down", {{0.0f, 0.0f, 0.0f}, {0.0f, 3.0f, 0.0f}, {1.0f, 3.0f, 0.0f}, {1.0f, 1.0f, 0.0f}, {2.0f, 1.0f, 0.0f}, {2.0f, 3.0f, 0.0f}, {3.0f, 3.0f, 0.0f}, {3.0f, 0.0f, 0.0f}}, 7.0f},
      {"star in a wall plane", {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.8f}, {2.0f, 0.0f, 0.0f}, {1.2f, 0.0f, 1.0f}, {2.0f, 0.0f, 2.0f}, {1.0f, 0.0f, 1.2f}, {0.0f, 0.0f, 2.0f}, {0.8f, 0.0f, 1.0f}}, 0.8f},
  };
  for (const PolygonCase& c : cases) {
    SCOPED_TRACE(c.name);
    MNMesh poly;
    std::vector<int> idx;
    for (const Point3& p : c.corners) idx.push_back(poly.NewVert(p));
    poly.NewFace(-1, int(idx.size()), idx.data());
    poly.FillInMesh();
    Point3 normal = poly.GetFaceNormal(0, true);
    Mesh tri;
    poly.OutToTri(tri);
    ASSERT_EQ(tri.numFaces, int(idx.size()) - 2);
    float area = 0.0f;
    int visible = 0;
    for (int f = 0; f < tri.numFaces; ++f) {
      EXPECT_GT(tri.FaceNormal(f, true) % normal, 0.99f);  // same winding, no flipped triangle
      area += TriangleArea(tri, f);
      for (int k = 0; k < 3; ++k) visible += tri.faces[f].getEdgeVis(k);
    }
    EXPECT_NEAR(area, c.area, 1e-3f);
    EXPECT_EQ(visible, int(idx.size()));  // exactly the outline
  }
}

TEST(MeshConversion, DegenerateFacesAndDeadElements) {
  MNMesh poly = MakeGrid(2, 1);
  // A face that repeats a point cannot go through the triangulation; it is fanned instead.
  int a = poly.NewVert(Point3(0, 5, 0)), b = poly.NewVert(Point3(1, 5, 0)), c = poly.NewVert(Point3(1, 6, 0));
  int bad[5] = {a, b, c, b, c};
  poly.NewFace(-1, 5, bad);
  poly.f[0].SetFlag(MN_DEAD);
  poly.v[0].SetFlag(MN_DEAD);
  Mesh tri;
  poly.OutToTri(tri);
  EXPECT_EQ(tri.numVerts, poly.numv - 1);
  EXPECT_EQ(tri.numFaces, 2 + 3);
  for (const Face& fc : tri.faces)
    for (DWORD x : fc.v) EXPECT_LT(x, DWORD(tri.numVerts));
  // A triangle naming a missing vertex is dropped on the way in.
  Mesh broken = TwoTriangles(Point3(0, 0, 0));
  broken.faces[1].v[2] = 77;
  MNMesh fromBroken(broken);
  EXPECT_EQ(fromBroken.numf, 1);
  EXPECT_TRUE(LinksConsistent(fromBroken));
}

TEST(MNMeshWeld, BorderVerticesWithinTheThresholdBecomeOne) {
  MNMesh a = MakeGrid(1, 1);
  MNMesh b = MakeGrid(1, 1);
  b.Transform(TransMatrix(Point3(1.0005f, 0.0f, 0.0f)));
  a += b;
  for (MNVert& x : a.v) x.SetFlag(MN_USER);
  EXPECT_FALSE(a.WeldBorderVerts(0.0001f, MN_USER));
  EXPECT_TRUE(a.WeldBorderVerts(0.001f, MN_USER));
  a.CollapseDeadStructs();
  EXPECT_EQ(a.numv, 6);
  EXPECT_EQ(a.nume, 7);
  EXPECT_TRUE(LinksConsistent(a));
  BitArray el;
  a.ElementFromFace(0, el);
  EXPECT_EQ(el.NumberSet(), 2);

  MNMesh g = MakeGrid(2, 1);
  ASSERT_TRUE(g.WeldVerts(GridVert(2, 1, 0), GridVert(2, 2, 0)));  // collapses a border edge
  g.CollapseDeadStructs();
  EXPECT_EQ(g.numv, 5);
  EXPECT_EQ(g.f[1].deg, 3);
  EXPECT_TRUE(LinksConsistent(g));
}

}  // namespace

namespace {

// Collapsing an edge of a closed triangle mesh kills the two triangles on it; the edges they
// leave pair up again, so the surface stays closed without rebuilding its edges.
TEST(MNMeshWeld, CollapsedSliversLeaveAClosedSurface) {
  MNMesh box = MakeBox();
  MNMesh m;
  for (const MNVert& x : box.v) m.NewVert(x.p);
  for (const MNFace& q : box.f) {
    int a[3] = {q.vtx[0], q.vtx[1], q.vtx[2]}, b[3] = {q.vtx[0], q.vtx[2], q.vtx[3]};
    m.NewFace(-1, 3, a);
    m.NewFace(-1, 3, b);
  }
  m.FillInMesh();
  ASSERT_EQ(m.nume, 18);
  // Number the edges backwards, an order a rebuild (which goes face by face) never makes.
  std::reverse(m.e.begin(), m.e.end());
  for (MNFace& fc : m.f)
    for (int& x : fc.edg) x = m.nume - 1 - x;
  ASSERT_TRUE(m.EdgesMatchFaces());
  const int far = m.FindEdgeFromVertToVert(1, 2);
  int edge = m.FindEdgeFromVertToVert(4, 5);
  ASSERT_GE(edge, 0);
  m.e[edge].SetFlag(MN_USER);
  ASSERT_TRUE(MNMeshUtilities(&m).CollapseEdges(MN_USER));
  EXPECT_EQ(m.FindEdgeFromVertToVert(1, 2), far) << "edges away from the collapse keep their indices";
  m.CollapseDeadStructs();
  EXPECT_EQ(m.numv, 7);
  EXPECT_EQ(m.numf, 10);
  EXPECT_EQ(m.nume, 15);
  EXPECT_TRUE(LinksConsistent(m));
  EXPECT_TRUE(m.IsClosed());
}

TEST(MNMeshWeld, CollapseFlaggedEdgesAndWeldByThreshold) {
  // Two short edges in a row collapse into one vertex; the faces beside them lose a corner.
  MNMesh m = MakeGrid(3, 1);
  m.P(GridVert(3, 1, 0)) = Point3(1.9995f, 0.0f, 0.0f);
  m.P(GridVert(3, 2, 0)) = Point3(2.0f, 0.0f, 0.0f);
  int shortEdge = m.FindEdgeFromVertToVert(GridVert(3, 1, 0), GridVert(3, 2, 0));
  int top = m.FindEdgeFromVertToVert(GridVert(3, 1, 1), GridVert(3, 2, 1));
  m.e[top].SetFlag(MN_TARG);
  m.e[shortEdge].SetFlag(MN_USER);
  MNMeshUtilities utils(&m);
  ASSERT_TRUE(utils.CollapseEdges(MN_USER));
  EXPECT_FALSE(utils.CollapseEdges(MN_USER));  // nothing flagged is left
  m.CollapseDeadStructs();
  EXPECT_EQ(m.numv, 7);
  EXPECT_EQ(m.f[1].deg, 3);
  EXPECT_TRUE(LinksConsistent(m));
  int targ = 0;
  for (const MNEdge& ed : m.e) targ += ed.GetFlag(MN_TARG);
  EXPECT_EQ(targ, 1);  // other edges keep their flags through the rebuild

  MNMesh w = MakeGrid(2, 2);
  w.P(GridVert(2, 1, 1)) = Point3(1.0f, 1.0f, 0.0f);
  int extra = w.NewVert(Point3(1.00001f, 1.0f, 0.0f));
  for (MNVert& x : w.v) x.SetFlag(MN_SEL);
  ASSERT_TRUE(w.WeldVertsByThreshold(0.0001f, MN_SEL));
  EXPECT_TRUE(w.v[extra].GetFlag(MN_DEAD));
  EXPECT_TRUE(LinksConsistent(w));
}

}  // namespace

namespace {

// Twelve triangles of a unit box, diagonals hidden, as a triangle mesh.
Mesh TriangleBox() {
  MNMesh poly = MakeBox();
  Mesh tri;
  poly.OutToTri(tri);
  return tri;
}

TEST(MeshDelta, SliceRemovesTheBackAndSelectsTheCutLoop) {
  Mesh box = TriangleBox();
  ASSERT_EQ(box.numFaces, 12);
  MeshDelta delta(box);
  delta.Slice(box, Point3(0, 0, 1), 0.25f, false, true);
  EXPECT_EQ(box.numFaces, 12);  // nothing changes before Apply
  delta.Apply(box);
  EXPECT_TRUE(delta.IsEmpty());
  EXPECT_NEAR(box.getBoundingBox().Min().z, 0.25f, 1e-6f);
  // The cut selected one closed loop of edges round the box at z = 0.25, and its vertices.
  int selectedEdges = 0;
  for (int f = 0; f < box.numFaces; ++f)
    for (int k = 0; k < 3; ++k) {
      if (!box.edgeSel[3 * f + k]) continue;
      ++selectedEdges;
      EXPECT_NEAR(box.verts[box.faces[f].v[k]].z, 0.25f, 1e-6f);
      EXPECT_TRUE(box.vertSel[box.faces[f].v[k]]);
    }
  EXPECT_GE(selectedEdges, 4);
  int selectedVerts = box.vertSel.NumberSet();
  EXPECT_EQ(selectedEdges, selectedVerts);  // a closed loop: as many edges as vertices
  // Visible edges are the quad outlines only: the cut pieces keep their diagonals hidden.
  MNMesh back(box);
  back.FillInMesh();
  EXPECT_TRUE(LinksConsistent(back));
  EXPECT_FALSE(back.IsClosed());
}

TEST(MeshDelta, WeldChainsOnTheSliceResult) {
  Mesh box = TriangleBox();
  MeshDelta delta(box);
  delta.Slice(box, Point3(1, 0, 0), 0.5f, true, false);  // split: the halves come apart
  delta.Apply(box);
  int before = box.numVerts;
  BitArray all(box.numVerts);
  all.SetAll();
  MeshDelta weld(box);
  EXPECT_TRUE(weld.WeldByThreshold(box, all, 0.0001f));
  weld.Apply(box);
  // 8 cut points (4 on box edges, 4 on the hidden diagonals) were doubled by the split; the
  // weld joins them again.
  EXPECT_EQ(before, 8 + 8 * 2);
  EXPECT_EQ(box.numVerts, 8 + 8);
  MNMesh back(box);
  EXPECT_TRUE(back.IsClosed());
  MeshDelta none(box);
  EXPECT_FALSE(none.WeldByThreshold(box, all, 0.0001f));
}

}  // namespace
