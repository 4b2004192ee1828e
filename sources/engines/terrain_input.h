// What K_Terrain hands the worker: the contour lines' points, each carrying its height in z.
#pragma once
#include <vector>

#include "engines/status.h"
#include "polyshp.h"
#include "worker/section_layout.h"

namespace bvn {

// K_Terrain's parameters; the member initialisers are the parameter block's defaults.
struct TerrainParams {
  int iteration = 10;  // refinement passes of the worker's surface (1 .. 100)
};

// Every point of every line of the shape (interpolated, in object space), line after line,
// as doubles. An empty shape gives no points.
std::vector<WorkerPoint> ShapeContourPoints(const PolyShape& shape);

// InvalidParameter when a point is not finite (the worker would refuse the whole input).
Status CheckContourPoints(const std::vector<WorkerPoint>& points);

}  // namespace bvn
