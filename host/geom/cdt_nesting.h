// The constrained Delaunay triangulation that polygon filling and shape caps share, and its
// nesting marks: how many constraint lines a face lies inside. Odd depths are inside an
// outline (or an island in a hole), even ones outside. Internal to the geometry kernel.
#pragma once
#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>

#include <list>

namespace cdt_nesting {

typedef CGAL::Exact_predicates_inexact_constructions_kernel K;
struct FaceInfo {
  int nesting = -1;
  bool Inside() const { return nesting % 2 == 1; }
};
typedef CGAL::Triangulation_vertex_base_with_info_2<int, K> Vb;  // the caller's point index
typedef CGAL::Triangulation_face_base_with_info_2<FaceInfo, K> Fbb;
typedef CGAL::Constrained_triangulation_face_base_2<K, Fbb> Fb;
typedef CGAL::Triangulation_data_structure_2<Vb, Fb> Tds;
typedef CGAL::Constrained_Delaunay_triangulation_2<K, Tds, CGAL::Exact_predicates_tag> Cdt;

// Marks every face with its nesting depth: faces reachable from the outside without crossing
// a constraint get 0, and each constraint crossed adds one.
inline void MarkNesting(Cdt& cdt) {
  for (auto fh = cdt.all_faces_begin(); fh != cdt.all_faces_end(); ++fh) fh->info().nesting = -1;
  std::list<Cdt::Edge> border;
  auto flood = [&](Cdt::Face_handle start, int level) {
    if (start->info().nesting != -1) return;
    std::list<Cdt::Face_handle> queue{start};
    while (!queue.empty()) {
      Cdt::Face_handle fh = queue.front();
      queue.pop_front();
      if (fh->info().nesting != -1) continue;
      fh->info().nesting = level;
      for (int i = 0; i < 3; ++i) {
        Cdt::Edge e(fh, i);
        Cdt::Face_handle next = fh->neighbor(i);
        if (next->info().nesting != -1) continue;
        if (cdt.is_constrained(e)) border.push_back(e);
        else queue.push_back(next);
      }
    }
  };
  flood(cdt.infinite_face(), 0);
  while (!border.empty()) {
    Cdt::Edge e = border.front();
    border.pop_front();
    Cdt::Face_handle next = e.first->neighbor(e.second);
    if (next->info().nesting == -1) flood(next, e.first->info().nesting + 1);
  }
}

}  // namespace cdt_nesting
