// Dash pattern: see dash_pattern.h. Positions along a spline are fractions u of
// its length, evaluated with the length-normalised interpolation.
#include "dash_pattern.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engines/finite.h"

namespace bvn {

namespace {

enum class CornerRule {
  // Corner and Bezier-corner knots, and Bezier knots whose handles sit on the knot.
  AnySharp,
  // Only knots typed corner or Bezier corner.
  TypedCorners,
};

// A sharp knot of the source spline and where it lies along it.
struct SharpKnot {
  double fraction;
  Point3 point;
};

bool IsSharp(Spline3D& s, int i, CornerRule rule) {
  const int type = s.GetKnotType(i);
  if (type == KTYPE_CORNER || type == KTYPE_BEZIER_CORNER) return true;
  if (rule == CornerRule::TypedCorners || type != KTYPE_BEZIER) return false;
  const Point3 p = s.GetKnotPoint(i);
  return s.GetInVec(i) == p && s.GetOutVec(i) == p;
}

// Knots 1 .. count-1 of the source that a dash must pass through, with their
// fraction of the length (the accumulated segment lengths before them).
std::vector<SharpKnot> SharpKnots(Spline3D& s, double length, CornerRule rule) {
  std::vector<SharpKnot> out;
  double along = 0.0;
  for (int i = 1; i < s.KnotCount(); ++i) {
    along += s.SegmentLength(i - 1);
    if (IsSharp(s, i, rule)) out.push_back({along / length, s.GetKnotPoint(i)});
  }
  return out;
}

void AddCornerKnot(Spline3D& piece, const Point3& p) {
  piece.AddKnot(SplineKnot(KTYPE_CORNER, LTYPE_CURVE, p, p, p));
}

// One dash or dot: segs + 1 evenly spaced positions from start over span, with
// the sharp knots strictly between consecutive positions copied in. endOnLast
// puts the final knot exactly on the source's last knot.
void AddPiece(BezierShape& out, Spline3D& src, const std::vector<SharpKnot>& sharp,
              double start, double span, int segs, bool endOnLast) {
  Spline3D* piece = out.NewSpline(KTYPE_CORNER, KTYPE_BEZIER, PARM_UNIFORM);
  // The sharp knots are in order along the spline: only those past the piece's
  // start can fall inside it, so a spline of many corners is not scanned whole
  // for every piece.
  auto next = std::upper_bound(sharp.begin(), sharp.end(), start,
                               [](double u, const SharpKnot& k) { return u < k.fraction; });
  for (int j = 0; j <= segs; ++j) {
    const double u = start + span * j / segs;
    if (j > 0)
      for (; next != sharp.end() && next->fraction < u; ++next) AddCornerKnot(*piece, next->point);
    // A sharp knot exactly at a position is that position's own knot.
    while (next != sharp.end() && next->fraction <= u) ++next;
    Point3 p = src.InterpCurve3D(static_cast<float>(u), SPLINE_INTERP_NORMALIZED);
    if (endOnLast && j == segs) p = src.GetKnotPoint(src.KnotCount() - 1);
    AddCornerKnot(*piece, p);
  }
}

// The repeat's lengths as fractions of the spline, after fitting a whole number
// of repeats: dash, offset of the dot from the repeat's start, dot.
struct Repeat {
  long count = 0;
  double start = 0.0;  // fraction between repeat starts
  double dash = 0.0, dotOffset = 0.0, dot = 0.0;
};

// period: the repeat's length; tail: what follows the last dash of an open
// spline in a full repeat (it is dropped there, so the pattern is stretched).
Repeat FitRepeat(const DashLineParams& p, double length, bool closed, double period, double tail,
                 double count) {
  Repeat r;
  if (!(count >= 1.0)) return r;
  r.count = static_cast<long>(count);
  const double ratio = length / (period * count);
  double stretch = 1.0;
  if (!closed) stretch = period * count / (p.dash * count + tail * (count - 1));
  r.start = stretch / count;
  r.dash = p.dash / length * ratio * stretch;
  r.dotOffset = (p.dash + p.space) / length * ratio * stretch;
  r.dot = p.dot / length * ratio * stretch;
  return r;
}

// Adds the dashes of src to out, or src itself when its pattern is too fine;
// true when it dashed (what it added may then be cleaned up).
bool DashSpline(BezierShape& out, Spline3D& src, const DashLineParams& p) {
  const double length = src.SplineLength();
  const bool closed = src.Closed() != 0;
  const double period = p.dashDot ? p.dash + 2.0 * p.space + p.dot : p.dash + p.space;
  const double tail = p.dashDot ? 2.0 * p.space + p.dot : p.space;
  const double count = std::round(closed ? length / period : (length + tail) / period);
  const double knotsPerRepeat = p.dashSegs + 1.0 + (p.dashDot ? p.dotSegs + 1.0 : 0.0);
  if (count * knotsPerRepeat > kMaxDashKnotsPerSpline) {
    out.AddSpline(&src);
    return false;
  }
  if (!(length > 0.0)) return true;
  const Repeat r = FitRepeat(p, length, closed, period, tail, count);
  const CornerRule rule = p.dashDot ? CornerRule::TypedCorners : CornerRule::AnySharp;
  const std::vector<SharpKnot> dashCorners = SharpKnots(src, length, rule);
  const std::vector<SharpKnot> dotCorners = SharpKnots(src, length, CornerRule::TypedCorners);
  for (long k = 0; k < r.count; ++k) {
    const double u0 = r.start * static_cast<double>(k);
    const bool last = k == r.count - 1;
    AddPiece(out, src, dashCorners, u0, r.dash, p.dashSegs, last && !closed);
    if (!p.dashDot || (last && !closed)) continue;
    AddPiece(out, src, dotCorners, u0 + r.dotOffset, r.dot, p.dotSegs, false);
  }
  return true;
}

}  // namespace

void RemoveStraightKnots(Spline3D& spline) {
  for (int k = spline.KnotCount() - 2; k >= 1; --k) {
    const Point3 p = spline.GetKnotPoint(k);
    const Point3 toNext = Normalize(spline.GetKnotPoint(k + 1) - p);
    const Point3 toPrev = Normalize(spline.GetKnotPoint(k - 1) - p);
    if (DotProd(toNext, toPrev) < -0.9999f) spline.DeleteKnot(k);
  }
}

Status CheckDashParams(const DashLineParams& p) {
  if (!Finite({p.dash, p.space, p.dot})) return Status::Fail(StatusCode::InvalidParameter, "dash/space/dot");
  return Status::Success();
}

BezierShape DashedShape(BezierShape& shape, const DashLineParams& params) {
  if (!CheckDashParams(params)) return shape;
  if (!(params.dash > 0.0f) || !(params.space > 0.0f)) return shape;
  DashLineParams p = params;
  if (!(p.dot > 0.0f)) p.dashDot = false;
  if (p.dashSegs < 1) p.dashSegs = 1;
  if (p.dotSegs < 1) p.dotSegs = 1;

  BezierShape out = shape;
  out.NewShape();
  for (int i = 0; i < shape.SplineCount(); ++i) {
    const int first = out.SplineCount();
    // A spline kept because its pattern is too fine stays exactly as it was.
    if (DashSpline(out, *shape.GetSpline(i), p) && p.optKnots)
      for (int d = first; d < out.SplineCount(); ++d) RemoveStraightKnots(*out.GetSpline(d));
  }
  out.InvalidateGeomCache();
  out.UpdateSels();
  return out;
}

}  // namespace bvn
