// Straight-segment lines and shapes.
#include <algorithm>
#include <cmath>

#include "polyshp.h"
#include "shphier.h"
#include "spline3d.h"

// ---- PolyLine ----

PolyLine& PolyLine::operator=(const PolyLine& o) {
  if (this == &o) return *this;
  points_ = o.points_;
  flags = o.flags;
  bdgBox = o.bdgBox;
  Sync();
  return *this;
}

void PolyLine::Init() {
  points_.clear();
  flags = 0;
  bdgBox.Init();
  Sync();
}

void PolyLine::Append(const PolyPt& p) {
  points_.push_back(p);
  Sync();
}

void PolyLine::Insert(int where, const PolyPt& p) {
  where = std::clamp(where, 0, numPts);
  points_.insert(points_.begin() + where, p);
  Sync();
}

bool PolyLine::Delete(int where) {
  // An invalid index leaves the line unchanged and reports false.
  if (where < 0 || where >= numPts) return false;
  points_.erase(points_.begin() + where);
  Sync();
  return true;
}

void PolyLine::SetNumPts(int count) {
  // A negative or zero count empties the line, and growing adds default-constructed points at the
  // end.
  points_.resize(count > 0 ? static_cast<size_t>(count) : 0);
  Sync();
}

PolyPt& PolyLine::operator[](int i) {
  // A bad index gets a freshly reset shared scratch point, so writes through it are lost and the
  // next bad index overwrites it.
  if (i < 0 || i >= numPts) {
    scratch_ = PolyPt();
    return scratch_;
  }
  return points_[i];
}

const PolyPt& PolyLine::operator[](int i) const {
  if (i < 0 || i >= numPts) {
    scratch_ = PolyPt();
    return scratch_;
  }
  return points_[i];
}

int PolyLine::Segments() const {
  // A closed line's last segment wraps back to point 0, so four points give four segments when
  // closed and three when open.
  if (numPts < 2) return 0;
  return IsClosed() ? numPts : numPts - 1;
}

float PolyLine::CurveLength() const {
  double total = 0.0;
  // The modulo supplies the wrap segment of a closed line; on an open line s + 1 never reaches
  // numPts.
  for (int s = 0; s < Segments(); ++s) total += (points_[(s + 1) % numPts].p - points_[s].p).Length();
  return static_cast<float>(total);
}

void PolyLine::Locate(float u, int ptype, int& seg, float& t) const {
  int segs = Segments();
  u = !(u > 0.0f) ? 0.0f : std::min(u, 1.0f);  // NaN counts as 0
  // Only normalized parameters measure length; any other type, or a line of zero length, gives
  // every segment an equal share of u.
  float total = ptype == PARAM_NORMALIZED ? CurveLength() : 0.0f;
  if (total <= 0.0f) {
    // With three segments, u = 0.5 gives scaled 1.5, so segment 1 at t 0.5; u = 1 gives scaled 3,
    // clamped to segment 2 at t 1.
    float scaled = u * segs;
    seg = std::min(static_cast<int>(scaled), segs - 1);
    t = scaled - seg;
    return;
  }
  // Segment lengths 1 and 3 with u = 0.5 give target 2, which passes segment 0 and lands in
  // segment 1 at t = (2 - 1) / 3. The last segment takes whatever rounding leaves over.
  double target = double(u) * total, start = 0.0;
  for (seg = 0; seg < segs; ++seg) {
    double length = (points_[(seg + 1) % numPts].p - points_[seg].p).Length();
    if (target <= start + length || seg == segs - 1) {
      // A zero-length segment reports t 0 instead of dividing by zero.
      t = length > 0.0 ? static_cast<float>(std::clamp((target - start) / length, 0.0, 1.0)) : 0.0f;
      return;
    }
    start += length;
  }
}

Point3 PolyLine::InterpCurve3D(float u, int ptype) const {
  // With no segments the result is the lone point, or the origin when the line is empty.
  if (Segments() == 0) return numPts > 0 ? points_[0].p : Point3();
  int seg;
  float t;
  Locate(u, ptype, seg, t);
  Point3 a = points_[seg].p, b = points_[(seg + 1) % numPts].p;
  return a + (b - a) * t;
}

Point3 PolyLine::TangentCurve3D(float u, int ptype) const {
  if (Segments() == 0) return Point3();
  int seg;
  float t;
  Locate(u, ptype, seg, t);
  // The tangent is the segment's straight direction, the same for every t along it.
  return Normalize(points_[(seg + 1) % numPts].p - points_[seg].p);
}

bool PolyLine::IsClockWise() const {
  // Shoelace sum in x and y only, z ignored; it always includes the wrap edge, open line or not,
  // and a negative signed area reads as clockwise.
  double area = 0.0;
  for (int i = 0; i < numPts; ++i) {
    Point3 a = points_[i].p, b = points_[(i + 1) % numPts].p;
    area += double(a.x) * b.y - double(b.x) * a.y;
  }
  return area < 0.0;
}

