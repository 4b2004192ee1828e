// Terrain through contour points.
//
// The points arrive as one list of contour lines laid end to end, with nothing
// marking where a line ends. Consecutive points at the same height belong to
// one line and become a constraint edge, unless they lie much further apart than
// the line's usual spacing (then they are the end of one line and the start of
// the next at the same height); a line whose last point comes back near its
// first is closed. Points with the same plan position are merged (the first one
// keeps its height).
//
// The surface is the constrained Delaunay triangulation in plan. Flat triangles,
// whose three corners lie on one contour level, terrace valleys and ridges; each
// round of `iteration` replaces them by inserting a point at the triangle's
// centroid whose height is interpolated between the flat level and the nearest
// corner of another level found across the triangle's open (unconstrained)
// edges, weighted by the distances to both. A flat triangle closed in by its own
// contour (a summit, a pit, the ground beyond the outermost line) has no open way
// to another level: there the slope from the level behind the contour goes on,
// so a summit rises and a pit sinks, by less than the contour interval. Rounds
// stop early when no flat triangle is left, or when the next round's points
// would no longer fit the output section.
#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Projection_traits_xy_3.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>
#include <CGAL/spatial_sort.h>
#include <CGAL/Spatial_sort_traits_adapter_2.h>
#include <CGAL/property_map.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "worker_kinds.h"

namespace {

typedef CGAL::Exact_predicates_inexact_constructions_kernel Kernel;
typedef CGAL::Projection_traits_xy_3<Kernel> PlanTraits;
typedef CGAL::Triangulation_vertex_base_with_info_2<int32_t, PlanTraits> VertexBase;
typedef CGAL::Constrained_triangulation_face_base_2<PlanTraits> FaceBase;
typedef CGAL::Triangulation_data_structure_2<VertexBase, FaceBase> Tds;
typedef CGAL::Constrained_Delaunay_triangulation_2<PlanTraits, Tds, CGAL::Exact_predicates_tag>
    Cdt;
typedef Kernel::Point_3 Point;

// How much longer than the usual spacing of a contour line a link between two
// points at the same height may be before it counts as a gap between lines.
const double kLinkFactor = 8.0;
// How far the search for another contour level spreads from a flat triangle.
const size_t kSearchFaces = 48;

double PlanDistance2(const Point& a, const Point& b) {
  double dx = a.x() - b.x(), dy = a.y() - b.y();
  return dx * dx + dy * dy;
}

bool InputIsFinite(const TerrainInput& input) {
  for (const WorkerPoint& p : input.points)
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
  return true;
}

// Inserts the points in spatial order (each search starts next to the last
// point) and returns the vertex of every point.
std::vector<Cdt::Vertex_handle> InsertPoints(Cdt& cdt, const std::vector<Point>& points) {
  if (points.empty()) return {};
  std::vector<size_t> order(points.size());
  std::iota(order.begin(), order.end(), 0);
  typedef CGAL::Spatial_sort_traits_adapter_2<PlanTraits,
                                              CGAL::Pointer_property_map<Point>::const_type>
      SortTraits;
  CGAL::spatial_sort(order.begin(), order.end(), SortTraits(CGAL::make_property_map(points)));
  std::vector<Cdt::Vertex_handle> handles(points.size());
  Cdt::Face_handle hint;
  for (size_t i : order) {
    handles[i] = cdt.insert(points[i], hint);
    hint = handles[i]->face();
  }
  return handles;
}

// Pairs of input indices joined by a contour edge.
std::vector<std::pair<size_t, size_t>> ContourLinks(const std::vector<Point>& points) {
  std::vector<double> lengths;
  for (size_t i = 0; i + 1 < points.size(); ++i)
    if (points[i].z() == points[i + 1].z()) lengths.push_back(PlanDistance2(points[i], points[i + 1]));
  std::vector<std::pair<size_t, size_t>> links;
  if (lengths.empty()) return links;
  std::nth_element(lengths.begin(), lengths.begin() + lengths.size() / 2, lengths.end());
  double limit2 = lengths[lengths.size() / 2] * kLinkFactor * kLinkFactor;
  size_t runStart = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    bool runEnds = i + 1 == points.size() || points[i + 1].z() != points[i].z() ||
                   PlanDistance2(points[i], points[i + 1]) > limit2;
    if (!runEnds) {
      links.push_back({i, i + 1});
      continue;
    }
    if (i >= runStart + 2 && PlanDistance2(points[i], points[runStart]) <= limit2)
      links.push_back({i, runStart});
    runStart = i + 1;
  }
  return links;
}

bool IsFlat(Cdt::Face_handle f) {
  double z = f->vertex(0)->point().z();
  return f->vertex(1)->point().z() == z && f->vertex(2)->point().z() == z;
}

