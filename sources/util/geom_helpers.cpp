// Geometry helpers shared by the plug-in classes.
#include "util/geom_helpers.h"

#include <limits>

float ClampFloat(float value, float low, float high) {
  if (low > value) return low;
  if (value > high) return high;
  return value;
}

float PointDistance(const Point3& a, const Point3& b) { return (a - b).Length(); }

Point3 FlatDirection(const Point3& v) {
  Point3 flat(v.x, v.y, 0.0f);
  return flat.Normalize();
}

std::vector<int32_t> BitIndices(const BitArray& bits) {
  std::vector<int32_t> indices;
  for (int i = bits.FirstSet(); i >= 0; i = bits.FirstSet(i + 1)) indices.push_back(i);
  return indices;
}

float PointToLineDistance(const Point3& p, const Point3& a, const Point3& b) {
  return ((b - a) ^ (p - a)).Length() / (b - a).Length();
}

float PointToSegmentDistance(const Point3& p, const Point3& a, const Point3& b) {
  if (a == b) return PointDistance(p, a);
  if ((p - a) % (b - a) < 0.0f) return PointDistance(p, a);
  if ((p - b) % (a - b) < 0.0f) return PointDistance(p, b);
  return PointToLineDistance(p, a, b);
}

// The list may come from a degenerate spline: with fewer than two points there
// is no segment to read, so a single point stands for itself and an empty list
// is infinitely far.
float PointToPolylineDistance(const Point3& p, std::vector<Point3> points) {
  if (points.empty()) return std::numeric_limits<float>::infinity();
  if (points.size() == 1) return PointDistance(p, points[0]);
  float best = PointToSegmentDistance(p, points[0], points[1]);
  for (size_t i = 1; i + 1 < points.size(); ++i) {
    float d = PointToSegmentDistance(p, points[i], points[i + 1]);
    if (d < best) best = d;
  }
  return best;
}
