// Rail layout: module copies along runs, integer fitting, columns, mitres at corners,
// segmentation of long parts only.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "engines/rail_layout.h"

using namespace bvn;

namespace {

// Points from any mix of integer and float literals.
Point3 P(double x, double y, double z) { return Point3(x, y, z); }

using bvn::BuildRail;
using bvn::RailParams;

// An axis-aligned box from lo to hi as a closed poly mesh, appended to mesh.
void AddBox(MNMesh& mesh, Point3 lo, Point3 hi, MtlID mat = 0) {
  int base = mesh.numv;
  for (int i = 0; i < 8; ++i)
    mesh.NewVert(P(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z));
  const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& q : quads) mesh.NewQuad(base + q[0], base + q[1], base + q[2], base + q[3], 0, mat);
}

MNMesh Box(Point3 lo, Point3 hi) {
  MNMesh mesh;
  AddBox(mesh, lo, hi);
  mesh.FillInMesh();
  return mesh;
}

BezierShape Polyline(std::initializer_list<Point3> pts, bool closed) {
  BezierShape shape;
  Spline3D* s = shape.NewSpline();
  for (Point3 p : pts) s->AddKnot(SplineKnot(KTYPE_CORNER, LTYPE_LINE, p, p, p));
  s->SetClosed(closed ? 1 : 0);
  shape.UpdateSels();
  return shape;
}

int LiveFaces(const MNMesh& m) {
  int n = 0;
  for (int f = 0; f < m.numf; ++f) n += m.F(f)->GetFlag(MN_DEAD) ? 0 : 1;
  return n;
}

Box3 LiveBox(const MNMesh& m) {
  Box3 b;
  b.Init();
  for (int i = 0; i < m.numv; ++i)
    if (!m.V(i)->GetFlag(MN_DEAD)) b += m.P(i);
  return b;
}

// Rounded x of live vertices with z above zMin.
std::set<int> XsInHundredths(const MNMesh& m, float zMin = -1e9f) {
  std::set<int> xs;
  for (int i = 0; i < m.numv; ++i)
    if (!m.V(i)->GetFlag(MN_DEAD) && m.P(i).z > zMin) xs.insert(static_cast<int>(std::lround(m.P(i).x * 100)));
  return xs;
}

const MNMesh kModule = Box(P(0, 0, 0), P(3, 0.1f, 1));

TEST(RailLayout, StraightLineWithAndWithoutIntegerFitting) {
  struct Case {
    bool integer;
    int faces;                // 6 per whole box, 5 for the box cut at the end (its far cap goes)
    std::set<int> moduleXs;   // hundredths: where modules start and end
  } cases[] = {
      {false, 6 * 3 + 5, {0, 300, 600, 900, 1000}},
      {true, 6 * 3, {0, 333, 667, 1000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.integer);
    BezierShape line = Polyline({P(0, 0, 0), P(10, 0, 0)}, false);
    RailParams p;
    p.segs = 1;
    p.integer = c.integer;
    MNMesh out;
    ASSERT_TRUE(BuildRail(line, kModule, nullptr, p, out).ok());
    EXPECT_EQ(LiveFaces(out), c.faces);
    Box3 b = LiveBox(out);
    EXPECT_NEAR(b.pmin.x, 0.0f, 1e-4f);
    EXPECT_NEAR(b.pmax.x, 10.0f, 1e-4f);
    // The module's depth lies to the left of the line.
    EXPECT_NEAR(b.pmin.y, 0.0f, 1e-5f);
    EXPECT_NEAR(b.pmax.y, 0.1f, 1e-5f);
    EXPECT_EQ(XsInHundredths(out), c.moduleXs);
  }
}

TEST(RailLayout, ColumnsStandAtEveryJointAndAtTheEnd) {
  BezierShape line = Polyline({P(0, 0, 0), P(10, 0, 0)}, false);
  MNMesh column = Box(P(-0.1f, -0.1f, 0), P(0.1f, 0.1f, 1.5f));
  RailParams p;
  p.segs = 1;
  MNMesh out;
  ASSERT_TRUE(BuildRail(line, kModule, &column, p, out).ok());
  // unit = 3 + 0.2: columns centred on 0, 3.2, 6.4, 9.6 and the end 10.
  EXPECT_EQ(XsInHundredths(out, 1.2f), (std::set<int>{-10, 10, 310, 330, 630, 650, 950, 970, 990, 1010}));
  // Rails sit between the columns and stop at the last one's face.
  EXPECT_EQ(XsInHundredths(out, -1.0f).count(10 + 300), 1u);
  Box3 rails;
  rails.Init();
  for (int i = 0; i < out.numv; ++i)
    if (out.P(i).z <= 1.0f + 1e-5f && out.P(i).z > 0.5f) rails += out.P(i);
  EXPECT_NEAR(rails.pmax.x, 9.9f, 1e-4f);
}

TEST(RailLayout, CornerAnglesAreNegativeForLeftTurns) {
  struct Case {
    const char* name;
    BezierShape shape;
    std::vector<bvn::RailCorner> corners;
  };
  const float q = 1.5707964f;
  Case cases[] = {
      {"left turn", Polyline({P(0, 0, 0), P(5, 0, 0), P(5, 5, 0)}, false), {{0, 0}, {1, -q}}},
      {"right turn", Polyline({P(0, 0, 0), P(5, 0, 0), P(5, -5, 0)}, false), {{0, 0}, {1, q}}},
      {"gentle bend", Polyline({P(0, 0, 0), P(5, 0, 0), P(10, 1, 0)}, false), {{0, 0}}},
      {"counter-clockwise rectangle",
       Polyline({P(0, 0, 0), P(10, 0, 0), P(10, 6, 0), P(0, 6, 0)}, true),
       {{0, -q}, {1, -q}, {2, -q}, {3, -q}}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<bvn::RailCorner> got = bvn::FindRailCorners(*c.shape.GetSpline(0));
    ASSERT_EQ(got.size(), c.corners.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].knot, c.corners[i].knot);
      EXPECT_NEAR(got[i].angle, c.corners[i].angle, 1e-5f);
    }
  }
}

