// Viewport drawing, hit testing and the camera a view draws through. The headless host draws into a recording graphics
// window: every polyline and marker is kept in world space with its colour, so tests and
// scripts can read what a plug-in drew. Hit testing works in the top view of mouseman.h
// (pixel (x, y) over world (x, y) times the units per pixel): a drawn line or marker hits
// when it passes within the hit region's size of the cursor pixel.
#pragma once
#include <vector>

#include "Geom/box3.h"
#include "Geom/ipoint2.h"
#include "Geom/matrix3.h"
#include "maxtypes.h"
#include "Geom/point3.h"

class INode;
class ModContext;

// Hit region kinds and the hit-test flags a plug-in honours.
#define POINT_RGN 0x0001
#define RECT_RGN 0x0002
#define HITTYPE_POINT 1
#define HITTYPE_BOX 2
#define HIT_SELONLY (1 << 0)
#define HIT_UNSELONLY (1 << 2)
#define HIT_ABORTONHIT (1 << 3)

// UI colours by index (GetUIColor).
#define COLOR_GIZMOS 24
#define COLOR_SEL_GIZMOS 25

struct HitRegion {
  int type = POINT_RGN;
  int crossing = 1;
  int epsilon = 4;  // pixels around pt that count as on it
  IPoint2 pt;
};
// A point region of epsi pixels around *p (other types are taken as point regions).
void MakeHitRegion(HitRegion& hr, int type, int crossing, int epsi, IPoint2* p);

// The colour of a user-interface element.
Point3 GetUIColor(int which);

enum ColorType { LINE_COLOR = 0, FILL_COLOR, TEXT_COLOR, SELECT_COLOR };
// Rendering limits of a graphics window.
#define GW_WIREFRAME 0x0000001
#define GW_ILLUM 0x0000002
#define GW_Z_BUFFER 0x0000020
#define GW_PICK 0x0001000

enum MarkerType { POINT_MRKR = 0, HOLLOW_BOX_MRKR, PLUS_SIGN_MRKR, ASTERISK_MRKR, X_MRKR, BIG_BOX_MRKR };

class GraphicsWindow {
 public:
  struct Line {
    std::vector<Point3> points;  // world space
    bool closed = false;
    Point3 color;
  };
  struct Marker {
    Point3 point;  // world space
    MarkerType type;
    Point3 color;
  };

  explicit GraphicsWindow(float unitsPerPixel = 1.0f) : unitsPerPixel_(unitsPerPixel) {}
  virtual ~GraphicsWindow() = default;
  // The camera the window draws through. mat: the projection; invTM: camera to world (the
  // camera looks along its -z axis); perspective: 1 for a perspective view; hither and yon:
  // the clipping distances.
  virtual void getCameraMatrix(float mat[4][4], Matrix3* invTM, int* perspective, float* hither, float* yon) = 0;
  void setTransform(const Matrix3& m) { tm_ = m; }
  Matrix3 getTransform() const { return tm_; }
  void setColor(ColorType, float r, float g, float b) { color_ = Point3(r, g, b); }
  void setColor(ColorType t, const Point3& c) { setColor(t, c.x, c.y, c.z); }
  // ct points (object space under the transform); closed joins the last to the first.
  void polyline(int ct, Point3* xyz, Point3* rgb, int closed, int* es);
  void marker(Point3* xyz, MarkerType type);
  void startSegments() {}
  void endSegments() {}

  // Rendering limits (GW_... bits). With GW_PICK among them and a hit region set, drawing
  // records hits against the region instead of drawing.
  void setRndLimits(DWORD limits) { limits_ = limits; }
  DWORD getRndLimits() const { return limits_; }
  void setHitRegion(HitRegion* rgn);
  void clearHitCode() { hit_ = false; hitDistance_ = 0xffffffff; }
  BOOL checkHitCode() const { return hit_; }
  DWORD getHitDistance() const { return hitDistance_; }

  // Host: what was drawn.
  const std::vector<Line>& Lines() const { return lines_; }
  const std::vector<Marker>& Markers() const { return markers_; }
  void ClearDrawing() { lines_.clear(); markers_.clear(); }
  float UnitsPerPixel() const { return unitsPerPixel_; }

