// The minimal oriented bounding box of a mesh's vertices.
//
// The box comes from CGAL's optimal bounding box search (a rotation that makes
// the axis-aligned box of the rotated points as small as possible). Its corners
// are returned in a fixed order that does not depend on how that search labels
// the box's axes: w is the box axis closest to the world's z (pointing up), u the
// longer of the two others, v = w x u; corners 0-3 are the bottom face (lowest w)
// in the order (u min, v min), (u max, v min), (u max, v max), (u min, v max),
// counter-clockwise seen from above, and corners 4-7 the top face in the same
// order. Vertices all in one plane give a flat box whose top and bottom
// coincide; fewer than four vertices give their axis-aligned box.
//
// The search costs time in proportion to the hull points it is given, and a
// finely tessellated round mesh has nearly every vertex on its hull (a quarter
// of a million took most of a minute). Large meshes therefore search on a
// bounded stand-in of their hull: the hull of an even sample of the vertices
// plus the vertices extreme along a fan of directions, thinned evenly when it is
// still large. The box's extent along the axes found is then measured on every
// vertex, so the box always holds the whole mesh.
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/convex_hull_3.h>
#include <CGAL/optimal_bounding_box.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <iterator>

#include "worker_kinds.h"

namespace {

typedef CGAL::Exact_predicates_inexact_constructions_kernel Kernel;
typedef Kernel::Point_3 Point;
typedef Kernel::Vector_3 Vector;

struct Axes {
  std::array<Vector, 3> axis;  // u, v, w, unit length
};

// The rotation's rows are the box axes in world coordinates.
Axes AxesOf(const Kernel::Aff_transformation_3& rotation) {
  Axes axes;
  for (int r = 0; r < 3; ++r) {
    Vector a(rotation.m(r, 0), rotation.m(r, 1), rotation.m(r, 2));
    double len = std::sqrt(a.squared_length());
    axes.axis[r] = len > 0 ? a / len : Vector(r == 0, r == 1, r == 2);
  }
  return axes;
}

double Extent(const std::vector<Point>& points, const Vector& axis, double& low) {
  low = INFINITY;
  double high = -INFINITY;
  for (const Point& p : points) {
    double d = (p - CGAL::ORIGIN) * axis;
    low = std::min(low, d);
    high = std::max(high, d);
  }
  return high - low;
}

Axes OrderAxes(const Axes& found, const std::vector<Point>& points) {
  int up = 0;
  for (int i = 1; i < 3; ++i)
    if (std::fabs(found.axis[i].z()) > std::fabs(found.axis[up].z())) up = i;
  Vector w = found.axis[up].z() < 0 ? -found.axis[up] : found.axis[up];
  Vector first = found.axis[(up + 1) % 3], second = found.axis[(up + 2) % 3];
  double low;
  Vector u = Extent(points, first, low) >= Extent(points, second, low) ? first : second;
  Axes ordered;
  ordered.axis = {u, CGAL::cross_product(w, u), w};
  return ordered;
}

// Meshes up to this many vertices are searched on their whole hull.
constexpr size_t kWholeHullVerts = 4000;
// The sample of vertices whose hull stands in for a large mesh's hull.
constexpr size_t kSampleVerts = 20000;
// Hull points handed to the search at most.
constexpr size_t kSearchPoints = 1500;
// Directions on a sphere (in pairs, both ways) whose extreme vertices join the sample.
constexpr int kDirections = 64;

// Every k-th point, so that about `wanted` remain.
std::vector<Point> EvenSample(const std::vector<Point>& points, size_t wanted) {
  if (points.size() <= wanted) return points;
  std::vector<Point> sample;
  sample.reserve(wanted + 1);
  const double step = double(points.size()) / double(wanted);
  for (size_t i = 0; i < wanted; ++i) sample.push_back(points[static_cast<size_t>(i * step)]);
  return sample;
}

// The vertices farthest along and against each of a spiral of directions: the
// corners and flats of a box-like mesh that an even sample could step over.
std::vector<Point> ExtremePoints(const std::vector<Point>& points) {
  std::vector<Vector> directions;
  const double golden = std::numbers::pi * (3.0 - std::sqrt(5.0));
  for (int i = 0; i < kDirections; ++i) {
    double z = 1.0 - (i + 0.5) / kDirections;  // upper half: the pair covers the rest
    double r = std::sqrt(std::max(0.0, 1.0 - z * z));
    directions.emplace_back(r * std::cos(golden * i), r * std::sin(golden * i), z);
  }
  for (int i = 0; i < 3; ++i) directions.emplace_back(i == 0, i == 1, i == 2);
  std::vector<size_t> low(directions.size(), 0), high(directions.size(), 0);
  std::vector<double> lowD(directions.size(), INFINITY), highD(directions.size(), -INFINITY);
  for (size_t p = 0; p < points.size(); ++p) {
    const Vector v = points[p] - CGAL::ORIGIN;
    for (size_t d = 0; d < directions.size(); ++d) {
      const double along = v * directions[d];
      if (along < lowD[d]) { lowD[d] = along; low[d] = p; }
      if (along > highD[d]) { highD[d] = along; high[d] = p; }
    }
  }
  std::vector<Point> extremes;
  for (size_t d = 0; d < directions.size(); ++d) {
    extremes.push_back(points[low[d]]);
    extremes.push_back(points[high[d]]);
  }
  return extremes;
}

// The points the optimal box search works on for a large mesh; see the top.
std::vector<Point> SearchPoints(const std::vector<Point>& points) {
  std::vector<Point> candidates = EvenSample(points, kSampleVerts);
  std::vector<Point> extremes = ExtremePoints(points);
  candidates.insert(candidates.end(), extremes.begin(), extremes.end());
  std::vector<Point> hull;
  CGAL::extreme_points_3(candidates, std::back_inserter(hull));
  if (hull.size() <= kSearchPoints) return hull;
  std::vector<Point> search = EvenSample(hull, kSearchPoints);
  search.insert(search.end(), extremes.begin(), extremes.end());
  return search;
}

}  // namespace

