// Polyline and fitted Bezier conversions: see bezier_fit.h.
#include "bezier_fit.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace bvn {
namespace {

constexpr double kPi = 3.141592653589793;

bool IsCorner(const Point3& before, const Point3& at, const Point3& after, float cornerDegrees) {
  const float dot = DotProd(Normalize(at - before), Normalize(after - at));
  // Rounding can push the dot product of unit vectors just past +-1.
  const double angle = std::acos(std::clamp(static_cast<double>(dot), -1.0, 1.0)) * 180.0 / kPi;
  return angle > cornerDegrees;
}

Point3 Tangent(const std::vector<Point3>& run, size_t k) {
  const size_t last = run.size() - 1;
  if (k == 0) return Normalize(run[1] - run[0]);
  if (k == last) return Normalize(run[last] - run[last - 1]);
  return Normalize(run[k + 1] - run[k - 1]);
}

Curve FitCurve(const std::vector<Point3>& run, size_t a, size_t b) {
  Curve c;
  c.p0 = run[a];
  c.p3 = run[b];
  const float d = static_cast<float>(static_cast<double>(Length(c.p3 - c.p0)) / 3.0);
  c.p1 = c.p0 + Tangent(run, a) * d;
  c.p2 = c.p3 - Tangent(run, b) * d;
  return c;
}

// Largest XY distance of the points strictly between a and b from the point at
// parameter 0.5 of the quadratic Bezier on p0, p1, p2 of the curve fitted to a and b.
float RunError(const std::vector<Point3>& run, size_t a, size_t b) {
  const Curve c = FitCurve(run, a, b);
  const Point3 ref = c.p0 * 0.25f + c.p1 * 0.5f + c.p2 * 0.25f;
  float worst = 0.0f;
  for (size_t k = a + 1; k < b; ++k) {
    const float dx = run[k].x - ref.x, dy = run[k].y - ref.y;
    worst = std::max(worst, std::sqrt(dx * dx + dy * dy));
  }
  return worst;
}

int KnotType(const Point3& p, const Point3& in, const Point3& out) {
  if (Length(in - p) > 0.0f && Length(out - p) > 0.0f &&
      DotProd(Normalize(in - p), Normalize(out - p)) < -0.999f)
    return KTYPE_BEZIER;
  return KTYPE_BEZIER_CORNER;
}

void AddKnot(Spline3D& s, const Point3& p, const Point3& in, const Point3& out) {
  s.AddKnot(SplineKnot(KnotType(p, in, out), LTYPE_CURVE, p, in, out));
}

float MaxError(const std::vector<Point3>& points, float tolerance) {
  Box3 box;
  for (const Point3& p : points) box += p;
  return Length(box.Max() - box.Min()) * tolerance;
}

std::vector<Point3> LinePoints(const PolyLine& line) {
  std::vector<Point3> pts;
  pts.reserve(static_cast<size_t>(line.numPts));
  for (int i = 0; i < line.numPts; ++i) pts.push_back(line.pts[i].p);
  return pts;
}

}  // namespace

std::vector<std::vector<Point3>> SplitAtCorners(const std::vector<Point3>& points, float cornerDegrees) {
  std::vector<std::vector<Point3>> runs;
  const size_t n = points.size();
  if (n < 2) return runs;
  std::vector<Point3> run{points[0]};
  for (size_t i = 1; i + 1 < n; ++i) {
    run.push_back(points[i]);
    if (IsCorner(points[i - 1], points[i], points[i + 1], cornerDegrees)) {
      runs.push_back(std::move(run));
      run = {points[i]};
    }
  }
  run.push_back(points[n - 1]);
  runs.push_back(std::move(run));
  return runs;
}

namespace {

// The XY hull of a run's interior points, kept as their extremes along a fan of
// directions as a segment's end moves on. It answers most of the error checks
// without looking at every interior point: an extreme point already too far
// decides "too far"; the polygon of the supporting lines (within half a percent
// of the true hull) lying near enough decides "near enough"; only in between
// are the points scanned. The answers are those of RunError, so the fitted
// segments do not change.
class InteriorHull {
 public:
  explicit InteriorHull(const std::vector<Point3>& run) : run_(run) {
    for (int i = 0; i < kDirections; ++i) {
      const double a = 2.0 * kPi * i / kDirections;
      dx_[i] = std::cos(a);
      dy_[i] = std::sin(a);
    }
  }

  void Add(size_t k) {
    const Point3& p = run_[k];
    for (int i = 0; i < kDirections; ++i) {
      const double along = dx_[i] * p.x + dy_[i] * p.y;
      if (empty_ || along > reach_[i]) {
        reach_[i] = along;
        extreme_[i] = k;
      }
    }
    empty_ = false;
  }

