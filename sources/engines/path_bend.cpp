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
// degree since the last one (on a closed path, the first knot's corner too), thinned to at
// most segs.
std::vector<float> BendParameters(Spline3D& path, const PathBendParams& p) {
  std::vector<float> paras;
  // A closed path arrives at its first knot along its last segment: the turn there counts.
  Point3 dir = path.TangentCurve3D(path.Closed() ? 1.0f : 0.0f, SPLINE_INTERP_NORMALIZED);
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
std::vector<int> Turns(Spline3D& path, const PathBendParams& p, float sizeX, float pathLength) {
  if (!path.Closed()) return {0};
  float covered = p.match ? 1.0f : sizeX * p.stretch / pathLength;
  std::vector<int> turns;
  for (double n = std::floor(p.offset); n < std::ceil(covered + p.offset); ++n) turns.push_back(static_cast<int>(n));
  return turns;
}

Status CutAtBends(MNMesh& mesh, Spline3D& path, const PathBendParams& p, const ContextExtent& ext,
                  float pathLength) {
  Point3 size = ext.Size();
  float along = p.match ? size.x : pathLength / p.stretch;
  if (!std::isfinite(along)) return Status::Success();  // stretch 0: everything lands on one point
  std::vector<float> bends = BendParameters(path, p);
  std::vector<int> turns = Turns(path, p, size.x, pathLength);
  if (static_cast<double>(bends.size()) * turns.size() > kMaxPathCuts)
    return Status::Fail(StatusCode::TooLarge, "curvature cuts");
  Point3 alongX(1, 0, 0);
  for (float u : bends)
    for (int n : turns)
      mesh.Slice(alongX, (u - p.offset + n) * along + ext.min.x, 0.0f, false, false, false, MN_SEL);
  return Status::Success();
}

void CutUniformly(MNMesh& mesh, const PathBendParams& p, const ContextExtent& ext) {
  Point3 normal = ContextAxis(ext, Point3(1, 0, 0));
  float sizeX = ext.Size().x;
  for (int i = 1; i < p.segs; ++i)
    mesh.Slice(normal, sizeX * i / p.segs + ext.min.x, 0.0f, false, false, false, MN_SEL);
}

// Where fraction f of the path lies and the unit vector to its left there; locate(u)
// gives the point and unit tangent at fraction u in [0, 1] of the path's length.
struct PathFrame {
  Point3 at, side;
};

template <typename Locate>
PathFrame FrameAt(float f, bool closed, float pathLength, bool reverse, const Locate& locate) {
  if (reverse) f = 1.0f - f;
  Point3 at, tangent, ignored;
  if (closed) {
    locate(f - std::floor(f), at, tangent);
  } else if (f >= 0.001f && f <= 0.999f) {
    locate(f, at, tangent);
  } else {
    locate(std::clamp(f, 0.0f, 1.0f), at, ignored);
    locate(std::clamp(f, 0.001f, 0.999f), ignored, tangent);
    if (f < 0.0f) at += tangent * f * pathLength;
    if (f > 1.0f) at += tangent * (f - 1.0f) * pathLength;
  }
  static const Matrix3 kLeftTurn = RotateZMatrix(kQuarterTurn);
  Point3 side = FlatDirection(tangent) * kLeftTurn;
  return {at, reverse ? -side : side};
}

// The path sampled once for a whole mesh: points and unit tangents along each segment,
// joined by cubic Hermite pieces. Samples are added where the tangent turns by more than
// a degree between two of them, so tight bends get as many as they need, and a piece
// never spans a knot; the position error is of the order of the piece's length times the
// cube of its turn (well under 1e-6 of it). Finding a fraction of a Bezier's length takes
// the host dozens of curve evaluations; a mesh of a million vertices cannot afford that
// per vertex.
class SampledPath {
 public:
  SampledPath(Spline3D& path, int samples) : path_(path) {
    double total = path.SplineLength();
    double start = 0;
    for (int seg = 0; seg < path.Segments(); ++seg) {
      double length = path.SegmentLength(seg);
      if (length > 0.0) AddSegment(seg, start, length, std::max(4, static_cast<int>(std::ceil(samples * length / total))));
      start += length;
    }
    total_ = start;
    BuildIndex();
  }

  void operator()(float u, Point3& at, Point3& tangent) const {
    double s = std::clamp(static_cast<double>(u), 0.0, 1.0) * total_;
    size_t i = index_[std::min(index_.size() - 1, static_cast<size_t>(s / total_ * index_.size()))];
    while (i + 2 < samples_.size() && samples_[i + 1].s <= s) ++i;
    const Sample& a = samples_[i];
    const Sample& b = samples_[i + 1];
    double h = b.s - a.s;
    float w = h > 0.0 ? static_cast<float>(std::clamp((s - a.s) / h, 0.0, 1.0)) : 0.0f;
    const Point3 m0 = a.t * static_cast<float>(h), m1 = b.t * static_cast<float>(h);
    float w2 = w * w, w3 = w2 * w;
    at = a.p * (2 * w3 - 3 * w2 + 1) + m0 * (w3 - 2 * w2 + w) + b.p * (-2 * w3 + 3 * w2) + m1 * (w3 - w2);
    Point3 d = (a.p - b.p) * (6 * w2 - 6 * w) + m0 * (3 * w2 - 4 * w + 1) + m1 * (3 * w2 - 2 * w);
    float len = d.Length();
    tangent = len > 0.0f ? d / len : a.t;
  }

 private:
  struct Sample {
    double s;  // distance along the path
    Point3 p, t;
  };

  Sample At(int seg, double start, double length, double fraction) const {
    float t = static_cast<float>(fraction);
    return {start + fraction * length, path_.InterpBezier3D(seg, t, SPLINE_INTERP_NORMALIZED),
            path_.TangentBezier3D(seg, t, SPLINE_INTERP_NORMALIZED)};
  }

  // Samples of one segment from fraction 0 to 1 (both ends included, so the knot at its
  // start is a sample of its own and no piece crosses it).
  void AddSegment(int seg, double start, double length, int count) {
    Sample prev = At(seg, start, length, 0.0);
    samples_.push_back(prev);
    for (int j = 1; j <= count; ++j) {
      Sample next = At(seg, start, length, static_cast<double>(j) / count);
      Refine(seg, start, length, prev, next, (j - 1.0) / count, static_cast<double>(j) / count, 0);
      samples_.push_back(next);
      prev = next;
    }
  }

  void Refine(int seg, double start, double length, const Sample& a, const Sample& b, double fa, double fb, int depth) {
    static const float kMaxTurnCos = std::cos(0.0174533f);  // one degree
    if (depth >= 12 || DotProd(a.t, b.t) >= kMaxTurnCos) return;
    double mid = 0.5 * (fa + fb);
    Sample m = At(seg, start, length, mid);
    Refine(seg, start, length, a, m, fa, mid, depth + 1);
    samples_.push_back(m);
    Refine(seg, start, length, m, b, mid, fb, depth + 1);
  }

  // For each of as many even steps along the path as there are samples, the last sample
  // at or before the step, so a lookup starts next to its piece.
  void BuildIndex() {
    index_.assign(std::max<size_t>(1, samples_.size()), 0);
    size_t i = 0;
    for (size_t k = 0; k < index_.size(); ++k) {
      double s = total_ * k / index_.size();
      while (i + 2 < samples_.size() && samples_[i + 1].s <= s) ++i;
      index_[k] = i;
    }
  }

  Spline3D& path_;
  std::vector<Sample> samples_;
  std::vector<size_t> index_;
  double total_ = 0;
};

// Samples enough that the pieces are short next to any detail a mesh of numv vertices
// can show (a piece of a hundredth of a smooth curve is off by about 1e-8 of its length),
// and few enough that a small mesh does not pay for them.
int SamplesFor(int numv) { return std::clamp(numv / 64, 64, 4096); }

}  // namespace