 private:
  void HitPoint(const Point3& world);
  void HitSegment(const Point3& a, const Point3& b);
  Matrix3 tm_;
  Point3 color_{1.0f, 1.0f, 1.0f};
  float unitsPerPixel_;
  bool Hitting() const { return hasRegion_ && (limits_ & GW_PICK) != 0; }
  bool hasRegion_ = false, hit_ = false;
  DWORD limits_ = GW_WIREFRAME | GW_Z_BUFFER;
  HitRegion region_;
  DWORD hitDistance_ = 0xffffffff;
  std::vector<Line> lines_;
  std::vector<Marker> markers_;
};

// The headless host's window: a camera set by scripts or tests.
class HostGraphicsWindow : public GraphicsWindow {
 public:
  explicit HostGraphicsWindow(float unitsPerPixel = 1.0f) : GraphicsWindow(unitsPerPixel) {}
  void getCameraMatrix(float mat[4][4], Matrix3* invTM, int* perspective, float* hither, float* yon) override;
  Matrix3 cameraTM;  // camera to world
  bool perspective = true;
  float fov = 0.7853982f;  // radians, horizontal
  float hither = 0.1f, yon = 10000.0f;
};

// Line procedures: one drawing routine serves display, hit testing and bounds.
class PolyLineProc {
 public:
  virtual ~PolyLineProc() = default;
  virtual int proc(Point3* p, int n) = 0;
  virtual void SetLineColor(float r, float g, float b) {}
};
class DrawLineProc : public PolyLineProc {
 public:
  explicit DrawLineProc(GraphicsWindow* g) : gw(g) {}
  int proc(Point3* p, int n) override {
    gw->polyline(n, p, nullptr, 0, nullptr);
    return 0;
  }
  void SetLineColor(float r, float g, float b) override { gw->setColor(LINE_COLOR, r, g, b); }
  GraphicsWindow* gw;
};
// Grows a box round the points drawn, each through tm (when given) first.
class BoxLineProc : public PolyLineProc {
 public:
  BoxLineProc() { box_.Init(); }
  explicit BoxLineProc(Matrix3* m) : tm_(m) { box_.Init(); }
  Box3& Box() { return box_; }
  int proc(Point3* p, int n) override {
    for (int i = 0; i < n; ++i) box_ += tm_ ? p[i] * *tm_ : p[i];
    return 0;
  }

 private:
  Matrix3* tm_ = nullptr;
  Box3 box_;
};

class HitData {
 public:
  virtual ~HitData() = default;
};

class HitRecord {
 public:
  INode* nodeRef = nullptr;
  ModContext* modContext = nullptr;
  DWORD distance = 0;
  ULONG hitInfo = 0;  // what was hit: the plug-in's own number (a control point, a gizmo)
  HitData* hitData = nullptr;
  HitRecord* Next() { return next; }
  HitRecord* next = nullptr;
};

// The hits of one hit test, in the order they were logged.
class HitLog {
 public:
  HitLog() = default;
  HitLog(const HitLog&) = delete;
  HitLog& operator=(const HitLog&) = delete;
  // Moving hands the records over (a viewport is built and returned by value).
  HitLog(HitLog&& o) noexcept : first_(o.first_), last_(o.last_), count_(o.count_) {
    o.first_ = o.last_ = nullptr;
    o.count_ = 0;
  }
  HitLog& operator=(HitLog&& o) noexcept {
    if (this == &o) return *this;
    Clear();
    first_ = o.first_, last_ = o.last_, count_ = o.count_;
    o.first_ = o.last_ = nullptr;
    o.count_ = 0;
    return *this;
  }
  ~HitLog() { Clear(); }
  void Clear();
  void ClearHitList() { Clear(); }
  HitRecord* First() { return first_; }
  HitRecord* ClosestHit();
  int Count() const { return count_; }
  void LogHit(INode* nr, ModContext* mc, DWORD dist, ULONG info, HitData* hitdat = nullptr);

 private:
  HitRecord* first_ = nullptr;
  HitRecord* last_ = nullptr;
  int count_ = 0;
};
