// Bezier shapes: the spline list, its selections and its interpolation into lines.
#include <algorithm>
#include <cmath>

#include "shape.h"

// ---- selections ----

BitArray& ShapeSubSel::operator[](int poly) {
  // A bad index gets the shared scratch array resized to nothing, so writes to it are dropped.
  if (poly < 0 || poly >= polys) {
    scratch_.SetSize(0);
    return scratch_;
  }
  return sel_[poly];
}

const BitArray& ShapeSubSel::operator[](int poly) const {
  // The const form hands back a static empty array instead of touching the scratch.
  static const BitArray empty;
  return poly >= 0 && poly < polys ? sel_[poly] : empty;
}

void ShapeSubSel::ClearAll() {
  for (BitArray& b : sel_) b.ClearAll();
}

void ShapeSubSel::SetAll() {
  for (BitArray& b : sel_) b.SetAll();
}

void ShapeSubSel::Empty() {
  sel_.clear();
  polys = 0;
}

void ShapeSubSel::Resize(const std::vector<int>& sizes, BOOL save) {
  // One bit array per polygon, with save passed on to each array's SetSize.
  sel_.resize(sizes.size());
  for (size_t i = 0; i < sizes.size(); ++i) sel_[i].SetSize(sizes[i], save ? 1 : 0);
  polys = static_cast<int>(sizes.size());
}

void ShapeVSel::SetSize(const BezierShape& shape, BOOL save) {
  std::vector<int> sizes;
  // One bit per entry of Verts, the count GetVert indexes at three per knot.
  for (int i = 0; i < shape.splineCount; ++i) sizes.push_back(shape.GetSpline(i)->Verts());
  Resize(sizes, save);
}

void ShapeSSel::SetSize(const BezierShape& shape, BOOL save) {
  std::vector<int> sizes;
  // One bit per segment, so a closed spline has as many bits as knots.
  for (int i = 0; i < shape.splineCount; ++i) sizes.push_back(shape.GetSpline(i)->Segments());
  Resize(sizes, save);
}

void ShapePSel::SetSize(const BezierShape& shape, BOOL save) {
  // One bit per spline.
  sel.SetSize(shape.splineCount, save ? 1 : 0);
  polys = shape.splineCount;
}

// ---- the spline list ----

BezierShape& BezierShape::operator=(const BezierShape& o) {
  if (this == &o) return *this;
  owned_.clear();
  // Each spline is deep-copied, so the two shapes never share splines.
  for (const auto& s : o.owned_) owned_.push_back(std::make_unique<Spline3D>(*s));
  steps = o.steps;
  optimize = o.optimize;
  adaptive = o.adaptive;
  vertSel = o.vertSel;
  segSel = o.segSel;
  polySel = o.polySel;
  bdgBox = o.bdgBox;
  Sync();
  return *this;
}

void BezierShape::Sync() {
  // splines points into pointers_ storage, so it has to be republished after any change to owned_;
  // an empty shape gets nullptr.
  pointers_.clear();
  for (const auto& s : owned_) pointers_.push_back(s.get());
  splineCount = static_cast<int>(owned_.size());
  splines = pointers_.empty() ? nullptr : pointers_.data();
}

void BezierShape::NewShape() {
  owned_.clear();
  vertSel.Empty();
  segSel.Empty();
  polySel.Empty();
  bdgBox.Init();
  Sync();
}

// Appending publishes one more pointer instead of rebuilding the list, so a shape
// built one spline at a time costs time linear in its splines.
Spline3D* BezierShape::NewSpline(int itype, int dtype, int ptype) {
  owned_.push_back(std::make_unique<Spline3D>(itype, dtype, ptype));
  // push_back may reallocate pointers_, which is why splines is reassigned on every append.
  pointers_.push_back(owned_.back().get());
  splineCount = static_cast<int>(owned_.size());
  splines = pointers_.data();
  return owned_.back().get();
}

