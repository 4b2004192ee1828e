// The dash pattern on straight, bent and round splines.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engines/dash_pattern.h"

namespace {

using namespace bvn;

// Default tolerance for ExpectNear; the corner and end-point checks pass a looser 0.01 where a
// rounded knot or a stretched pattern moves points slightly.
constexpr float kTol = 1e-3f;

Point3 P(float x, float y, float z) { return Point3(x, y, z); }

// Each knot gets its in and out handles on the point itself, so every segment is straight; the
// knot type defaults to corner, and closing adds a segment from the last knot back to the first.
Spline3D Polyline(const std::vector<Point3>& pts, bool closed = false, int type = KTYPE_CORNER) {
  Spline3D s;
  for (const Point3& p : pts) s.AddKnot(SplineKnot(type, LTYPE_CURVE, p, p, p));
  if (closed) s.SetClosed();
  return s;
}

// A circle of four Bezier knots in the XY plane.
Spline3D Circle(float radius) {
  // 0.5522847 is the well-known handle length ratio that lets one cubic Bezier segment approximate
  // a quarter circle.
  const float h = radius * 0.5522847f;
  Spline3D s;
  const Point3 c[4] = {P(radius, 0, 0), P(0, radius, 0), P(-radius, 0, 0), P(0, -radius, 0)};
  const Point3 t[4] = {P(0, h, 0), P(-h, 0, 0), P(0, -h, 0), P(h, 0, 0)};
  // The in handle sits at c - t and the out handle at c + t; at (r, 0) the tangent is (0, h), so
  // the curve leaves upward and the loop runs counterclockwise.
  for (int i = 0; i < 4; ++i) s.AddKnot(SplineKnot(KTYPE_BEZIER, LTYPE_CURVE, c[i], c[i] - t[i], c[i] + t[i]));
  s.SetClosed();
  return s;
}

BezierShape ShapeOf(const Spline3D& s) {
  BezierShape shape;
  shape.AddSpline(&s);
  return shape;
}

// No bounds check on the index, so callers assert SplineCount before they read a spline.
std::vector<Point3> Knots(BezierShape& shape, int spline) {
  std::vector<Point3> out;
  const Spline3D* s = shape.GetSpline(spline);
  for (int k = 0; k < s->KnotCount(); ++k) out.push_back(s->GetKnotPoint(k));
  return out;
}

void ExpectNear(const Point3& a, const Point3& b, float tol = kTol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// Defaults are dash 5 and space 1, a period of 6; count = round((100 + 1) / 6) = 17. The 17 dashes
// and 16 spaces span 17 * 6 - 1 = 101 units, which are stretched onto the 100-unit line by 100 /
// 101.
TEST(DashPattern, OpenLineFitsWholeDashesEndingOnTheLastKnot) {
  BezierShape line = ShapeOf(Polyline({P(0, 0, 0), P(100, 0, 0)}));
  BezierShape out = DashedShape(line, DashLineParams{});
  ASSERT_EQ(out.SplineCount(), 17);
  for (int k = 0; k < 17; ++k) {
    SCOPED_TRACE(k);
    const std::vector<Point3> knots = Knots(out, k);
    ASSERT_EQ(knots.size(), 2u);
    // Dash k starts 6k units along, which is 600k / 101 after the stretch; dash 16 starts at 9600
    // / 101 and ends at 10100 / 101 = 100.
    const float start = 600.0f / 101.0f * k;
    ExpectNear(knots[0], P(start, 0, 0));
    ExpectNear(knots[1], P(start + 500.0f / 101.0f, 0, 0));
    EXPECT_FALSE(out.GetSpline(k)->Closed());
    EXPECT_EQ(out.GetSpline(k)->GetKnotType(0), KTYPE_CORNER);
  }
  // Compared exactly rather than within kTol, so the last end point must be snapped to the knot
  // and not left to accumulated float steps.
  EXPECT_EQ(Knots(out, 16)[1], P(100, 0, 0)) << "the last dash ends exactly on the last knot";
  // The output shape keeps the source shape's interpolation steps.
  EXPECT_EQ(out.steps, line.steps);
}

TEST(DashPattern, ClosedCircleGetsTenDashesAndAClosingSpace) {
  const float radius = 60.0f / (2.0f * 3.14159265f);
  const Spline3D circle = Circle(radius);
  const float length = circle.SplineLength();
  // The four-knot Bezier circle is only close to a true circle, so its length differs from 60 by a
  // small margin.
  ASSERT_NEAR(length, 60.0f, 0.05f);
  DashLineParams p;
  p.dashSegs = 4;
  BezierShape out = DashedShape(ShapeOf(circle), p);
  // A closed loop also pays for the space after the last dash: count = round((60 + 1) / 6) = 10,
  // and 10 * 6 = 60 fits the loop with no stretch.
  ASSERT_EQ(out.SplineCount(), 10);
  for (int k = 0; k < 10; ++k) {
    SCOPED_TRACE(k);
    const std::vector<Point3> knots = Knots(out, k);
    ASSERT_EQ(knots.size(), 5u) << "dashSegs 4 gives five knots, kept on a curve";
    for (int j = 0; j <= 4; ++j) {
      // Dash k covers the fraction k/10 to k/10 + 5/60 of the loop, and knot j sits a quarter of
      // that span further on, so j = 4 ends the dash.
      const float u = k / 10.0f + (5.0f / 60.0f) * j / 4.0f;
      ExpectNear(knots[j], circle.InterpCurve3D(u, SPLINE_INTERP_NORMALIZED));
    }
    // Equal chords between consecutive knots show the knots are spread evenly along the curve, not
    // by the Bezier parameter.
    for (int j = 1; j < 4; ++j)
      EXPECT_NEAR(Length(knots[j + 1] - knots[j]), Length(knots[1] - knots[0]), 1e-3f) << "evenly spaced";
  }
  // The space after the last dash closes the loop: it ends one unit before the start.
  EXPECT_NEAR(Length(Knots(out, 9)[4] - circle.GetKnotPoint(0)), 1.0f, 0.01f);
}

// One variant of the middle knot of an L: its type and handles, and whether the dash crossing it
// should carry a knot at the corner.
struct CornerCase {
  const char* name;
  int middleType;
  Point3 middleIn, middleOut;
  bool expectCorner;
};

// Length 20 with period 7 gives round(21 / 7) = 3 dashes spanning 3 * 7 - 1 = 20 units, so nothing
// is stretched and the dashes cover 0-6, 7-13 and 14-20.
TEST(DashPattern, DashesSpanningACornerTurnWithThePath) {
  // L of two 10-unit legs; dash 6 and space 1 give three dashes 7 units apart,
  // the second from 7 to 13 along the path, across the corner at 10.
  const CornerCase cases[] = {
      {"corner", KTYPE_CORNER, P(10, 0, 0), P(10, 0, 0), true},
      {"bezier corner", KTYPE_BEZIER_CORNER, P(9, 0, 0), P(10, 1, 0), true},
      {"bezier with handles on the knot", KTYPE_BEZIER, P(10, 0, 0), P(10, 0, 0), true},
      // A smooth knot rounds the path a little but is no corner of the dash.
      {"smooth bezier", KTYPE_BEZIER, P(9.999f, 0, 0), P(10, 0.001f, 0), false},
  };
  for (const CornerCase& c : cases) {
    SCOPED_TRACE(c.name);
    Spline3D l = Polyline({P(0, 0, 0), P(10, 0, 0), P(10, 10, 0)});
    // Only the middle knot changes; its point stays at the corner (10, 0) while its type and
    // handles vary per case.
    l.SetKnot(1, SplineKnot(c.middleType, LTYPE_CURVE, P(10, 0, 0), c.middleIn, c.middleOut));
    DashLineParams p;
    p.dash = 6.0f;
    BezierShape out = DashedShape(ShapeOf(l), p);
    ASSERT_EQ(out.SplineCount(), 3);
    const std::vector<Point3> spanning = Knots(out, 1);
    // A corner adds a knot at the turn, giving three knots; the smooth knot leaves the dash as a
    // single two-knot segment.
    ASSERT_EQ(spanning.size(), c.expectCorner ? 3u : 2u);
    ExpectNear(spanning.front(), P(7, 0, 0), 0.01f);
    if (c.expectCorner) ExpectNear(spanning[1], P(10, 0, 0));
    // Ending 13 units along the path puts the point 3 units up the second leg.
    ExpectNear(spanning.back(), P(10, 3, 0), 0.01f);
    // The first dash ends at 6, before the corner at 10, so it needs no extra knot.
    EXPECT_EQ(Knots(out, 0).size(), 2u);
    EXPECT_EQ(Knots(out, 2).back(), P(10, 10, 0));
  }
}

// Knot optimisation is off so that knot counts show only what the corner handling adds.
TEST(DashPattern, DashDotCopiesOnlyTypedCornersAndStopsAfterTheLastDash) {
  // Bezier knot with its handles on the point: a corner to plain dashes, not to dash-dot.
  Spline3D l = Polyline({P(0, 0, 0), P(10, 0, 0), P(10, 10, 0)});
  l.SetKnot(1, SplineKnot(KTYPE_BEZIER, LTYPE_CURVE, P(10, 0, 0), P(10, 0, 0), P(10, 0, 0)));
  DashLineParams p;
  p.dash = 6.0f;
  p.space = 0.5f;
  // A dot of zero makes dash-dot fall back to plain dashes: period 6.5, count = round(20.5 / 6.5)
  // = 3, and the middle dash crosses the corner and takes a third knot there.
  p.dot = 0.0f;
  p.dashDot = true;
  p.optKnots = false;
  // Zero dot falls back to plain dashes, which copy the corner.
  BezierShape plain = DashedShape(ShapeOf(l), p);
  ASSERT_EQ(plain.SplineCount(), 3);
  EXPECT_EQ(Knots(plain, 1).size(), 3u);

  // With a dot of 1 the period is 6 + 0.5 + 1 + 0.5 = 8; the second dash still crosses the corner,
  // but in dash-dot mode this Bezier-typed knot is not copied, so every piece has two knots.
  p.dot = 1.0f;
  BezierShape dashDot = DashedShape(ShapeOf(l), p);
  // Period 8: count = round((20 + 2) / 8) = 3 dashes and 2 dots.
  ASSERT_EQ(dashDot.SplineCount(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Knots(dashDot, i).size(), 2u) << i;
  EXPECT_EQ(Knots(dashDot, 4).back(), P(10, 10, 0));
}

// Spline 2k + 1 is dot k, which runs from 4k + 1.8 to 4k + 3.4 along the perimeter; dot 2 spans
// the corner at 10 and dot 7 the corner at 30.
TEST(DashPattern, DashDotOnAClosedSquareTurnsDotsAtCorners) {
  // Perimeter 40, period 1.2 + 0.6 + 1.6 + 0.6 = 4: ten dashes and ten dots, no
  // stretch; the dots from 9.8 to 11.4 and from 29.8 to 31.4 hold a corner.
  BezierShape square =
      ShapeOf(Polyline({P(0, 0, 0), P(10, 0, 0), P(10, 10, 0), P(0, 10, 0)}, true));
  DashLineParams p;
  p.dash = 1.2f;
  p.space = 0.6f;
  p.dot = 1.6f;
  p.dashDot = true;
  BezierShape out = DashedShape(square, p);
  ASSERT_EQ(out.SplineCount(), 20);
  struct Dot {
    int spline;
    std::vector<Point3> knots;
  };
  // Dot 9 runs from 37.8 to 39.4, which lies on the left edge going down from (0, 10) at 30 to (0,
  // 0) at 40, so y goes from 2.2 to 0.6.
  const Dot dots[] = {
      {1, {P(1.8f, 0, 0), P(3.4f, 0, 0)}},
      {5, {P(9.8f, 0, 0), P(10, 0, 0), P(10, 1.4f, 0)}},
      {15, {P(0.2f, 10, 0), P(0, 10, 0), P(0, 8.6f, 0)}},
      {19, {P(0, 2.2f, 0), P(0, 0.6f, 0)}},  // the last dot of a closed spline is kept
  };
  for (const Dot& d : dots) {
    SCOPED_TRACE(d.spline);
    const std::vector<Point3> knots = Knots(out, d.spline);
    ASSERT_EQ(knots.size(), d.knots.size());
    for (size_t k = 0; k < knots.size(); ++k) ExpectNear(knots[k], d.knots[k]);
  }
}

// With dotSegs 2 and optimisation off, each dot keeps a midpoint knot, so the collinear knot is
// still visible.
TEST(DashPattern, DashDotOnAStraightLine) {
  DashLineParams p;
  p.dashDot = true;
  p.dotSegs = 2;
  p.optKnots = false;
  BezierShape out = DashedShape(ShapeOf(Polyline({P(0, 0, 0), P(100, 0, 0)})), p);
  // Period 8: count = round(103 / 8) = 13 dashes and 12 dots, stretch 104 / 101.
  ASSERT_EQ(out.SplineCount(), 25);
  // One pattern unit after the stretch. Dash 0 covers 0-5 units, its space 5-6, the dot 6-7, and
  // the next space brings the second dash to 8.
  const float unit = 100.0f / 101.0f;
  const std::vector<Point3> firstDot = Knots(out, 1);
  ASSERT_EQ(firstDot.size(), 3u);
  ExpectNear(firstDot[0], P(6 * unit, 0, 0));
  ExpectNear(firstDot[1], P(6.5f * unit, 0, 0));
  ExpectNear(firstDot[2], P(7 * unit, 0, 0));
  ExpectNear(Knots(out, 2)[0], P(8 * unit, 0, 0));
  EXPECT_EQ(Knots(out, 24).back(), P(100, 0, 0));
}

// On a straight line the three inner knots of each four-segment dash are collinear, so
// optimisation drops them and leaves two knots; without it all five remain.
TEST(DashPattern, OptimisingDropsKnotsOnStraightRunsOnly) {
  DashLineParams p;
  p.dashSegs = 4;
  BezierShape line = ShapeOf(Polyline({P(0, 0, 0), P(100, 0, 0)}));
  p.optKnots = true;
  BezierShape out = DashedShape(line, p);
  ASSERT_EQ(out.SplineCount(), 17);
  for (int k = 0; k < 17; ++k) EXPECT_EQ(Knots(out, k).size(), 2u) << k;
  p.optKnots = false;
  out = DashedShape(line, p);
  for (int k = 0; k < 17; ++k) EXPECT_EQ(Knots(out, k).size(), 5u) << k;
  // On the circle the curved dashes keep their five knots (checked above with optKnots on).
}

// The shape holds four splines: a 100-unit line, a 1-unit line too short for one dash, a
// single-knot spline of zero length, and an empty spline.
TEST(DashPattern, FallBacksAndSplinesWithoutDashes) {
  Spline3D line = Polyline({P(0, 0, 0), P(100, 0, 0)});
  BezierShape shape = ShapeOf(line);
  Spline3D shortLine = Polyline({P(0, 5, 0), P(1, 5, 0)});  // round((1 + 1) / 6) = 0
  shape.AddSpline(&shortLine);
  Spline3D point = Polyline({P(3, 3, 3)});  // zero length
  shape.AddSpline(&point);
  Spline3D empty;
  shape.AddSpline(&empty);

  struct Row {
    const char* name;
    float dash, space;
    int expectedSplines;
  };
  const Row rows[] = {
      {"zero dash leaves the shape", 0.0f, 1.0f, 4},
      {"zero space leaves the shape", 5.0f, 0.0f, 4},
      {"negative dash leaves the shape", -5.0f, 1.0f, 4},
      {"short and empty splines vanish", 5.0f, 1.0f, 17},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    DashLineParams p;
    p.dash = r.dash;
    p.space = r.space;
    BezierShape out = DashedShape(shape, p);
    ASSERT_EQ(out.SplineCount(), r.expectedSplines);
    // When the parameters are rejected, the shape comes back unchanged, and its first spline keeps
    // the same knots.
    if (r.expectedSplines == 4) {
      EXPECT_EQ(Knots(out, 0), Knots(shape, 0));
    }
    for (int i = 0; i < out.SplineCount(); ++i)
      for (const Point3& k : Knots(out, i)) EXPECT_TRUE(std::isfinite(k.x)) << i;
  }
}

// Dash 1 and space 1 on a 1e7-unit line would need about 5e6 dashes; instead the spline is
// returned as it was.
TEST(DashPattern, APatternTooFineForTheSplineKeepsIt) {
  BezierShape line = ShapeOf(Polyline({P(0, 0, 0), P(1.0e7f, 0, 0)}));
  DashLineParams p;
  p.dash = 1.0f;
  p.space = 1.0f;
  BezierShape out = DashedShape(line, p);
  ASSERT_EQ(out.SplineCount(), 1);
  EXPECT_EQ(Knots(out, 0), Knots(line, 0));

  // Kept exactly: a curved knot on the chord of its neighbours is not cleaned away.
  Spline3D arc;
  arc.AddKnot(SplineKnot(KTYPE_CORNER, LTYPE_CURVE, P(0, 0, 0), P(0, 0, 0), P(0, 0, 0)));
  // The middle knot lies on the chord from (0, 0) to (1e7, 0), but its handles leave the line, so
  // the segment is curved.
  arc.AddKnot(SplineKnot(KTYPE_BEZIER, LTYPE_CURVE, P(5e6f, 0, 0), P(4e6f, 2e6f, 0), P(6e6f, -2e6f, 0)));
  arc.AddKnot(SplineKnot(KTYPE_CORNER, LTYPE_CURVE, P(1e7f, 0, 0), P(1e7f, 0, 0), P(1e7f, 0, 0)));
  BezierShape curved = ShapeOf(arc);
  BezierShape kept = DashedShape(curved, p);
  ASSERT_EQ(kept.SplineCount(), 1);
  const Spline3D& k = *kept.GetSpline(0);
  ASSERT_EQ(k.KnotCount(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(k.GetKnotType(i), arc.GetKnotType(i)) << i;
    EXPECT_EQ(k.GetKnotPoint(i), arc.GetKnotPoint(i)) << i;
    EXPECT_EQ(k.GetInVec(i), arc.GetInVec(i)) << i;
    EXPECT_EQ(k.GetOutVec(i), arc.GetOutVec(i)) << i;
  }
}

// (1, 0) lies between (0, 0) and (2, 0), and (2, 1) between (2, 0) and (2, 2), so both go; (2, 0)
// and (2, 2) are turns and stay, leaving 4 knots.
TEST(DashPattern, RemoveStraightKnots) {
  Spline3D s = Polyline({P(0, 0, 0), P(1, 0, 0), P(2, 0, 0), P(2, 1, 0), P(2, 2, 0), P(3, 3, 0)});
  RemoveStraightKnots(s);
  ASSERT_EQ(s.KnotCount(), 4);
  EXPECT_EQ(s.GetKnotPoint(1), P(2, 0, 0));
  EXPECT_EQ(s.GetKnotPoint(2), P(2, 2, 0));
}

}  // namespace