// The corner nearest to `centre` at a level other than z, searching outwards
// through unconstrained edges (and through contour edges too when
// crossContours is set); null when there is none close by.
Cdt::Vertex_handle OtherLevelNear(const Cdt& cdt, Cdt::Face_handle start, double z,
                                  const Point& centre, bool crossContours) {
  std::vector<Cdt::Face_handle> visited{start};
  for (size_t next = 0; next < visited.size() && visited.size() < kSearchFaces; ++next) {
    Cdt::Face_handle f = visited[next];
    Cdt::Vertex_handle best;
    for (int i = 0; i < 3; ++i) {
      if (f->is_constrained(i) && !crossContours) continue;
      Cdt::Face_handle g = f->neighbor(i);
      if (cdt.is_infinite(g) || std::find(visited.begin(), visited.end(), g) != visited.end())
        continue;
      Cdt::Vertex_handle v = g->vertex(g->index(f));
      if (v->point().z() != z) {
        if (best == Cdt::Vertex_handle() || PlanDistance2(v->point(), centre) < PlanDistance2(best->point(), centre))
          best = v;
      } else {
        visited.push_back(g);
      }
    }
    if (best != Cdt::Vertex_handle()) return best;
  }
  return Cdt::Vertex_handle();
}

// Points that lift (or lower) the flat triangles of the current triangulation.
std::vector<Point> FlatTriangleFixes(const Cdt& cdt) {
  std::vector<Point> fixes;
  for (Cdt::Finite_faces_iterator f = cdt.finite_faces_begin(); f != cdt.finite_faces_end(); ++f) {
    if (!IsFlat(f)) continue;
    const Point &a = f->vertex(0)->point(), &b = f->vertex(1)->point(), &c = f->vertex(2)->point();
    double z0 = a.z();
    Point centre((a.x() + b.x() + c.x()) / 3, (a.y() + b.y() + c.y()) / 3, z0);
    // Across an open edge lies the level the ground runs towards; a triangle
    // closed in by its own contour (a summit, a pit, the ground beyond the last
    // line) continues the slope from the level behind that contour instead.
    bool enclosed = false;
    Cdt::Vertex_handle other = OtherLevelNear(cdt, f, z0, centre, false);
    if (other == Cdt::Vertex_handle()) {
      other = OtherLevelNear(cdt, f, z0, centre, true);
      enclosed = true;
    }
    if (other == Cdt::Vertex_handle()) continue;
    double d0 = std::sqrt(std::min({PlanDistance2(centre, a), PlanDistance2(centre, b),
                                    PlanDistance2(centre, c)}));
    double d1 = std::sqrt(PlanDistance2(centre, other->point()));
    if (!(d0 + d1 > 0)) continue;
    double step = (other->point().z() - z0) * d0 / (d0 + d1);
    double z = enclosed ? z0 - step : z0 + step;
    fixes.emplace_back(centre.x(), centre.y(), z);
  }
  return fixes;
}

void WriteMesh(Cdt& cdt, WorkerMesh& mesh) {
  mesh.verts.clear();
  mesh.tris.clear();
  mesh.verts.reserve(cdt.number_of_vertices());
  for (Cdt::Finite_vertices_iterator v = cdt.finite_vertices_begin();
       v != cdt.finite_vertices_end(); ++v) {
    v->info() = static_cast<int32_t>(mesh.verts.size());
    mesh.verts.push_back({v->point().x(), v->point().y(), v->point().z()});
  }
  mesh.tris.reserve(cdt.number_of_faces());
  for (Cdt::Finite_faces_iterator f = cdt.finite_faces_begin(); f != cdt.finite_faces_end(); ++f)
    mesh.tris.push_back({f->vertex(0)->info(), f->vertex(1)->info(), f->vertex(2)->info()});
}

}  // namespace

WorkerExit BuildTerrain(const TerrainInput& input, uint64_t outputBytes, const ProgressFn& progress,
                        WorkerMesh& mesh) {
  if (!InputIsFinite(input)) return kExitBadInput;
  // Vertex indices are 32-bit in the output.
  if (input.points.size() >= static_cast<size_t>(INT32_MAX / 4)) return kExitTooLarge;
  std::vector<Point> points;
  points.reserve(input.points.size());
  for (const WorkerPoint& p : input.points) points.emplace_back(p.x, p.y, p.z);

  try {
    Cdt cdt;
    std::vector<Cdt::Vertex_handle> handles = InsertPoints(cdt, points);
    progress(0.2);
    for (auto [a, b] : ContourLinks(points))
      if (handles[a] != handles[b]) cdt.insert_constraint(handles[a], handles[b]);
    progress(0.4);

    const int rounds = std::clamp(input.iteration, 0, 1000);
    for (int round = 0; round < rounds; ++round) {
      std::vector<Point> fixes = FlatTriangleFixes(cdt);
      uint64_t grownVerts = cdt.number_of_vertices() + fixes.size();
      uint64_t grownFaces = cdt.number_of_faces() + 2 * fixes.size();
      if (fixes.empty() || MeshBlockBytes(grownVerts, grownFaces) > outputBytes) break;
      InsertPoints(cdt, fixes);
      progress(0.4 + 0.5 * (round + 1) / rounds);
    }
    WriteMesh(cdt, mesh);
  } catch (const CGAL::Failure_exception&) {
    return kExitComputation;
  }
  progress(0.95);
  return MeshBlockBytes(mesh.verts.size(), mesh.tris.size()) <= outputBytes ? kExitOk
                                                                            : kExitTooLarge;
}