bool PolyLine::SurroundsPoint(const Point3& p) const {
  bool inside = false;
  // Even-odd ray cast towards +x, with j trailing i so each edge, the wrap edge included, is
  // tested once. The half-open y test counts a vertex on the ray once and skips horizontal edges,
  // so the division never sees a zero.
  for (int i = 0, j = numPts - 1; i < numPts; j = i++) {
    Point3 a = points_[i].p, b = points_[j].p;
    if ((a.y > p.y) != (b.y > p.y)) {
      double x = a.x + (double(p.y) - a.y) * (double(b.x) - a.x) / (double(b.y) - a.y);
      if (p.x < x) inside = !inside;
    }
  }
  return inside;
}

void PolyLine::Reverse() {
  std::reverse(points_.begin(), points_.end());
  Sync();
}

void PolyLine::Transform(const Matrix3& tm) {
  for (PolyPt& pt : points_) pt.p = pt.p * tm;
  // The point count is unchanged, so only the box needs rebuilding.
  BuildBoundingBox();
}

void PolyLine::BuildBoundingBox() {
  bdgBox.Init();
  for (const PolyPt& pt : points_) bdgBox += pt.p;
}

// ---- PolyShape ----

PolyShape& PolyShape::operator=(const PolyShape& o) {
  if (this == &o) return *this;
  lines_ = o.lines_;
  bdgBox = o.bdgBox;
  Sync();
  return *this;
}

void PolyShape::NewShape() {
  lines_.clear();
  bdgBox.Init();
  Sync();
}

void PolyShape::SetNumLines(int count, BOOL keep) {
  // Without keep every line starts empty; with keep the first lines, up to count, survive as they
  // were.
  if (!keep) lines_.clear();
  lines_.resize(count > 0 ? static_cast<size_t>(count) : 0);
  Sync();
}

PolyLine& PolyShape::NewLine() {
  // The returned reference points into lines_, so any later growth of the vector can leave it
  // dangling.
  lines_.emplace_back();
  Sync();
  return lines_.back();
}

void PolyShape::Append(const PolyLine& line) {
  lines_.push_back(line);
  Sync();
}

bool PolyShape::Delete(int line) {
  if (line < 0 || line >= numLines) return false;
  lines_.erase(lines_.begin() + line);
  Sync();
  return true;
}

PolyLine& PolyShape::operator[](int i) {
  // A bad index gets a reset shared scratch line, and edits to it never reach the shape.
  if (i < 0 || i >= numLines) {
    scratch_ = PolyLine();
    return scratch_;
  }
  return lines_[i];
}

const PolyLine& PolyShape::operator[](int i) const {
  if (i < 0 || i >= numLines) {
    scratch_ = PolyLine();
    return scratch_;
  }
  return lines_[i];
}

void PolyShape::Transform(const Matrix3& tm) {
  for (PolyLine& l : lines_) l.Transform(tm);
  BuildBoundingBox();
}

void PolyShape::BuildBoundingBox() {
  bdgBox.Init();
  for (PolyLine& l : lines_) {
    // Each line's box is rebuilt before the union, so the union reflects the lines' current
    // points.
    l.BuildBoundingBox();
    bdgBox += l.bdgBox;
  }
}

namespace {

double AbsArea(const PolyLine& line) {
  double area = 0.0;
  for (int i = 0; i < line.numPts; ++i) {
    Point3 a = line.pts[i].p, b = line.pts[(i + 1) % line.numPts].p;
    area += double(a.x) * b.y - double(b.x) * a.y;
  }
  // Half the absolute shoelace sum, so a unit square gives 1 whatever its winding.
  return std::fabs(area) * 0.5;
}

}  // namespace

// A closed line's parent is the smallest closed line around its first point.
// Quadratic in the number of closed lines, which shapes keep small.
void PolyShape::OrganizeCurves(TimeValue, ShapeHierarchy* hier) {
  if (!hier) return;
  // The hierarchy is sized for every line, but open lines and lines with fewer than three points
  // never get a parent set here.
  hier->New(numLines);
  std::vector<double> area(numLines, 0.0);
  for (int i = 0; i < numLines; ++i)
    if (lines_[i].IsClosed()) area[i] = AbsArea(lines_[i]);
  for (int i = 0; i < numLines; ++i) {
    if (!lines_[i].IsClosed() || lines_[i].numPts < 3) continue;
    int parent = -1;
    for (int j = 0; j < numLines; ++j) {
      // A parent must have a strictly larger area, so two lines of equal area can never contain
      // each other and no cycle forms.
      if (j == i || !lines_[j].IsClosed() || lines_[j].numPts < 3 || area[j] <= area[i]) continue;
      // Only the first point is tested, which gives the true nesting only when lines do not cross.
      if (!lines_[j].SurroundsPoint(lines_[i].pts[0].p)) continue;
      // Among all enclosing lines the smallest is kept, so a hole's parent is its outline and not
      // something further out.
      if (parent < 0 || area[j] < area[parent]) parent = j;
    }
    hier->SetParent(i, parent);
  }
  for (int i = 0; i < numLines; ++i) {
    if (!lines_[i].IsClosed() || lines_[i].numPts < 3) continue;
    // An odd depth marks a hole: outlines and islands should run counter-clockwise and holes
    // clockwise. A mismatch sets the reverse bit and leaves the line itself untouched.
    bool hole = hier->Depth(i) % 2 == 1;
    if (lines_[i].IsClockWise() != hole) hier->reverse.Set(i);
  }
}
