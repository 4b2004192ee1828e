// Dash pattern of K_DashLine: every spline of a shape becomes a row of short open
// splines laid along it (dash, space, dash ... or dash, space, dot, space in
// dash-dot mode). The pattern is stretched so that a whole number of repeats
// fits each spline; on an open spline the last dash ends on the last knot.
#pragma once
#include "shape.h"
#include "engines/status.h"

namespace bvn {

// K_DashLine's parameters; the member initialisers are the parameter block's defaults.
struct DashLineParams {
  float dash = 5.0f;   // dash length, system units
  float space = 1.0f;  // gap between dash and dot (or dash and dash)
  float dot = 1.0f;    // dot length in dash-dot mode
  int dashSegs = 1;    // segments per dash (dashSegs + 1 knots, plus copied corners)
  int dotSegs = 1;     // segments per dot
  bool dashDot = false;
  bool optKnots = true;  // drop knots lying on a straight line between their neighbours
};

// The dashed form of shape. Steps and interpolation flags of shape are kept.
// Degenerate cases:
//  - dash, space or dot not a finite number: a copy of shape, unchanged (CheckDashParams
//    says InvalidParameter for it);
//  - dash or space not above 0: a copy of shape, unchanged;
//  - dash-dot with dot not above 0: plain dashes;
//  - a spline whose repeat count rounds to 0, or of zero length: no dashes for it;
//  - a spline whose dashes would need more than kMaxDashKnotsPerSpline knots:
//    kept as it is.
BezierShape DashedShape(BezierShape& shape, const DashLineParams& params);
// The same for a shape made on the spot (the SDK's shape queries are not const).
inline BezierShape DashedShape(BezierShape&& shape, const DashLineParams& params) { return DashedShape(shape, params); }
Status CheckDashParams(const DashLineParams& params);

// Above this the pattern is too fine for the spline to be worth dashing (the
// host would spend minutes and gigabytes building millions of splines).
constexpr double kMaxDashKnotsPerSpline = 4.0e6;

// Removes knots k (1 .. count-2, from the end down) that lie on the straight
// line between their current neighbours.
void RemoveStraightKnots(Spline3D& spline);

}  // namespace bvn
