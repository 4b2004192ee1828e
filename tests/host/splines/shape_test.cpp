/*
 * Checks the Bezier shape container and its conversion to poly lines, using Corner and AddSquare
 * to build fresh shapes in each test. BezierShape keeps spline pointers in step with splineCount,
 * copies them deeply, and resizes its vertex, segment and spline selections through UpdateSels.
 * After a knot is edited in place, InvalidateGeomCache must come before length or bounds are read
 * again. MakePolyShape steps each segment into PolyLine points, with fixed, optimized or adaptive
 * stepping. OrganizeCurves records how closed lines nest and which ones must be reversed.
 */
#include <gtest/gtest.h>
#include <cmath>

#include "shape.h"
#include "polyshp.h"
#include "shphier.h"

namespace {

// Builds a knot whose in and out vectors both equal its point, so it has no handles; a segment
// between two such knots is straight.
SplineKnot Corner(Point3 p, int ltype = LTYPE_CURVE) { return SplineKnot(KTYPE_CORNER, ltype, p, p, p); }

// With clockwise false the corners run (x0,y0), (x0+size,y0), (x0+size,y0+size), (x0,y0+size),
// which is counter-clockwise seen from +z; clockwise true walks the same corners as 3 - i, so the
// order is reversed.
void AddSquare(BezierShape& shape, float x0, float y0, float size, bool clockwise) {
  Spline3D* s = shape.NewSpline();
  Point3 corners[4] = {Point3(x0, y0, 0.0f), Point3(x0 + size, y0, 0.0f), Point3(x0 + size, y0 + size, 0.0f),
                       Point3(x0, y0 + size, 0.0f)};
  for (int i = 0; i < 4; ++i) s->AddKnot(Corner(corners[clockwise ? 3 - i : i], LTYPE_LINE));
  s->SetClosed();
}

// An open arc of two Bezier segments followed by a straight corner segment.
void AddArcThenLine(BezierShape& shape) {
  Spline3D* s = shape.NewSpline();
  // Each end knot's handles sit 5.5 units from it along the tangent, so the first two segments
  // bend.
  s->AddKnot(SplineKnot(KTYPE_BEZIER, LTYPE_CURVE, Point3(10, 0, 0), Point3(10.0, -5.5, 0.0), Point3(10.0, 5.5, 0.0)));
  s->AddKnot(SplineKnot(KTYPE_BEZIER, LTYPE_CURVE, Point3(0, 10, 0), Point3(5.5, 10.0, 0.0), Point3(-5.5, 10.0, 0.0)));
  s->AddKnot(Corner(Point3(-10, 0, 0)));
  s->AddKnot(Corner(Point3(-10, -20, 0)));
  // Knot 2 becomes a Bezier corner whose in vector points back up toward the arc, so segment 1
  // curves into it. Its out vector still equals its point, so segment 2 from (-10,0) to (-10,-20)
  // stays straight.
  s->SetKnotType(2, KTYPE_BEZIER_CORNER);
  s->SetInVec(2, Point3(-10.0, 5.5, 0.0));
}

// The spline pointers and splineCount must move together. DeleteSpline(0) shifts b down to index
// 0, and an index outside 0..splineCount-1 gives nullptr or 0 rather than failing.
TEST(BezierShape, SplineListKeepsCountAndArrayInStep) {
  BezierShape shape;
  EXPECT_EQ(shape.splineCount, 0);
  EXPECT_EQ(shape.GetSpline(0), nullptr);
  Spline3D* a = shape.NewSpline(KTYPE_CORNER, KTYPE_BEZIER, PARM_UNIFORM);
  a->AddKnot(Corner(Point3(1, 0, 0)));
  Spline3D local;
  local.AddKnot(Corner(Point3(2, 0, 0)));
  Spline3D* b = shape.AddSpline(&local);
  ASSERT_NE(b, &local);  // the shape keeps its own copy
  // Editing the caller's spline after AddSpline leaves the stored one at a single knot, which
  // shows AddSpline stored a separate copy.
  local.AddKnot(Corner(Point3(3, 0, 0)));
  EXPECT_EQ(b->KnotCount(), 1);
  ASSERT_EQ(shape.splineCount, 2);
  EXPECT_EQ(shape.splines[0], a);
  EXPECT_EQ(shape.splines[1], b);
  EXPECT_EQ(shape.DeleteSpline(5), 0);
  EXPECT_EQ(shape.DeleteSpline(0), 1);
  ASSERT_EQ(shape.splineCount, 1);
  EXPECT_EQ(shape.GetSpline(0), b);
  EXPECT_EQ(shape.splines[0], b);
  EXPECT_EQ(shape.GetSpline(1), nullptr);
  EXPECT_EQ(shape.GetSpline(-1), nullptr);
}

// The copy gets its own Spline3D objects, so moving a knot in it leaves the original at (0,0,0).
// Plain settings such as steps carry over.
TEST(BezierShape, CopyIsDeep) {
  BezierShape shape;
  AddSquare(shape, 0, 0, 10, false);
  shape.steps = 3;
  BezierShape copy = shape;
  copy.GetSpline(0)->SetKnotPoint(0, Point3(-1, -1, 0));
  EXPECT_EQ(shape.GetSpline(0)->GetKnotPoint(0), Point3(0, 0, 0));
  EXPECT_NE(copy.splines[0], shape.splines[0]);
  EXPECT_EQ(copy.steps, 3);
}

// Vertex selection holds three entries per knot (in vector, knot, out vector), so the 4-knot
// square gives 12. Segment selection counts 4 for a closed spline and 3 for an open one with 4
// knots. A later UpdateSels grows a set and keeps bits already set.
TEST(BezierShape, UpdateSelsSizesAndKeepsBits) {
  BezierShape shape;
  AddSquare(shape, 0, 0, 10, false);
  AddArcThenLine(shape);
  shape.UpdateSels();
  ASSERT_EQ(shape.vertSel.polys, 2);
  EXPECT_EQ(shape.vertSel[0].GetSize(), 12);
  EXPECT_EQ(shape.segSel[0].GetSize(), 4);
  EXPECT_EQ(shape.segSel[1].GetSize(), 3);
  EXPECT_EQ(shape.polySel.sel.GetSize(), 2);
  shape.segSel[1].Set(0);
  shape.GetSpline(1)->AddKnot(Corner(Point3(0, -30, 0)));
  shape.UpdateSels();
  EXPECT_EQ(shape.segSel[1].GetSize(), 4);
  EXPECT_TRUE(shape.segSel[1][0]);
  EXPECT_EQ(shape.vertSel[7].GetSize(), 0);  // out of range: an empty scratch set
}

TEST(BezierShape, InvalidateGeomCacheAfterInPlaceEdits) {
  BezierShape shape;
  AddSquare(shape, 0, 0, 10, false);
  EXPECT_FLOAT_EQ(shape.GetSpline(0)->SplineLength(), 40.0f);
  // SetKnotPoint alone leaves the cached length stale. After InvalidateGeomCache the edges measure
  // 10, 20, sqrt(10*10 + 10*10) = sqrt(200) and 10.
  shape.GetSpline(0)->SetKnotPoint(2, Point3(10, 20, 0));
  shape.InvalidateGeomCache();
  EXPECT_NEAR(shape.GetSpline(0)->SplineLength(), 10 + 20 + std::sqrt(200.0f) + 10, 1e-4);
  Box3 box = shape.GetBoundingBox();
  EXPECT_EQ(box.pmax, Point3(10, 20, 0));
  Matrix3 tm = TransMatrix(Point3(0, 0, 5));
  EXPECT_EQ(shape.GetBoundingBox(&tm).pmin, Point3(0, 0, 5));
}

// With steps s each segment yields its start knot plus s interpolated points, and an open line
// adds its final knot. PSHAPE_BUILTIN_STEPS uses shape.steps = 4, so the open line gets 3 * 5 + 1
// = 16 and the square 4 * 5 = 20. With optimize, the straight segment keeps only its knot: 2 * 5 +
// 1 + 1 = 12, and the all-straight square drops to its 4 corners.
TEST(BezierShape, MakePolyShapeStepsPerSegment) {
  BezierShape shape;
  AddArcThenLine(shape);  // open, 3 segments, the last straight
  AddSquare(shape, 0, 0, 10, false);  // closed, 4 straight segments
  shape.steps = 4;
  struct Case {
    int steps;
    BOOL optimize;
    int openPoints, closedPoints;
  };
  const Case cases[] = {
      {PSHAPE_BUILTIN_STEPS, FALSE, 3 * 5 + 1, 4 * 5},
      {0, FALSE, 4, 4},
      {2, FALSE, 3 * 3 + 1, 4 * 3},
      {PSHAPE_BUILTIN_STEPS, TRUE, 2 * 5 + 1 + 1, 4},  // straight segments lose their steps
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "steps=" << c.steps << " optimize=" << c.optimize);
    PolyShape pshp;
    shape.MakePolyShape(pshp, c.steps, c.optimize);
    ASSERT_EQ(pshp.numLines, 2);
    EXPECT_EQ(pshp.lines[0].numPts, c.openPoints);
    EXPECT_FALSE(pshp.lines[0].IsClosed());
    EXPECT_EQ(pshp.lines[1].numPts, c.closedPoints);
    EXPECT_TRUE(pshp.lines[1].IsClosed());
  }
  PolyShape pshp;
  // One step per segment puts that single interpolated point at t = 0.5.
  shape.MakePolyShape(pshp, 1);
  const PolyLine& arc = pshp[0];
  // Knots first and last; the step lies on the curve at the middle of the segment.
  EXPECT_EQ(arc[0].p, Point3(10, 0, 0));
  EXPECT_TRUE(arc[0].flags & POLYPT_KNOT);
  EXPECT_TRUE(arc[1].flags & POLYPT_INTERPOLATED);
  EXPECT_EQ(arc[1].p, shape.GetSpline(0)->InterpBezier3D(0, 0.5f));
  EXPECT_EQ(arc[arc.numPts - 1].p, Point3(-10, -20, 0));
}