Spline3D* BezierShape::AddSpline(const Spline3D* spline) {
  // A null spline adds nothing; otherwise the shape stores its own copy.
  if (!spline) return nullptr;
  owned_.push_back(std::make_unique<Spline3D>(*spline));
  pointers_.push_back(owned_.back().get());
  splineCount = static_cast<int>(owned_.size());
  splines = pointers_.data();
  return owned_.back().get();
}

Spline3D* BezierShape::InsertSpline(const Spline3D* spline, int index) {
  if (!spline) return nullptr;
  // An out-of-range index clamps to the front or the end.
  index = std::clamp(index, 0, splineCount);
  auto copy = std::make_unique<Spline3D>(*spline);
  Spline3D* result = copy.get();
  owned_.insert(owned_.begin() + index, std::move(copy));
  // Insertion shifts the later pointers, so the whole list is republished.
  Sync();
  return result;
}

int BezierShape::DeleteSpline(int index) {
  if (index < 0 || index >= splineCount) return 0;
  owned_.erase(owned_.begin() + index);
  Sync();
  return 1;
}

Spline3D* BezierShape::GetSpline(int index) {
  return index >= 0 && index < splineCount ? owned_[index].get() : nullptr;
}

const Spline3D* BezierShape::GetSpline(int index) const {
  return index >= 0 && index < splineCount ? owned_[index].get() : nullptr;
}

int BezierShape::GetNumVerts() const {
  int n = 0;
  for (const auto& s : owned_) n += s->Verts();
  return n;
}

int BezierShape::GetNumSegs() const {
  int n = 0;
  for (const auto& s : owned_) n += s->Segments();
  return n;
}

void BezierShape::InvalidateGeomCache() {
  for (const auto& s : owned_) s->InvalidateGeomCache();
  // The box is only reset here; BuildBoundingBox has to run before it holds bounds again.
  bdgBox.Init();
}

void BezierShape::UpdateSels() {
  // Resizing with save keeps the existing bits after splines have been added or removed.
  vertSel.SetSize(*this, TRUE);
  segSel.SetSize(*this, TRUE);
  polySel.SetSize(*this, TRUE);
}

void BezierShape::Transform(const Matrix3& tm) {
  for (const auto& s : owned_) s->Transform(&tm);
  InvalidateGeomCache();
}

void BezierShape::BuildBoundingBox() {
  bdgBox.Init();
  // Each spline's box covers its handles as well as its knots.
  for (const auto& s : owned_) bdgBox += s->GetBBox();
}

Box3 BezierShape::GetBoundingBox(const Matrix3* tm) {
  // Without a matrix the cached box is rebuilt and returned. With one, every knot and handle is
  // transformed into a separate box and the cache is left alone.
  if (!tm) {
    BuildBoundingBox();
    return bdgBox;
  }
  Box3 box;
  box.Init();
  for (const auto& s : owned_)
    for (int v = 0; v < s->Verts(); ++v) box += s->GetVert(v) * (*tm);
  return box;
}

// ---- interpolation ----

