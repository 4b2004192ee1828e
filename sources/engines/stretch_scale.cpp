/*
 * Moves every vertex of the mesh by a stretch or a linear scale measured against the object's box.
 * MakeFrame repairs nothing itself; it takes the already repaired box and finds its corners, size,
 * center split and new corners in a frame turned like the context but without its translation or
 * scale. Stretched then moves each coordinate, per axis, by the new position of the side on its
 * side of the split. StretchScale records each vertex's offset so that map-preserve data, set up
 * before any vertex moves, can slide the texture coordinates afterwards.
 */
#include "engines/stretch_scale.h"

#include "engines/finite.h"
#include "engines/matrix_ops.h"

#include <cmath>
#include <vector>

namespace bvn {
namespace {

// Map channels 0 to 98 (all the host has, past the hidden ones) follow the surface.
constexpr int kPreservedMaps = 99;
// RepairScaleBox's least depth per axis; it keeps size from being zero.
constexpr float kThinnest = 0.001f;

// The old box and the new one, in the object's frame turned as the context is.
struct StretchFrame {
  Matrix3 tm, itm;
  Point3 minp, maxp, size;
  Point3 centp, newMin, newMax;
};

StretchFrame MakeFrame(const Matrix3& tm, const Box3& box, const ScaleParams& p) {
  StretchFrame s;
  s.tm = tm;
  s.itm = Inverse(tm);
  s.minp = s.itm * box.pmin;
  s.maxp = s.itm * box.pmax;
  Matrix3 turn = tm;
  turn.NoTrans();
  turn.NoScale();
  s.minp = turn * s.minp;
  s.maxp = turn * s.maxp;
  s.size = s.maxp - s.minp;
  s.centp = s.itm * (s.minp + s.size * p.center);
  s.newMin = s.minp + s.size * p.min;
  s.newMax = s.minp + s.size * p.max;
  return s;
}

Point3 Stretched(const StretchFrame& s, const Point3& p) {
  Point3 q = s.itm * p;
  for (int c = 0; c < 3; ++c) {
    // With defaults newMin equals minp and newMax equals maxp, so q is unchanged. With minp.x 0,
    // maxp.x 10 and max.x 1.5, newMax.x is 15, and q.x 8 (not below the center 5) becomes 15 - 2 =
    // 13: it keeps its distance of 2 from the right side.
    if (s.centp[c] > q[c])
      q[c] = s.newMin[c] + (q[c] - s.minp[c]);
    else
      q[c] = s.newMax[c] - (s.maxp[c] - q[c]);
  }
  return s.tm * q;
}

}  // namespace

// Example: n 5 (bits 101) gives (hi.x, lo.y, hi.z).
Point3 ScaleBoxCorner(int n, const Point3& lo, const Point3& hi) {
  return Point3((n & 4) ? hi.x : lo.x, (n & 2) ? hi.y : lo.y, (n & 1) ? hi.z : lo.z);
}

Box3 RepairScaleBox(const Box3& box) {
  // No axis is thickened here, since the cube already has a depth of 1 on each axis.
  if (box.IsEmpty()) return Box3(Point3(-0.5f, -0.5f, -0.5f), Point3(0.5f, 0.5f, 0.5f));
  Box3 out = box;
  // A thin axis grows upward from pmin, for example pmin.z 2 and pmax.z 2 give pmax.z 2.001.
  for (int a = 0; a < 3; ++a)
    if (out.pmax[a] - out.pmin[a] < kThinnest) out.pmax[a] = out.pmin[a] + kThinnest;
  return out;
}

Status StretchScale(MNMesh& mesh, const Matrix3& tm, const Box3& box, const ScaleParams& p) {
  if (!Finite(p.min) || !Finite(p.max) || !Finite(p.center))
    return Status::Fail(StatusCode::InvalidParameter, "min, max or center");
  // Checked before MakeFrame, which inverts tm.
  if (std::fabs(Determinant3(tm)) < 1e-12f) return Status::Fail(StatusCode::DegenerateInput, "context matrix");
  StretchFrame s = MakeFrame(tm, RepairScaleBox(box), p);

  MNMapPreserveData preserve;
  // Initialize runs while the vertices are still in their old places. Apply then gets each
  // vertex's offset from the moved array.
  if (p.preserveUv) {
    MapBitArray maps(false);
    for (int channel = 0; channel < kPreservedMaps; ++channel) maps.Set(channel);
    preserve.Initialize(mesh, maps);
  }
  std::vector<Point3> moved(static_cast<size_t>(mesh.numv));
  const Point3 factor = p.max - p.min;
  for (int v = 0; v < mesh.numv; ++v) {
    Point3& pos = mesh.P(v);
    // Scale mode maps the whole old span onto the new one: with factor.x 2, minp.x 0 and newMin.x
    // 1, x 3 goes to 1 + 6 = 7.
    Point3 to = p.scaleMode ? s.newMin + (pos - s.minp) * factor : Stretched(s, pos);
    moved[static_cast<size_t>(v)] = to - pos;
    pos = to;
  }
  if (p.preserveUv) preserve.Apply(mesh, moved.data(), mesh.numv);
  // Positions were written in place, so cached geometry data is stale until invalidated.
  mesh.InvalidateGeomCache();
  return Status::Success();
}

}  // namespace bvn
