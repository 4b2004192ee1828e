// Triangle mesh deltas, computed through the poly mesh.
#include "meshdelta.h"

#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "mnmesh.h"
#include "tri_slice.h"

namespace {

// Edges lying in the cut plane that the removal left open: the cut made no new edge there,
// yet they bound the opening as much as the new ones do.
void SelectOpenEdgesInPlane(MNMesh& poly, Point3 N, float offset) {
  for (int ee = 0; ee < poly.nume; ++ee) {
    MNEdge& ed = poly.e[ee];
    if (ed.GetFlag(MN_DEAD) || ed.GetFlag(MN_SEL)) continue;
    if (N % poly.v[ed.v1].p - offset != 0.0f || N % poly.v[ed.v2].p - offset != 0.0f) continue;
    const bool f1 = ed.f1 >= 0 && !poly.f[ed.f1].GetFlag(MN_DEAD);
    const bool f2 = ed.f2 >= 0 && !poly.f[ed.f2].GetFlag(MN_DEAD);
    if (f1 != f2) ed.SetFlag(MN_SEL);
  }
}

// Whether two vertices of vset lie within thresh of each other, looked up on a grid of
// thresh-sized cells, so a weld that finds nothing costs no poly-mesh round trip.
bool AnyWithin(const Mesh& m, const BitArray& vset, float thresh) {
  if (!(thresh > 0.0f)) return false;
  const double cell = thresh;
  std::unordered_map<uint64_t, std::vector<int>> grid;
  auto key = [](int64_t x, int64_t y, int64_t z) {
    return (uint64_t(x) & 0x1FFFFF) | ((uint64_t(y) & 0x1FFFFF) << 21) | ((uint64_t(z) & 0x1FFFFF) << 42);
  };
  const float t2 = thresh * thresh;
  const int n = std::min(m.numVerts, vset.GetSize());
  for (int i = 0; i < n; ++i) {
    if (!vset[i]) continue;
    const Point3& p = m.verts[i];
    const int64_t cx = int64_t(std::floor(p.x / cell)), cy = int64_t(std::floor(p.y / cell)),
                  cz = int64_t(std::floor(p.z / cell));
    for (int64_t dx = -1; dx <= 1; ++dx)
      for (int64_t dy = -1; dy <= 1; ++dy)
        for (int64_t dz = -1; dz <= 1; ++dz) {
          auto it = grid.find(key(cx + dx, cy + dy, cz + dz));
          if (it == grid.end()) continue;
          for (int j : it->second)
            if ((m.verts[j] - p).LengthSquared() <= t2) return true;
        }
    grid[key(cx, cy, cz)].push_back(i);
  }
  return false;
}

}  // namespace

void MeshDelta::Slice(Mesh& m, Point3 N, float offset, bool split, bool remove, BitArray* fslice, Tab<int>*) {
  if (!split && !fslice && N.LengthSquared() > 0.0f) {
    // The common cut needs no poly mesh: it is made on the triangles themselves.
    Mesh out;
    SliceTriangles(Current(m), N, offset, remove, out);
    out.selLevel = Current(m).selLevel;
    result_ = std::move(out);
    pending_ = true;
    return;
  }
  MNMesh poly(Current(m));
  if (fslice)
    for (int ff = 0; ff < poly.numf; ++ff) poly.f[ff].SetFlag(MN_USER, (*fslice)[ff]);
  // The selections tell what this cut made, not what earlier ones did.
  poly.ClearVFlags(MN_SEL);
  poly.ClearEFlags(MN_SEL);
  poly.Slice(N, offset, 0.0f, split, remove, fslice != nullptr, MN_USER);
  poly.ClearFFlags(MN_USER);
  if (remove) SelectOpenEdgesInPlane(poly, N, offset);
  for (int ee = 0; ee < poly.nume; ++ee) {
    const MNEdge& ed = poly.e[ee];
    if (ed.GetFlag(MN_DEAD) || !ed.GetFlag(MN_SEL)) continue;
    poly.v[ed.v1].SetFlag(MN_SEL);
    poly.v[ed.v2].SetFlag(MN_SEL);
  }
  poly.CollapseDeadStructs();
  Mesh out;
  poly.OutToTri(out);
  out.selLevel = Current(m).selLevel;
  result_ = std::move(out);
  pending_ = true;
}

bool MeshDelta::WeldByThreshold(Mesh& m, const BitArray& vset, float thresh) {
  if (!AnyWithin(Current(m), vset, thresh)) return false;
  MNMesh poly(Current(m));
  for (int i = 0; i < poly.numv; ++i) poly.v[i].SetFlag(MN_USER, i < vset.GetSize() && vset[i]);
  if (!poly.WeldVertsByThreshold(thresh, MN_USER)) return false;
  poly.ClearVFlags(MN_USER);
  poly.CollapseDeadStructs();
  Mesh out;
  poly.OutToTri(out);
  out.selLevel = Current(m).selLevel;
  result_ = std::move(out);
  pending_ = true;
  return true;
}

void MeshDelta::Apply(Mesh& m) {
  if (!pending_) return;
  m = std::move(result_);
  ClearAllOps();
}