namespace {

// Straight when drawn as a line, or when both handles lie on the chord between
// their knots (a corner-to-corner segment, or Bezier handles along the chord).
bool SegmentIsStraight(const Spline3D& s, int seg) {
  if (s.GetLineType(seg) == LTYPE_LINE) return true;
  // The closing segment of a closed spline wraps to knot 0.
  int next = (seg + 1) % s.KnotCount();
  Point3 a = s.GetKnotPoint(seg), b = s.GetKnotPoint(next);
  Point3 chord = b - a;
  float length = chord.Length();
  // With knots that coincide there is no chord direction, so the segment counts as straight only
  // if both handles sit on their knots.
  if (length == 0.0f) return s.GetOutVec(seg) == a && s.GetInVec(next) == b;
  Point3 dir = chord / length;
  // The cross product's length is a handle's distance from the chord's line, with tolerance scaled
  // by the chord: a chord of 10 allows 1e-4. A handle on the line past either knot still passes.
  float tolerance = 1e-5f * length;
  for (Point3 h : {s.GetOutVec(seg), s.GetInVec(next)}) {
    Point3 d = h - a;
    if ((d ^ dir).Length() > tolerance) return false;
  }
  return true;
}

// Enough steps that the direction turns by at most 5 degrees per step.
int AdaptiveSteps(const Spline3D& s, int seg) {
  constexpr int kSamples = 32;
  constexpr int kMaxSteps = 100;
  double turn = 0.0;
  Point3 prev = s.TangentBezier3D(seg, 0.0f);
  for (int i = 1; i <= kSamples; ++i) {
    Point3 dir = s.TangentBezier3D(seg, float(i) / kSamples);
    // Clamping keeps rounding from pushing the dot product outside acos's domain.
    double dot = std::clamp(double(prev % dir), -1.0, 1.0);
    turn += std::acos(dot);
    prev = dir;
  }
  constexpr double kStepAngle = 5.0 * 3.14159265358979323846 / 180.0;
  // Steps are interior points, one fewer than intervals: a 90 degree turn gives ceil(18) - 1 = 17
  // steps, that is 18 intervals of 5 degrees. A segment with no turn gives -1, which clamps to 0.
  int stepCount = static_cast<int>(std::ceil(turn / kStepAngle)) - 1;
  return std::clamp(stepCount, 0, kMaxSteps);
}

void InterpolateSpline(const Spline3D& s, int stepSetting, BOOL optimize, PolyLine& line) {
  line.Init();
  int knots = s.KnotCount();
  // A spline without knots leaves the line empty.
  if (knots == 0) return;
  int segs = s.Segments();
  for (int seg = 0; seg < segs; ++seg) {
    int mtl = s.GetMatID(seg);
    // Every segment starts with its knot, tagged with the segment index and that segment's
    // material.
    line.Append(PolyPt(s.GetKnotPoint(seg), POLYPT_KNOT, DWORD(seg), mtl));
    bool straight = SegmentIsStraight(s, seg);
    // With optimizing on, a straight segment contributes only its starting knot.
    if (optimize && straight) continue;
    int count = stepSetting == PSHAPE_ADAPTIVE_STEPS ? AdaptiveSteps(s, seg) : stepSetting;
    DWORD smooth = straight ? 0 : POLYPT_SMOOTH;
    for (int j = 1; j <= count; ++j) {
      // Dividing by count + 1 keeps the samples inside the segment: count 3 gives t 0.25, 0.5 and
      // 0.75.
      float t = float(j) / float(count + 1);
      line.Append(PolyPt(s.InterpBezier3D(seg, t), POLYPT_INTERPOLATED | smooth, DWORD(seg), mtl));
    }
  }
  // A closed line repeats no end point, since its wrap segment returns to point 0; an open line
  // ends with its last knot.
  if (s.Closed()) {
    line.Close();
  } else {
    int last = knots - 1;
    line.Append(PolyPt(s.GetKnotPoint(last), POLYPT_KNOT, DWORD(last), s.GetMatID(last)));
  }
}

}  // namespace

void BezierShape::MakePolyShape(PolyShape& pshp, int stepCount, BOOL optimizeStraight) const {
  // The built-in setting uses the shape's own options, with a negative step count lifted to 0.
  if (stepCount == PSHAPE_BUILTIN_STEPS) stepCount = adaptive ? PSHAPE_ADAPTIVE_STEPS : std::max(steps, 0);
  // Any other negative count means adaptive steps.
  if (stepCount < 0) stepCount = PSHAPE_ADAPTIVE_STEPS;
  pshp.NewShape();
  // Line i is interpolated from spline i, so line indices match spline indices.
  pshp.SetNumLines(splineCount, FALSE);
  for (int i = 0; i < splineCount; ++i) InterpolateSpline(*owned_[i], stepCount, optimizeStraight, pshp[i]);
  pshp.BuildBoundingBox();
}

void BezierShape::OrganizeCurves(TimeValue t, ShapeHierarchy* hier) const {
  PolyShape lines;
  // Nesting is found on the straight-line approximation made with the default step arguments.
  MakePolyShape(lines);
  lines.OrganizeCurves(t, hier);
}
