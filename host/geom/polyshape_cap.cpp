// Caps over the closed lines of a shape: a constrained Delaunay triangulation
// of the lines in their common plane, keeping the triangles an odd number of
// lines deep (inside an outline, outside its holes, inside islands).
#include <cmath>
#include <vector>

#include "cdt_nesting.h"
#include "mesh.h"
#include "polyshp.h"

namespace {

using cdt_nesting::Cdt;
using cdt_nesting::K;

bool Usable(const PolyLine& line) { return line.IsClosed() && line.numPts >= 3; }

// Newell normal: its direction follows the line's winding, its length is twice the area.
void NewellNormal(const PolyLine& line, double n[3]) {
  n[0] = n[1] = n[2] = 0.0;
  for (int i = 0; i < line.numPts; ++i) {
    const Point3& a = line.pts[i].p;
    const Point3& b = line.pts[(i + 1) % line.numPts].p;
    n[0] += (double(a.y) - b.y) * (double(a.z) + b.z);
    n[1] += (double(a.z) - b.z) * (double(a.x) + b.x);
    n[2] += (double(a.x) - b.x) * (double(a.y) + b.y);
  }
}

// Plane axes u, v with u x v = n, so triangles counter-clockwise in (u, v) face n.
bool PlaneAxes(const PolyShape& shape, double u[3], double v[3]) {
  double best[3] = {0, 0, 0}, bestLength = 0.0;
  for (int i = 0; i < shape.numLines; ++i) {
    if (!Usable(shape.lines[i])) continue;
    double n[3];
    NewellNormal(shape.lines[i], n);
    double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (length > bestLength) {
      bestLength = length;
      for (int k = 0; k < 3; ++k) best[k] = n[k];
    }
  }
  if (bestLength <= 0.0) return false;
  double n[3] = {best[0] / bestLength, best[1] / bestLength, best[2] / bestLength};
  double a[3] = {0, 0, 0};
  a[std::fabs(n[0]) < 0.9 ? 0 : 1] = 1.0;
  // u = normalise(a x n), v = n x u.
  u[0] = a[1] * n[2] - a[2] * n[1];
  u[1] = a[2] * n[0] - a[0] * n[2];
  u[2] = a[0] * n[1] - a[1] * n[0];
  double ul = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
  for (int k = 0; k < 3; ++k) u[k] /= ul;
  v[0] = n[1] * u[2] - n[2] * u[1];
  v[1] = n[2] * u[0] - n[0] * u[2];
  v[2] = n[0] * u[1] - n[1] * u[0];
  return true;
}

}  // namespace

int PolyShape::MakeCap(TimeValue, MeshCapInfo& capInfo, int) {
  capInfo.Init();
  double u[3], v[3];
  if (!PlaneAxes(*this, u, v)) return 0;

  Cdt cdt;
  std::vector<CapVert> verts;
  std::vector<std::vector<Cdt::Vertex_handle>> handles(static_cast<size_t>(numLines));
  for (int l = 0; l < numLines; ++l) {
    if (!Usable(lines_[l])) continue;
    for (int i = 0; i < lines_[l].numPts; ++i) {
      const Point3& p = lines_[l].pts[i].p;
      double x = p.x * u[0] + p.y * u[1] + p.z * u[2];
      double y = p.x * v[0] + p.y * v[1] + p.z * v[2];
      size_t before = cdt.number_of_vertices();
      Cdt::Vertex_handle h = cdt.insert(K::Point_2(x, y));
      if (cdt.number_of_vertices() > before) {
        h->info() = static_cast<int>(verts.size());
        verts.push_back(CapVert{l, i});
      }
      handles[l].push_back(h);  // a repeated point shares the first one's vertex
    }
  }
  size_t pointCount = cdt.number_of_vertices();
  for (int l = 0; l < numLines; ++l) {
    const std::vector<Cdt::Vertex_handle>& ring = handles[l];
    for (size_t i = 0; i < ring.size(); ++i) {
      const Cdt::Vertex_handle& a = ring[i];
      const Cdt::Vertex_handle& b = ring[(i + 1) % ring.size()];
      if (a != b) cdt.insert_constraint(a, b);
    }
  }
  // Crossing lines make new vertices that no line point stands for.
  if (cdt.number_of_vertices() != pointCount) return 0;
  cdt_nesting::MarkNesting(cdt);

  for (const CapVert& cv : verts) capInfo.verts.Append(1, &cv);
  for (Cdt::Finite_faces_iterator f = cdt.finite_faces_begin(); f != cdt.finite_faces_end(); ++f) {
    if (!f->info().Inside()) continue;
    CapFace face;
    for (int k = 0; k < 3; ++k) {
      face.v[k] = f->vertex(k)->info();
      // Edge k of the cap face runs from corner k to corner k + 1, which is the
      // triangulation edge opposite corner k + 2.
      face.visible[k] = cdt.is_constrained(Cdt::Edge(f, (k + 2) % 3));
    }
    capInfo.faces.Append(1, &face);
  }
  return capInfo.faces.Count() > 0 ? 1 : 0;
}