TEST(BezierShape, AdaptiveStepsFollowCurvature) {
  BezierShape shape;
  AddArcThenLine(shape);
  shape.adaptive = TRUE;
  PolyShape pshp;
  shape.MakePolyShape(pshp);
  const PolyLine& line = pshp[0];
  int perSegment[3] = {0, 0, 0};
  // aux on an interpolated point holds the index of the segment it came from, which is what the
  // counts here are grouped by.
  for (int i = 0; i < line.numPts; ++i)
    if (line[i].flags & POLYPT_INTERPOLATED) ++perSegment[line[i].aux];
  EXPECT_GT(perSegment[0], 5);       // a quarter circle needs several steps
  EXPECT_EQ(perSegment[2], 0);       // a straight segment none
  EXPECT_LE(perSegment[0], 100);
}

TEST(PolyLine, InterpolationAndEditing) {
  PolyLine line;
  line.Append(PolyPt(Point3(0, 0, 0)));
  line.Append(PolyPt(Point3(30, 0, 0)));
  line.Insert(1, PolyPt(Point3(10, 0, 0)));
  ASSERT_EQ(line.numPts, 3);
  EXPECT_FLOAT_EQ(line.CurveLength(), 30.0f);
  // PARAM_SIMPLE divides the parameter evenly among segments, so 0.5 of two segments lands on the
  // middle point (10,0,0). PARAM_NORMALIZED goes by length, so it lands halfway along 30 units, at
  // 15. A NaN parameter gives the first point.
  EXPECT_EQ(line.InterpCurve3D(0.5f, PARAM_SIMPLE), Point3(10, 0, 0));
  EXPECT_EQ(line.InterpCurve3D(0.5f, PARAM_NORMALIZED), Point3(15, 0, 0));
  EXPECT_EQ(line.InterpCurve3D(std::nanf(""), PARAM_SIMPLE), Point3(0, 0, 0));
  // Index 3 is past the last of three points, so Delete refuses it. Deleting index 0 shifts
  // (10,0,0) to the front.
  EXPECT_FALSE(line.Delete(3));
  EXPECT_TRUE(line.Delete(0));
  EXPECT_EQ(line.pts[0].p, Point3(10, 0, 0));
  EXPECT_EQ(line[9].p, Point3());  // out of range: a scratch point
}

