// Tile preparation, slope boundary chains, slope solids and ridge bending.
#include "engines/tile_geometry.h"

#include <algorithm>
#include <cmath>

#include "Geom/matrix3.h"
#include "util/bit_scan.h"
#include "engines/mesh_query.h"

namespace bvn {

namespace {

bool LiveEdge(const MNMesh& m, int i) { return !m.e[i].GetFlag(MN_DEAD); }

// A quarter turn clockwise about +z, seen from above.
Point3 RightOf(const Point3& flatDir) { return VectorTransform(flatDir, RotateZMatrix(-1.5707964f)); }

// The face extrusion the slope solid needs: each connected group of the set moves along
// its group's normal and grows walls along its border; the walls follow the old faces.
void ExtrudeFaceGroups(MNMesh& mesh, const BitArray& faces, float height) {
  // MN_USER marks the set for the cluster builder. It is cleared again at the end so that it does
  // not leak into later calls.
  for (int i = 0; i < mesh.numf; ++i) mesh.f[i].SetFlag(MN_USER, faces[i]);
  MNFaceClusters clusters(mesh, MN_USER);
  mesh.ExtrudeFaceClusters(clusters);
  Tab<Point3> normals, centres;
  clusters.GetNormalsCenters(mesh, normals, centres);
  MNChamferData dirs;
  // A null normal array is passed when there are no clusters.
  mesh.GetExtrudeDirection(&dirs, &clusters, normals.Count() > 0 ? normals.Addr(0) : nullptr);
  // Each vertex moves by height along its extrusion direction. Vertices past the direction table
  // stay where they are.
  for (int i = 0; i < mesh.numv && i < dirs.vdir.Count(); ++i) mesh.P(i) += dirs.vdir[i] * height;
  for (int i = 0; i < mesh.numf; ++i) mesh.f[i].ClearFlag(MN_USER);
}

// Faces added after the first `before` that have an edge of the chain, selected alone.
void SelectChainWalls(MNMesh& mesh, int before, const BitArray& chain) {
  BitArray walls = FacesWithEdges(mesh, chain);
  // Every face's MN_SEL is overwritten, so any earlier selection is dropped.
  for (int i = 0; i < mesh.numf; ++i) mesh.f[i].SetFlag(MN_SEL, i >= before && walls[i]);
}

}  // namespace

void PrepareTileMesh(MNMesh& mesh, bool alignY, float scale) {
  mesh.Transform(ScaleMatrix(Point3(scale, scale, scale)));
  Box3 box = mesh.getBoundingBox();
  if (!box.IsEmpty()) {
    // The mesh is centred on X, and with alignY its lowest Y goes to 0. Z is left alone. For
    // example, x from 2 to 6 gives a shift of -4.
    Point3 shift(-box.Center().x, alignY ? -box.Min().y : 0.0f, 0.0f);
    mesh.Transform(TransMatrix(shift));
  }
  mesh.PrepForBoolean();
}

BitArray FindEdgeChain(MNMesh& mesh, bool top) {
  mesh.FillInMesh();
  struct EdgeRecord {
    int edge;
    Point3 p1, p2;  // p1 the lower end
  };
  BitArray open = OpenEdgeSet(mesh);
  std::vector<EdgeRecord> records;
  // Each open edge is stored with its ends ordered by height, so sorting can compare low ends and
  // high ends.
  for (int i = bvn::NextSet(open, 0); i >= 0; i = bvn::NextSet(open, i + 1)) {
    Point3 a = mesh.P(mesh.e[i].v1), b = mesh.P(mesh.e[i].v2);
    if (a.z > b.z) std::swap(a, b);
    records.push_back({i, a, b});
  }
  BitArray chain(mesh.nume);
  if (records.empty()) return chain;
  // For top, the first edge has the highest upper end (ties go by lower end); otherwise it has the
  // lowest lower end. The stable sort keeps edge-index order among full ties.
  std::stable_sort(records.begin(), records.end(), [top](const EdgeRecord& a, const EdgeRecord& b) {
    if (top) return a.p2.z != b.p2.z ? a.p2.z > b.p2.z : a.p1.z > b.p1.z;
    return a.p1.z != b.p1.z ? a.p1.z < b.p1.z : a.p2.z < b.p2.z;
  });
  chain.Set(records[0].edge);
  // The cosine of 30 degrees, about 0.866. Flat directions bending less than that at a joint still
  // count as one straight line.
  const double straight = std::cos(0.5235987912027583);
  while (true) {
    const int before = chain.NumberSet();
    BitArray chainVerts = VertsOfEdges(mesh, chain);
    // Each pass looks only at chain vertices that still touch open edges outside the chain. The
    // edge lists are rebuilt each pass.
    BitArray beside = EdgesTouchingVerts(mesh, chainVerts) & open & ~chain;
    BitArray joints = VertsOfEdges(mesh, beside) & chainVerts;
    const std::vector<std::vector<int>> edgesAt = EdgesAtVertices(mesh);
    for (int v = bvn::NextSet(joints, 0); v >= 0; v = bvn::NextSet(joints, v + 1)) {
      std::vector<int> around, others;
      for (int e : edgesAt[static_cast<size_t>(v)])
        if (open[e]) around.push_back(e);
      // The two neighbours are taken by lowest vertex index, not by chain membership. A vertex
      // with a single open edge is skipped.
      for (int e : around) others.push_back(mesh.e[e].OtherVert(v));
      std::sort(others.begin(), others.end());
      if (others.size() < 2) continue;
      Point3 dir1 = FlatNormal(mesh.P(v) - mesh.P(others[0]));
      Point3 dir2 = FlatNormal(mesh.P(others[1]) - mesh.P(v));
      if (double(dir1 % dir2) > straight)
        for (int e : around) chain.Set(e);
    }
    // The loop stops once a pass adds no edge, which happens at the latest when all open edges are
    // in the chain.
    if (chain.NumberSet() == before) break;
  }
  return chain;
}

MNMesh BuildSlopeSolid(const MNMesh& slope, float up, float down, const BitArray& eaveChain) {
  MNMesh upper = slope, lower = slope;
  upper.FillInMesh();
  lower.FillInMesh();
  const int faceCount = slope.numf;
  BitArray all(faceCount);
  all.SetAll();

  ExtrudeFaceGroups(upper, all, up);
  // faceCount is the face count before extrusion, so only the new walls that touch the eave chain
  // are selected.
  SelectChainWalls(upper, faceCount, eaveChain);

  for (int i = 0; i < lower.numf; ++i) lower.f[i].SetFlag(MN_USER);
  // Flipping lower's normals makes its extrusion by down run the opposite way to upper's.
  lower.FlipElementNormals(MN_USER);
  for (int i = 0; i < lower.numf; ++i) lower.f[i].ClearFlag(MN_USER);
  ExtrudeFaceGroups(lower, all, down);
  SelectChainWalls(lower, faceCount, eaveChain);

  upper += lower;
  for (int i = 0; i < upper.numv; ++i) upper.v[i].SetFlag(MN_USER);
  // Vertices of the two halves that lie within 0.001 of each other along their borders are welded,
  // which joins the shell.
  upper.WeldBorderVerts(0.001f, MN_USER);
  for (int i = 0; i < upper.numv; ++i) upper.v[i].ClearFlag(MN_USER);
  upper.CollapseDeadStructs();
  upper.FillInMesh();

  BitArray eaveWalls(upper.numf);
  // The eave walls selected in both halves are read back after the merge and compaction.
  for (int i = 0; i < upper.numf; ++i) eaveWalls.Set(i, upper.f[i].GetFlag(MN_SEL) && !upper.f[i].GetFlag(MN_DEAD));
  if (!eaveWalls.IsEmpty()) ExtrudeFaceGroups(upper, eaveWalls, up);
  upper.ClearFFlags(MN_SEL);
  upper.TessellateByCenters();
  upper.PrepForBoolean();
  return upper;
}

Point3 BendAlongSpline(const Point3& p, Spline3D& s) {
  const float length = s.SplineLength();
  // A zero or NaN length leaves the point where it is.
  if (!(length > 0.0f)) return p;
  float f = p.y / length;
  Point3 at, tangent;
  if (s.Closed()) {
    // On a closed spline, f wraps: p.y 150 on a length of 100 gives 0.5.
    f -= std::floor(f);
    at = s.InterpCurve3D(f, SPLINE_INTERP_NORMALIZED);
    tangent = s.TangentCurve3D(f, SPLINE_INTERP_NORMALIZED);
  } else {
    at = s.InterpCurve3D(std::clamp(f, 0.0f, 1.0f), SPLINE_INTERP_NORMALIZED);
    // The tangent is sampled just inside the ends, away from the end knots.
    tangent = Normalize(s.TangentCurve3D(std::clamp(f, 0.001f, 0.999f), SPLINE_INTERP_NORMALIZED));
    // An open spline is extended straight along its end tangent. For example, f 1.5 on a length of
    // 100 lands 50 past the end.
    if (f < 0.0f) at += tangent * f * length;
    if (f > 1.0f) at += tangent * (f - 1.0f) * length;
  }
  Point3 side = RightOf(FlatNormal(tangent));
  // x becomes an offset to the right of the flat tangent, y a distance along the spline, and z
  // stays a height.
  return at + side * p.x + Point3(0.0f, 0.0f, p.z);
}

// ---- set queries ----

BitArray OpenEdgeSet(const MNMesh& mesh) {
  BitArray open(mesh.nume);
  for (int i = 0; i < mesh.nume; ++i)
    if (LiveEdge(mesh, i) && (mesh.e[i].f1 < 0 || mesh.e[i].f2 < 0)) open.Set(i);
  return open;
}

BitArray VertsOfEdges(const MNMesh& mesh, const BitArray& edges) {
  BitArray verts(mesh.numv);
  for (int i = bvn::NextSet(edges, 0); i >= 0 && i < mesh.nume; i = bvn::NextSet(edges, i + 1)) {
    if (!LiveEdge(mesh, i)) continue;
    verts.Set(mesh.e[i].v1);
    verts.Set(mesh.e[i].v2);
  }
  return verts;
}

BitArray EdgesTouchingVerts(const MNMesh& mesh, const BitArray& verts) {
  BitArray edges(mesh.nume);
  for (int i = 0; i < mesh.nume; ++i)
    if (LiveEdge(mesh, i) && (verts[mesh.e[i].v1] || verts[mesh.e[i].v2])) edges.Set(i);
  return edges;
}

BitArray FacesWithEdges(const MNMesh& mesh, const BitArray& edges) {
  BitArray faces(mesh.numf);
  for (int i = 0; i < mesh.numf; ++i) {
    if (mesh.f[i].GetFlag(MN_DEAD)) continue;
    for (int j = 0; j < mesh.f[i].deg; ++j)
      if (edges[mesh.f[i].edg[j]]) {
        faces.Set(i);
        break;
      }
  }
  return faces;
}

Point3 FlatNormal(const Point3& v) {
  Point3 flat(v.x, v.y, 0.0f);
  float length = flat.Length();
  // A vertical or zero vector gives the zero vector rather than dividing by zero.
  return length > 0.0f ? flat / length : Point3(0.0f, 0.0f, 0.0f);
}

std::vector<std::vector<Point3>> EdgeRuns(const MNMesh& mesh, BitArray edges) {
  // The set is copied and sized to the edge count. Dead or looped edges are dropped from it below.
  edges.SetSize(mesh.nume, 1);
  std::vector<std::vector<int>> incident(static_cast<size_t>(mesh.numv));
  for (int i = bvn::NextSet(edges, 0); i >= 0; i = bvn::NextSet(edges, i + 1)) {
    const MNEdge& ed = mesh.e[i];
    if (ed.GetFlag(MN_DEAD) || ed.v1 == ed.v2) {
      edges.Clear(i);
      continue;
    }
    incident[ed.v1].push_back(i);
    incident[ed.v2].push_back(i);
  }
  std::vector<int> unused(static_cast<size_t>(mesh.numv), 0);
  for (int v = 0; v < mesh.numv; ++v) unused[v] = static_cast<int>(incident[v].size());
  auto nextEdge = [&](int v) {
    for (int e : incident[v])
      if (edges[e]) return e;
    return -1;
  };
  // A vertex that was part of a run never starts one, so one scan in index order finds
  // every run start.
  std::vector<char> passed(static_cast<size_t>(mesh.numv), 0);
  std::vector<std::vector<Point3>> runs;
  for (int start = 0; start < mesh.numv; ++start) {
    // A run starts only at a vertex with exactly one unused edge. A closed loop with no such
    // vertex therefore yields no run.
    if (passed[start] || unused[start] != 1) continue;
    std::vector<int> run = {start};
    passed[start] = 1;
    // At a branch the walk takes the first incident edge still in the set. Edges left over can
    // start later runs.
    for (int e = nextEdge(start); e >= 0; e = nextEdge(run.back())) {
      int other = mesh.e[e].OtherVert(run.back());
      run.push_back(other);
      passed[other] = 1;
      edges.Clear(e);
      --unused[mesh.e[e].v1];
      --unused[mesh.e[e].v2];
    }
    std::vector<Point3> points;
    for (int v : run) points.push_back(mesh.P(v));
    // A start whose edge was already used gives a single point, which is dropped.
    if (points.size() >= 2) runs.push_back(std::move(points));
  }
  return runs;
}

Spline3D PolylineSpline(const std::vector<Point3>& points) {
  Spline3D spline(KTYPE_CORNER, KTYPE_BEZIER, PARM_UNIFORM);
  // Each knot's handles sit on the point itself, so every segment is straight.
  for (const Point3& p : points) spline.AddKnot(SplineKnot(KTYPE_CORNER, LTYPE_LINE, p, p, p));
  spline.ComputeBezPoints();
  return spline;
}

}  // namespace bvn