MeshCapper::MeshCapper(const PolyShape& shape) : shape_(shape), polys_(static_cast<size_t>(shape.numLines)) {
  for (int i = 0; i < shape.numLines; ++i) polys_[i].Init(shape.lines[i]);
}

MeshCapPoly& MeshCapper::operator[](int poly) {
  if (poly < 0 || poly >= NumPolys()) {
    scratch_ = MeshCapPoly();
    return scratch_;
  }
  return polys_[poly];
}

int MeshCapper::CapMesh(Mesh& mesh, const MeshCapInfo& capInfo, BOOL flip, DWORD smooth, const Matrix3* tm,
                        int mtlID) {
  // Check every reference first so a mismatched cap adds nothing.
  for (int i = 0; i < capInfo.verts.Count(); ++i) {
    const CapVert& cv = capInfo.verts[i];
    if (cv.poly < 0 || cv.poly >= NumPolys() || cv.point < 0 || cv.point >= polys_[cv.poly].numVerts) return 0;
    int mapped = polys_[cv.poly].verts[cv.point];
    if (mapped < -1 || mapped >= mesh.numVerts) return 0;
  }
  for (int f = 0; f < capInfo.faces.Count(); ++f)
    for (int k : capInfo.faces[f].v)
      if (k < 0 || k >= capInfo.verts.Count()) return 0;

  std::vector<int> meshVert(static_cast<size_t>(capInfo.verts.Count()));
  for (int i = 0; i < capInfo.verts.Count(); ++i) {
    const CapVert& cv = capInfo.verts[i];
    int mapped = polys_[cv.poly].verts[cv.point];
    if (mapped < 0) {
      Point3 p = shape_.lines[cv.poly].pts[cv.point].p;
      if (tm) p = p * (*tm);
      mapped = mesh.numVerts;
      mesh.setNumVerts(mapped + 1, true);
      mesh.setVert(mapped, p);
      polys_[cv.poly].verts[cv.point] = mapped;
    }
    meshVert[i] = mapped;
  }
  int first = mesh.numFaces;
  mesh.setNumFaces(first + capInfo.faces.Count(), true);
  for (int f = 0; f < capInfo.faces.Count(); ++f) {
    const CapFace& cf = capInfo.faces[f];
    Face& face = mesh.faces[first + f];
    if (flip) {
      // Reversed corners 0, 2, 1: edges 0 -> 2, 2 -> 1, 1 -> 0.
      face.setVerts(meshVert[cf.v[0]], meshVert[cf.v[2]], meshVert[cf.v[1]]);
      face.setEdgeVisFlags(cf.visible[2], cf.visible[1], cf.visible[0]);
    } else {
      face.setVerts(meshVert[cf.v[0]], meshVert[cf.v[1]], meshVert[cf.v[2]]);
      face.setEdgeVisFlags(cf.visible[0], cf.visible[1], cf.visible[2]);
    }
    face.setSmGroup(smooth);
    face.setMatID(static_cast<MtlID>(mtlID < 0 ? 0 : mtlID));
  }
  return 1;
}
