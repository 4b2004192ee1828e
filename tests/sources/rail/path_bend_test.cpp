// Path bending: length matching, offsets along and across, wrapping round closed paths,
// reverse, segmentation, and edge lengths kept along the path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engines/path_bend.h"

using namespace bvn;

namespace {

// Points from any mix of integer and float literals.
Point3 P(double x, double y, double z) { return Point3(x, y, z); }

using bvn::BendMeshAlongPath;
using bvn::PathBendParams;

MNMesh Box(Point3 lo, Point3 hi) {
  MNMesh mesh;
  for (int i = 0; i < 8; ++i)
    mesh.NewVert(P(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z));
  const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& q : quads) mesh.NewQuad(q[0], q[1], q[2], q[3]);
  mesh.FillInMesh();
  return mesh;
}

Spline3D Line(Point3 a, Point3 b) {
  Spline3D s;
  s.AddKnot(SplineKnot(KTYPE_CORNER, LTYPE_LINE, a, a, a));
  s.AddKnot(SplineKnot(KTYPE_CORNER, LTYPE_LINE, b, b, b));
  return s;
}

Spline3D Circle(float r) {
  const float h = r * 0.5517861843f;
  Spline3D s;
  for (int i = 0; i < 4; ++i) {
    float a = 1.5707964f * i;
    Point3 p(r * std::cos(a), r * std::sin(a), 0.0f), t(-std::sin(a), std::cos(a), 0.0f);
    s.AddKnot(SplineKnot(KTYPE_BEZIER, LTYPE_CURVE, p, p - t * h, p + t * h));
  }
  s.SetClosed();
  return s;
}

// Bends mesh with the identity context and the mesh's own box, as a modifier on an
// object at its own origin gets them.
bvn::Status Bend(MNMesh& mesh, Spline3D& path, const PathBendParams& p) {
  return BendMeshAlongPath(mesh, Matrix3(), mesh.getBoundingBox(), path, p);
}

int LiveFaces(const MNMesh& m) {
  int n = 0;
  for (int f = 0; f < m.numf; ++f) n += m.F(f)->GetFlag(MN_DEAD) ? 0 : 1;
  return n;
}

TEST(PathBend, BoxOnATwentyUnitLine) {
  struct Case {
    const char* name;
    bool match, reverse;
    float offset;
    float minX, maxX;
    float leftY;  // where the box's y = +0.5 side ends up
  } cases[] = {
      {"own length", false, false, 0.0f, 0, 10, 0.5f},
      {"matched to the line", true, false, 0.0f, 0, 20, 0.5f},
      {"half the line along", false, false, 0.5f, 10, 20, 0.5f},
      {"past the end, straight on", false, false, 0.75f, 15, 25, 0.5f},
      {"reversed", false, true, 0.0f, 10, 20, -0.5f},
  };
  Spline3D line = Line(P(0, 0, 0), P(20, 0, 0));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MNMesh box = Box(P(0, -0.5f, 0), P(10, 0.5f, 1));
    PathBendParams p;
    p.match = c.match;
    p.reverse = c.reverse;
    p.offset = c.offset;
    ASSERT_TRUE(Bend(box, line, p).ok());
    Box3 b = box.getBoundingBox();
    EXPECT_NEAR(b.pmin.x, c.minX, 1e-3f);
    EXPECT_NEAR(b.pmax.x, c.maxX, 1e-3f);
    EXPECT_NEAR(b.pmin.z, 0.0f, 1e-5f);
    EXPECT_NEAR(b.pmax.z, 1.0f, 1e-5f);
    // Vertex 2 is at y = +0.5 (and x = 0): on the path's left, or its right when the
    // object runs the other way; the box is turned, never mirrored.
    EXPECT_NEAR(box.P(2).y, c.leftY, 1e-4f);
    EXPECT_GT(box.GetFaceNormal(1, true).z, 0.99f);  // the top stays up
  }
}

