// Mouse input for creating objects: the messages and flags a creation callback
// receives, the viewport it works in, and the callback interface itself.
//
// The headless host has no screen. Its one viewport is a top view whose
// construction plane is the world's XY plane: pixel (x, y) lies at world
// (x * unitsPerPixel, y * unitsPerPixel, 0), with y growing the same way on both
// (scripts give points as they mean them). Snapping is off, so a snapped point is
// the plane point under the pixel.
#pragma once
#include <vector>

#include "gfx.h"
#include "Geom/ipoint2.h"
#include "Geom/matrix3.h"
#include "maxtypes.h"

class INode;
class Object;

// Mouse messages.
#define MOUSE_ABORT 0
#define MOUSE_IDLE 0
#define MOUSE_POINT 1
#define MOUSE_MOVE 2
#define MOUSE_DBLCLICK 3
#define MOUSE_INIT 4
#define MOUSE_UNINIT 5
#define MOUSE_FREEMOVE 6
#define MOUSE_KEYBOARD 7
#define MOUSE_PROPCLICK 8
#define MOUSE_SNAPCLICK 9

// Mouse flags: keys held and buttons down with the message.
#define MOUSE_SHIFT (1 << 0)
#define MOUSE_CTRL (1 << 1)
#define MOUSE_ALT (1 << 2)
#define MOUSE_LBUTTON (1 << 3)
#define MOUSE_MBUTTON (1 << 4)
#define MOUSE_RBUTTON (1 << 5)

// What a creation callback answers.
#define CREATE_CONTINUE 1
#define CREATE_STOP 0
#define CREATE_ABORT (-1)

// Snap flags.
#define SNAP_IN_3D 0
#define SNAP_IN_PLANE (1 << 0)

class ViewExp {
 public:
  virtual ~ViewExp() = default;
  virtual bool IsAlive() = 0;
  // The construction-plane point under the (snapped) pixel; out receives the
  // snapped pixel.
  virtual Point3 SnapPoint(const IPoint2& in, IPoint2& out, Matrix3* plane2d = nullptr, DWORD flags = 0) = 0;
  // Shows where a click would snap (nothing to show headless).
  virtual void SnapPreview(const IPoint2& in, IPoint2& out, Matrix3* plane2d = nullptr, DWORD flags = 0) = 0;
  virtual Point3 GetPointOnCP(const IPoint2& ps) = 0;
  // How far the mouse moving from sp1 to sp2 takes a point at base along dir, in world
  // units (an object's height while it is dragged out).
  virtual float GetCPDisp(const Point3& base, const Point3& dir, const IPoint2& sp1, const IPoint2& sp2,
                          BOOL snap = FALSE) = 0;
  // A length as snapping would round it.
  virtual float SnapLength(float len) = 0;
  // The window the view draws in and its field of view in radians.
  virtual GraphicsWindow* getGW() { return nullptr; }
  virtual float GetFOV() { return 0.7853982f; }
  // The world width the viewport shows at a point (gizmos are sized by it).
  virtual float GetVPWorldWidth(const Point3& wPoint) = 0;
  virtual HitLog& GetSubObjHitList() = 0;
  virtual void ClearSubObjHitList() { GetSubObjHitList().ClearHitList(); }
  virtual void LogHit(INode* nr, ModContext* mc, DWORD dist, ULONG info, HitData* hitdat = nullptr) {
    GetSubObjHitList().LogHit(nr, mc, dist, info, hitdat);
  }
};

class CreateMouseCallBack {
 public:
  virtual ~CreateMouseCallBack() = default;
  // One mouse event while the object is created: vpt the viewport, msg one of
  // MOUSE_*, point the number of the click so far, flags MOUSE_* keys, m the
  // pixel, mat the new node's transform (the callback may move it).
  virtual int proc(ViewExp* vpt, int msg, int point, int flags, IPoint2 m, Matrix3& mat) = 0;
  virtual int override(int mode) { return mode; }
  virtual BOOL TolerateOrthoMode() { return FALSE; }
};

// The headless host's viewport (see above).
class HostViewExp : public ViewExp {
 public:
  // The viewport is this many pixels wide.
  static constexpr int kWidthPixels = 640;
  explicit HostViewExp(float unitsPerPixel = 1.0f) : unitsPerPixel(unitsPerPixel), gw(unitsPerPixel) {}
  bool IsAlive() override { return alive; }
  Point3 SnapPoint(const IPoint2& in, IPoint2& out, Matrix3* plane2d, DWORD flags) override;
  void SnapPreview(const IPoint2& in, IPoint2& out, Matrix3* plane2d, DWORD flags) override { out = in; }
  Point3 GetPointOnCP(const IPoint2& ps) override;
  // Headless: the mouse's travel along the view's y, so moving towards +y lifts.
  float GetCPDisp(const Point3& base, const Point3& dir, const IPoint2& sp1, const IPoint2& sp2,
                  BOOL snap) override;
  float SnapLength(float len) override { return len; }
  GraphicsWindow* getGW() override { return &gw; }
  float GetFOV() override { return gw.fov; }
  float GetVPWorldWidth(const Point3&) override { return unitsPerPixel * kWidthPixels; }
  HitLog& GetSubObjHitList() override { return hits; }

  float unitsPerPixel;
  HostGraphicsWindow gw;
  bool alive = true;
  HitLog hits;
};

// A scripted drag: the pixels the mouse passes, the first where the button goes
// down and the last where it comes up, and whether Ctrl is held throughout. Objects
// that take a further click (a height after the base) get the pixels of after: the
// mouse moves through them with the button up and clicks at the last.
struct ScriptedMouseInput {
  std::vector<IPoint2> points;
  std::vector<IPoint2> after;
  bool ctrl = false;
  float unitsPerPixel = 1.0f;
};

// Feeds the drag to a creation callback as the host's create mode does: a free
// move and the first click at the first pixel, moves through the others with the
// left button held (GetAsyncKeyState(VK_LBUTTON) reports it), the second click at
// the last, then the moves and the third click of after. A callback still asking for input when the points
// run out receives MOUSE_ABORT. Ctrl is held (key state and MOUSE_CTRL) for the
// duration. Returns CREATE_STOP when the callback finished the object,
// CREATE_ABORT when it (or the end of input) discarded it. mat carries the
// node transform the callback set.
int HostRunCreateCallBack(CreateMouseCallBack* cb, const ScriptedMouseInput& input, Matrix3& mat);

// Creates a node for obj and lets its creation callback place and size it with
// the scripted drag. Returns the node, or null when the object has no callback
// or the creation was aborted (the node and object are then deleted).
INode* HostCreateByMouse(Object* obj, const ScriptedMouseInput& input);
