// Copies are laid one step apart, then the run is trimmed by one plane at the fractional
// count; the Y run repeats the already trimmed X run.
//
// The plane only changes the copies it crosses, so each copy is placed by what the plane
// does to it: copies wholly on the kept side are plain translated copies, copies wholly
// beyond it are never made, and only the copies it crosses are cut, one at a time, before
// they join the run. The run is then written once, straight into arrays of its final size,
// in bands over the cores: a thousand copies of a detailed object cost about the time it
// takes to write the result.
#include "engines/array.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <deque>
#include <optional>
#include <vector>

#include "engines/context_extent.h"
#include "engines/mesh_flags.h"
#include "util/bands.h"
#include "engines/mesh_query.h"

namespace bvn {
namespace {

struct Axis {
  float count, step, gap, start, size;
  Point3 forward, backward;  // the context axis and its opposite, in object space
};

// Copy 0 and every i >= 1 with count > i.
int64_t CopiesOf(float count) {
  if (!(count > 1.0f)) return 1;
  return static_cast<int64_t>(std::min(std::ceil(static_cast<double>(count)), double(INT_MAX)));
}

// The plane that trims the run at its fractional count; the part on the side the normal
// points away from goes. None when the count is whole.
struct TrimPlane {
  Point3 normal;
  float offset;
};

std::optional<TrimPlane> TrimFor(const Axis& a, bool human) {
  float whole = std::floor(a.count), ceil = std::ceil(a.count);
  if (!(a.count > whole)) return std::nullopt;
  float end = a.start + a.step * ceil - a.gap;
  if (a.step >= 0.0f) {
    float cut = human ? end - a.size * (ceil - a.count) : a.start + a.step * a.count;
    return TrimPlane{a.backward, -cut};
  }
  float cut = human ? end - a.size * (a.count - whole) : a.start + a.step * a.count + a.size;
  return TrimPlane{a.forward, cut};
}

// One copy of the run: a mesh moved by shift (the plain source, or a copy already cut).
struct Part {
  const MNMesh* mesh;
  Point3 shift;
};

struct Offsets {
  int64_t v = 0, e = 0, f = 0;
  std::vector<int64_t> mapv;  // per channel, index mp + NUM_HIDDENMAPS
};

bool HasDeadElements(const MNMesh& mesh) {
  for (int i = 0; i < mesh.numv; ++i)
    if (mesh.V(i)->GetFlag(MN_DEAD)) return true;
  for (int i = 0; i < mesh.numf; ++i)
    if (mesh.F(i)->GetFlag(MN_DEAD)) return true;
  for (int i = 0; i < mesh.nume; ++i)
    if (mesh.E(i)->GetFlag(MN_DEAD)) return true;
  return false;
}

int MapSlot(int mp) { return mp + NUM_HIDDENMAPS; }

// Writes one part into the run's arrays at its offsets, renumbering its references.
void WritePart(MNMesh& run, const Part& part, const Offsets& at) {
  const MNMesh& src = *part.mesh;
  const int vo = static_cast<int>(at.v), eo = static_cast<int>(at.e), fo = static_cast<int>(at.f);
  for (int i = 0; i < src.numv; ++i) {
    MNVert& d = run.v[vo + i];
    d = src.v[i];
    d.p += part.shift;
  }
  for (int i = 0; i < src.nume; ++i) {
    MNEdge d = src.e[i];
    d.v1 += vo;
    d.v2 += vo;
    d.f1 += d.f1 >= 0 ? fo : 0;
    d.f2 += d.f2 >= 0 ? fo : 0;
    run.e[eo + i] = d;
  }
  for (int i = 0; i < src.numf; ++i) {
    MNFace& d = run.f[fo + i];
    d = src.f[i];
    for (int j = 0; j < d.deg; ++j) d.vtx[j] += vo;
    for (int j = 0; j < d.deg; ++j) d.edg[j] += d.edg[j] >= 0 ? eo : 0;
  }
  for (int mp = -NUM_HIDDENMAPS; mp < run.MNum(); ++mp) {
    if (!bvn::MapLive(run, mp) || !bvn::MapLive(src, mp)) continue;
    const MNMap& sm = *src.M(mp);
    MNMap& dm = *run.M(mp);
    const int to = static_cast<int>(at.mapv[MapSlot(mp)]);
    for (int i = 0; i < sm.numv; ++i) dm.v[to + i] = sm.v[i];
    for (int i = 0; i < sm.numf && i < src.numf; ++i) {
      MNMapFace& d = dm.f[fo + i];
      d = sm.f[i];
      for (int j = 0; j < d.deg; ++j) d.tv[j] += to;
    }
  }
}

// Replaces the run's contents by the parts, in order. The source's map channels decide
// which channels are live; every part is cut from the same source, so they agree.
void WriteParts(MNMesh& run, const std::vector<Part>& parts) {
  std::vector<Offsets> at(parts.size());
  Offsets total;
  total.mapv.assign(static_cast<size_t>(run.MNum() + NUM_HIDDENMAPS), 0);
  for (size_t k = 0; k < parts.size(); ++k) {
    at[k] = total;
    const MNMesh& m = *parts[k].mesh;
    total.v += m.numv;
    total.e += m.nume;
    total.f += m.numf;
    for (int mp = -NUM_HIDDENMAPS; mp < run.MNum(); ++mp)
      if (bvn::MapLive(m, mp)) total.mapv[MapSlot(mp)] += m.M(mp)->numv;
  }
  run.setNumVerts(static_cast<int>(total.v));
  run.setNumEdges(static_cast<int>(total.e));
  run.setNumFaces(static_cast<int>(total.f));  // live map channels follow
  for (int mp = -NUM_HIDDENMAPS; mp < run.MNum(); ++mp)
    if (bvn::MapLive(run, mp)) run.M(mp)->setNumVerts(static_cast<int>(total.mapv[MapSlot(mp)]));
  bvn::ForBands(static_cast<int64_t>(parts.size()), [&](int64_t begin, int64_t end) {
    for (int64_t k = begin; k < end; ++k) WritePart(run, parts[k], at[k]);
  });
}

// Lowest and highest value of normal · p over the mesh's live vertices.
std::pair<float, float> ExtentAlong(const MNMesh& mesh, const Point3& normal) {
  float lo = INFINITY, hi = -INFINITY;
  for (int i = 0; i < mesh.numv; ++i) {
    const MNVert& vert = mesh.v[i];
    if (vert.GetFlag(MN_DEAD)) continue;
    float d = normal % vert.p;
    lo = std::min(lo, d);
    hi = std::max(hi, d);
  }
  return {lo, hi};
}

// Copy k cut by the trim plane, compacted and unselected like the rest of the run.
void CutCopy(MNMesh& piece, const Point3& shift, const TrimPlane& plane) {
  piece.Transform(TransMatrix(shift));
  Point3 normal = plane.normal;
  piece.Slice(normal, plane.offset, 0.0f, true, true, false, MN_SEL, TRIANGULATION_ENHANCED_2024);
  piece.CollapseDeadStructs();
  piece.FillInMesh();
  ClearMeshSelection(piece);
}

// Turns the mesh into its run of copies along the axis, trimmed at the fractional count.
void BuildRun(MNMesh& mesh, const Axis& a, bool human) {
  const int64_t copies = CopiesOf(a.count);
  const std::optional<TrimPlane> trim = TrimFor(a, human);
  if (copies == 1 && !trim) return;
  // The mesh becomes the run; it starts empty, with the source's flags and live channels.
  const MNMesh source(std::move(mesh));
  mesh.CopyFlags(source);
  mesh.SetMapNum(source.MNum());
  for (int mp = -NUM_HIDDENMAPS; mp < source.MNum(); ++mp)
    if (bvn::MapLive(source, mp)) mesh.InitMap(mp);
  const Point3 step = a.forward * a.step;
  std::pair<float, float> extent{0.0f, 0.0f};
  if (trim) extent = ExtentAlong(source, trim->normal);
  std::deque<MNMesh> cut;
  std::vector<Part> parts;
  for (int64_t k = 0; k < copies; ++k) {
    const Point3 shift = step * static_cast<float>(k);
    if (!trim) {
      parts.push_back({&source, shift});
      continue;
    }
    // Distances of the copy's nearest and farthest points from the plane, with room for
    // rounding: a copy within it of the plane is cut exactly rather than guessed.
    const float along = trim->normal % shift;
    const float lo = extent.first + along - trim->offset, hi = extent.second + along - trim->offset;
    const float slack = 1e-5f * (std::fabs(extent.first) + std::fabs(extent.second) + std::fabs(along) +
                                 std::fabs(trim->offset) + 1.0f);
    if (lo > slack) {
      parts.push_back({&source, shift});
    } else if (hi >= -slack) {
      cut.emplace_back(source);
      CutCopy(cut.back(), shift, *trim);
      parts.push_back({&cut.back(), Point3(0.0f, 0.0f, 0.0f)});
    }
  }
  WriteParts(mesh, parts);
}

// Whether copies x rows of the mesh still index with ints; a cut copy can at most double.
bool RunFitsIndices(const MNMesh& mesh, int64_t copies) {
  int64_t largest = std::max<int64_t>(std::max<int64_t>(mesh.numv, mesh.nume), mesh.numf);
  for (int mp = -NUM_HIDDENMAPS; mp < mesh.MNum(); ++mp)
    if (bvn::MapLive(mesh, mp)) largest = std::max<int64_t>(largest, mesh.M(mp)->numv);
  return largest == 0 || copies <= INT_MAX / 2 / largest;
}

// Bytes of one copy of the mesh, counting each face's corner lists (vertices and edges,
// and each map's vertices) as if they had storage of their own: at most what a host
// that keeps short lists inside the face needs.
double CopyBytes(const MNMesh& mesh) {
  double bytes = double(mesh.numv) * sizeof(MNVert) + double(mesh.nume) * sizeof(MNEdge) + double(mesh.numf) * sizeof(MNFace);
  double corners = 0.0;
  for (int i = 0; i < mesh.numf; ++i) corners += mesh.f[i].deg;
  bytes += 2.0 * corners * sizeof(int);
  for (int mp = -NUM_HIDDENMAPS; mp < mesh.MNum(); ++mp) {
    if (!bvn::MapLive(mesh, mp)) continue;
    const MNMap& map = *mesh.M(mp);
    bytes += double(map.numv) * sizeof(UVVert) + double(map.numf) * sizeof(MNMapFace) + corners * sizeof(int);
  }
  return bytes;
}

}  // namespace

double ArrayResultBytes(const MNMesh& mesh, float numx, float numy) {
  if (numx == 0.0f || numy == 0.0f) return 0.0;
  return CopyBytes(mesh) * double(CopiesOf(numx)) * double(CopiesOf(numy));
}

bool ArrayParamsAreFinite(const ArrayParams& p) {
  for (float v : {p.numx, p.numy, p.ofsx, p.ofsy, p.gapx, p.gapy})
    if (!std::isfinite(v)) return false;
  return true;
}

Status ArrayMesh(MNMesh& mesh, const Matrix3& tm, const Box3& box, ArrayParams p) {
  // A count, offset or gap that is not a number would place every copy at NaN.
  if (!ArrayParamsAreFinite(p)) return Status::Fail(StatusCode::InvalidParameter, "not a finite number");
  if (p.numx == 0.0f || p.numy == 0.0f) {
    mesh.Clear();
    return Status::Success();
  }
  if (!RunFitsIndices(mesh, CopiesOf(p.numx) * CopiesOf(p.numy)))
    return Status::Fail(StatusCode::TooLarge, "more elements than a mesh can index");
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
  mesh.FillInMesh();
  if (HasDeadElements(mesh)) mesh.CollapseDeadStructs();
  mesh.FillInMesh();
  // The run is unselected as a whole; clearing the source once (and each cut copy) is the
  // same as clearing the millions of elements of the result.
  ClearMeshSelection(mesh);
  BuildRun(mesh, x, p.human);
  BuildRun(mesh, y, p.human);
  // The run's edges are written with its faces (and the cut copies keep theirs), so the
  // topology is already what a rebuild would make; asking for one would only re-check
  // every corner of the result.
  mesh.FillInMesh();
  return Status::Success();
}

}  // namespace bvn
