// Rail layout: modules repeated along runs of a spline, cut so they bend, mitred at
// corners or interrupted by columns.
#include "engines/rail_layout.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engines/mesh_flags.h"

namespace bvn {
namespace {

// Scratch face flags: faces the segmentation may cut, faces near a run's start, faces
// near its end.
constexpr DWORD kSegmentFlag = 0x2000000;
constexpr DWORD kStartFlag = 0x4000000;
constexpr DWORD kEndFlag = 0x8000000;

constexpr double kCornerAngle = 0.26179939560137916;       // 15 degrees
constexpr double kBendStepAngle = 0.00017453291571078373;  // 0.01 degree
constexpr float kQuarterTurn = 1.5707964f;
// Two mitre planes this close to opposite are the same corner seen from both runs.
constexpr float kOppositePlanes = -0.99f;

Point3 FlatDirection(Point3 v) {
  v.z = 0.0f;
  float len = v.Length();
  return len > 0.0f ? v / len : Point3(0.0f, 0.0f, 0.0f);
}

Point3 LeftOf(const Point3& tangent) {
  static const Matrix3 kLeftTurn = RotateZMatrix(kQuarterTurn);
  return FlatDirection(tangent) * kLeftTurn;
}

bool HasFraction(float v) { return v != std::floor(v); }

// Rounds to nearest, halves away from zero.
float RoundHalfAway(float v) { return std::round(v); }

Point3 RunPoint(Spline3D& run, float u) { return run.InterpCurve3D(u, SPLINE_INTERP_NORMALIZED); }
Point3 RunTangent(Spline3D& run, float u) { return run.TangentCurve3D(u, SPLINE_INTERP_NORMALIZED); }

void ClearScratchFlags(MNMesh& mesh) {
  for (int i = 0; i < mesh.numf; ++i) mesh.F(i)->ClearFlag(kSegmentFlag | kStartFlag | kEndFlag);
}

// The module scaled and cut once, with what every run needs to lay it out.
struct Module {
  MNMesh mesh;           // rmm
  Box3 box;              // its bounding box
  Point3 size;           // box size
  float halfColumn = 0;  // gap plus half the column's width
  float unit = 0;        // repeat distance
  float startX = 0;      // _min.x: where a module's share of the run starts
  MNMesh column;         // cmm, empty without a column
  bool hasColumn = false;
};

// Faces longer in x than one segment, widened to the whole elements holding them.
BitArray LongElements(MNMesh& mesh, float segmentLength) {
  BitArray long_faces(mesh.numf);
  for (int f = 0; f < mesh.numf; ++f) {
    const MNFace* face = mesh.F(f);
    if (face->GetFlag(MN_DEAD) || face->deg == 0) continue;
    float lo = mesh.P(face->vtx[0]).x, hi = lo;
    for (int j = 1; j < face->deg; ++j) {
      lo = std::min(lo, mesh.P(face->vtx[j]).x);
      hi = std::max(hi, mesh.P(face->vtx[j]).x);
    }
    if (hi - lo > segmentLength) long_faces.Set(f);
  }
  BitArray elements(mesh.numf);
  for (int f = 0; f < mesh.numf; ++f) {
    if (!long_faces[f] || elements[f]) continue;
    BitArray element(mesh.numf);
    mesh.ElementFromFace(f, element);
    elements |= element;
  }
  return elements;
}

void PrepareModule(const MNMesh& rail, const MNMesh* column, const RailParams& p, Module& m) {
  m.mesh = rail;
  if (!m.mesh.GetFlag(MN_MESH_FILLED_IN)) m.mesh.FillInMesh();
  m.mesh.Transform(ScaleMatrix(Point3(p.scale, p.scale, p.scale)));
  if (p.stretch != 1.0f) m.mesh.Transform(ScaleMatrix(Point3(p.stretch, 1.0f, 1.0f)));
  m.box = m.mesh.getBoundingBox();
  m.size = m.box.pmax - m.box.pmin;

  BitArray segmentable(m.mesh.numf);
  if (p.wiseSeg) segmentable = LongElements(m.mesh, m.size.x / p.segs);
  else segmentable.SetAll();
  for (int f = 0; f < m.mesh.numf; ++f)
    if (segmentable[f]) m.mesh.F(f)->SetFlag(kSegmentFlag);
  Point3 alongX(1, 0, 0);
  if (!p.interpSeg)
    for (int i = 1; i < p.segs; ++i)
      m.mesh.Slice(alongX, m.size.x * i / p.segs + m.box.pmin.x, 0.0f, false, false, true, kSegmentFlag);

  m.halfColumn = p.gap;
  m.hasColumn = column && column->numf > 0;
  if (m.hasColumn) {
    m.column = *column;
    m.column.Transform(ScaleMatrix(Point3(p.scale, p.scale, p.scale)));
    Box3 cb = m.column.getBoundingBox();
    m.halfColumn += (cb.pmax.x - cb.pmin.x) / 2.0f;
  }
  m.unit = m.size.x + 2.0f * m.halfColumn;
  m.startX = m.box.pmin.x - m.halfColumn;
}

std::vector<RailCorner> CornersOrStart(Spline3D& s) {
  std::vector<RailCorner> corners = FindRailCorners(s);
  if (corners.empty()) corners.push_back({0, 0.0f});  // a smooth closed spline
  return corners;
}

// The knots of s from corner a to corner b as a new open spline (round the end of a
// closed spline when b is not after a).
Spline3D RunBetween(Spline3D& s, int a, int b) {
  Spline3D run;
  auto copy = [&](int from, int to) {
    for (int k = from; k <= to; ++k) run.AddKnot(s.GetKnot(k));
  };
  if (a < b) {
    copy(a, b);
  } else {
    copy(a, s.Segments() - 1);
    copy(0, b);
  }
  return run;
}

// One run: its spline, its corners and what the layout works out for it.
struct Run {
  Spline3D spline;
  RailCorner start, end;
  bool lastOfOpenSpline = false;
  bool lastOfClosedSpline = false;
  float len = 0;    // fitted length
  float count = 0;  // modules along it
  float ext1 = 0, ext2 = 0;
};

// Mitre normals carried from run to run of one spline.
struct MitreState {
  bool haveFirstStart = false, havePrevEnd = false;
  Point3 firstStart, prevEnd;
};

void FitLength(Run& r, const Module& m, const RailParams& p) {
  r.len = r.spline.SplineLength();
  if (p.integer) {
    float ratio = r.len / m.unit;
    if (ratio > 0.5f && HasFraction(ratio)) r.len = m.unit * RoundHalfAway(ratio);
  }
  r.count = r.len / m.unit;
  if (p.integer && r.count > 0.5f) r.count = RoundHalfAway(r.count);
}

// Module copies end to end, the last cut where the run ends.
MNMesh RepeatModule(Run& r, const Module& m) {
  MNMesh rail = m.mesh;
  if (r.count <= 1.0f) return rail;
  MNMesh shifted = m.mesh;
  for (int i = 1; i < r.count; ++i) {
    shifted.Transform(TransMatrix(Point3(m.unit, 0.0f, 0.0f)));
    rail += shifted;
  }
  Point3 backwards(-1, 0, 0);
  if (HasFraction(r.count)) rail.Slice(backwards, -(m.startX + r.len - m.halfColumn), 0.0f, true, true);
  return rail;
}

// Stretches the rail past both ends by the mitres' depth and marks the faces the mitre
// cuts may reach.
void ExtendForMitres(Run& r, const Module& m, MNMesh& rail) {
  r.ext1 = m.size.y * std::tan(std::fabs(r.start.angle) / 2.0f);
  r.ext2 = m.size.y * std::tan(std::fabs(r.end.angle) / 2.0f);
  float extended = r.len + r.ext1 + r.ext2;
  if (!(extended > r.len)) return;
  rail.Transform(ScaleMatrix(Point3(extended / r.len, 1.0f, 1.0f)));
  Box3 stretched = rail.getBoundingBox();
  rail.Transform(TransMatrix(Point3(m.box.pmin.x - stretched.pmin.x, 0.0f, 0.0f)));
  Box3 bd = rail.getBoundingBox();
  for (int f = 0; f < rail.numf; ++f) {
    MNFace* face = rail.F(f);
    if (face->GetFlag(MN_DEAD) || face->deg == 0) continue;
    float lo = rail.P(face->vtx[0]).x, hi = lo;
    for (int j = 1; j < face->deg; ++j) {
      lo = std::min(lo, rail.P(face->vtx[j]).x);
      hi = std::max(hi, rail.P(face->vtx[j]).x);
    }
    face->ClearFlag(kStartFlag | kEndFlag);
    if (lo < bd.pmin.x + 2.0f * r.ext1) face->SetFlag(kStartFlag);
    if (hi > bd.pmax.x - 2.0f * r.ext2) face->SetFlag(kEndFlag);
  }
}

// Fractions of the run where its direction has turned by more than a hundredth of a
// degree since the last one, thinned to at most the uniform cut count.
std::vector<float> BendParameters(Run& r, const Module& m, const RailParams& p) {
  std::vector<float> paras;
  Point3 dir = RunTangent(r.spline, 0.0f);
  for (int i = 0; i <= 10000; ++i) {
    float u = i * 0.0001f;
    Point3 next = RunTangent(r.spline, u);
    double turn = std::acos(std::clamp(static_cast<double>(DotProd(dir, next)), -1.0, 1.0));
    if (turn > kBendStepAngle) {
      paras.push_back(u);
      dir = next;
    }
  }
  float n = RoundHalfAway(p.segs * r.len / m.unit);
  if (static_cast<float>(paras.size()) <= n) return paras;
  std::vector<float> kept;
  if (n < 1.0f) return kept;
  double step = paras.size() / static_cast<double>(n);
  for (int k = 0; k * step < paras.size(); ++k) kept.push_back(paras[static_cast<size_t>(k * step)]);
  return kept;
}

void BendRail(Run& r, const Module& m, const RailParams& p, MNMesh& rail) {
  for (int i = 0; i < rail.numv; ++i) {
    if (rail.V(i)->GetFlag(MN_DEAD)) continue;
    Point3& v = rail.P(i);
    float f = (v.x - m.startX - r.ext1) / r.len;
    v = BendRailPoint(v, r.spline, r.len, f, p.offset);
  }
}

void CutMitres(Run& r, MitreState& st, bool firstRun, MNMesh& rail) {
  if (r.start.angle != 0.0f) {
    Point3 pos = RunPoint(r.spline, 0.0f);
    Point3 n = FlatDirection(RunTangent(r.spline, 0.001f)) * RotateZMatrix(r.start.angle / 2.0f);
    if (st.havePrevEnd && DotProd(n, st.prevEnd) < kOppositePlanes) n = -st.prevEnd;
    rail.Slice(n, DotProd(n, pos), 0.0f, true, true, true, kStartFlag);
    if (firstRun) {
      st.firstStart = n;
      st.haveFirstStart = true;
    }
  }
  if (r.end.angle != 0.0f) {
    Point3 pos = RunPoint(r.spline, 1.0f);
    Point3 n = FlatDirection(-RunTangent(r.spline, 0.999f)) * RotateZMatrix(-r.end.angle / 2.0f);
    if (r.lastOfClosedSpline && st.haveFirstStart && DotProd(n, st.firstStart) < kOppositePlanes) n = -st.firstStart;
    rail.Slice(n, DotProd(n, pos), 0.0f, true, true, true, kEndFlag);
    st.prevEnd = n;
    st.havePrevEnd = true;
  }
}

void PlaceColumns(Run& r, const Module& m, const RailParams& p, MNMesh& out) {
  MNMesh columns;
  float lastFull = std::ceil(r.count);
  for (int k = 0; k < r.count + 1.0f; ++k) {
    float u = k * m.unit / r.len;
    if (k == lastFull) {
      if (!r.lastOfOpenSpline) break;
      u = 1.0f;
    }
    Point3 pos = RunPoint(r.spline, u);
    Point3 dir = FlatDirection(RunTangent(r.spline, std::clamp(u, 0.001f, 0.999f)));
    Point3 side = dir * RotateZMatrix(kQuarterTurn);
    pos += side * p.offset;
    MNMesh copy = m.column;
    copy.Transform(Matrix3(dir, side, Point3(0, 0, 1), pos));
    columns += copy;
    if (k == lastFull) break;
  }
  out += columns;
}

// Faces a run will add, to refuse a railing too large to build before building it.
double RunFaces(Run& r, const Module& m) {
  double copies = std::max(1.0, std::ceil(static_cast<double>(r.count)));
  double faces = copies * m.mesh.numf;
  if (m.hasColumn) faces += (copies + 2.0) * m.column.numf;
  return faces;
}

void BuildRun(Run& r, const Module& m, const RailParams& p, MitreState& st, bool firstRun, MNMesh& out) {
  MNMesh rail = RepeatModule(r, m);
  if (!m.hasColumn) ExtendForMitres(r, m, rail);
  if (p.interpSeg) {
    Point3 alongX(1, 0, 0);
    for (float u : BendParameters(r, m, p))
      rail.Slice(alongX, m.startX + r.len * u, 0.0f, false, false, true, kSegmentFlag);
  }
  BendRail(r, m, p, rail);
  if (!m.hasColumn) CutMitres(r, st, firstRun, rail);
  rail.CollapseDeadStructs();  // what the end cuts removed is not carried into the railing
  out += rail;
  if (m.hasColumn) PlaceColumns(r, m, p, out);
}

// The runs of one spline between its corners.
std::vector<Run> RunsOf(Spline3D& s) {
  std::vector<Run> runs;
  std::vector<RailCorner> corners = CornersOrStart(s);
  bool closed = s.Closed() != 0;
  int last = s.KnotCount() - 1;
  if (closed && corners.size() == 1 && corners[0].angle == 0.0f) {
    Run r;
    for (int k = 0; k < s.KnotCount(); ++k) r.spline.AddKnot(s.GetKnot(k));
    r.spline.SetClosed();
    r.start = r.end = corners[0];
    runs.push_back(std::move(r));
    return runs;
  }
  for (size_t j = 0; j < corners.size(); ++j) {
    Run r;
    r.start = corners[j];
    bool final = j + 1 == corners.size();
    r.end = !final ? corners[j + 1] : closed ? corners[0] : RailCorner{last, 0.0f};
    r.spline = RunBetween(s, r.start.knot, r.end.knot);
    r.lastOfOpenSpline = final && !closed;
    r.lastOfClosedSpline = final && closed;
    runs.push_back(std::move(r));
  }
  return runs;
}

Status CheckParams(const MNMesh& rail, const RailParams& p) {
  auto finite = [](float v) { return std::isfinite(v); };
  if (!finite(p.gap) || !finite(p.offset)) return Status::Fail(StatusCode::InvalidParameter, "gap/offset");
  if (!finite(p.scale) || p.scale <= 0.0f) return Status::Fail(StatusCode::InvalidParameter, "scale");
  if (!finite(p.stretch) || p.stretch <= 0.0f) return Status::Fail(StatusCode::InvalidParameter, "stretch");
  if (p.segs < 1 || p.segs > 1000) return Status::Fail(StatusCode::InvalidParameter, "segs");
  if (rail.numf == 0) return Status::Fail(StatusCode::DegenerateInput, "rail has no faces");
  return Status::Success();
}

}  // namespace

std::vector<RailCorner> FindRailCorners(Spline3D& s) {
  std::vector<RailCorner> corners;
  int n = s.KnotCount();
  bool closed = s.Closed() != 0;
  if (n < 2) return corners;
  if (!closed) corners.push_back({0, 0.0f});
  int first = closed ? 0 : 1, end = closed ? n : n - 1;
  for (int k = first; k < end; ++k) {
    Point3 p = s.GetKnotPoint(k);
    Point3 in = FlatDirection(p - s.GetInVec(k));
    Point3 out = FlatDirection(s.GetOutVec(k) - p);
    // A knot with a handle on it (or straight up) gives no direction to turn from.
    if (in == Point3(0, 0, 0) || out == Point3(0, 0, 0)) continue;
    double angle = std::acos(std::clamp(static_cast<double>(DotProd(in, out)), -1.0, 1.0));
    if (angle > kCornerAngle) {
      bool leftTurn = CrossProd(in, out).z > 0.0f;
      corners.push_back({k, static_cast<float>(leftTurn ? -angle : angle)});
    }
  }
  return corners;
}

Point3 BendRailPoint(const Point3& p, Spline3D& run, float len, float f, float offset) {
  Point3 at, tangent;
  if (run.Closed()) {
    float wrapped = f - std::floor(f);
    at = RunPoint(run, wrapped);
    tangent = RunTangent(run, wrapped);
  } else {
    at = RunPoint(run, std::clamp(f, 0.0f, 1.0f));
    tangent = RunTangent(run, std::clamp(f, 0.001f, 0.999f));
    if (f < 0.0f) at += tangent * f * len;
    if (f > 1.0f) at += tangent * (f - 1.0f) * len;
  }
  return at + LeftOf(tangent) * (p.y + offset) + Point3(0.0f, 0.0f, p.z);
}

Status BuildRail(BezierShape& shape, const MNMesh& rail, const MNMesh* column, const RailParams& params, MNMesh& out) {
  out.ClearAndFree();
  if (Status st = CheckParams(rail, params); !st) return st;
  Module m;
  PrepareModule(rail, column, params, m);
  if (!(m.unit > 0.0f)) return Status::Fail(StatusCode::DegenerateInput, "module length and gaps not above 0");

  double faces = 0;
  for (int i = 0; i < shape.SplineCount(); ++i) {
    Spline3D& s = *shape.GetSpline(i);
    if (params.reverse) s.Reverse();
    for (int k = 0; k < s.KnotCount(); ++k)
      if (s.GetKnotType(k) == KTYPE_AUTO) s.SetKnotType(k, KTYPE_BEZIER);
    if (s.KnotCount() < 2) continue;
    MitreState mitres;
    std::vector<Run> runs = RunsOf(s);
    for (size_t j = 0; j < runs.size(); ++j) {
      Run& r = runs[j];
      FitLength(r, m, params);
      if (!(r.len > 0.0f)) continue;  // coincident knots: nothing to lay
      faces += RunFaces(r, m);
      if (faces > kMaxRailFaces) {
        out.ClearAndFree();
        return Status::Fail(StatusCode::TooLarge, "railing faces");
      }
      BuildRun(r, m, params, mitres, j == 0, out);
    }
  }
  if (params.reverse) shape.InvalidateGeomCache();
  out.InvalidateTopoCache();
  out.FillInMesh();
  ClearMeshSelection(out);
  ClearScratchFlags(out);
  return Status::Success();
}

}  // namespace bvn
