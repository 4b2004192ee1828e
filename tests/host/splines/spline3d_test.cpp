#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "spline3d.h"

namespace {

SplineKnot Corner(Point3 p, int ltype = LTYPE_CURVE) { return SplineKnot(KTYPE_CORNER, ltype, p, p, p); }
SplineKnot Bezier(Point3 p, Point3 in, Point3 out, int ktype = KTYPE_BEZIER) {
  return SplineKnot(ktype, LTYPE_CURVE, p, in, out);
}

void ExpectNear(const Point3& a, const Point3& b, float eps) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

// Two Bezier segments with very unequal handles, so the simple parameter runs
// at a very uneven speed and the length-normalised one has real work to do.
Spline3D CurvedSpline() {
  Spline3D s;
  s.AddKnot(Bezier(Point3(0, 0, 0), Point3(-1, 0, 0), Point3(1, 0, 0)));
  s.AddKnot(Bezier(Point3(10, 10, 2), Point3(10, 1, 2), Point3(10, 15, 2)));
  s.AddKnot(Bezier(Point3(-5, 20, 0), Point3(0, 20, 0), Point3(-9, 20, 0)));
  return s;
}

// Arc length measured independently: a dense polyline through the simple parameter.
struct DenseCurve {
  std::vector<Point3> pts;
  std::vector<double> cum;
  explicit DenseCurve(const Spline3D& s, int samples = 200000) {
    for (int i = 0; i <= samples; ++i) {
      pts.push_back(s.InterpCurve3D(float(double(i) / samples), PARAM_SIMPLE));
      cum.push_back(i == 0 ? 0.0 : cum.back() + (pts[i] - pts[i - 1]).Length());
    }
  }
  double Length() const { return cum.back(); }
  // Arc length from the start to the sample closest to p.
  double ArcTo(const Point3& p) const {
    size_t best = 0;
    float bestD = 1e30f;
    for (size_t i = 0; i < pts.size(); ++i) {
      float d = (pts[i] - p).LengthSquared();
      if (d < bestD) { bestD = d; best = i; }
    }
    return cum[best];
  }
};

TEST(Spline3D, KnotListEditing) {
  Spline3D s;
  EXPECT_EQ(s.KnotCount(), 0);
  EXPECT_EQ(s.Segments(), 0);
  EXPECT_EQ(s.AddKnot(Corner(Point3(0, 0, 0))), 1);
  EXPECT_EQ(s.AddKnot(Corner(Point3(2, 0, 0))), 1);
  EXPECT_EQ(s.AddKnot(Corner(Point3(1, 0, 0)), 1), 1);  // inserted between
  EXPECT_EQ(s.AddKnot(Corner(Point3(9, 9, 9)), 7), 0);  // out of range: refused
  ASSERT_EQ(s.KnotCount(), 3);
  EXPECT_EQ(s.GetKnotPoint(1), Point3(1, 0, 0));
  EXPECT_EQ(s.Segments(), 2);
  s.SetClosed();
  EXPECT_EQ(s.Closed(), 1);
  EXPECT_EQ(s.Segments(), 3);
  EXPECT_EQ(s.DeleteKnot(0), 1);
  EXPECT_EQ(s.DeleteKnot(5), 0);
  EXPECT_EQ(s.KnotCount(), 2);
  EXPECT_EQ(s.GetKnotPoint(0), Point3(1, 0, 0));
  s.SetOpen();
  EXPECT_EQ(s.Segments(), 1);
  // Out-of-range reads answer defaults instead of reading past the list.
  EXPECT_EQ(s.GetKnotPoint(-1), Point3());
  EXPECT_EQ(s.GetInVec(2), Point3());
}

TEST(Spline3D, HandlesFollowKnotType) {
  Point3 p(5, 0, 0), in(4, -1, 0), out(7, 2, 0);
  Spline3D s;
  s.AddKnot(Corner(Point3(0, 0, 0)));
  s.AddKnot(SplineKnot(KTYPE_CORNER, LTYPE_CURVE, p, in, out));
  s.AddKnot(Bezier(Point3(10, 5, 0), Point3(9, 5, 0), Point3(11, 5, 0)));
  // A corner knot's stored handles are ignored: each points a third of the way along
  // its own segment.
  ExpectNear(s.GetInVec(1), p + (Point3(0, 0, 0) - p) / 3.0f, 1e-6f);
  ExpectNear(s.GetOutVec(1), p + (Point3(10, 5, 0) - p) / 3.0f, 1e-6f);
  s.SetKnot(1, Bezier(p, in, out, KTYPE_BEZIER_CORNER));
  EXPECT_EQ(s.GetInVec(1), in);
  EXPECT_EQ(s.GetOutVec(1), out);
  // An automatic knot points its handles from the previous to the next knot.
  s.SetKnot(1, SplineKnot(KTYPE_AUTO, LTYPE_CURVE, p, p, p));
  Point3 dir = Normalize(Point3(10, 5, 0) - Point3(0, 0, 0));
  ExpectNear(Normalize(s.GetOutVec(1) - p), dir, 1e-6f);
  ExpectNear(Normalize(p - s.GetInVec(1)), dir, 1e-6f);
}

TEST(Spline3D, RectangleCornersCarryTheirSegmentDirections) {
  // Corner records read the direction into a knot (knot - in handle) and out of it
  // (out handle - knot); a closed rectangle turns left by a quarter at every corner.
  const Point3 corners[] = {Point3(0, 0, 0), Point3(4, 0, 0), Point3(4, 2, 0), Point3(0, 2, 0)};
  Spline3D s;
  for (Point3 c : corners) s.AddKnot(SplineKnot(KTYPE_CORNER, LTYPE_LINE, c, c, c));
  s.SetClosed();
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    Point3 prev = corners[(k + 3) % 4], next = corners[(k + 1) % 4];
    ExpectNear(s.GetInVec(k), corners[k] + (prev - corners[k]) / 3.0f, 1e-6f);
    ExpectNear(s.GetOutVec(k), corners[k] + (next - corners[k]) / 3.0f, 1e-6f);
    Point3 in = Normalize(s.GetKnotPoint(k) - s.GetInVec(k));
    Point3 out = Normalize(s.GetOutVec(k) - s.GetKnotPoint(k));
    EXPECT_NEAR(DotProd(in, out), 0.0f, 1e-6f);
    EXPECT_GT(CrossProd(in, out).z, 0.0f);
    // GetKnot hands out the same handles, so a copied knot typed Bezier keeps the corner.
    EXPECT_EQ(s.GetKnot(k).OutVec(), s.GetOutVec(k));
  }
  // The curve between corners stays the straight side.
  ExpectNear(s.InterpCurve3D(1.0f / 6.0f, PARAM_NORMALIZED), Point3(2, 0, 0), 1e-4f);
  // An open end mirrors the handle of its only segment.
  s.SetOpen();
  ExpectNear(s.GetInVec(0), Point3(-4.0f / 3.0f, 0.0f, 0.0f), 1e-6f);
  ExpectNear(s.GetOutVec(3), Point3(-4.0f / 3.0f, 2.0f, 0.0f), 1e-6f);
}