namespace {
const unsigned int kSearchSeed = 20240611;
}  // namespace

WorkerExit BuildBoundingBox(const WorkerMesh& mesh, std::vector<WorkerPoint>& corners) {
  corners.clear();
  if (mesh.verts.empty()) return kExitOk;
  std::vector<Point> points;
  points.reserve(mesh.verts.size());
  for (const WorkerPoint& p : mesh.verts) points.emplace_back(p.x, p.y, p.z);

  Axes axes;
  axes.axis = {Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)};
  try {
    if (points.size() >= 4) {
      Kernel::Aff_transformation_3 rotation;
      // The search is randomised; a fixed seed gives the same box for the same mesh at
      // every run and on every platform, instead of one that differs in the last digits.
      const auto seeded = CGAL::parameters::random_seed(kSearchSeed);
      if (points.size() <= kWholeHullVerts) CGAL::oriented_bounding_box(points, rotation, seeded);
      else CGAL::oriented_bounding_box(SearchPoints(points), rotation, seeded);
      axes = AxesOf(rotation);
    }
  } catch (const CGAL::Failure_exception&) {
    return kExitComputation;
  }
  axes = OrderAxes(axes, points);

  std::array<double, 3> low{}, size{};
  for (int i = 0; i < 3; ++i) size[i] = Extent(points, axes.axis[i], low[i]);
  const int cornerBits[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int top = 0; top < 2; ++top) {
    for (const auto& bits : cornerBits) {
      Vector offset = axes.axis[0] * (low[0] + bits[0] * size[0]) +
                      axes.axis[1] * (low[1] + bits[1] * size[1]) +
                      axes.axis[2] * (low[2] + top * size[2]);
      corners.push_back({offset.x(), offset.y(), offset.z()});
    }
  }
  for (const WorkerPoint& c : corners)
    if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z)) return kExitComputation;
  return kExitOk;
}