TEST(PathBend, SegmentsCutUniformlyOrWhereThePathBends) {
  Spline3D line = Line(P(0, 0, 0), P(20, 0, 0));
  struct Case {
    int segs;
    bool interp;
    int faces;
  } cases[] = {
      {1, false, 6},          // no cuts
      {4, false, 4 * 4 + 2},  // three cuts through the four long sides
      {4, true, 6},           // a straight path has no bends to cut at
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.segs);
    MNMesh box = Box(P(0, -0.5f, 0), P(10, 0.5f, 1));
    PathBendParams p;
    p.segs = c.segs;
    p.interpSeg = c.interp;
    ASSERT_TRUE(Bend(box, line, p).ok());
    EXPECT_EQ(LiveFaces(box), c.faces);
  }
}

TEST(PathBend, ClosedPathWrapsAndCutsEveryTurn) {
  const float r = 5.0f;
  Spline3D circle = Circle(r);
  float around = circle.SplineLength();
  PathBendParams p;
  p.segs = 8;
  p.interpSeg = true;
  // An object one and a half times round the circle.
  MNMesh longBox = Box(P(0, -0.5f, 0), P(1.5f * around, 0.5f, 1));
  ASSERT_TRUE(Bend(longBox, circle, p).ok());
  for (int i = 0; i < longBox.numv; ++i) {
    Point3 v = longBox.P(i);
    float radius = std::sqrt(v.x * v.x + v.y * v.y);
    EXPECT_GT(radius, r - 0.5f - 0.01f);
    EXPECT_LT(radius, r + 0.5f + 0.01f);
  }
  // The same object on an open path of the same length gets only one turn of cuts.
  MNMesh once = Box(P(0, -0.5f, 0), P(1.5f * around, 0.5f, 1));
  Spline3D open = circle;
  open.SetOpen();
  open.AddKnot(open.GetKnot(0));
  ASSERT_TRUE(Bend(once, open, p).ok());
  EXPECT_GT(LiveFaces(longBox), LiveFaces(once));
}

TEST(PathBend, AClosedPathIsCutAtItsFirstKnotToo) {
  // A box once round a closed 20 x 20 square, started an eighth of the way along: cut at
  // all four corners, it turns at each; cut at three, it runs as a chord across the first.
  Spline3D square;
  for (Point3 c : {P(0, 0, 0), P(20, 0, 0), P(20, 20, 0), P(0, 20, 0)})
    square.AddKnot(SplineKnot(KTYPE_CORNER, LTYPE_LINE, c, c, c));
  square.SetClosed();
  PathBendParams p;
  p.segs = 10;
  p.interpSeg = true;
  p.match = true;
  p.offset = 0.125f;  // the first knot falls inside the box, not at its end
  MNMesh box = Box(P(0, -0.5f, 0), P(80, 0.5f, 1));
  ASSERT_TRUE(Bend(box, square, p).ok());
  int atCorner[4] = {0, 0, 0, 0};
  const Point3 corners[4] = {P(0, 0, 0), P(20, 0, 0), P(20, 20, 0), P(0, 20, 0)};
  for (int i = 0; i < box.numv; ++i) {
    if (box.V(i)->GetFlag(MN_DEAD)) continue;
    const Point3 v = box.P(i);
    const float toOutline = std::min({std::fabs(v.x), std::fabs(v.x - 20), std::fabs(v.y), std::fabs(v.y - 20)});
    EXPECT_LE(toOutline, 0.5f + 1e-3f) << v.x << " " << v.y;
    for (int c = 0; c < 4; ++c) atCorner[c] += Length(Point3(v.x, v.y, 0.0f) - corners[c]) < 0.75f ? 1 : 0;
  }
  // Each corner has the vertices of a cut (the box's four long edges meet there).
  for (int c = 0; c < 4; ++c) EXPECT_GE(atCorner[c], 4) << "corner " << c;
}