TEST(Spline3D, AutoKnotMadeBezierKeepsTheCurve) {
  Spline3D s;
  s.AddKnot(Corner(Point3(0, 0, 0)));
  s.AddKnot(SplineKnot(KTYPE_AUTO, LTYPE_CURVE, Point3(5, 5, 0), Point3(), Point3()));
  s.AddKnot(Corner(Point3(10, 0, 0)));
  std::vector<Point3> before;
  for (int i = 0; i <= 10; ++i) before.push_back(s.InterpCurve3D(i / 10.0f));
  s.SetKnotType(1, KTYPE_BEZIER);
  for (int i = 0; i <= 10; ++i) ExpectNear(s.InterpCurve3D(i / 10.0f), before[i], 1e-6f);
  // And a copy of its knots into a new spline reproduces it.
  Spline3D copy;
  for (int k = 0; k < s.KnotCount(); ++k) copy.AddKnot(s.GetKnot(k));
  for (int i = 0; i <= 10; ++i) ExpectNear(copy.InterpCurve3D(i / 10.0f), before[i], 1e-6f);
}

TEST(Spline3D, StraightSegmentsByParameterType) {
  // An L of lengths 10 and 30 drawn as lines.
  Spline3D s;
  s.AddKnot(Corner(Point3(0, 0, 0), LTYPE_LINE));
  s.AddKnot(Corner(Point3(10, 0, 0), LTYPE_LINE));
  s.AddKnot(Corner(Point3(10, 30, 0), LTYPE_LINE));
  EXPECT_FLOAT_EQ(s.SplineLength(), 40.0f);
  EXPECT_FLOAT_EQ(s.SegmentLength(0), 10.0f);
  EXPECT_FLOAT_EQ(s.SegmentLength(1), 30.0f);
  EXPECT_FLOAT_EQ(s.SegmentLength(2), 0.0f);
  struct Case {
    float u;
    int ptype;
    Point3 point, tangent;
  };
  const Case cases[] = {
      {0.0f, PARAM_SIMPLE, Point3(0, 0, 0), Point3(1, 0, 0)},
      {0.25f, PARAM_SIMPLE, Point3(5, 0, 0), Point3(1, 0, 0)},
      {0.75f, PARAM_SIMPLE, Point3(10, 15, 0), Point3(0, 1, 0)},
      {0.2f, PARAM_NORMALIZED, Point3(8, 0, 0), Point3(1, 0, 0)},
      {0.25f, PARAM_NORMALIZED, Point3(10, 0, 0), Point3(0, 1, 0)},  // at a knot: the outgoing segment
      {0.5f, PARAM_NORMALIZED, Point3(10, 10, 0), Point3(0, 1, 0)},
      {1.0f, PARAM_NORMALIZED, Point3(10, 30, 0), Point3(0, 1, 0)},
      {1.5f, PARAM_NORMALIZED, Point3(10, 30, 0), Point3(0, 1, 0)},  // clamped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "u=" << c.u << " type=" << c.ptype);
    ExpectNear(s.InterpCurve3D(c.u, c.ptype), c.point, 1e-4f);
    ExpectNear(s.TangentCurve3D(c.u, c.ptype), c.tangent, 1e-5f);
  }
}

