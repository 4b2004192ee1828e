// What exporters use of the headless host: the scene walk, layers, the active
// viewport's camera and the progress bar.
#include <map>
#include <memory>

#include "gfx.h"
#include "ilayer.h"
#include "impexp.h"
#include "inode.h"
#include "maxapi.h"
#include "mouseman.h"
#include "win/process.h"

namespace {

class HostScene : public IScene {
 public:
  int EnumTree(ITreeEnumProc* proc, BOOL includeXRefs, BOOL includeHidden) override {
    INode* root = GetCOREInterface()->GetRootNode();
    return Walk(root, proc, includeHidden != 0) ? 1 : 0;
  }

 private:
  // Returns true when the callback aborted.
  bool Walk(INode* parent, ITreeEnumProc* proc, bool includeHidden) {
    for (int i = 0; i < parent->NumberOfChildren(); ++i) {
      INode* child = parent->GetChildNode(i);
      if (!child || child->IsNodeDeleted()) continue;
      if (includeHidden || !child->IsHidden()) {
        int r = proc->callback(child);
        if (r == TREE_ABORT) return true;
        if (r == TREE_IGNORECHILDREN) continue;
      }
      if (Walk(child, proc, includeHidden)) return true;
    }
    return false;
  }
};

class HostLayer : public ILayer {
 public:
  explicit HostLayer(const MSTR& name) : name_(name) {}
  Class_ID ClassID() override { return Class_ID(LAYER_CLASS_ID, 0); }
  const MSTR& GetName() const override { return name_; }

 private:
  MSTR name_;
};

}  // namespace

ExpInterface* GetHostExpInterface() {
  static HostScene scene;
  static ExpInterface ei;
  ei.theScene = &scene;
  return &ei;
}

ILayer* HostLayerNamed(const MSTR& name) {
  static std::map<std::wstring, std::unique_ptr<HostLayer>> layers;
  std::wstring key(name.data());
  auto& slot = layers[key];
  if (!slot) slot = std::make_unique<HostLayer>(name);
  return slot.get();
}

void HostGraphicsWindow::getCameraMatrix(float mat[4][4], Matrix3* invTM, int* persp, float* nearClip, float* farClip) {
  if (invTM) *invTM = cameraTM;
  if (persp) *persp = perspective ? 1 : 0;
  if (nearClip) *nearClip = hither;
  if (farClip) *farClip = yon;
  if (mat) {
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) mat[r][c] = r == c ? 1.0f : 0.0f;
  }
}

HostViewExp& HostInterface::ActiveView() {
  // A fresh host looks at the origin from the front, above and to the left.
  static HostViewExp view = [] {
    HostViewExp v;
    Matrix3 tm;
    tm.SetRow(0, Point3(1, 0, 0));
    tm.SetRow(1, Point3(0, 0, 1));
    tm.SetRow(2, Point3(0, -1, 0));
    tm.SetRow(3, Point3(0, -200, 0));
    v.gw.cameraTM = tm;
    return v;
  }();
  return view;
}

ViewExp& HostInterface::GetActiveViewExp() { return ActiveView(); }

BOOL HostInterface::ProgressStart(const MCHAR* title, BOOL dispBar, LPTHREAD_START_ROUTINE fn, LPVOID arg) {
  progress_.clear();
  progressRunning_ = true;
  cancel_ = false;
  if (title && promptSink) promptSink(title);
  if (fn) fn(arg);
  return TRUE;
}

void HostInterface::ProgressUpdate(int pct, BOOL showPct, const MCHAR* title) {
  progress_.push_back(pct);
  if (cancelAtPercent >= 0 && pct >= cancelAtPercent) cancel_ = true;
}

void HostInterface::ProgressEnd() { progressRunning_ = false; }

// Escape held, or the application's stop request, cancels a running operation as the
// Cancel button does; a cancel stays until the next ProgressStart or SetCancel.
BOOL HostInterface::GetCancel() {
  if (progressRunning_ && (GetAsyncKeyState(VK_ESCAPE) != 0 || (stopRequested && stopRequested()))) cancel_ = true;
  return cancel_ ? TRUE : FALSE;
}