TEST(PathBend, EdgeLengthsAlongThePathAreKept) {
  Spline3D circle = Circle(5.0f);
  MNMesh strip = Box(P(0, -0.005f, 0), P(20, 0.005f, 0.01f));
  PathBendParams p;
  p.segs = 100;
  ASSERT_TRUE(Bend(strip, circle, p).ok());
  double along = 0;
  int count = 0;
  for (int e = 0; e < strip.nume; ++e) {
    const MNEdge* ed = strip.E(e);
    if (ed->GetFlag(MN_DEAD)) continue;
    if (std::fabs(strip.P(ed->v1).z) > 1e-4f || std::fabs(strip.P(ed->v2).z) > 1e-4f) continue;
    float len = Length(strip.P(ed->v1) - strip.P(ed->v2));
    if (len < 0.05f) continue;  // across the strip
    along += len;
    ++count;
  }
  // Two bottom edges of the strip, each 20 long, cut into 100 chords of the circle.
  EXPECT_EQ(count, 200);
  EXPECT_NEAR(along, 40.0, 40.0 * 2e-3);
}

TEST(PathBend, MeshFollowsTheExactCurveBetweenKnots) {
  // An arch of three Bezier knots; the mesh is bent from samples of the path, each
  // vertex must land where the exact evaluation puts it. Closed, the arch's closing
  // segment turns sharply just past its last knot.
  Spline3D arch;
  arch.AddKnot(SplineKnot(KTYPE_BEZIER, LTYPE_CURVE, P(0, 0, 0), P(-5, -5, 0), P(5, 5, 0)));
  arch.AddKnot(SplineKnot(KTYPE_BEZIER, LTYPE_CURVE, P(15, 10, 0), P(10, 10, 0), P(20, 10, 0)));
  arch.AddKnot(SplineKnot(KTYPE_BEZIER, LTYPE_CURVE, P(30, 0, 0), P(25, 5, 0), P(35, -5, 0)));
  for (bool closed : {false, true}) {
    SCOPED_TRACE(closed);
    arch.SetClosed(closed ? 1 : 0);
    MNMesh strip = Box(P(-3, -0.5, 0), P(40, 0.5, 1));  // runs past both ends of the open arch
    Point3 alongX = P(1, 0, 0);
    for (int k = 1; k < 200; ++k) strip.Slice(alongX, -3.0f + 43.0f * k / 200, 0.0f, false, false);
    PathBendParams p;
    MNMesh before = strip;
    ASSERT_TRUE(Bend(strip, arch, p).ok());
    float length = arch.SplineLength();
    for (int i = 0; i < strip.numv; ++i) {
      Point3 q = before.P(i);
      Point3 exact = bvn::BendAlongPath(q, (q.x + 3.0f) / length, arch, length, false);
      EXPECT_LT(Length(strip.P(i) - exact), 1e-4f) << i;
    }
  }
}

TEST(PathBend, DegenerateInputLeavesTheMeshAsItWas) {
  MNMesh box = Box(P(0, -0.5f, 0), P(10, 0.5f, 1));
  MNMesh before = box;
  PathBendParams p;
  Spline3D point = Line(P(1, 1, 0), P(1, 1, 0));
  EXPECT_EQ(Bend(box, point, p).code, bvn::StatusCode::DegenerateInput);
  p.segs = 0;
  Spline3D line = Line(P(0, 0, 0), P(20, 0, 0));
  EXPECT_EQ(Bend(box, line, p).code, bvn::StatusCode::InvalidParameter);
  p.segs = 1;
  p.match = true;
  MNMesh flat = Box(P(0, -0.5f, 0), P(0, 0.5f, 1));
  EXPECT_EQ(Bend(flat, line, p).code, bvn::StatusCode::DegenerateInput);
  // A tiny closed path under a long object would need millions of cuts.
  p.match = false;
  p.interpSeg = true;
  p.segs = 1000;
  Spline3D tiny = Circle(0.001f);
  EXPECT_EQ(Bend(box, tiny, p).code, bvn::StatusCode::TooLarge);
  for (int i = 0; i < box.numv; ++i) EXPECT_EQ(box.P(i), before.P(i));
  EXPECT_EQ(box.numf, before.numf);
}

}  // namespace
