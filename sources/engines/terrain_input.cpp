#include "engines/terrain_input.h"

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

}  // namespace bvn
