/*
 * Flattens a shape's interpolated lines into one list of double points, each carrying its height
 * in z, and rejects the list when any coordinate is NaN or infinite.
 */
#include "engines/terrain_input.h"

#include <cmath>

namespace bvn {

std::vector<WorkerPoint> ShapeContourPoints(const PolyShape& shape) {
  std::vector<WorkerPoint> points;
  for (int li = 0; li < shape.numLines; ++li) {
    const PolyLine& line = shape.lines[li];
    for (int pi = 0; pi < line.numPts; ++pi) {
      const Point3& p = line.pts[pi].p;
      points.push_back({p.x, p.y, p.z});
    }
  }
  return points;
}

Status CheckContourPoints(const std::vector<WorkerPoint>& points) {
  // Stops at the first bad point. An empty list succeeds.
  for (const WorkerPoint& p : points)
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
      return Status::Fail(StatusCode::InvalidParameter, "contour point not finite");
  return Status::Success();
}

}  // namespace bvn
