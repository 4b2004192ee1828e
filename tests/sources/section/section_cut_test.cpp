// The section box cut on meshes with known answers: what stays, whether the capped result
// is closed (every edge met once each way) and whether its volume is the box's share.
#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <map>
#include <vector>
#include <random>
#include <utility>

#include "engines/section_cut.h"
#include "hostprims.h"
#include "polyobj.h"

using namespace bvn;

namespace {

Mesh TriMesh(PolyObject* obj) {
  Mesh m;
  obj->mm.OutToTri(m);
  obj->DeleteMe();
  return m;
}

// A cube of the given side centred on c (the box primitive sits on its base).
Mesh Cube(float side, Point3 c, int segs = 1) {
  Mesh m = TriMesh(MakeBoxObject(side, side, side, segs, segs, segs));
  m.Transform(TransMatrix(c - Point3(0.0f, 0.0f, side / 2.0f)));
  return m;
}

Mesh Sphere(float radius, Point3 c, int segments = 24) {
  Mesh m = TriMesh(MakeSphereObject(radius, segments));
  m.Transform(TransMatrix(c));
  return m;
}

// A sphere whose vertices are pushed in and out at random along their radius, like a
// scanned surface: irregular, with no vertex on any cut plane by construction.
Mesh Bumpy(float radius, int segments, unsigned seed) {
  Mesh m = Sphere(radius, Point3(0, 0, 0), segments);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> bump(0.92f, 1.08f);
  for (int i = 0; i < m.numVerts; ++i) m.verts[i] = m.verts[i] * bump(rng);
  return m;
}

double Volume(const Mesh& m) {
  double v = 0.0;
  for (int f = 0; f < m.numFaces; ++f) {
    const Point3& a = m.verts[m.faces[f].v[0]];
    const Point3& b = m.verts[m.faces[f].v[1]];
    const Point3& c = m.verts[m.faces[f].v[2]];
    v += (double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) - double(a.y) * (double(b.x) * c.z - double(b.z) * c.x) +
          double(a.z) * (double(b.x) * c.y - double(b.y) * c.x)) /
         6.0;
  }
  return v;
}

// Directed edges that have no partner running the other way (0 for a closed, consistently
// wound surface), and edges used more than once in one direction (0 when manifold).
struct EdgeCheck {
  int unmatched = 0, repeated = 0;
};
EdgeCheck CheckEdges(const Mesh& m) {
  std::map<std::pair<int, int>, int> directed;
  for (int f = 0; f < m.numFaces; ++f)
    for (int k = 0; k < 3; ++k) ++directed[{int(m.faces[f].v[k]), int(m.faces[f].v[(k + 1) % 3])}];
  EdgeCheck out;
  for (const auto& [edge, count] : directed) {
    if (count > 1) ++out.repeated;
    if (!directed.count({edge.second, edge.first})) ++out.unmatched;
  }
  return out;
}

Box3 Bounds(const Mesh& m) { return m.getBoundingBox(); }

bvn::SectionParams Box100(bool caps = true) {
  bvn::SectionParams p;
  p.width = p.length = p.height = 100.0f;
  p.capHoles = caps;
  return p;
}

TEST(SectionCut, SphereInsideStaysAsItIs) {
  Mesh sphere = Sphere(10.0f, Point3(0, 0, 50));
  Mesh before = sphere;
  ASSERT_TRUE(bvn::CutToSectionBox(sphere, Matrix3(), Box100()).ok());
  EXPECT_EQ(sphere.numFaces, before.numFaces);
  EXPECT_EQ(sphere.numVerts, before.numVerts);
  for (int i = 0; i < sphere.numVerts; ++i) EXPECT_EQ(sphere.verts[i], before.verts[i]);
}

TEST(SectionCut, SphereOutsideBecomesEmpty) {
  Mesh sphere = Sphere(10.0f, Point3(0, 0, -50));
  ASSERT_TRUE(bvn::CutToSectionBox(sphere, Matrix3(), Box100()).ok());
  EXPECT_EQ(sphere.numFaces, 0);
  EXPECT_EQ(sphere.numVerts, 0);
}

