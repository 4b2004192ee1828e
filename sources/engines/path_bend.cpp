// Path bending: segmentation cuts, then every vertex moved onto the path.
#include "engines/path_bend.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engines/context_extent.h"
#include "engines/mesh_flags.h"

namespace bvn {
namespace {

constexpr double kBendStepAngle = 0.00017453291571078373;  // 0.01 degree
constexpr float kQuarterTurn = 1.5707964f;

Point3 FlatDirection(Point3 v) {
  v.z = 0.0f;
  float len = v.Length();
  return len > 0.0f ? v / len : Point3(0.0f, 0.0f, 0.0f);
}

Status CheckParams(const PathBendParams& p) {
  if (p.segs < 1 || p.segs > 1000) return Status::Fail(StatusCode::InvalidParameter, "segs");
  for (float v : {p.offset, p.stretch, p.offsetY})
    if (!std::isfinite(v)) return Status::Fail(StatusCode::InvalidParameter, "offset/stretch/offsetY");
  if (p.stretch < 0.0f) return Status::Fail(StatusCode::InvalidParameter, "stretch");
  return Status::Success();
}

// Fractions of the path where its direction has turned by more than a hundredth of a
// degree since the last one, thinned to at most segs.
std::vector<float> BendParameters(const Spline3D& path, const PathBendParams& p) {
  std::vector<float> paras;
  Point3 dir = path.TangentCurve3D(0.0f, SPLINE_INTERP_NORMALIZED);
  for (int i = 0; i <= 10000; ++i) {
    float u = i * 0.0001f;
    Point3 next = path.TangentCurve3D(u, SPLINE_INTERP_NORMALIZED);
    double turn = std::acos(std::clamp(static_cast<double>(DotProd(dir, next)), -1.0, 1.0));
    if (turn > kBendStepAngle) {
      paras.push_back(p.reverse ? 1.0f - u : u);
      dir = next;
    }
  }
  if (paras.size() <= static_cast<size_t>(p.segs)) return paras;
  std::vector<float> kept;
  double step = paras.size() / static_cast<double>(p.segs);
  for (int k = 0; k * step < paras.size(); ++k) kept.push_back(paras[static_cast<size_t>(k * step)]);
  return kept;
}

// The turns of the path the object covers: on a closed path an object longer than the
// path wraps round it and every turn needs the cuts.
std::vector<int> Turns(const Spline3D& path, const PathBendParams& p, float sizeX, float pathLength) {
  if (!path.Closed()) return {0};
  float covered = p.match ? 1.0f : sizeX * p.stretch / pathLength;
  std::vector<int> turns;
  for (double n = std::floor(p.offset); n < std::ceil(covered + p.offset); ++n) turns.push_back(static_cast<int>(n));
  return turns;
}

Status CutAtBends(MNMesh& mesh, const Spline3D& path, const PathBendParams& p, const ContextExtent& ext,
                  float pathLength) {
  Point3 size = ext.Size();
  float along = p.match ? size.x : pathLength / p.stretch;
  if (!std::isfinite(along)) return Status::Success();  // stretch 0: everything lands on one point
  std::vector<float> bends = BendParameters(path, p);
  std::vector<int> turns = Turns(path, p, size.x, pathLength);
  if (static_cast<double>(bends.size()) * turns.size() > kMaxPathCuts)
    return Status::Fail(StatusCode::TooLarge, "curvature cuts");
  for (float u : bends)
    for (int n : turns)
      mesh.Slice(Point3(1, 0, 0), (u - p.offset + n) * along + ext.min.x, 0.0f, false, false, false, MN_SEL);
  return Status::Success();
}

void CutUniformly(MNMesh& mesh, const PathBendParams& p, const ContextExtent& ext) {
  Point3 normal = ContextAxis(ext, Point3(1, 0, 0));
  float sizeX = ext.Size().x;
  for (int i = 1; i < p.segs; ++i)
    mesh.Slice(normal, sizeX * i / p.segs + ext.min.x, 0.0f, false, false, false, MN_SEL);
}

}  // namespace

Point3 BendAlongPath(const Point3& p, float f, const Spline3D& path, float pathLength, bool reverse) {
  if (reverse) f = 1.0f - f;
  Point3 at, tangent;
  if (path.Closed()) {
    float wrapped = f - std::floor(f);
    at = path.InterpCurve3D(wrapped, SPLINE_INTERP_NORMALIZED);
    tangent = path.TangentCurve3D(wrapped, SPLINE_INTERP_NORMALIZED);
  } else {
    at = path.InterpCurve3D(std::clamp(f, 0.0f, 1.0f), SPLINE_INTERP_NORMALIZED);
    tangent = path.TangentCurve3D(std::clamp(f, 0.001f, 0.999f), SPLINE_INTERP_NORMALIZED);
    if (f < 0.0f) at += tangent * f * pathLength;
    if (f > 1.0f) at += tangent * (f - 1.0f) * pathLength;
  }
  Point3 side = FlatDirection(tangent) * RotateZMatrix(kQuarterTurn);
  if (reverse) side = -side;
  return at + side * p.y + Point3(0.0f, 0.0f, p.z);
}

Status BendMeshAlongPath(MNMesh& mesh, const Matrix3& tm, const Box3& box, const Spline3D& path,
                         const PathBendParams& params) {
  if (Status st = CheckParams(params); !st) return st;
  float pathLength = path.SplineLength();
  if (!(pathLength > 0.0f)) return Status::Fail(StatusCode::DegenerateInput, "path of zero length");
  ContextExtent ext = MeasureContext(tm, box);
  Point3 size = ext.Size();
  if (params.match && !(size.x > 0.0f)) return Status::Fail(StatusCode::DegenerateInput, "object of zero length");

  if (params.interpSeg) {
    if (Status st = CutAtBends(mesh, path, params, ext, pathLength); !st) return st;
  } else {
    CutUniformly(mesh, params, ext);
  }
  for (int i = 0; i < mesh.numv; ++i) {
    if (mesh.V(i)->GetFlag(MN_DEAD)) continue;
    Point3 p = mesh.P(i);
    p.y += size.y * params.offsetY;
    float f = params.match ? (p.x - ext.min.x) / size.x : (p.x - ext.min.x) / pathLength * params.stretch;
    mesh.P(i) = BendAlongPath(p, f + params.offset, path, pathLength, params.reverse);
  }
  mesh.InvalidateGeomCache();
  ClearMeshSelection(mesh);
  return Status::Success();
}

}  // namespace bvn
