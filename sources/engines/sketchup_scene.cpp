/*
 * Turns host scene data into the values a SketchUp model file takes: unit codes and factors,
 * column-major transforms, range and size checks, spline samples for curve edges, and face
 * groupings. Each function is pure over its arguments and shares no state. The box and transform
 * helpers work in inches: SuUnitsForSystemType supplies the factor that SuTransform,
 * SuWithinModelRange and SuDiagonalMetres take. SuMeshElements is the only user of the union-find
 * class FaceSets.
 */
#include "engines/sketchup_scene.h"

#include <algorithm>
#include <cmath>
#include <limits>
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

// Host rows 0..2 become the first three columns (v[0..2], v[4..6], v[8..10]); v[3], v[7] and v[11]
// stay 0 from the value-initialised array.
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

bool SuWithinModelRange(const Box3& box, const Matrix3& objectTM, double unitFactor) {
  if (box.IsEmpty()) return true;
  const double limit = std::numeric_limits<float>::max();
  // The bits of corner choose max or min per axis: corner 5 (binary 101) is (max x, min y, max z).
  for (int corner = 0; corner < 8; ++corner) {
    const double p[3] = {corner & 1 ? box.pmax.x : box.pmin.x, corner & 2 ? box.pmax.y : box.pmin.y,
                         corner & 4 ? box.pmax.z : box.pmin.z};
    for (int axis = 0; axis < 3; ++axis) {
      double v = objectTM.GetRow(3)[axis];
      for (int k = 0; k < 3; ++k) v += p[k] * objectTM.GetRow(k)[axis];
      // Written as !(<=) so that a NaN coordinate also counts as out of range.
      if (!(std::fabs(v * unitFactor) <= limit)) return false;
    }
  }
  return true;
}

float SuDiagonalMetres(const Box3& box, float unitFactor) {
  if (box.IsEmpty()) return 0.0f;
  return static_cast<float>(Length(box.pmax - box.pmin) * unitFactor / kInchesPerMetre);
}

float SuDefinitionScale(float diagonalMetres, int antiBreak) {
  // Example: a 2 m diagonal with antiBreak 1 gives 39.37 * 2 / 10 = 7.874; 78.74 inches divided by
  // it is 10 inches.
  return static_cast<float>(kInchesPerMetre * diagonalMetres / std::pow(10.0, antiBreak));
}

std::vector<size_t> SuOrderAncestorsFirst(const std::vector<int>& depths) {
  std::vector<size_t> order(depths.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // Stable, so entries of equal depth keep their input order.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return depths[a] < depths[b]; });
  return order;
}

std::vector<std::vector<Point3>> SuCurveSegments(Spline3D& s, int steps) {
  std::vector<std::vector<Point3>> out;
  int knots = s.KnotCount();
  if (knots < 2) return out;
  // A closed spline has one segment per knot, the last one wrapping back to knot 0.
  int segs = s.Closed() ? knots : knots - 1;
  steps = std::max(0, steps);
  for (int k = 0; k < segs; ++k) {
    Point3 p1 = s.GetKnotPoint(k);
    Point3 p2 = s.GetKnotPoint(k + 1 < knots ? k + 1 : 0);
    std::vector<Point3> points{p1};
    for (int j = 1; j <= steps; ++j) {
      // u is a fraction of the whole spline: steps + 1 equal parts per segment. With steps 2 and 3
      // segments, k 1 and j 1 give u = 4/9.
      float u = static_cast<float>(k * (steps + 1) + j) / static_cast<float>((steps + 1) * segs);
      Point3 p = s.InterpCurve3D(u, 0);
      // Near-duplicate samples and samples on the chord add no edge, so a straight segment keeps
      // only its two knots.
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

namespace {

// Union-find over faces: each set's root is its lowest face.
class FaceSets {
 public:
  explicit FaceSets(size_t n) : parent_(n) { std::iota(parent_.begin(), parent_.end(), 0); }
  int Root(int f) {
    while (parent_[static_cast<size_t>(f)] != f) {
      int up = parent_[static_cast<size_t>(parent_[static_cast<size_t>(f)])];
      // Each visited face is linked to its grandparent, which shortens later walks.
      parent_[static_cast<size_t>(f)] = up;  // halve the path as it is walked
      f = up;
    }
    return f;
  }
  void Join(int a, int b) {
    int ra = Root(a), rb = Root(b);
    // The lower root always wins, which keeps every root the lowest face of its set.
    if (ra != rb) parent_[static_cast<size_t>(std::max(ra, rb))] = std::min(ra, rb);
  }

 private:
  std::vector<int> parent_;
};

}  // namespace

std::vector<std::vector<int>> SuMeshElements(const std::vector<std::array<uint32_t, 3>>& faces, uint32_t numVerts) {
  // Every face edge as (lower vertex, upper vertex, face); faces listed together share it.
  struct EdgeUse {
    uint64_t key;
    int face;
  };
  std::vector<EdgeUse> uses;
  uses.reserve(faces.size() * 3);
  for (size_t f = 0; f < faces.size(); ++f)
    for (int k = 0; k < 3; ++k) {
      uint32_t a = faces[f][static_cast<size_t>(k)], b = faces[f][static_cast<size_t>((k + 1) % 3)];
      if (a >= numVerts || b >= numVerts) continue;
      uses.push_back({(uint64_t(std::min(a, b)) << 32) | std::max(a, b), static_cast<int>(f)});
    }
  std::sort(uses.begin(), uses.end(), [](const EdgeUse& x, const EdgeUse& y) { return x.key < y.key; });
  FaceSets sets(faces.size());
  for (size_t i = 1; i < uses.size(); ++i)
    if (uses[i].key == uses[i - 1].key) sets.Join(uses[i - 1].face, uses[i].face);
  std::vector<std::vector<int>> elements;
  std::vector<int> elementOfRoot(faces.size(), -1);
  for (size_t f = 0; f < faces.size(); ++f) {
    int root = sets.Root(static_cast<int>(f));
    int& e = elementOfRoot[static_cast<size_t>(root)];
    // Faces are walked in ascending order and each root is its set's lowest face, so elements are
    // numbered in order of their lowest face.
    if (e < 0) {
      e = static_cast<int>(elements.size());
      elements.emplace_back();
    }
    elements[static_cast<size_t>(e)].push_back(static_cast<int>(f));
  }
  return elements;
}

bool SuCoplanarNormals(const std::array<double, 3>& n1, const std::array<double, 3>& n2) {
  double dot = n1[0] * n2[0] + n1[1] * n2[1] + n1[2] * n2[2];
  // The clamp keeps a dot product rounded just past ±1 from making acos return NaN.
  double angle = std::acos(std::clamp(dot, -1.0, 1.0)) * 180.0 / 3.1415927410125732;
  return angle < 0.01;
}

}  // namespace bvn
