// Conversions of interpolated shapes (PolyShape lines) back into spline shapes:
// straight-segment polylines of corner knots, and cubic Bezier splines fitted
// to dense polylines within a tolerance relative to each line's size.
#pragma once
#include <vector>

#include "shape.h"
#include "polyshp.h"

namespace bvn {

// A cubic Bezier segment: start, start handle, end handle, end.
struct Curve {
  Point3 p0, p1, p2, p3;
};

struct BezierParams {
  // maxError = diagonal of the line's bounding box times tolerance; 0 (or less)
  // stops every run at minSpan intervals.
  float tolerance = 0.01f;
  int minSpan = 5;             // point intervals a run covers before its error is checked
  float cornerDegrees = 30.0f;  // a turn above this splits the line
};

// The line's points split at corners into runs that share their corner
// points. Fewer than 2 points give no run.
std::vector<std::vector<Point3>> SplitAtCorners(const std::vector<Point3>& points, float cornerDegrees);

// Bezier segments covering one run, each from start to the furthest end whose
// error (XY distance of the interior points from the segment's reference
// point) stays below maxError, after at least minSpan intervals.
std::vector<Curve> FitRun(const std::vector<Point3>& run, int minSpan, float maxError);

// The fitted spline of one line (a closed line closes the spline). Knots are
// Bezier where the handles are opposite, Bezier corner otherwise.
Spline3D FitSpline(const std::vector<Point3>& points, bool closed, const BezierParams& params);

// One corner knot per point.
Spline3D PolylineSpline(const std::vector<Point3>& points, bool closed);

// Whole shapes: one spline per line of lines, steps 0 for polylines and 6 for
// fitted Bezier shapes, adaptive off.
BezierShape PolylineShape(const PolyShape& lines);
BezierShape FittedShape(const PolyShape& lines, const BezierParams& params);

}  // namespace bvn