TEST(Spline3D, CornerCurveSegmentTangentIsNeverZero) {
  // Handles on the knots make the derivative vanish at the ends; the tangent
  // must still point along the segment.
  Spline3D s;
  s.AddKnot(Corner(Point3(0, 0, 0)));
  s.AddKnot(Corner(Point3(0, 4, 0)));
  ExpectNear(s.TangentCurve3D(0.0f), Point3(0, 1, 0), 1e-5f);
  ExpectNear(s.TangentCurve3D(1.0f), Point3(0, 1, 0), 1e-5f);
  ExpectNear(s.InterpCurve3D(0.5f, PARAM_NORMALIZED), Point3(0, 2, 0), 1e-4f);
}

TEST(Spline3D, NormalizedParameterIsAccurateOnCurves) {
  Spline3D s = CurvedSpline();
  DenseCurve dense(s);
  double length = dense.Length();
  EXPECT_NEAR(s.SplineLength(), length, 1e-5 * length);
  EXPECT_NEAR(s.SegmentLength(0) + s.SegmentLength(1), s.SplineLength(), 1e-4);
  for (float u : {0.05f, 0.2f, 0.37f, 0.5f, 0.61f, 0.8f, 0.97f}) {
    SCOPED_TRACE(u);
    EXPECT_NEAR(dense.ArcTo(s.InterpCurve3D(u, PARAM_NORMALIZED)) / length, u, 1e-4);
  }
  // The simple parameter on the same curve is far from length-proportional.
  EXPECT_GT(std::fabs(dense.ArcTo(s.InterpCurve3D(0.25f, PARAM_SIMPLE)) / length - 0.25), 0.01);
}

TEST(Spline3D, TangentMatchesTheCurveDirection) {
  Spline3D s = CurvedSpline();
  for (float u : {0.1f, 0.45f, 0.9f}) {
    for (int ptype : {PARAM_SIMPLE, PARAM_NORMALIZED}) {
      Point3 a = s.InterpCurve3D(u, ptype), b = s.InterpCurve3D(u + 1e-3f, ptype);
      Point3 t = s.TangentCurve3D(u, ptype);
      EXPECT_NEAR(t.Length(), 1.0f, 1e-5f);
      EXPECT_GT(t % Normalize(b - a), 0.999f);
    }
  }
}