// Every vertex lying on a mitre plane near a corner has a twin from the neighbouring
// run within 1e-3: the two rails close the corner without a gap.
void ExpectClosedMitres(const MNMesh& out, const std::vector<Point3>& corners) {
  size_t n = corners.size();
  for (size_t c = 0; c < n; ++c) {
    SCOPED_TRACE(c);
    Point3 at = corners[c];
    Point3 in = Normalize(at - corners[(c + n - 1) % n]);
    Point3 outDir = Normalize(corners[(c + 1) % n] - at);
    Point3 normal = Normalize(in + outDir);
    std::vector<int> onPlane;
    for (int i = 0; i < out.numv; ++i) {
      Point3 flat = out.P(i) - at;
      flat.z = 0.0f;
      if (out.V(i)->GetFlag(MN_DEAD) || Length(flat) > 0.5f) continue;
      if (std::fabs(DotProd(out.P(i) - at, normal)) < 1e-4f) onPlane.push_back(i);
    }
    ASSERT_GE(onPlane.size(), 8u);  // the four corners of each cut end
    for (int i : onPlane) {
      bool twin = false;
      for (int j : onPlane) twin |= j != i && Length(out.P(i) - out.P(j)) < 1e-3f;
      EXPECT_TRUE(twin) << out.P(i).x << "," << out.P(i).y;
    }
  }
}

TEST(RailLayout, RectangleRunsAreMitredOnTheBisectors) {
  std::vector<Point3> corners = {P(0, 0, 0), P(10, 0, 0), P(10, 6, 0), P(0, 6, 0)};
  BezierShape rect = Polyline({corners[0], corners[1], corners[2], corners[3]}, true);
  RailParams p;
  p.segs = 1;
  MNMesh out;
  ASSERT_TRUE(BuildRail(rect, kModule, nullptr, p, out).ok());
  ExpectClosedMitres(out, corners);
  // The rail stays inside the rectangle (to the left of a counter-clockwise outline).
  Box3 b = LiveBox(out);
  EXPECT_NEAR(b.pmin.x, 0.0f, 1e-4f);
  EXPECT_NEAR(b.pmax.x, 10.0f, 1e-4f);
  EXPECT_NEAR(b.pmax.y, 6.0f, 1e-4f);
  // With reverse the outline runs clockwise and the rail goes outside it.
  MNMesh outside;
  p.reverse = true;
  ASSERT_TRUE(BuildRail(rect, kModule, nullptr, p, outside).ok());
  Box3 ob = LiveBox(outside);
  EXPECT_NEAR(ob.pmin.x, -0.1f, 1e-4f);
  EXPECT_NEAR(ob.pmax.y, 6.1f, 1e-4f);
}

TEST(RailLayout, WiseSegmentationCutsOnlyTheLongBar) {
  MNMesh module;
  AddBox(module, P(0, 0, 0.9f), P(3, 0.1f, 1));      // the bar
  AddBox(module, P(1.4f, 0, 0), P(1.6f, 0.1f, 0.8f));  // a baluster
  module.FillInMesh();
  for (bool wise : {true, false}) {
    SCOPED_TRACE(wise);
    BezierShape line = Polyline({P(0, 0, 0), P(3, 0, 0)}, false);
    RailParams p;
    p.wiseSeg = wise;
    MNMesh out;
    ASSERT_TRUE(BuildRail(line, module, nullptr, p, out).ok());
    int bar = 0, baluster = 0;
    for (int f = 0; f < out.numf; ++f) {
      if (out.F(f)->GetFlag(MN_DEAD)) continue;
      (out.P(out.F(f)->vtx[0]).z > 0.85f ? bar : baluster)++;
    }
    EXPECT_EQ(bar, 4 * 10 + 2);
    EXPECT_EQ(baluster, wise ? 6 : 4 * 2 + 2);
  }
}

