// Map preservation under vertex moves.
#include "mnmesh.h"

#include <cmath>

namespace {

// The in-plane gradient of a value given at a triangle's corners; zero on degenerate ones.
// Worked in double: squared edge lengths of objects a hundred million million units
// across overflow a float, and the gradient would come out NaN.
Point3 Gradient(const Point3& p0, const Point3& p1, const Point3& p2, float s0, float s1, float s2) {
  const double e1[3] = {double(p1.x) - p0.x, double(p1.y) - p0.y, double(p1.z) - p0.z};
  const double e2[3] = {double(p2.x) - p0.x, double(p2.y) - p0.y, double(p2.z) - p0.z};
  auto dot = [](const double* u, const double* v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; };
  const double a = dot(e1, e1), b = dot(e1, e2), c = dot(e2, e2);
  const double det = a * c - b * b;
  if (!(std::fabs(det) > 1e-12 * (a * c)) || !std::isfinite(det)) return Point3(0.0f, 0.0f, 0.0f);
  const double r1 = double(s1) - s0, r2 = double(s2) - s0;
  // grad = x e1 + y e2 with grad . e1 = r1 and grad . e2 = r2.
  const double x = (r1 * c - r2 * b) / det, y = (r2 * a - r1 * b) / det;
  const Point3 grad(float(x * e1[0] + y * e2[0]), float(x * e1[1] + y * e2[1]), float(x * e1[2] + y * e2[2]));
  return std::isfinite(grad.x) && std::isfinite(grad.y) && std::isfinite(grad.z) ? grad : Point3(0.0f, 0.0f, 0.0f);
}

}  // namespace

void MNMapPreserveData::Initialize(MNMesh& mm, const MapBitArray& mapsToDo) {
  channels_.clear();
  for (int mp = 0; mp < mm.MNum(); ++mp) {
    if (!mapsToDo.Get(mp) || !mm.MapLive(mp)) continue;
    const MNMap* map = mm.M(mp);
    Channel ch;
    ch.mp = mp;
    ch.vertexOf.assign(static_cast<size_t>(map->numv), -1);
    ch.du.assign(static_cast<size_t>(map->numv), Point3(0.0f, 0.0f, 0.0f));
    ch.dv = ch.du;
    ch.dw = ch.du;
    std::vector<int> count(static_cast<size_t>(map->numv), 0);
    for (int ff = 0; ff < mm.numf && ff < map->numf; ++ff) {
      const MNFace& fc = mm.f[ff];
      const MNMapFace& mf = map->f[ff];
      if (fc.GetFlag(MN_DEAD) || fc.deg < 3 || mf.deg != fc.deg) continue;
      // Each corner's gradient comes from the triangle it makes with its two neighbours.
      for (int j = 0; j < fc.deg; ++j) {
        int jp = (j + fc.deg - 1) % fc.deg, jn = (j + 1) % fc.deg;
        int t = mf.tv[j];
        if (t < 0 || t >= map->numv) continue;
        const Point3 &p0 = mm.v[fc.vtx[j]].p, &p1 = mm.v[fc.vtx[jn]].p, &p2 = mm.v[fc.vtx[jp]].p;
        const UVVert &t0 = map->v[t], &t1 = map->v[mf.tv[jn]], &t2 = map->v[mf.tv[jp]];
        ch.du[t] += Gradient(p0, p1, p2, t0.x, t1.x, t2.x);
        ch.dv[t] += Gradient(p0, p1, p2, t0.y, t1.y, t2.y);
        ch.dw[t] += Gradient(p0, p1, p2, t0.z, t1.z, t2.z);
        ch.vertexOf[t] = fc.vtx[j];
        ++count[t];
      }
    }
    for (int t = 0; t < map->numv; ++t)
      if (count[t] > 1) {
        ch.du[t] /= float(count[t]);
        ch.dv[t] /= float(count[t]);
        ch.dw[t] /= float(count[t]);
      }
    channels_.push_back(std::move(ch));
  }
}

void MNMapPreserveData::Apply(MNMesh& mm, const Point3* delta, int numDeltas) {
  if (!delta) return;
  for (const Channel& ch : channels_) {
    MNMap* map = mm.M(ch.mp);
    if (!map || map->GetFlag(MN_DEAD)) continue;
    for (int t = 0; t < map->numv && t < static_cast<int>(ch.vertexOf.size()); ++t) {
      int vv = ch.vertexOf[t];
      if (vv < 0 || vv >= numDeltas) continue;
      const Point3& d = delta[vv];
      auto along = [&](const Point3& g) { return double(g.x) * d.x + double(g.y) * d.y + double(g.z) * d.z; };
      const UVVert moved = map->v[t] + UVVert(float(along(ch.du[t])), float(along(ch.dv[t])), float(along(ch.dw[t])));
      if (std::isfinite(moved.x) && std::isfinite(moved.y) && std::isfinite(moved.z)) map->v[t] = moved;
    }
  }
}
