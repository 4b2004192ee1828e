// Copies are appended one step apart, then the run is trimmed by one plane at the
// fractional count; the Y run repeats the already trimmed X run.
#include "engines/array_engine.h"

#include <algorithm>
#include <cmath>

#include "engines/context_extent.h"
#include "engines/mesh_flags.h"

namespace {

struct Axis {
  float count, step, gap, start, size;
  Point3 forward, backward;  // the context axis and its opposite, in object space
};

// Appends copies of the mesh at step, 2·step, ... while count > i.
void RepeatAlong(MNMesh& mesh, const Axis& a) {
  if (!(a.count > 1.0f)) return;
  // Room for every copy up front: growing by doubling would move the mesh many times.
  size_t copies = static_cast<size_t>(std::ceil(std::min(a.count, 1.0e6f)));
  mesh.v.reserve(mesh.v.size() * copies);
  mesh.e.reserve(mesh.e.size() * copies);
  mesh.f.reserve(mesh.f.size() * copies);
  MNMesh step(mesh);
  Matrix3 move = TransMatrix(a.forward * a.step);
  for (int i = 1; a.count > static_cast<float>(i); ++i) {
    step.Transform(move);
    mesh += step;
  }
  step.ClearAndFree();
}

// Cuts the last, partial copy at the fractional count and drops what lies beyond.
// Returns whether it cut.
bool TrimAlong(MNMesh& mesh, const Axis& a, bool human) {
  float whole = std::floor(a.count), ceil = std::ceil(a.count);
  if (!(a.count > whole)) return false;
  float end = a.start + a.step * ceil - a.gap;
  Point3 normal;
  float offset;
  if (a.step >= 0.0f) {
    normal = a.backward;
    float cut = human ? end - a.size * (ceil - a.count) : a.start + a.step * a.count;
    offset = -cut;
  } else {
    normal = a.forward;
    float cut = human ? end - a.size * (a.count - whole) : a.start + a.step * a.count + a.size;
    offset = cut;
  }
  mesh.Slice(normal, offset, 0.0f, true, true, false, MN_SEL, 2);
  return true;
}

bool HasDeadElements(const MNMesh& mesh) {
  for (int i = 0; i < mesh.numv; ++i)
    if (mesh.V(i)->GetFlag(MN_DEAD)) return true;
  for (int i = 0; i < mesh.numf; ++i)
    if (mesh.F(i)->GetFlag(MN_DEAD)) return true;
  for (int i = 0; i < mesh.nume; ++i)
    if (mesh.E(i)->GetFlag(MN_DEAD)) return true;
  return false;
}

}  // namespace

void ArrayMesh(MNMesh& mesh, const Matrix3& tm, const Box3& box, ArrayParams p) {
  if (p.numx == 0.0f || p.numy == 0.0f) {
    mesh.Clear();
    return;
  }
  ContextExtent ext = MeasureContext(tm, box);
  Point3 size = ext.Size();
  if (p.useGap) {
    p.ofsx = size.x + p.gapx;
    p.ofsy = size.y + p.gapy;
  } else {
    p.gapx = p.ofsx - size.x;
    p.gapy = p.ofsy - size.y;
  }
  Axis x{p.numx, p.ofsx, p.gapx, ext.min.x, size.x, ContextAxis(ext, Point3(1, 0, 0)), ContextAxis(ext, Point3(-1, 0, 0))};
  Axis y{p.numy, p.ofsy, p.gapy, ext.min.y, size.y, ContextAxis(ext, Point3(0, 1, 0)), ContextAxis(ext, Point3(0, -1, 0))};
  RepeatAlong(mesh, x);
  bool trimmed = TrimAlong(mesh, x, p.human);
  RepeatAlong(mesh, y);
  trimmed = TrimAlong(mesh, y, p.human) || trimmed;
  // Slicing with remove leaves dead elements; the output has none.
  if (trimmed || HasDeadElements(mesh)) mesh.CollapseDeadStructs();
  mesh.InvalidateTopoCache(true);
  mesh.FillInMesh();
  ClearMeshSelection(mesh);
}