// The 200 cube in the 100 box: four sides and the bottom cut, the top (z = 100 on both)
// not; with caps a closed block of the box's size.
TEST(SectionCut, CubeThroughFiveSidesGivesTheClosedBlock) {
  struct Case {
    const char* name;
    int segs;
    Matrix3 frame;
  };
  Matrix3 turned = RotateZMatrix(0.5f) * TransMatrix(Point3(3.0f, -2.0f, 0.0f));
  // High above the origin the cap nudge must turn the planes about the box, not the origin.
  Matrix3 raised = RotateZMatrix(0.5f) * TransMatrix(Point3(3.0f, -2.0f, 50000.0f));
  for (const Case& c : {Case{"plain", 1, Matrix3()}, Case{"segmented", 4, Matrix3()}, Case{"turned", 3, turned},
                        Case{"turned and raised", 3, raised}}) {
    SCOPED_TRACE(c.name);
    Mesh cube = Cube(200.0f, c.frame.GetTrans(), c.segs);
    ASSERT_TRUE(bvn::CutToSectionBox(cube, c.frame, Box100()).ok());
    // Level side axes of a turned box are tilted by a hair to keep caps well formed.
    EXPECT_NEAR(Volume(cube), 1.0e6, 100.0);
    EdgeCheck edges = CheckEdges(cube);
    EXPECT_EQ(edges.unmatched, 0);
    EXPECT_EQ(edges.repeated, 0);
    Box3 inBox = cube.getBoundingBox(&static_cast<const Matrix3&>(Inverse(c.frame)));
    EXPECT_NEAR(inBox.pmin.x, -50.0f, 1e-3f);
    EXPECT_NEAR(inBox.pmax.y, 50.0f, 1e-3f);
    EXPECT_NEAR(inBox.pmin.z, 0.0f, 1e-3f);
    EXPECT_NEAR(inBox.pmax.z, 100.0f, 1e-3f);
  }
}

// Without caps only the cube's surface inside the box stays: the part of its top face.
TEST(SectionCut, WithoutCapsOnlyTheSurfaceInsideStays) {
  Mesh cube = Cube(200.0f, Point3(0, 0, 0), 2);
  ASSERT_TRUE(bvn::CutToSectionBox(cube, Matrix3(), Box100(false)).ok());
  EXPECT_GT(CheckEdges(cube).unmatched, 0);
  Box3 b = Bounds(cube);
  EXPECT_NEAR(b.pmin.x, -50.0f, 1e-3f);
  EXPECT_NEAR(b.pmax.y, 50.0f, 1e-3f);
  EXPECT_FLOAT_EQ(b.pmin.z, 100.0f);
  EXPECT_FLOAT_EQ(b.pmax.z, 100.0f);
}

// Scan-like surfaces: irregular triangles, the cut meets them anywhere.
TEST(SectionCut, BumpySpheresCapClosed) {
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    Mesh blob = Bumpy(70.0f, 40, seed);
    blob.Transform(TransMatrix(Point3(0, 0, 50)));
    ASSERT_TRUE(bvn::CutToSectionBox(blob, Matrix3(), Box100()).ok());
    EdgeCheck edges = CheckEdges(blob);
    EXPECT_EQ(edges.unmatched, 0);
    EXPECT_EQ(edges.repeated, 0);
    EXPECT_GT(Volume(blob), 0.5e6);
    EXPECT_LE(Volume(blob), 1.0e6 + 1.0);
  }
}

// A block with a square hole through it: a horizontal cut leaves a ring, capped as an
// outline with a hole.
TEST(SectionCut, RingCapKeepsItsHole) {
  // Outer walls, the hole's walls, and square annuli on top and at the bottom.
  Mesh ring;
  const float o = 40.0f, h = 20.0f;
  const float xy[8][2] = {{-o, -o}, {o, -o}, {o, o}, {-o, o}, {-h, -h}, {h, -h}, {h, h}, {-h, h}};
  ring.setNumVerts(16);
  for (int i = 0; i < 16; ++i) ring.verts[i] = Point3(xy[i % 8][0], xy[i % 8][1], i < 8 ? 0.0f : 80.0f);
  std::vector<std::array<int, 3>> tris;
  auto quad = [&](int a, int b, int c, int d) {
    tris.push_back({a, b, c});
    tris.push_back({a, c, d});
  };
  for (int k = 0; k < 4; ++k) {
    int a = k, b = (k + 1) % 4;
    quad(a, b, b + 8, a + 8);                      // outer wall, facing out
    quad(b + 4, a + 4, a + 12, b + 12);            // inner wall, facing the hole
    quad(a + 8, b + 8, b + 12, a + 12);            // top, facing up
    quad(b, a, a + 4, b + 4);                      // bottom, facing down
  }
  ring.setNumFaces(static_cast<int>(tris.size()));
  for (size_t f = 0; f < tris.size(); ++f) ring.faces[f].setVerts(tris[f][0], tris[f][1], tris[f][2]);
  ASSERT_NEAR(Volume(ring), (80.0 * 80.0 - 40.0 * 40.0) * 80.0, 1.0);
  ASSERT_EQ(CheckEdges(ring).unmatched, 0);

  bvn::SectionParams p = Box100();
  p.height = 50.0f;  // the top cut crosses the ring at z = 50
  ASSERT_TRUE(bvn::CutToSectionBox(ring, Matrix3(), p).ok());
  EXPECT_NEAR(Volume(ring), (80.0 * 80.0 - 40.0 * 40.0) * 50.0, 1.0);
  EXPECT_EQ(CheckEdges(ring).unmatched, 0);
}

