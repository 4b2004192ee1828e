// Creating objects from scripted mouse input in the headless viewport.
#include "inode.h"
#include "mouseman.h"
#include "object.h"
#include "win/process.h"

Point3 HostViewExp::GetPointOnCP(const IPoint2& ps) {
  return Point3(static_cast<float>(ps.x) * unitsPerPixel, static_cast<float>(ps.y) * unitsPerPixel, 0.0f);
}

float HostViewExp::GetCPDisp(const Point3&, const Point3&, const IPoint2& sp1, const IPoint2& sp2, BOOL) {
  return static_cast<float>(sp2.y - sp1.y) * unitsPerPixel;
}

Point3 HostViewExp::SnapPoint(const IPoint2& in, IPoint2& out, Matrix3*, DWORD) {
  out = in;
  return GetPointOnCP(in);
}

namespace {

// Holds a key down (or up) for the drag and restores the previous state afterwards,
// also when the callback throws.
class KeyHeld {
 public:
  KeyHeld(int vk, bool down) : vk_(vk), before_(GetAsyncKeyState(vk) != 0) { HostSetKeyDown(vk, down); }
  ~KeyHeld() { HostSetKeyDown(vk_, before_); }
  void Set(bool down) { HostSetKeyDown(vk_, down); }
  KeyHeld(const KeyHeld&) = delete;
  KeyHeld& operator=(const KeyHeld&) = delete;

 private:
  int vk_;
  bool before_;
};

}  // namespace

int HostRunCreateCallBack(CreateMouseCallBack* cb, const ScriptedMouseInput& input, Matrix3& mat) {
  if (!cb || input.points.empty()) return CREATE_ABORT;
  HostViewExp view(input.unitsPerPixel);
  KeyHeld ctrl(VK_CONTROL, input.ctrl);
  KeyHeld button(VK_LBUTTON, false);
  const int keys = input.ctrl ? MOUSE_CTRL : 0;
  const std::vector<IPoint2>& pts = input.points;

  // The events of the drag in order; a callback that stops or aborts ends it.
  struct Event {
    int msg, point;
    IPoint2 m;
    int flags;
  };
  std::vector<Event> events;
  events.push_back({MOUSE_FREEMOVE, 0, pts.front(), keys});
  events.push_back({MOUSE_POINT, 0, pts.front(), keys | MOUSE_LBUTTON});
  for (size_t i = 1; i < pts.size(); ++i) events.push_back({MOUSE_MOVE, 1, pts[i], keys | MOUSE_LBUTTON});
  if (pts.size() > 1) events.push_back({MOUSE_POINT, 1, pts.back(), keys});
  if (pts.size() > 1 && !input.after.empty()) {
    for (const IPoint2& p : input.after) events.push_back({MOUSE_MOVE, 2, p, keys});
    events.push_back({MOUSE_POINT, 2, input.after.back(), keys});
  }

  for (const Event& e : events) {
    button.Set((e.flags & MOUSE_LBUTTON) != 0);
    int res = cb->proc(&view, e.msg, e.point, e.flags, e.m, mat);
    if (res == CREATE_STOP) return CREATE_STOP;
    if (res == CREATE_ABORT) return CREATE_ABORT;
  }
  // The input ended with the object unfinished: the user gave up.
  cb->proc(&view, MOUSE_ABORT, 0, keys, pts.back(), mat);
  return CREATE_ABORT;
}

INode* HostCreateByMouse(Object* obj, const ScriptedMouseInput& input) {
  if (!obj) return nullptr;
  CreateMouseCallBack* cb = obj->GetCreateMouseCallBack();
  if (!cb) return nullptr;
  INode* node = CreateObjectNode(obj);
  Matrix3 mat = node->GetNodeTM(0);
  int res = HostRunCreateCallBack(cb, input, mat);
  if (res != CREATE_STOP) {
    node->Delete(0);
    return nullptr;
  }
  node->SetNodeTM(0, mat);
  node->InvalidateWS();
  return node;
}