TEST(Spline3D, ClosedSplineWrapsToItsFirstKnot) {
  Spline3D s;
  for (Point3 p : {Point3(0, 0, 0), Point3(10, 0, 0), Point3(10, 10, 0), Point3(0, 10, 0)})
    s.AddKnot(Corner(p, LTYPE_LINE));
  s.SetClosed();
  EXPECT_EQ(s.Segments(), 4);
  EXPECT_FLOAT_EQ(s.SplineLength(), 40.0f);
  ExpectNear(s.InterpCurve3D(1.0f, PARAM_NORMALIZED), Point3(0, 0, 0), 1e-4f);
  ExpectNear(s.InterpCurve3D(0.875f, PARAM_NORMALIZED), Point3(0, 5, 0), 1e-4f);
  ExpectNear(s.TangentCurve3D(0.875f, PARAM_NORMALIZED), Point3(0, -1, 0), 1e-5f);
  EXPECT_EQ(s.IsClockWise(), 0);
}

TEST(Spline3D, ReverseRunsTheSameCurveBackwards) {
  Spline3D open = CurvedSpline();
  open.SetLineType(0, LTYPE_LINE);  // a line type must follow its segment
  Spline3D closed = CurvedSpline();
  closed.SetClosed();
  for (Spline3D* original : {&open, &closed}) {
    Spline3D r = *original;
    r.Reverse(TRUE);  // a closed spline keeps its start, so u maps to 1 - u
    EXPECT_NEAR(r.SplineLength(), original->SplineLength(), 1e-4);
    for (float u : {0.0f, 0.3f, 0.5f, 0.8f, 1.0f})
      ExpectNear(r.InterpCurve3D(u, PARAM_NORMALIZED), original->InterpCurve3D(1.0f - u, PARAM_NORMALIZED), 1e-3f);
    // Away from knots, where a corner has two tangents.
    for (float u : {0.0f, 0.3f, 0.8f, 1.0f})
      ExpectNear(r.TangentCurve3D(u, PARAM_SIMPLE), -original->TangentCurve3D(1.0f - u, PARAM_SIMPLE), 1e-4f);
  }
  Spline3D kept = closed, plain = closed;
  kept.Reverse(TRUE);
  plain.Reverse();
  EXPECT_EQ(kept.GetKnotPoint(0), closed.GetKnotPoint(0));
  EXPECT_EQ(kept.GetKnotPoint(1), closed.GetKnotPoint(2));
  EXPECT_EQ(kept.GetInVec(0), closed.GetOutVec(0));
  EXPECT_EQ(plain.GetKnotPoint(0), closed.GetKnotPoint(2));
  EXPECT_EQ(plain.GetKnotPoint(2), closed.GetKnotPoint(0));
}

TEST(Spline3D, DegenerateSplinesAnswerSafely) {
  Spline3D empty;
  EXPECT_EQ(empty.InterpCurve3D(0.5f, PARAM_NORMALIZED), Point3());
  EXPECT_EQ(empty.SplineLength(), 0.0f);
  Spline3D single;
  single.AddKnot(Corner(Point3(1, 2, 3)));
  EXPECT_EQ(single.InterpCurve3D(0.7f), Point3(1, 2, 3));
  // All knots on one point: zero length, normalised falls back to the knots.
  Spline3D point;
  point.AddKnot(Corner(Point3(1, 1, 1)));
  point.AddKnot(Corner(Point3(1, 1, 1)));
  EXPECT_EQ(point.SplineLength(), 0.0f);
  ExpectNear(point.InterpCurve3D(0.5f, PARAM_NORMALIZED), Point3(1, 1, 1), 0.0f);
  // A NaN parameter reads as 0 instead of turning into a segment index.
  Spline3D curved = CurvedSpline();
  for (int ptype : {PARAM_SIMPLE, PARAM_NORMALIZED})
    EXPECT_EQ(curved.InterpCurve3D(std::nanf(""), ptype), curved.GetKnotPoint(0));
}

TEST(Spline3D, TransformMovesKnotsAndHandles) {
  Spline3D s = CurvedSpline();
  Point3 before = s.InterpCurve3D(0.4f, PARAM_NORMALIZED);
  Matrix3 tm = TransMatrix(Point3(1, 2, 3));
  s.Transform(&tm);
  ExpectNear(s.InterpCurve3D(0.4f, PARAM_NORMALIZED), before + Point3(1, 2, 3), 1e-4f);
  Box3 box = s.GetBBox();
  EXPECT_FLOAT_EQ(box.pmin.x, -9.0f + 1.0f);
  EXPECT_FLOAT_EQ(box.pmax.y, 20.0f + 2.0f);
}

}  // namespace