// Open input: a cube missing its top, cut through its sides below the missing top. The cut
// loop is closed and capped; the open rim above it is gone with the removed part.
// Cut across the opening instead, the loop does not close: nothing is capped, nothing breaks.
TEST(SectionCut, OpenInputCapsWhatCloses) {
  auto openCube = [] {
    Mesh m = Cube(100.0f, Point3(0, 0, 0), 2);
    BitArray top(m.numFaces);
    for (int f = 0; f < m.numFaces; ++f) top.Set(f, m.FaceCenter(f).z > 49.0f);
    m.DeleteFaceSet(top);
    return m;
  };
  {
    Mesh m = openCube();
    bvn::SectionParams p = Box100();
    p.width = p.length = 200.0f;
    p.height = 20.0f;
    Matrix3 low = TransMatrix(Point3(0, 0, -50));  // box from z = -50 to -30
    ASSERT_TRUE(bvn::CutToSectionBox(m, low, p).ok());
    EXPECT_EQ(CheckEdges(m).unmatched, 0);
    EXPECT_NEAR(Volume(m), 100.0 * 100.0 * 20.0, 1.0);
  }
  {
    Mesh m = openCube();
    bvn::SectionParams p = Box100();
    p.width = 50.0f;  // cuts x at +-25, through the open top's rim
    p.length = p.height = 200.0f;
    Matrix3 low = TransMatrix(Point3(0, 0, -100));
    ASSERT_TRUE(bvn::CutToSectionBox(m, low, p).ok());
    Box3 b = Bounds(m);
    EXPECT_NEAR(b.pmax.x, 25.0f, 1e-3f);
    EXPECT_NEAR(b.pmin.x, -25.0f, 1e-3f);
    EXPECT_EQ(CheckEdges(m).repeated, 0);
    for (int f = 0; f < m.numFaces; ++f)
      for (int k = 0; k < 3; ++k) ASSERT_LT(int(m.faces[f].v[k]), m.numVerts);
  }
}

TEST(SectionCut, BadInputLeavesTheMeshAlone) {
  Mesh cube = Cube(200.0f, Point3(0, 0, 0));
  const int faces = cube.numFaces;
  bvn::SectionParams p = Box100();
  p.width = std::nanf("");
  EXPECT_EQ(bvn::CutToSectionBox(cube, Matrix3(), p).code, bvn::StatusCode::InvalidParameter);
  p = Box100();
  p.height = -1.0f;
  EXPECT_EQ(bvn::CutToSectionBox(cube, Matrix3(), p).code, bvn::StatusCode::InvalidParameter);
  EXPECT_EQ(cube.numFaces, faces);
  Mesh empty;
  EXPECT_EQ(bvn::CutToSectionBox(empty, Matrix3(), Box100()).code, bvn::StatusCode::DegenerateInput);
}

TEST(SectionFrame, ScaleAndSkewGo) {
  Matrix3 scaled = ScaleMatrix(Point3(2.0f, 3.0f, 0.5f)) * TransMatrix(Point3(5, 6, 7));
  EXPECT_TRUE(bvn::SquareSectionFrame(scaled));
  EXPECT_FLOAT_EQ(scaled.GetRow(0).Length(), 1.0f);
  EXPECT_FLOAT_EQ(scaled.GetRow(1).Length(), 1.0f);
  EXPECT_FLOAT_EQ(scaled.GetRow(2).Length(), 1.0f);
  EXPECT_EQ(scaled.GetTrans(), Point3(5, 6, 7));

  Matrix3 skewed(Point3(1, 0, 0), Normalize(Point3(0.3f, 1.0f, 0.0f)), Point3(0, 0, 1), Point3(0, 0, 0));
  EXPECT_TRUE(bvn::SquareSectionFrame(skewed));
  EXPECT_NEAR(skewed.GetRow(0) % skewed.GetRow(1), 0.0f, 1e-6f);
  EXPECT_EQ(skewed.GetRow(2), Point3(0, 0, 1));

  Matrix3 square = RotateZMatrix(0.25f);
  Matrix3 before = square;
  bvn::SquareSectionFrame(square);
  EXPECT_TRUE(square.Equals(before, 1e-6f));
}

}  // namespace
