/*
 * Checks the mesh helpers against small unit grids whose vertex, edge and face counts can be
 * worked out by hand: conversions between vertex, edge and face sets, copying sets into face
 * flags, removing edges while dissolving the vertices they leave on straight runs, and turning
 * edge sets into splines. Edges are named by their two end vertices and looked up on the built
 * mesh, so the tests do not depend on how edges are numbered. The last test compares the spline
 * builder with a slow, literal reading of its run rule.
 */
#include <gtest/gtest.h>

#include <vector>

#include "util/geom_helpers.h"

namespace {

// A grid of nx by ny unit quads in the XY plane, vertex (i, j) at index j * (nx + 1) + i.
MNMesh QuadGrid(int nx, int ny, Point3 offset = Point3()) {
  MNMesh mesh;
  for (int j = 0; j <= ny; ++j)
    for (int i = 0; i <= nx; ++i) mesh.NewVert(Point3(float(i), float(j), 0.0f) + offset);
  for (int j = 0; j < ny; ++j) {
    for (int i = 0; i < nx; ++i) {
      int a = j * (nx + 1) + i;
      // Corners go counter-clockwise seen from above; for nx = 3, a = 5 gives the face 5, 6, 10,
      // 9.
      mesh.NewQuad(a, a + 1, a + nx + 2, a + nx + 1);
    }
  }
  // FillInMesh builds the edges that nume and FindEdgeFromVertToVert read, so it must run before
  // any edge lookup.
  mesh.FillInMesh();
  return mesh;
}

int Edge(MNMesh& mesh, int a, int b) {
  int e = mesh.FindEdgeFromVertToVert(a, b);
  // A missing edge is recorded as a failure instead of aborting, so the rest of the test still
  // runs.
  EXPECT_GE(e, 0) << a << "-" << b;
  return e;
}

BitArray EdgeSet(MNMesh& mesh, std::vector<std::pair<int, int>> ends) {
  BitArray set(mesh.nume);
  for (auto [a, b] : ends) set.Set(Edge(mesh, a, b));
  return set;
}

// numf alone would also count faces that are only marked dead, so this counts just the live ones.
int LiveFaces(const MNMesh& mesh) {
  int n = 0;
  for (int i = 0; i < mesh.numf; ++i) n += mesh.f[i].GetFlag(MN_DEAD) ? 0 : 1;
  return n;
}

TEST(MeshSets, ConversionsOnAGrid) {
  MNMesh mesh = QuadGrid(3, 3);  // 16 vertices, 24 edges, 9 faces
  ASSERT_EQ(mesh.nume, 24);
  EXPECT_EQ(EdgesOfVert(mesh, 5).NumberSet(), 4);   // interior
  EXPECT_EQ(EdgesOfVert(mesh, 0).NumberSet(), 2);   // corner
  // The border of a 3 by 3 grid has three edges on each of its four sides, which gives 12 edges
  // with one face.
  EXPECT_EQ(OpenEdges(mesh).NumberSet(), 12);
  int inner = Edge(mesh, 5, 6);
  EXPECT_EQ(FacesOfEdge(mesh, inner).NumberSet(), 2);
  EXPECT_EQ(FacesOfEdge(mesh, Edge(mesh, 0, 1)).NumberSet(), 1);
  BitArray faceEdges = EdgesOfFace(mesh, 4);
  EXPECT_EQ(faceEdges.NumberSet(), 4);
  EXPECT_EQ(VertsFromEdges(mesh, faceEdges).NumberSet(), 4);
  EXPECT_EQ(FacesFromEdges(mesh, faceEdges).NumberSet(), 5);  // face 4 and its four neighbours
  // Sets shorter than the element count: missing indices are not set.
  BitArray shortVerts(6);
  shortVerts.Set(5);
  EXPECT_EQ(EdgesFromVerts(mesh, shortVerts), EdgesOfVert(mesh, 5));
  BitArray none(2);
  EXPECT_EQ(FacesFromEdges(mesh, none).NumberSet(), 0);
  // An empty input set still gives a result as long as the mesh's edge count.
  EXPECT_EQ(EdgesFromFaces(mesh, BitArray()).GetSize(), mesh.nume);
  EXPECT_FLOAT_EQ(EdgeLength(mesh, inner), 1.0f);
  // Dead elements never come out.
  mesh.f[4].SetFlag(MN_DEAD);
  EXPECT_EQ(FacesFromEdges(mesh, faceEdges).NumberSet(), 4);
  EXPECT_FALSE(FacesFromEdges(mesh, faceEdges)[4]);
  EXPECT_EQ(EdgesOfFace(mesh, 4).NumberSet(), 0);
}

TEST(MeshSets, OpenEdgesAndElements) {
  MNMesh quad = QuadGrid(1, 1);
  EXPECT_EQ(OpenEdges(quad).NumberSet(), 4);
  MNMesh two = QuadGrid(2, 1);
  MNMesh other = QuadGrid(1, 2, Point3(10, 0, 0));
  two += other;
  two.FillInMesh();
  std::vector<BitArray> elements = ElementFaceSets(two);
  ASSERT_EQ(elements.size(), 2u);
  EXPECT_TRUE(elements[0][0]);
  EXPECT_EQ(elements[0].NumberSet(), 2);
  EXPECT_EQ(elements[1].NumberSet(), 2);
  EXPECT_TRUE(elements[1][2] && elements[1][3]);
  EXPECT_EQ(elements[0].GetSize(), two.numf);
}

TEST(MeshFlags, SetsToFlags) {
  MNMesh mesh = QuadGrid(2, 2);
  BitArray faces(3);  // shorter than the four faces
  faces.Set(1);
  mesh.f[3].SetFlag(MN_USER);
  mesh.f[0].SetFlag(MN_USER);
  FaceSetToUserFlag(mesh, faces);
  EXPECT_FALSE(mesh.f[0].GetFlag(MN_USER));
  EXPECT_TRUE(mesh.f[1].GetFlag(MN_USER));
  EXPECT_TRUE(mesh.f[3].GetFlag(MN_USER));  // beyond the set: kept

  mesh.v[0].SetFlag(MN_SEL);
  mesh.e[0].SetFlag(MN_SEL);
  mesh.f[0].SetFlag(MN_SEL);
  ClearMNSelection(mesh);
  EXPECT_FALSE(mesh.v[0].GetFlag(MN_SEL) || mesh.e[0].GetFlag(MN_SEL) || mesh.f[0].GetFlag(MN_SEL));

  const DWORD flag = 0x2000000;
  mesh.f[2].SetFlag(MN_DEAD);
  SetAllFaceFlags(mesh, flag);
  for (int i = 0; i < mesh.numf; ++i) EXPECT_TRUE(mesh.f[i].GetFlag(flag));  // dead ones too
  BitArray one(4);
  one.Set(2);
  // With false, flags outside the set are cleared, so face 0 loses the flag SetAllFaceFlags gave
  // it; with true, they are kept.
  SetFaceFlagsFromSet(mesh, one, flag, false);
  EXPECT_FALSE(mesh.f[0].GetFlag(flag));
  EXPECT_TRUE(mesh.f[2].GetFlag(flag));
  one.Clear(2);
  one.Set(0);
  SetFaceFlagsFromSet(mesh, one, flag, true);
  EXPECT_TRUE(mesh.f[0].GetFlag(flag) && mesh.f[2].GetFlag(flag));
}

TEST(RemoveEdgesClean, KeepsJunctionsAndCornersDropsStraightRuns) {
  struct Case {
    const char* what;
    int nx, ny;
    std::vector<std::pair<int, int>> edges;
    int verts, faces;
  };
  const std::vector<Case> cases = {
      // Ends of an interior edge keep three edges each.
      {"interior edge of a 3x3 grid", 3, 3, {{5, 6}}, 16, 8},
      // Both ends are left on a straight border: they go and their edges merge.
      {"middle edge of a strip", 2, 1, {{1, 4}}, 4, 1},
      // The centre keeps two edges at a right angle and stays; the border ends go.
      {"two spokes of a 2x2 grid", 2, 2, {{4, 5}, {4, 7}}, 7, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MNMesh mesh = QuadGrid(c.nx, c.ny);
    RemoveEdgesClean(mesh, EdgeSet(mesh, c.edges));
    // numv must fall to the survivor count, so removed vertices are dropped from the arrays and
    // not just marked dead.
    EXPECT_EQ(mesh.numv, c.verts);
    EXPECT_EQ(mesh.numf, c.faces);
    EXPECT_EQ(LiveFaces(mesh), c.faces);
  }
}

// Knot positions in spline order, so whole runs compare in one check.
std::vector<Point3> Knots(const Spline3D& s) {
  std::vector<Point3> pts;
  for (int k = 0; k < s.KnotCount(); ++k) pts.push_back(s.GetKnotPoint(k));
  return pts;
}

TEST(EdgesToSpline, ChainsLoopsAndSeparateRuns) {
  MNMesh mesh = QuadGrid(3, 3);
  {
    SCOPED_TRACE("open chain of three edges, given from the far end");
    BezierShape shape;
    // Vertices 1 and 7 each end the chain; the spline starts at 1, the lower index, whatever order
    // the edges are given in.
    EdgesToBezierShape(mesh, EdgeSet(mesh, {{3, 7}, {2, 3}, {1, 2}}), shape);
    ASSERT_EQ(shape.splineCount, 1);
    const Spline3D& s = *shape.GetSpline(0);
    EXPECT_EQ(s.Closed(), 0);
    EXPECT_EQ(Knots(s), (std::vector<Point3>{mesh.P(1), mesh.P(2), mesh.P(3), mesh.P(7)}));
    for (int k = 0; k < s.KnotCount(); ++k) {
      EXPECT_EQ(s.GetKnotType(k), KTYPE_CORNER);
      EXPECT_EQ(s.GetLineType(k), LTYPE_LINE);
      // A corner's out handle points a third of the way along its segment.
      if (k + 1 < s.KnotCount()) {
        EXPECT_LT(Length(s.GetRelOutVec(k) - (s.GetKnotPoint(k + 1) - s.GetKnotPoint(k)) / 3.0f), 1e-5f);
      }
    }
    EXPECT_EQ(shape.segSel.polys, 1);  // selections follow the new spline
  }
  {
    SCOPED_TRACE("closed loop");
    BezierShape shape;
    EdgesToBezierShape(mesh, EdgeSet(mesh, {{5, 6}, {6, 10}, {10, 9}, {9, 5}}), shape);
    // Each vertex of the loop has two set edges, so no run has an end to start from and the loop
    // gives no spline.
    EXPECT_EQ(shape.splineCount, 0);
  }
  {
    SCOPED_TRACE("two chains");
    BezierShape shape;
    // Vertex 0 is the lowest chain end, so the run 0, 1, 5 comes first and 12, 13 second.
    EdgesToBezierShape(mesh, EdgeSet(mesh, {{12, 13}, {0, 1}, {1, 5}}), shape);
    ASSERT_EQ(shape.splineCount, 2);
    EXPECT_EQ(Knots(*shape.GetSpline(0)), (std::vector<Point3>{mesh.P(0), mesh.P(1), mesh.P(5)}));
    EXPECT_EQ(Knots(*shape.GetSpline(1)), (std::vector<Point3>{mesh.P(12), mesh.P(13)}));
  }
  {
    SCOPED_TRACE("as a spline shape object");
    SplineShape* object = EdgesToSplineShape(mesh, EdgeSet(mesh, {{0, 1}, {1, 2}}));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->NumberOfCurves(0), 1);
    EXPECT_EQ(object->shape.GetSpline(0)->KnotCount(), 3);
    object->DeleteThis();
  }
  {
    SCOPED_TRACE("empty set");
    BezierShape shape;
    // A set of size zero names no edges and yields no splines.
    EdgesToBezierShape(mesh, BitArray(), shape);
    EXPECT_EQ(shape.splineCount, 0);
  }
}

// The run rule read literally: rescan from the lowest index after every step.
std::vector<std::vector<int>> ReferenceRuns(const MNMesh& mesh, BitArray edges) {
  // The run starts at the lowest-index remaining vertex with exactly one set edge. It then keeps
  // taking the lowest-index set edge that touches its last vertex, clearing each edge it uses.
  // Because used edges are cleared, a later start is counted against the edges that are left, so a
  // tail running into a loop is traced along its tail.
  std::vector<std::vector<int>> runs;
  BitArray vs = VertsFromEdges(mesh, edges);
  while (vs.AnyBitSet()) {
    int start = -1;
    for (int v : BitIndices(vs)) {
      if ((EdgesOfVert(mesh, v) & edges).NumberSet() == 1) {
        start = v;
        break;
      }
    }
    // Only closed loops are left, and they are dropped just as the loop case above expects.
    if (start < 0) break;
    std::vector<int> run = {start};
    vs.Clear(start);
    bool extended = true;
    while (extended) {
      extended = false;
      for (int e : BitIndices(edges)) {
        const MNEdge& edge = mesh.e[e];
        if (edge.v1 != run.back() && edge.v2 != run.back()) continue;
        run.push_back(edge.OtherVert(run.back()));
        vs.Clear(run.back());
        edges.Clear(e);
        extended = true;
        break;
      }
    }
    if (run.size() > 1) runs.push_back(run);
  }
  return runs;
}

TEST(EdgesToSpline, MatchesTheLiteralRunRule) {
  MNMesh mesh = QuadGrid(4, 4);
  std::vector<BitArray> sets = {
      EdgeSet(mesh, {{0, 1}, {1, 2}, {1, 6}, {6, 11}}),           // a T junction
      EdgeSet(mesh, {{6, 7}, {7, 8}, {8, 13}, {13, 12}, {12, 7}}),  // a tail into a loop
      EdgeSet(mesh, {{0, 5}, {5, 6}, {6, 1}, {1, 0}, {2, 3}}),       // a loop and a chain
  };
  BitArray every(mesh.nume);
  // Every third edge gives scattered pieces, some joined at shared vertices, which tests the start
  // and extension order on irregular input.
  for (int e = 0; e < mesh.nume; e += 3) every.Set(e);  // scattered pieces
  sets.push_back(every);
  for (size_t i = 0; i < sets.size(); ++i) {
    SCOPED_TRACE(i);
    std::vector<std::vector<int>> expected = ReferenceRuns(mesh, sets[i]);
    BezierShape shape;
    EdgesToBezierShape(mesh, sets[i], shape);
    // Run order, and the knot order in each run, must both match the reference, not just the
    // number of runs.
    ASSERT_EQ(shape.splineCount, static_cast<int>(expected.size()));
    for (size_t r = 0; r < expected.size(); ++r) {
      std::vector<Point3> points;
      for (int v : expected[r]) points.push_back(mesh.P(v));
      EXPECT_EQ(Knots(*shape.GetSpline(static_cast<int>(r))), points) << "run " << r;
    }
  }
}

}  // namespace
