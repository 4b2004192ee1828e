// The recording graphics window, hit regions and hit logs of the headless viewport.
#include "gfx.h"

#include <algorithm>
#include <cmath>

namespace {

// Pixel distance from the cursor to a pixel-space point or segment.
float PixelDistance(float px, float py, float ax, float ay) { return std::hypot(px - ax, py - ay); }

// Projects the cursor onto the segment with s clamped to [0,1]. For a=(0,0), b=(10,0), p=(15,3):
// s=150/100=1.5, clamped to 1, so the nearest point is (10,0) and the distance is hypot(5,3)≈5.83.
// A zero-length segment measures to a.
float SegmentPixelDistance(float px, float py, float ax, float ay, float bx, float by) {
  float dx = bx - ax, dy = by - ay;
  float len2 = dx * dx + dy * dy;
  float s = len2 > 0.0f ? std::clamp(((px - ax) * dx + (py - ay) * dy) / len2, 0.0f, 1.0f) : 0.0f;
  return PixelDistance(px, py, ax + s * dx, ay + s * dy);
}

}  // namespace

void MakeHitRegion(HitRegion& hr, int type, int crossing, int epsi, IPoint2* p) {
  // Rectangle regions are stored as point regions, so they are tested as a radius of epsilon
  // pixels around pt.
  hr.type = type == RECT_RGN ? POINT_RGN : type;
  hr.crossing = crossing;
  hr.epsilon = epsi;
  // Without a point, the region is centred on a default IPoint2.
  hr.pt = p ? *p : IPoint2();
}

// Fixed colours with channels in 0..1. Any other index gets light grey.
Point3 GetUIColor(int which) {
  switch (which) {
    case COLOR_GIZMOS:
      return Point3(0.9f, 0.6f, 0.1f);
    case COLOR_SEL_GIZMOS:
      return Point3(1.0f, 1.0f, 0.0f);
    default:
      return Point3(0.8f, 0.8f, 0.8f);
  }
}

void GraphicsWindow::setHitRegion(HitRegion* rgn) {
  // A null region turns hit testing off but keeps the previous region_ contents. Either way the
  // hit code is cleared.
  hasRegion_ = rgn != nullptr;
  if (rgn) region_ = *rgn;
  clearHitCode();
}

void GraphicsWindow::HitPoint(const Point3& world) {
  // World x and y are divided by unitsPerPixel_ to reach pixels, and z is ignored. With 0.5 units
  // per pixel, world x=10 is pixel 20.
  float d = PixelDistance(float(region_.pt.x), float(region_.pt.y), world.x / unitsPerPixel_, world.y / unitsPerPixel_);
  if (d > float(region_.epsilon)) return;
  hit_ = true;
  // A hit at exactly epsilon still counts. The best distance is kept, truncated to whole pixels.
  hitDistance_ = std::min(hitDistance_, static_cast<DWORD>(d));
}

void GraphicsWindow::HitSegment(const Point3& a, const Point3& b) {
  float d = SegmentPixelDistance(float(region_.pt.x), float(region_.pt.y), a.x / unitsPerPixel_, a.y / unitsPerPixel_,
                                 b.x / unitsPerPixel_, b.y / unitsPerPixel_);
  if (d > float(region_.epsilon)) return;
  hit_ = true;
  hitDistance_ = std::min(hitDistance_, static_cast<DWORD>(d));
}

void GraphicsWindow::polyline(int ct, Point3* xyz, Point3*, int closed, int*) {
  if (ct <= 0 || !xyz) return;
  Line line;
  line.closed = closed != 0;
  line.color = color_;
  for (int i = 0; i < ct; ++i) line.points.push_back(xyz[i] * tm_);
  // In hit mode nothing is recorded. A lone point is tested as a point, and otherwise each
  // consecutive pair as a segment.
  if (Hitting()) {
    size_t n = line.points.size();
    if (n == 1) HitPoint(line.points[0]);
    for (size_t i = 0; i + 1 < n; ++i) HitSegment(line.points[i], line.points[i + 1]);
    // The closing segment is added only above two points, since with two it would repeat the only
    // segment.
    if (line.closed && n > 2) HitSegment(line.points[n - 1], line.points[0]);
    return;
  }
  lines_.push_back(std::move(line));
}

void GraphicsWindow::marker(Point3* xyz, MarkerType type) {
  if (!xyz) return;
  Point3 world = *xyz * tm_;
  if (Hitting()) {
    HitPoint(world);
    return;
  }
  markers_.push_back(Marker{world, type, color_});
}

// Also deletes each record's hitData, so the log owns the HitData handed to LogHit.
void HitLog::Clear() {
  while (first_) {
    HitRecord* next = first_->next;
    delete first_->hitData;
    delete first_;
    first_ = next;
  }
  last_ = nullptr;
  count_ = 0;
}

void HitLog::LogHit(INode* nr, ModContext* mc, DWORD dist, ULONG info, HitData* hitdat) {
  auto* rec = new HitRecord();
  rec->nodeRef = nr;
  rec->modContext = mc;
  rec->distance = dist;
  rec->hitInfo = info;
  rec->hitData = hitdat;
  // Appends at the tail, keeping records in logging order.
  if (last_) last_->next = rec;
  else first_ = rec;
  last_ = rec;
  ++count_;
}

// Returns null on an empty log. Strict < keeps the earliest record among equal distances.
HitRecord* HitLog::ClosestHit() {
  HitRecord* best = first_;
  for (HitRecord* r = first_; r; r = r->next)
    if (r->distance < best->distance) best = r;
  return best;
}
