// Cubic Bezier splines: handle computation, evaluation and arc length.
#include "spline3d.h"

#include <algorithm>
#include <cmath>

namespace {

struct DVec {
  double x, y, z;
};
// DVec keeps derivatives and their lengths in double precision.
DVec ToD(const Point3& p) { return {p.x, p.y, p.z}; }
double DLength(const DVec& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// Five-point Gauss-Legendre rule on [-1, 1]; with 16 sub-intervals per segment it
// measures cubic arcs far below the 1e-4 relative accuracy callers need.
constexpr double kGaussX[5] = {0.0, -0.5384693101056831, 0.5384693101056831, -0.9061798459386640,
                               0.9061798459386640};
// The weights add up to 2, the length of [-1, 1], so each sub-interval's sum is scaled by half its
// width.
constexpr double kGaussW[5] = {0.5688888888888889, 0.4786286704993665, 0.4786286704993665,
                               0.2369268850561891, 0.2369268850561891};

// The cubic's derivative, 3s^2 (p1 - p0) + 6st (p2 - p1) + 3t^2 (p3 - p2), with the differences
// taken in double.
DVec BezierDerivative(const Point3& p0, const Point3& p1, const Point3& p2, const Point3& p3, double t) {
  double s = 1.0 - t;
  double a = 3.0 * s * s, b = 6.0 * s * t, c = 3.0 * t * t;
  return {a * (double(p1.x) - p0.x) + b * (double(p2.x) - p1.x) + c * (double(p3.x) - p2.x),
          a * (double(p1.y) - p0.y) + b * (double(p2.y) - p1.y) + c * (double(p3.y) - p2.y),
          a * (double(p1.z) - p0.z) + b * (double(p2.z) - p1.z) + c * (double(p3.z) - p2.z)};
}

// The four Bernstein weights add up to 1 for every t.
Point3 BezierPoint(const Point3& p0, const Point3& p1, const Point3& p2, const Point3& p3, double t) {
  double s = 1.0 - t;
  double a = s * s * s, b = 3.0 * s * s * t, c = 3.0 * s * t * t, d = t * t * t;
  return Point3(a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y,
                a * p0.z + b * p1.z + c * p2.z + d * p3.z);
}

// NaN counts as 0, so a bad parameter can never reach an index conversion.
double Clamp01(double v) { return !(v > 0.0) ? 0.0 : (v > 1.0 ? 1.0 : v); }

}  // namespace

Spline3D::Spline3D(int itype, int dtype, int ptype)
    : initialKnotType_(itype), drawType_(dtype), parmType_(ptype) {}

void Spline3D::NewSpline() {
  knots_.clear();
  closed_ = false;
  InvalidateGeomCache();
}

int Spline3D::Segments() const {
  int n = KnotCount();
  if (n == 0) return 0;
  return closed_ ? n : n - 1;
}

int Spline3D::SetClosed(int flag) {
  closed_ = flag != 0;
  InvalidateGeomCache();
  return 1;
}

int Spline3D::AddKnot(const SplineKnot& k, int where) {
  // -1 appends; where equal to KnotCount also appends; any other out-of-range index is refused
  // with 0.
  if (where < 0 || where > KnotCount()) {
    if (where != -1) return 0;
    where = KnotCount();
  }
  knots_.insert(knots_.begin() + where, k);
  InvalidateGeomCache();
  return 1;
}

int Spline3D::DeleteKnot(int where) {
  if (!ValidKnot(where)) return 0;
  knots_.erase(knots_.begin() + where);
  InvalidateGeomCache();
  return 1;
}

SplineKnot Spline3D::GetKnot(int i) const {
  // The copy carries the handles as computed, so automatic and corner knots report their derived
  // handles, not the stored ones.
  if (!ValidKnot(i)) return SplineKnot();
  SplineKnot k = knots_[i];
  k.SetInVec(GetInVec(i));
  k.SetOutVec(GetOutVec(i));
  return k;
}

void Spline3D::SetKnot(int i, const SplineKnot& k) {
  if (!ValidKnot(i)) return;
  knots_[i] = k;
  InvalidateGeomCache();
}

int Spline3D::GetKnotType(int i) const { return ValidKnot(i) ? knots_[i].Ktype() : KTYPE_CORNER; }

void Spline3D::SetKnotType(int i, int type) {
  if (!ValidKnot(i)) return;
  int old = knots_[i].Ktype();
  // Leaving an automatic or corner type for a Bezier type freezes the derived handles into the
  // knot first, so the curve keeps its shape. They must be read before the type changes, because
  // afterwards ComputeHandles would use the stored vectors.
  bool handlesWereComputed = old == KTYPE_AUTO || old == KTYPE_CORNER;
  if (handlesWereComputed && (type == KTYPE_BEZIER || type == KTYPE_BEZIER_CORNER)) {
    knots_[i].SetInVec(GetInVec(i));
    knots_[i].SetOutVec(GetOutVec(i));
  }
  knots_[i].SetKtype(type);
  InvalidateGeomCache();
}

int Spline3D::GetLineType(int i) const { return ValidKnot(i) ? knots_[i].Ltype() : LTYPE_CURVE; }

void Spline3D::SetLineType(int i, int type) {
  if (!ValidKnot(i)) return;
  knots_[i].SetLtype(type);
  InvalidateGeomCache();
}

Point3 Spline3D::GetKnotPoint(int i) const { return ValidKnot(i) ? knots_[i].Knot() : Point3(); }

void Spline3D::SetKnotPoint(int i, const Point3& p) {
  if (!ValidKnot(i)) return;
  knots_[i].SetKnot(p);
  InvalidateGeomCache();
}

Point3 Spline3D::GetInVec(int i) const {
  if (!ValidKnot(i)) return Point3();
  // The handle cache is built on first use, even from const readers.
  ComputeBezPoints();
  return handleIn_[i];
}

void Spline3D::SetInVec(int i, const Point3& p) {
  if (!ValidKnot(i)) return;
  knots_[i].SetInVec(p);
  InvalidateGeomCache();
}

Point3 Spline3D::GetOutVec(int i) const {
  if (!ValidKnot(i)) return Point3();
  ComputeBezPoints();
  return handleOut_[i];
}

void Spline3D::SetOutVec(int i, const Point3& p) {
  if (!ValidKnot(i)) return;
  knots_[i].SetOutVec(p);
  InvalidateGeomCache();
}

// A segment's material lives on its first knot, so the closing segment of a closed spline uses the
// last knot's.
int Spline3D::GetMatID(int seg) const { return ValidKnot(seg) ? knots_[seg].GetMatID() : 0; }

void Spline3D::SetMatID(int seg, int id) {
  if (ValidKnot(seg)) knots_[seg].SetMatID(id);
}

Point3 Spline3D::GetVert(int i) const {
  if (i < 0 || i >= Verts()) return Point3();
  // Three vertices per knot: 3k is the in handle, 3k + 1 the knot, 3k + 2 the out handle, so i = 7
  // is knot 2's out handle.
  int knot = i / 3;
  switch (i % 3) {
    case 0: return GetInVec(knot);
    case 1: return GetKnotPoint(knot);
    default: return GetOutVec(knot);
  }
}

// For automatic and corner knots ComputeHandles ignores the stored handles, so writing a handle
// changes the curve only on Bezier knot types.
void Spline3D::SetVert(int i, const Point3& p) {
  if (i < 0 || i >= Verts()) return;
  int knot = i / 3;
  switch (i % 3) {
    case 0: SetInVec(knot, p); break;
    case 1: SetKnotPoint(knot, p); break;
    default: SetOutVec(knot, p); break;
  }
}

void Spline3D::ComputeBezPoints() const {
  if (cacheValid_) return;
  // Handles come first because Controls reads them while the lengths are measured.
  ComputeHandles();
  ComputeLengths();
  cacheValid_ = true;
}

// Automatic knots take the direction from their previous to their next
// neighbour, with each handle a third of the way to that neighbour. Corner knots
// point each handle a third of the way along its own segment, so the handles
// carry the directions in and out of the corner. An open end mirrors the handle
// towards its only neighbour.
void Spline3D::ComputeHandles() const {
  int n = KnotCount();
  handleIn_.assign(n, Point3());
  handleOut_.assign(n, Point3());
  for (int i = 0; i < n; ++i) {
    const SplineKnot& k = knots_[i];
    Point3 p = k.Knot();
    if (k.Ktype() == KTYPE_BEZIER || k.Ktype() == KTYPE_BEZIER_CORNER) {
      handleIn_[i] = k.InVec();
      handleOut_[i] = k.OutVec();
      continue;
    }
    handleIn_[i] = handleOut_[i] = p;
    // A lone knot keeps both handles on itself.
    if (n < 2) continue;
    bool hasPrev = closed_ || i > 0;
    bool hasNext = closed_ || i + 1 < n;
    Point3 prev = hasPrev ? knots_[(i + n - 1) % n].Knot() : p;
    Point3 next = hasNext ? knots_[(i + 1) % n].Knot() : p;
    if (k.Ktype() == KTYPE_CORNER) {
      // A corner at an open end mirrors its only side: a first knot at x 0 with the next at x 3
      // gets in handle -1 and out handle 1.
      Point3 in = hasPrev ? (prev - p) / 3.0f : (p - next) / 3.0f;
      Point3 out = hasNext ? (next - p) / 3.0f : (p - prev) / 3.0f;
      handleIn_[i] = p + in;
      handleOut_[i] = p + out;
      continue;
    }
    // Neighbours at x 0 and 9 around a knot at x 3 give direction +x, an in handle 1 back at x 2
    // and an out handle 2 ahead at x 5. An open end copies the other side's length.
    Point3 dir = Normalize(next - prev);
    float inLength = (p - prev).Length() / 3.0f;
    float outLength = (next - p).Length() / 3.0f;
    if (!hasPrev) inLength = outLength;
    if (!hasNext) outLength = inLength;
    handleIn_[i] = p - dir * inLength;
    handleOut_[i] = p + dir * outLength;
  }
}

Spline3D::Segment Spline3D::Controls(int seg) const {
  int next = NextKnot(seg);
  Segment s;
  s.p0 = knots_[seg].Knot();
  s.p3 = knots_[next].Knot();
  // The line type comes from the segment's first knot.
  if (knots_[seg].Ltype() == LTYPE_LINE) {
    // Thirds of the chord make the cubic a straight line at constant speed.
    s.p1 = s.p0 + (s.p3 - s.p0) / 3.0f;
    s.p2 = s.p0 + (s.p3 - s.p0) * (2.0f / 3.0f);
  } else {
    s.p1 = handleOut_[seg];
    // A curved segment runs from the start knot's out handle to the next knot's in handle.
    s.p2 = handleIn_[next];
  }
  return s;
}

void Spline3D::ComputeLengths() const {
  int segs = Segments();
  // Each segment owns kSubdivisions + 1 cumulative lengths beginning at 0, and segStart_ holds the
  // running total before each segment.
  segLength_.assign(segs, 0.0);
  segStart_.assign(segs, 0.0);
  subLength_.assign(static_cast<size_t>(segs) * (kSubdivisions + 1), 0.0);
  double total = 0.0;
  for (int s = 0; s < segs; ++s) {
    Segment c = Controls(s);
    double* cum = &subLength_[static_cast<size_t>(s) * (kSubdivisions + 1)];
    double acc = 0.0;
    for (int j = 0; j < kSubdivisions; ++j) {
      double a = double(j) / kSubdivisions, b = double(j + 1) / kSubdivisions;
      // Gauss points on [-1, 1] are mapped into the sub-interval [a, b] as mid + half x.
      double half = 0.5 * (b - a), mid = 0.5 * (a + b);
      double sum = 0.0;
      for (int g = 0; g < 5; ++g)
        sum += kGaussW[g] * DLength(BezierDerivative(c.p0, c.p1, c.p2, c.p3, mid + half * kGaussX[g]));
      acc += sum * half;
      cum[j + 1] = acc;
    }
    segStart_[s] = total;
    segLength_[s] = acc;
    total += acc;
  }
  totalLength_ = total;
}

// Inverts the cumulative arc length of one segment: the sub-interval table
// brackets the answer, Newton steps (kept inside the bracket) refine it.
double Spline3D::SegmentParamAtFraction(int seg, double fraction) const {
  double length = segLength_[seg];
  if (length <= 0.0) return Clamp01(fraction);
  double target = Clamp01(fraction) * length;
  const double* cum = &subLength_[static_cast<size_t>(seg) * (kSubdivisions + 1)];
  // upper_bound - 1 finds the last cumulative entry not above target. Target equal to the whole
  // length would land one past the table, so the clamp keeps j on the last sub-interval.
  int j = static_cast<int>(std::upper_bound(cum, cum + kSubdivisions + 1, target) - cum) - 1;
  j = std::clamp(j, 0, kSubdivisions - 1);
  const double base = double(j) / kSubdivisions;
  double lo = base, hi = double(j + 1) / kSubdivisions;
  double remaining = target - cum[j];
  double span = cum[j + 1] - cum[j];
  // A sub-interval of zero length returns its start.
  if (span <= 0.0) return lo;
  Segment c = Controls(seg);
  // The first guess interpolates linearly inside the bracket.
  double t = lo + (hi - lo) * std::clamp(remaining / span, 0.0, 1.0);
  for (int iter = 0; iter < 20; ++iter) {
    // Arc length from the sub-interval start to t by the same Gauss rule.
    double half = 0.5 * (t - base), mid = 0.5 * (t + base);
    double arc = 0.0;
    for (int g = 0; g < 5; ++g)
      arc += kGaussW[g] * DLength(BezierDerivative(c.p0, c.p1, c.p2, c.p3, mid + half * kGaussX[g]));
    arc *= half;
    double error = arc - remaining;
    // The tolerance scales with the segment's length.
    if (std::fabs(error) <= 1e-9 * length) break;
    if (error > 0.0) hi = t; else lo = t;
    double speed = DLength(BezierDerivative(c.p0, c.p1, c.p2, c.p3, t));
    // Arc length grows with t at the curve's speed, which gives the Newton step. A zero speed, or
    // a step leaving the bracket, falls back to bisection. After 20 iterations the last t is
    // returned.
    double next = speed > 0.0 ? t - error / speed : 0.5 * (lo + hi);
    t = (next > lo && next < hi) ? next : 0.5 * (lo + hi);
  }
  return t;
}

void Spline3D::LocateSimple(double u, int& seg, double& t) const {
  int segs = Segments();
  // Four segments with u = 0.3 give segment 1 at t 0.2; u = 1 gives segment 3 at t 1. Every caller
  // shown rules out zero segments before this runs.
  double scaled = Clamp01(u) * segs;
  seg = std::min(static_cast<int>(std::floor(scaled)), segs - 1);
  t = scaled - seg;
}

void Spline3D::LocateNormalized(double u, int& seg, double& t) const {
  if (totalLength_ <= 0.0) {
    LocateSimple(u, seg, t);
    return;
  }
  double target = Clamp01(u) * totalLength_;
  int segs = Segments();
  // This picks the last segment starting at or before target.
  seg = static_cast<int>(std::upper_bound(segStart_.begin(), segStart_.end(), target) - segStart_.begin()) - 1;
  seg = std::clamp(seg, 0, segs - 1);
  // Skip zero-length segments at the target so the point lies on a real arc.
  while (seg + 1 < segs && segLength_[seg] <= 0.0) ++seg;
  // The arc-length fraction inside the chosen segment is then turned into a curve parameter.
  double local = segLength_[seg] > 0.0 ? (target - segStart_[seg]) / segLength_[seg] : 0.0;
  t = SegmentParamAtFraction(seg, local);
}

Point3 Spline3D::SegmentTangent(int seg, double t) const {
  Segment c = Controls(seg);
  DVec d = BezierDerivative(c.p0, c.p1, c.p2, c.p3, t);
  if (DLength(d) < 1e-12) {
    // A handle lying on its knot makes the derivative vanish at the end; the
    // direction there is the limit from inside the segment.
    double inside = t < 0.5 ? t + 1e-4 : t - 1e-4;
    d = BezierDerivative(c.p0, c.p1, c.p2, c.p3, inside);
    // If the derivative vanishes inside as well, the chord's direction is used, and a zero chord
    // gives the zero vector.
    if (DLength(d) < 1e-12) d = ToD(c.p3 - c.p0);
  }
  double l = DLength(d);
  if (l <= 0.0) return Point3();
  return Point3(d.x / l, d.y / l, d.z / l);
}

Point3 Spline3D::InterpBezier3D(int segment, float t, int ptype) const {
  // A bad segment index gives the first knot, or the origin when there are no knots.
  if (segment < 0 || segment >= Segments()) return KnotCount() > 0 ? knots_[0].Knot() : Point3();
  ComputeBezPoints();
  // Normalized t is read as a fraction of the segment's arc length; otherwise it is the raw cubic
  // parameter, clamped to [0, 1].
  double param = ptype == SPLINE_INTERP_NORMALIZED ? SegmentParamAtFraction(segment, t) : Clamp01(t);
  Segment c = Controls(segment);
  return BezierPoint(c.p0, c.p1, c.p2, c.p3, param);
}

Point3 Spline3D::TangentBezier3D(int segment, float t, int ptype) const {
  if (segment < 0 || segment >= Segments()) return Point3();
  ComputeBezPoints();
  double param = ptype == SPLINE_INTERP_NORMALIZED ? SegmentParamAtFraction(segment, t) : Clamp01(t);
  return SegmentTangent(segment, param);
}

Point3 Spline3D::InterpCurve3D(float u, int ptype) const {
  if (Segments() == 0) return KnotCount() > 0 ? knots_[0].Knot() : Point3();
  ComputeBezPoints();
  int seg;
  double t;
  if (ptype == SPLINE_INTERP_NORMALIZED) LocateNormalized(u, seg, t); else LocateSimple(u, seg, t);
  Segment c = Controls(seg);
  return BezierPoint(c.p0, c.p1, c.p2, c.p3, t);
}

Point3 Spline3D::TangentCurve3D(float u, int ptype) const {
  if (Segments() == 0) return Point3();
  ComputeBezPoints();
  int seg;
  double t;
  if (ptype == SPLINE_INTERP_NORMALIZED) LocateNormalized(u, seg, t); else LocateSimple(u, seg, t);
  return SegmentTangent(seg, t);
}

float Spline3D::SplineLength() const {
  ComputeBezPoints();
  return static_cast<float>(totalLength_);
}

float Spline3D::SegmentLength(int seg) const {
  if (seg < 0 || seg >= Segments()) return 0.0f;
  ComputeBezPoints();
  return static_cast<float>(segLength_[seg]);
}

void Spline3D::Reverse(BOOL keepZero) {
  int n = KnotCount();
  if (n < 2) return;
  // Segment j of the reversed spline is the old segment (n - 2 - j) mod n, so
  // line types and materials (kept on a segment's first knot) move with it.
  std::vector<SplineKnot> reversed(n);
  for (int j = 0; j < n; ++j) {
    const SplineKnot& old = knots_[n - 1 - j];
    // Open, n = 4: new knot 0 is old knot 3, and its segment owner is old knot (8 - 2 - 0) % 4 =
    // 2, the start of old segment 2, which ran between those knots. The modulo covers the wrap
    // segment of a closed spline.
    const SplineKnot& owner = knots_[(2 * n - 2 - j) % n];
    // In and out handles swap because the direction of travel reverses.
    SplineKnot k(old.Ktype(), owner.Ltype(), old.Knot(), old.OutVec(), old.InVec(), owner.GetMatID());
    reversed[j] = k;
  }
  if (closed_ && keepZero) {
    // Old knot 0 is at the end; bring it back to the front.
    std::rotate(reversed.begin(), reversed.end() - 1, reversed.end());
  }
  knots_ = std::move(reversed);
  InvalidateGeomCache();
}

void Spline3D::Transform(const Matrix3* tm) {
  if (!tm) return;
  for (SplineKnot& k : knots_) {
    // Stored handles are transformed even on automatic knots, which get theirs recomputed anyway.
    k.SetKnot(k.Knot() * (*tm));
    k.SetInVec(k.InVec() * (*tm));
    k.SetOutVec(k.OutVec() * (*tm));
  }
  InvalidateGeomCache();
}

Box3 Spline3D::GetBBox() const {
  Box3 box;
  box.Init();
  ComputeBezPoints();
  // Every curved segment lies inside the hull of its four controls, so knots plus handles bound
  // the curve, perhaps loosely.
  for (int i = 0; i < KnotCount(); ++i) {
    box += knots_[i].Knot();
    box += handleIn_[i];
    box += handleOut_[i];
  }
  return box;
}

int Spline3D::IsClockWise() const {
  int n = KnotCount();
  double area = 0.0;
  for (int i = 0; i < n; ++i) {
    // Only knots in x and y are summed, handles ignored, and the wrap edge is included even on an
    // open spline.
    Point3 a = knots_[i].Knot(), b = knots_[(i + 1) % n].Knot();
    area += double(a.x) * b.y - double(b.x) * a.y;
  }
  return area < 0.0 ? 1 : 0;
}