Point3 BendAlongPath(const Point3& p, float f, Spline3D& path, float pathLength, bool reverse) {
  auto exact = [&path](float u, Point3& at, Point3& tangent) {
    at = path.InterpCurve3D(u, SPLINE_INTERP_NORMALIZED);
    tangent = path.TangentCurve3D(u, SPLINE_INTERP_NORMALIZED);
  };
  PathFrame frame = FrameAt(f, path.Closed() != 0, pathLength, reverse, exact);
  return frame.at + frame.side * p.y + Point3(0.0f, 0.0f, p.z);
}

Status BendMeshAlongPath(MNMesh& mesh, const Matrix3& tm, const Box3& box, Spline3D& path,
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
  SampledPath sampled(path, SamplesFor(mesh.numv));
  bool closed = path.Closed() != 0;
  for (int i = 0; i < mesh.numv; ++i) {
    if (mesh.V(i)->GetFlag(MN_DEAD)) continue;
    Point3 p = mesh.P(i);
    p.y += size.y * params.offsetY;
    float f = params.match ? (p.x - ext.min.x) / size.x : (p.x - ext.min.x) / pathLength * params.stretch;
    PathFrame frame = FrameAt(f + params.offset, closed, pathLength, params.reverse, sampled);
    mesh.P(i) = frame.at + frame.side * p.y + Point3(0.0f, 0.0f, p.z);
  }
  mesh.InvalidateGeomCache();
  ClearMeshSelection(mesh);
  return Status::Success();
}

}  // namespace bvn