TEST(RailLayout, CurvatureSegmentationCutsOnlyWhereTheRunBends) {
  // One module along a straight line and along a quarter circle of the same length.
  const float r = 3.0f / 1.5707964f, h = r * 0.5517861843f;
  BezierShape arc;
  Spline3D* s = arc.NewSpline();
  s->AddKnot(SplineKnot(KTYPE_BEZIER, LTYPE_CURVE, P(r, 0, 0), P(r, -h, 0), P(r, h, 0)));
  s->AddKnot(SplineKnot(KTYPE_BEZIER, LTYPE_CURVE, P(0, r, 0), P(h, r, 0), P(-h, r, 0)));
  arc.UpdateSels();
  struct Case {
    const char* name;
    BezierShape shape;
    int faces;
  } cases[] = {
      {"straight: nothing bends, nothing is cut", Polyline({P(0, 0, 0), P(3, 0, 0)}, false), 6},
      // The arc turns all along: as many cuts as uniform segmentation would make (10).
      {"quarter circle", arc, 4 * 11 + 2},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    RailParams p;
    p.interpSeg = true;
    p.integer = true;  // exactly one module along the run
    MNMesh out;
    ASSERT_TRUE(BuildRail(c.shape, kModule, nullptr, p, out).ok());
    EXPECT_EQ(LiveFaces(out), c.faces);
  }
}

TEST(RailLayout, DegenerateInputIsRefusedOrSkipped) {
  RailParams p;
  MNMesh out;
  BezierShape line = Polyline({P(0, 0, 0), P(10, 0, 0)}, false);
  EXPECT_EQ(BuildRail(line, MNMesh(), nullptr, p, out).code, bvn::StatusCode::DegenerateInput);
  MNMesh flat = Box(P(0, 0, 0), P(0, 0.1f, 1));  // no length, no gap
  EXPECT_EQ(BuildRail(line, flat, nullptr, p, out).code, bvn::StatusCode::DegenerateInput);
  p.segs = 0;
  EXPECT_EQ(BuildRail(line, kModule, nullptr, p, out).code, bvn::StatusCode::InvalidParameter);
  p.segs = 10;
  p.scale = NAN;
  EXPECT_EQ(BuildRail(line, kModule, nullptr, p, out).code, bvn::StatusCode::InvalidParameter);
  p.scale = 1;
  // Coincident knots: the zero-length run is skipped, the rest is built.
  BezierShape stutter = Polyline({P(0, 0, 0), P(0, 0, 0), P(0, 0, 0)}, false);
  ASSERT_TRUE(BuildRail(stutter, kModule, nullptr, p, out).ok());
  EXPECT_EQ(out.numf, 0);
  BezierShape doubled = Polyline({P(0, 0, 0), P(5, 0, 0), P(5, 0, 0), P(5, 5, 0)}, false);
  ASSERT_TRUE(BuildRail(doubled, kModule, nullptr, p, out).ok());
  EXPECT_GT(out.numf, 0);
  for (int i = 0; i < out.numv; ++i) EXPECT_TRUE(std::isfinite(out.P(i).x) && std::isfinite(out.P(i).y));
  // A railing of hundreds of millions of faces is refused before it is built.
  BezierShape far = Polyline({P(0, 0, 0), P(1e8f, 0, 0)}, false);
  EXPECT_EQ(BuildRail(far, kModule, nullptr, p, out).code, bvn::StatusCode::TooLarge);
  EXPECT_EQ(out.numf, 0);
}

TEST(RailLayout, BendRailPointContinuesPastTheEnds) {
  BezierShape line = Polyline({P(0, 0, 0), P(10, 0, 0)}, false);
  Spline3D& run = *line.GetSpline(0);
  struct Case {
    Point3 p;
    float f, offset;
    Point3 expected;
  } cases[] = {
      {P(0, 0.5f, 2), 0.5f, 0.0f, P(5, 0.5f, 2)},
      {P(0, 0.5f, 0), 0.5f, 1.0f, P(5, 1.5f, 0)},
      {P(0, 0, 0), -0.2f, 0.0f, P(-2, 0, 0)},
      {P(0, 0, 0), 1.3f, 0.0f, P(13, 0, 0)},
  };
  for (const Case& c : cases) {
    Point3 got = bvn::BendRailPoint(c.p, run, 10.0f, c.f, c.offset);
    EXPECT_LT(Length(got - c.expected), 1e-4f) << c.f;
  }
}

}  // namespace
