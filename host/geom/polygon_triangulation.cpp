// Triangulation of simple polygons (concave ones included) through a constrained Delaunay
// triangulation (the one the shape caps use too).
#include <vector>

#include "cdt_nesting.h"

using cdt_nesting::Cdt;
using cdt_nesting::K;

// xy holds n points (x0, y0, x1, y1 ...) of a counter-clockwise simple polygon. On success
// tris holds n - 2 counter-clockwise triangles as point indices. Fails on repeated points,
// self-intersections and other input that is not a simple polygon.
bool TriangulateSimplePolygon(const std::vector<double>& xy, std::vector<int>& tris) {
  const int n = static_cast<int>(xy.size() / 2);
  tris.clear();
  if (n < 3) return false;
  Cdt cdt;
  std::vector<Cdt::Vertex_handle> handles(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    handles[i] = cdt.insert(K::Point_2(xy[2 * i], xy[2 * i + 1]));
    handles[i]->info() = i;
  }
  if (static_cast<int>(cdt.number_of_vertices()) != n) return false;  // repeated points
  for (int i = 0; i < n; ++i) cdt.insert_constraint(handles[i], handles[(i + 1) % n]);
  if (static_cast<int>(cdt.number_of_vertices()) != n) return false;  // edges crossed
  cdt_nesting::MarkNesting(cdt);
  for (auto fh = cdt.finite_faces_begin(); fh != cdt.finite_faces_end(); ++fh) {
    if (!fh->info().Inside()) continue;
    for (int k = 0; k < 3; ++k) tris.push_back(fh->vertex(k)->info());
  }
  if (static_cast<int>(tris.size()) != 3 * (n - 2)) {
    tris.clear();
    return false;
  }
  return true;
}
