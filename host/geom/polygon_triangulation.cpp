// Triangulation of simple polygons (concave ones included) through a constrained Delaunay
// triangulation. The only place the poly mesh reaches into CGAL.
#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>

#include <list>
#include <vector>

namespace {

typedef CGAL::Exact_predicates_inexact_constructions_kernel K;
struct FaceInfo {
  int nesting = -1;
  bool Inside() const { return nesting % 2 == 1; }
};
typedef CGAL::Triangulation_vertex_base_with_info_2<int, K> Vb;
typedef CGAL::Triangulation_face_base_with_info_2<FaceInfo, K> Fbb;
typedef CGAL::Constrained_triangulation_face_base_2<K, Fbb> Fb;
typedef CGAL::Triangulation_data_structure_2<Vb, Fb> Tds;
typedef CGAL::Constrained_Delaunay_triangulation_2<K, Tds, CGAL::Exact_predicates_tag> Cdt;

// Floods the faces reachable from start without crossing a constraint with one nesting level;
// constrained edges met on the way seed the next level.
void MarkDomain(Cdt& cdt, Cdt::Face_handle start, int level, std::list<Cdt::Edge>& border) {
  if (start->info().nesting != -1) return;
  std::list<Cdt::Face_handle> queue{start};
  while (!queue.empty()) {
    Cdt::Face_handle fh = queue.front();
    queue.pop_front();
    if (fh->info().nesting != -1) continue;
    fh->info().nesting = level;
    for (int i = 0; i < 3; ++i) {
      Cdt::Edge e(fh, i);
      Cdt::Face_handle n = fh->neighbor(i);
      if (n->info().nesting != -1) continue;
      if (cdt.is_constrained(e)) border.push_back(e);
      else queue.push_back(n);
    }
  }
}

}  // namespace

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
  for (auto fh = cdt.all_faces_begin(); fh != cdt.all_faces_end(); ++fh) fh->info().nesting = -1;
  std::list<Cdt::Edge> border;
  MarkDomain(cdt, cdt.infinite_face(), 0, border);
  while (!border.empty()) {
    Cdt::Edge e = border.front();
    border.pop_front();
    Cdt::Face_handle n2 = e.first->neighbor(e.second);
    if (n2->info().nesting == -1) MarkDomain(cdt, n2, e.first->info().nesting + 1, border);
  }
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
