// Polyline and fitted Bezier conversions on lines built in code.
#include <gtest/gtest.h>

#include "engines/bezier_fit.h"

namespace {

using namespace bvn;

// Points at x = 0, 1, ..., count - 1 on the X axis, one unit apart.
std::vector<Point3> StraightLine(int count) {
  std::vector<Point3> pts;
  for (int i = 0; i < count; ++i) pts.emplace_back(static_cast<float>(i), 0.0f, 0.0f);
  return pts;
}

// Two legs of legLength unit steps meeting at a right angle at (legLength, 0, 0).
std::vector<Point3> RightAngle(int legLength) {
  // The first leg ends at the corner (legLength, 0, 0). The second leg adds legLength points above
  // it, so RightAngle(4) has 9 points.
  std::vector<Point3> pts = StraightLine(legLength + 1);
  for (int i = 1; i <= legLength; ++i) pts.emplace_back(static_cast<float>(legLength), static_cast<float>(i), 0.0f);
  return pts;
}

// For lines along X, the knots' X values alone show where the fit placed its knots.
std::vector<float> KnotXs(const Spline3D& s) {
  std::vector<float> xs;
  for (int k = 0; k < s.KnotCount(); ++k) xs.push_back(s.GetKnotPoint(k).x);
  return xs;
}

// The line has 101 points, so the last knot is always at 100. The final segment can be shorter
// than the others, as with 85 to 100 at tolerance 0.1.
TEST(BezierFit, StraightLineRunsGrowUntilTheErrorReachesTheTolerance) {
  struct Row {
    const char* name;
    float tolerance;
    std::vector<float> knotsAt;
  };
  const Row rows[] = {
      // maxError 10; a straight run over e intervals has error 2e/3 - 1.
      {"tolerance 0.1", 0.1f, {0, 17, 34, 51, 68, 85, 100}},
      {"tolerance 0 stops at minSpan", 0.0f, {0, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60, 65, 70, 75, 80, 85, 90, 95, 100}},
      {"a tolerance covering everything", 10.0f, {0, 100}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    BezierParams p;
    p.tolerance = r.tolerance;
    const Spline3D s = FitSpline(StraightLine(101), false, p);
    EXPECT_EQ(KnotXs(s), r.knotsAt);
    EXPECT_FALSE(s.Closed());
    const int last = s.KnotCount() - 1;
    // The end knots are Bezier corners, while every interior knot is smooth.
    EXPECT_EQ(s.GetKnotType(0), KTYPE_BEZIER_CORNER) << "the first in-handle sits on the knot";
    EXPECT_EQ(s.GetKnotType(last), KTYPE_BEZIER_CORNER);
    for (int k = 1; k < last; ++k) EXPECT_EQ(s.GetKnotType(k), KTYPE_BEZIER) << k;
    // Handles a third of the way along each segment.
    EXPECT_NEAR(s.GetOutVec(0).x, r.knotsAt[1] / 3.0f, 1e-4f);
    // With tolerance 0.1, the first segment spans 0 to 17, so the out-handle checked above sits at
    // x = 17 / 3, about 5.667. The outer handles at both ends lie on their knots.
    EXPECT_EQ(s.GetInVec(0), s.GetKnotPoint(0));
    EXPECT_EQ(s.GetOutVec(last), s.GetKnotPoint(last));
  }
}

// The corner angle is 30 degrees. A rise of 0.364 over 1 turns about 20 degrees and stays one run,
// while 0.839 turns about 40 degrees and splits. A reversal also splits. A single point yields no
// run at all.
TEST(BezierFit, SplitAtCorners) {
  struct Row {
    const char* name;
    std::vector<Point3> points;
    std::vector<size_t> runSizes;
  };
  const Row rows[] = {
      {"one point", {Point3(0.0f, 0.0f, 0.0f)}, {}},
      {"two points", StraightLine(2), {2}},
      {"straight", StraightLine(10), {10}},
      {"right angle", RightAngle(4), {5, 5}},
      {"20 degree turn", {Point3(0.0f, 0.0f, 0.0f), Point3(1.0f, 0.0f, 0.0f), Point3(2.0f, 0.364f, 0.0f)}, {3}},
      {"40 degree turn", {Point3(0.0f, 0.0f, 0.0f), Point3(1.0f, 0.0f, 0.0f), Point3(2.0f, 0.839f, 0.0f)}, {2, 2}},
      {"reversal", {Point3(0.0f, 0.0f, 0.0f), Point3(1.0f, 0.0f, 0.0f), Point3(0.0f, 0.0f, 0.0f)}, {2, 2}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto runs = SplitAtCorners(r.points, 30.0f);
    std::vector<size_t> sizes;
    for (const auto& run : runs) sizes.push_back(run.size());
    EXPECT_EQ(sizes, r.runSizes);
    // A split at the middle point of three gives the runs {0, 1} and {1, 2}, which share point 1.
    for (size_t i = 1; i < runs.size(); ++i) EXPECT_EQ(runs[i].front(), runs[i - 1].back()) << "runs share corners";
  }
}

// RightAngle(10) has its corner at (10, 0, 0). ASSERT_GT checks that a knot landed exactly there
// and that it is not the first knot.
TEST(BezierFit, ARightAngleKeepsABezierCornerKnot) {
  BezierParams p;
  p.tolerance = 0.1f;
  const Spline3D s = FitSpline(RightAngle(10), false, p);
  int corner = -1;
  for (int k = 0; k < s.KnotCount(); ++k)
    if (s.GetKnotPoint(k) == Point3(10.0f, 0.0f, 0.0f)) corner = k;
  ASSERT_GT(corner, 0);
  EXPECT_EQ(s.GetKnotType(corner), KTYPE_BEZIER_CORNER);
  EXPECT_NEAR(s.GetInVec(corner).y, 0.0f, 1e-5f) << "arrives along x";
  EXPECT_NEAR(s.GetOutVec(corner).x, 10.0f, 1e-5f) << "leaves along y";
}

// The 40 points go round a 10 x 10 square. The closed flag joins (0, 1) back to (0, 0).
TEST(BezierFit, ClosedLinesCloseTheSpline) {
  // A square of 40 unit steps.
  std::vector<Point3> square;
  for (int i = 0; i < 10; ++i) square.emplace_back(static_cast<float>(i), 0.0f, 0.0f);
  for (int i = 0; i < 10; ++i) square.emplace_back(10.0f, static_cast<float>(i), 0.0f);
  for (int i = 0; i < 10; ++i) square.emplace_back(10.0f - i, 10.0f, 0.0f);
  for (int i = 0; i < 10; ++i) square.emplace_back(0.0f, 10.0f - i, 0.0f);
  BezierParams p;
  p.tolerance = 0.5f;
  const Spline3D s = FitSpline(square, true, p);
  ASSERT_TRUE(s.Closed());
  ASSERT_EQ(s.KnotCount(), 4) << "one knot per corner; the repeated start is dropped";
  EXPECT_EQ(s.GetKnotPoint(0), Point3(0.0f, 0.0f, 0.0f));
  EXPECT_NEAR(s.GetInVec(0).x, 0.0f, 1e-5f) << "the first in-handle comes from the last segment";
  // The closing side runs from (0, 10) down to (0, 0), so knot 0's in-handle sits a third of the
  // way back, at y = 10 / 3.
  EXPECT_NEAR(s.GetInVec(0).y, 10.0f / 3.0f, 1e-4f);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(s.GetKnotType(k), KTYPE_BEZIER_CORNER);
}

// A single point and an empty closed list both give a spline with no knots.
TEST(BezierFit, ShortLinesAndPolylines) {
  EXPECT_EQ(FitSpline({Point3(1.0f, 1.0f, 1.0f)}, false, BezierParams{}).KnotCount(), 0);
  EXPECT_EQ(FitSpline({}, true, BezierParams{}).KnotCount(), 0);

  PolyShape lines;
  PolyLine& open = lines.NewLine();
  for (const Point3& p : StraightLine(4)) open.Append(PolyPt(p));
  PolyLine& closed = lines.NewLine();
  // RightAngle(1) gives (0,0), (1,0) and (1,1). Closed, these become a three-knot triangle.
  for (const Point3& p : RightAngle(1)) closed.Append(PolyPt(p));
  closed.Close();
  // PolylineShape keeps each polyline point as a knot, with steps 0 and no adaptive stepping.
  const BezierShape shape = PolylineShape(lines);
  EXPECT_EQ(shape.steps, 0);
  EXPECT_FALSE(shape.adaptive);
  ASSERT_EQ(shape.SplineCount(), 2);
  EXPECT_EQ(shape.GetSpline(0)->KnotCount(), 4);
  EXPECT_FALSE(shape.GetSpline(0)->Closed());
  EXPECT_EQ(shape.GetSpline(1)->KnotCount(), 3);
  EXPECT_TRUE(shape.GetSpline(1)->Closed());
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(shape.GetSpline(1)->GetKnotType(k), KTYPE_CORNER);
    // A corner's in handle points a third of the way back along its side.
    const Spline3D& corner = *shape.GetSpline(1);
    // (k + 2) % 3 is the previous knot round the closed triangle; for k = 0 this is knot 2.
    Point3 toPrev = corner.GetKnotPoint((k + 2) % 3) - corner.GetKnotPoint(k);
    EXPECT_LT(Length(corner.GetRelInVec(k) - toPrev / 3.0f), 1e-5f);
  }
  // Fitting the same lines with default parameters gives a shape with 6 steps.
  EXPECT_EQ(FittedShape(lines, BezierParams{}).steps, 6);
}

}  // namespace