// OrganizeCurves marks a line's parent (-1 for a top-level outline) and whether it must be
// reversed. Outlines are kept counter-clockwise and holes clockwise, so the counter-clockwise hole
// and the clockwise separate outline are the two flagged.
TEST(PolyShape, OrganizeCurvesNestsAndOrientsLines) {
  BezierShape shape;
  AddSquare(shape, 0, 0, 100, false);    // outline, counter-clockwise: fine
  AddSquare(shape, 10, 10, 20, false);   // hole, counter-clockwise: must flip
  AddSquare(shape, 60, 60, 20, true);    // hole, clockwise: fine
  AddSquare(shape, 200, 0, 10, true);    // separate outline, clockwise: must flip
  ShapeHierarchy hier;
  shape.OrganizeCurves(0, &hier);
  ASSERT_EQ(hier.LineCount(), 4);
  EXPECT_EQ(hier.Parent(0), -1);
  EXPECT_EQ(hier.Parent(1), 0);
  EXPECT_EQ(hier.Parent(2), 0);
  EXPECT_EQ(hier.Parent(3), -1);
  EXPECT_FALSE(hier.reverse[0]);
  EXPECT_TRUE(hier.reverse[1]);
  EXPECT_FALSE(hier.reverse[2]);
  EXPECT_TRUE(hier.reverse[3]);
}

}  // namespace