  // RunError(run, a, b) < maxError, for the interior points a+1 .. b-1 added.
  bool ErrorBelow(size_t a, size_t b, float maxError) const {
    if (empty_) return 0.0f < maxError;
    const Curve c = FitCurve(run_, a, b);
    const Point3 ref = c.p0 * 0.25f + c.p1 * 0.5f + c.p2 * 0.25f;
    for (size_t k : extreme_) {
      const float ex = run_[k].x - ref.x, ey = run_[k].y - ref.y;
      if (std::sqrt(ex * ex + ey * ey) >= maxError) return false;
    }
    double farthest = 0.0;
    for (int i = 0; i < kDirections; ++i) {
      // Corner of the supporting lines of directions i and i + 1.
      const int j = (i + 1) % kDirections;
      const double det = dx_[i] * dy_[j] - dy_[i] * dx_[j];
      const double x = (reach_[i] * dy_[j] - dy_[i] * reach_[j]) / det;
      const double y = (dx_[i] * reach_[j] - reach_[i] * dx_[j]) / det;
      farthest = std::max(farthest, std::hypot(x - ref.x, y - ref.y));
    }
    // Float rounding of a point's distance stays far inside this margin.
    if (farthest * (1.0 + 1e-5) < double(maxError)) return true;
    return RunError(run_, a, b) < maxError;
  }

 private:
  static constexpr int kDirections = 32;
  const std::vector<Point3>& run_;
  bool empty_ = true;
  std::array<double, kDirections> dx_{}, dy_{}, reach_{};
  std::array<size_t, kDirections> extreme_{};
};

}  // namespace

std::vector<Curve> FitRun(const std::vector<Point3>& run, int minSpan, float maxError) {
  std::vector<Curve> curves;
  if (run.size() < 2) return curves;
  const size_t last = run.size() - 1;
  const size_t span = static_cast<size_t>(std::max(1, minSpan));
  for (size_t start = 0; start < last;) {
    size_t end = std::min(start + span, last);
    InteriorHull interior(run);
    for (size_t k = start + 1; k < end; ++k) interior.Add(k);
    while (end < last && interior.ErrorBelow(start, end, maxError)) interior.Add(end++);
    curves.push_back(FitCurve(run, start, end));
    start = end;
  }
  return curves;
}

Spline3D FitSpline(const std::vector<Point3>& linePoints, bool closed, const BezierParams& params) {
  std::vector<Point3> points = linePoints;
  if (closed && !points.empty()) points.push_back(points.front());
  const float maxError = MaxError(points, params.tolerance);
  std::vector<Curve> curves;
  for (const auto& run : SplitAtCorners(points, params.cornerDegrees)) {
    const std::vector<Curve> fitted = FitRun(run, params.minSpan, maxError);
    curves.insert(curves.end(), fitted.begin(), fitted.end());
  }

  Spline3D spline(KTYPE_CORNER, KTYPE_BEZIER, PARM_UNIFORM);
  if (curves.empty()) return spline;
  const Curve& first = curves.front();
  const Curve& last = curves.back();
  for (size_t s = 0; s < curves.size(); ++s) {
    const Point3 in = s > 0 ? curves[s - 1].p2 : (closed ? last.p2 : first.p0);
    AddKnot(spline, curves[s].p0, in, curves[s].p1);
  }
  AddKnot(spline, last.p3, last.p2, closed ? first.p1 : last.p3);
  if (closed) {
    spline.DeleteKnot(spline.KnotCount() - 1);  // it repeats the first knot
    spline.SetClosed();
  }
  return spline;
}

Spline3D PolylineSpline(const std::vector<Point3>& points, bool closed) {
  Spline3D spline(KTYPE_CORNER, KTYPE_BEZIER, PARM_UNIFORM);
  for (const Point3& p : points) spline.AddKnot(SplineKnot(KTYPE_CORNER, LTYPE_CURVE, p, p, p));
  if (closed) spline.SetClosed();
  return spline;
}

BezierShape PolylineShape(const PolyShape& lines) {
  BezierShape shape;
  for (int i = 0; i < lines.numLines; ++i) {
    Spline3D s = PolylineSpline(LinePoints(lines.lines[i]), lines.lines[i].IsClosed());
    shape.AddSpline(&s);
  }
  shape.steps = 0;
  shape.InvalidateGeomCache();
  shape.UpdateSels();
  return shape;
}

BezierShape FittedShape(const PolyShape& lines, const BezierParams& params) {
  BezierShape shape;
  for (int i = 0; i < lines.numLines; ++i) {
    Spline3D s = FitSpline(LinePoints(lines.lines[i]), lines.lines[i].IsClosed(), params);
    shape.AddSpline(&s);
  }
  shape.steps = 6;
  shape.InvalidateGeomCache();
  shape.UpdateSels();
  return shape;
}

}  // namespace bvn
