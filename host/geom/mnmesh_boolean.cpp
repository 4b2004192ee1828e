// Poly mesh booleans through CGAL's corefinement; maps and material ids are carried over
// from the first operand's nearest face, on the cut faces too.
//
// Operands must be closed surfaces without self-intersections; either kind of fault makes
// the operation fail cleanly instead of handing CGAL input it may not survive. Surfaces
// wound inside out are turned round first. The second operand's CGAL form is kept between
// calls while its geometry stays the same: a layout clipping thousands of pieces against
// one solid converts that solid once.
#include <CGAL/AABB_face_graph_triangle_primitive.h>
#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Polygon_mesh_processing/orientation.h>
#include <CGAL/Surface_mesh.h>

#include <CGAL/Polygon_mesh_processing/self_intersections.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "mnmesh.h"

namespace {

typedef CGAL::Exact_predicates_inexact_constructions_kernel K;
typedef CGAL::Surface_mesh<K::Point_3> SurfaceMesh;
typedef SurfaceMesh::Face_index FaceIndex;
namespace PMP = CGAL::Polygon_mesh_processing;

// One triangle of a poly mesh face, as corners of that face.
struct TriangleSource {
  int face;
  int corners[3];
};

bool ToSurfaceMesh(const MNMesh& m, SurfaceMesh& out, std::vector<TriangleSource>* sources) {
  std::vector<SurfaceMesh::Vertex_index> handle(static_cast<size_t>(m.numv));
  for (int i = 0; i < m.numv; ++i) {
    const Point3& p = m.v[i].p;
    handle[i] = out.add_vertex(K::Point_3(p.x, p.y, p.z));
  }
  std::vector<int> corners;
  for (int ff = 0; ff < m.numf; ++ff) {
    const MNFace& fc = m.f[ff];
    if (fc.GetFlag(MN_DEAD)) continue;
    for (int x : fc.vtx)
      if (x < 0 || x >= m.numv || m.v[x].GetFlag(MN_DEAD)) return false;
    m.GetTriangles(ff, corners);
    for (size_t c = 0; c + 2 < corners.size(); c += 3) {
      FaceIndex added = out.add_face(handle[fc.vtx[corners[c]]], handle[fc.vtx[corners[c + 1]]],
                                     handle[fc.vtx[corners[c + 2]]]);
      if (added == SurfaceMesh::null_face()) return false;  // not a manifold surface
      if (sources) sources->push_back({ff, {corners[c], corners[c + 1], corners[c + 2]}});
    }
  }
  // Vertices no face uses would make the surface look open.
  std::vector<SurfaceMesh::Vertex_index> unused;
  for (auto vi : out.vertices())
    if (out.is_isolated(vi)) unused.push_back(vi);
  for (auto vi : unused) out.remove_vertex(vi);
  out.collect_garbage();
  if (out.is_empty() || !CGAL::is_closed(out)) return false;
  if (!PMP::is_outward_oriented(out)) PMP::reverse_face_orientations(out);
  return true;
}

// What identifies an operand's geometry: its positions and its faces' corners.
uint64_t GeometryKey(const MNMesh& m) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](const void* data, size_t bytes) {
    const unsigned char* c = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < bytes; ++i) h = (h ^ c[i]) * 1099511628211ull;
  };
  mix(&m.numv, sizeof m.numv);
  mix(&m.numf, sizeof m.numf);
  for (int i = 0; i < m.numv; ++i) mix(&m.v[i].p, sizeof(Point3));
  for (int i = 0; i < m.numf; ++i) {
    const MNFace& fc = m.f[i];
    int dead = fc.GetFlag(MN_DEAD) ? 1 : 0;
    mix(&dead, sizeof dead);
    for (int j = 0; j < fc.deg; ++j) {
      int corner = fc.vtx[j];
      mix(&corner, sizeof corner);
    }
  }
  return h;
}

// The last second operand, converted and checked once.
struct OperandCache {
  uint64_t key = 0;
  bool valid = false;
  bool usable = false;
  SurfaceMesh mesh;
};

// Only the evaluation thread runs booleans; the cache is per thread all the same.
bool SecondOperand(const MNMesh& m, SurfaceMesh& out) {
  thread_local OperandCache cache;
  uint64_t key = GeometryKey(m);
  if (!cache.valid || cache.key != key) {
    cache.mesh.clear();
    cache.usable = ToSurfaceMesh(m, cache.mesh, nullptr) && !PMP::does_self_intersect(cache.mesh);
    cache.key = key;
    cache.valid = true;
  }
  if (cache.usable) out = cache.mesh;
  return cache.usable;
}

