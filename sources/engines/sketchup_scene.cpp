#include "engines/sketchup_scene.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace bvn {

SuUnits SuUnitsForSystemType(int type) {
  switch (type) {
    case 0: return {0, 1.0f};
    case 1: return {1, 12.0f};
    case 2: return {1, 63360.0f};
    case 3: return {2, 0.03937008f};
    case 4: return {3, 0.39370078f};
    case 5: return {4, 39.37008f};
    case 6: return {4, 39370.08f};
    default: return {0, 1.0f};
  }
}

std::array<double, 16> SuTransform(const Matrix3& tm, float unitFactor) {
  std::array<double, 16> v{};
  for (int r = 0; r < 3; ++r) {
    Point3 row = tm.GetRow(r);
    v[static_cast<size_t>(4 * r)] = row.x;
    v[static_cast<size_t>(4 * r + 1)] = row.y;
    v[static_cast<size_t>(4 * r + 2)] = row.z;
  }
  Point3 t = tm.GetRow(3) * unitFactor;
  v[12] = t.x;
  v[13] = t.y;
  v[14] = t.z;
  v[15] = 1.0;
  return v;
}

float SuDiagonalMetres(const Box3& box, float unitFactor) {
  if (box.IsEmpty()) return 0.0f;
  return static_cast<float>(Length(box.pmax - box.pmin) * unitFactor / kInchesPerMetre);
}

float SuDefinitionScale(float diagonalMetres, int antiBreak) {
  return static_cast<float>(kInchesPerMetre * diagonalMetres / std::pow(10.0, antiBreak));
}

std::vector<size_t> SuOrderAncestorsFirst(const std::vector<int>& depths) {
  std::vector<size_t> order(depths.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return depths[a] < depths[b]; });
  return order;
}

std::vector<std::vector<Point3>> SuCurveSegments(const Spline3D& s, int steps) {
  std::vector<std::vector<Point3>> out;
  int knots = s.KnotCount();
  if (knots < 2) return out;
  int segs = s.Closed() ? knots : knots - 1;
  steps = std::max(0, steps);
  for (int k = 0; k < segs; ++k) {
    Point3 p1 = s.GetKnotPoint(k);
    Point3 p2 = s.GetKnotPoint(k + 1 < knots ? k + 1 : 0);
    std::vector<Point3> points{p1};
    for (int j = 1; j <= steps; ++j) {
      float u = static_cast<float>(k * (steps + 1) + j) / static_cast<float>((steps + 1) * segs);
      Point3 p = s.InterpCurve3D(u, 0);
      if (Length(p - points.back()) < 1e-5f) continue;
      Point3 d1 = Normalize(p2 - p), d2 = Normalize(p - p1);
      if (DotProd(d2, d1) > 0.99999f) continue;  // on the straight chord
      points.push_back(p);
    }
    points.push_back(p2);
    out.push_back(std::move(points));
  }
  return out;
}

bool SuCoplanarNormals(const std::array<double, 3>& n1, const std::array<double, 3>& n2) {
  double dot = n1[0] * n2[0] + n1[1] * n2[1] + n1[2] * n2[2];
  double angle = std::acos(std::clamp(dot, -1.0, 1.0)) * 180.0 / 3.1415927410125732;
  return angle < 0.01;
}

}  // namespace bvn
