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
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/optimal_bounding_box.h>

#include <array>
#include <cmath>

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
      CGAL::oriented_bounding_box(points, rotation);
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