void Barycentric(const Point3& p, const Point3& a, const Point3& b, const Point3& c, float w[3]) {
  Point3 v0 = b - a, v1 = c - a, v2 = p - a;
  float d00 = v0 % v0, d01 = v0 % v1, d11 = v1 % v1, d20 = v2 % v0, d21 = v2 % v1;
  float den = d00 * d11 - d01 * d01;
  if (den == 0.0f) { w[0] = 1.0f; w[1] = w[2] = 0.0f; return; }
  w[1] = (d11 * d20 - d01 * d21) / den;
  w[2] = (d00 * d21 - d01 * d20) / den;
  w[0] = 1.0f - w[1] - w[2];
}

}  // namespace

bool MNMesh::MakeBoolean(MNMesh& m1, MNMesh& m2, int type, void*) {
  SurfaceMesh a, b, result;
  std::vector<TriangleSource> sourceOfA;
  bool ok = ToSurfaceMesh(m1, a, &sourceOfA) && SecondOperand(m2, b);
  // The nearest-face lookup needs the first operand as it was, before corefinement splits it.
  SurfaceMesh original = a;
  try {
    if (ok) {
      switch (type) {
        // Self-intersections are found where the operands meet, which is where they matter.
        case MESHBOOL_UNION:
          ok = PMP::corefine_and_compute_union(a, b, result, CGAL::parameters::throw_on_self_intersection(true));
          break;
        case MESHBOOL_INTERSECTION:
          ok = PMP::corefine_and_compute_intersection(a, b, result,
                                                      CGAL::parameters::throw_on_self_intersection(true));
          break;
        case MESHBOOL_DIFFERENCE:
          ok = PMP::corefine_and_compute_difference(a, b, result,
                                                    CGAL::parameters::throw_on_self_intersection(true));
          break;
        default: ok = false;
      }
    }
  } catch (const std::exception&) {
    ok = false;
  }
  const MNMesh first = m1;  // m1 may be this mesh
  ClearAndFree();
  if (!ok) return false;
  SetMapNum(first.MNum());
  std::vector<int> vertexOf(result.number_of_vertices() + result.number_of_removed_vertices(), -1);
  for (auto vi : result.vertices()) {
    const K::Point_3& p = result.point(vi);
    vertexOf[vi] = NewVert(Point3(float(CGAL::to_double(p.x())), float(CGAL::to_double(p.y())),
                                  float(CGAL::to_double(p.z()))));
  }
  typedef CGAL::AABB_face_graph_triangle_primitive<SurfaceMesh> Primitive;
  typedef CGAL::AABB_tree<CGAL::AABB_traits<K, Primitive>> Tree;
  Tree tree(faces(original).first, faces(original).second, original);
  std::vector<int> liveMaps;
  for (int mp = -NUM_HIDDENMAPS; mp < first.MNum(); ++mp)
    if (first.MapLive(mp)) {
      M(mp)->ClearFlag(MN_DEAD);
      liveMaps.push_back(mp);
    }
  for (auto fi : result.faces()) {
    int vv[3], k = 0;
    for (auto vi : CGAL::vertices_around_face(result.halfedge(fi), result)) {
      if (k < 3) vv[k] = vertexOf[vi];
      ++k;
    }
    if (k != 3) continue;
    int nf = NewFace(-1, 3, vv);
    // Which face of the first operand this triangle lies on (or nearest to).
    Point3 centre = (v[vv[0]].p + v[vv[1]].p + v[vv[2]].p) / 3.0f;
    auto hit = tree.closest_point_and_primitive(K::Point_3(centre.x, centre.y, centre.z));
    const TriangleSource& src = sourceOfA[static_cast<size_t>(hit.second)];
    const MNFace& sf = first.f[src.face];
    double dist2 = CGAL::to_double(CGAL::squared_distance(hit.first, K::Point_3(centre.x, centre.y, centre.z)));
    // Cut faces take the material of the first operand's face they lie nearest, so a piece
    // cut to a solid reads as the same material all round.
    f[nf].material = sf.material;
    f[nf].smGroup = dist2 < 1e-10 ? sf.smGroup : 0;
    for (int mp : liveMaps) {
      const MNMap* smap = first.M(mp);
      MNMap* map = M(mp);
      const Point3 a0 = first.v[sf.vtx[src.corners[0]]].p, a1 = first.v[sf.vtx[src.corners[1]]].p,
                   a2 = first.v[sf.vtx[src.corners[2]]].p;
      for (int c = 0; c < 3; ++c) {
        float w[3];
        Barycentric(v[vv[c]].p, a0, a1, a2, w);
        UVVert uv(0.0f, 0.0f, 0.0f);
        for (int q = 0; q < 3; ++q) uv += smap->v[smap->f[src.face].tv[src.corners[q]]] * w[q];
        map->f[nf].tv[c] = map->NewVert(uv);
      }
    }
  }
  FillInMesh();
  return true;
}
