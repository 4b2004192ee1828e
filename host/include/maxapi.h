// The host's core interface: time, prompt line, views, main window, scene access,
// rollup pages and the registry of core interfaces.
#pragma once
#include <string>
#include <vector>

#include "iparamm2.h"
#include "strclass.h"

class INode;
class Object;
class FPInterface;
class ViewExp;
class HostViewExp;

typedef DWORD (*LPTHREAD_START_ROUTINE)(LPVOID);
class CommandMode;
class XFormModes;

class Interface {
 public:
  virtual ~Interface() = default;
  virtual TimeValue GetTime() = 0;
  virtual void SetTime(TimeValue t, BOOL redraw = TRUE) = 0;
  virtual void DisplayTempPrompt(const MCHAR* msg, int msec = 1000) = 0;
  virtual void RemoveTempPrompt() = 0;
  virtual void PushPrompt(const MCHAR* msg) = 0;
  virtual void PopPrompt() = 0;
  virtual void ReplacePrompt(const MCHAR* msg) = 0;
  virtual void RedrawViews(TimeValue t, DWORD vpFlags = 0, ReferenceTarget* change = nullptr) = 0;
  virtual void ForceCompleteRedraw(BOOL doDisabled = TRUE) = 0;
  virtual HWND GetMAXHWnd() = 0;
  virtual INode* GetRootNode() = 0;
  virtual int GetSelNodeCount() = 0;
  virtual INode* GetSelNode(int i) = 0;
  virtual INode* GetINodeByName(const MCHAR* name) = 0;
  // A new node in the scene holding obj.
  virtual INode* CreateObjectNode(Object* obj) = 0;
  // Rollup pages of the command panel (headless: a list of open dialogs).
  virtual HWND AddRollupPage(HWND dlg, const MCHAR* title) = 0;
  virtual void DeleteRollupPage(HWND dlg) = 0;
  virtual void DeSelectNode(INode* node) {}
  virtual void SelectNode(INode* node, int clearSel = 1) {}
  // The viewport that has the focus.
  virtual ViewExp& GetActiveViewExp() = 0;
  // The progress bar of long operations: fn is called once to do the work.
  virtual BOOL ProgressStart(const MCHAR* title, BOOL dispBar, LPTHREAD_START_ROUTINE fn, LPVOID arg) = 0;
  virtual void ProgressUpdate(int pct, BOOL showPct = TRUE, const MCHAR* title = nullptr) = 0;
  virtual void ProgressEnd() = 0;
  // Whether the user asked to stop (the progress bar's Cancel button).
  virtual BOOL GetCancel() = 0;
  virtual void SetCancel(BOOL sw) = 0;
  // The modify panel: the item being edited and its sub-object level (0: the item itself).
  virtual Animatable* GetCurEditObject() { return nullptr; }
  virtual int GetSubObjectLevel() { return 0; }
  virtual void SetSubObjectLevel(int level, BOOL force = FALSE) {}
  // Takes a command mode out of use before its owner deletes it.
  virtual void DeleteMode(CommandMode* m) {}
};

// Command panel tasks.
#define TASK_MODE_CREATE 1
#define TASK_MODE_MODIFY 2
#define TASK_MODE_HIERARCHY 3
#define TASK_MODE_MOTION 4
#define TASK_MODE_DISPLAY 5
#define TASK_MODE_UTILITY 6

// The later interface generations add to the first; this host has one object for all.
class Interface7 : public Interface {
 public:
  // Command panels (bits 1 << TASK_MODE_...) stop and resume following the selection.
  virtual void SuspendEditing(DWORD whichPanels = (1 << TASK_MODE_MODIFY), BOOL alwaysSuspend = FALSE) = 0;
  virtual void ResumeEditing(DWORD whichPanels = (1 << TASK_MODE_MODIFY), BOOL alwaysSuspend = FALSE) = 0;
};

Interface* GetCOREInterface();
Interface7* GetCOREInterface7();
// Core interfaces registered under their identifiers (static function-publishing interfaces too).
FPInterface* GetCOREInterface(Interface_ID id);

#define REDRAW_NORMAL 8
#define REDRAW_INTERACTIVE 2
#define REDRAW_END 4

// The headless host's implementation, with what it showed recorded for tests.
class HostInterface : public Interface7 {
 public:
  TimeValue GetTime() override { return time_; }
  void SetTime(TimeValue t, BOOL) override { time_ = t; }
  void DisplayTempPrompt(const MCHAR* msg, int msec) override;
  void RemoveTempPrompt() override { tempPrompt_.clear(); }
  void PushPrompt(const MCHAR* msg) override;
  void PopPrompt() override;
  void ReplacePrompt(const MCHAR* msg) override;
  void RedrawViews(TimeValue t, DWORD, ReferenceTarget*) override { ++redraws_; }
  void ForceCompleteRedraw(BOOL) override { ++redraws_; }
  HWND GetMAXHWnd() override;
  INode* GetRootNode() override;
  int GetSelNodeCount() override;
  INode* GetSelNode(int i) override;
  INode* GetINodeByName(const MCHAR* name) override;
  INode* CreateObjectNode(Object* obj) override;
  HWND AddRollupPage(HWND dlg, const MCHAR* title) override;
  void DeleteRollupPage(HWND dlg) override;
  void SuspendEditing(DWORD, BOOL) override { ++suspended_; }
  void ResumeEditing(DWORD, BOOL) override { if (suspended_ > 0) --suspended_; }
  void SelectNode(INode* node, int clearSel) override;
  void DeSelectNode(INode* node) override;
  ViewExp& GetActiveViewExp() override;
  BOOL ProgressStart(const MCHAR* title, BOOL dispBar, LPTHREAD_START_ROUTINE fn, LPVOID arg) override;
  void ProgressUpdate(int pct, BOOL showPct, const MCHAR* title) override;
  void ProgressEnd() override;
  BOOL GetCancel() override;
  void SetCancel(BOOL sw) override { cancel_ = sw != 0; }

  // The active viewport's camera and view, for scripts and tests.
  HostViewExp& ActiveView();
  // Progress shown so far (percentages of the running or last operation) and whether it runs.
  const std::vector<int>& ProgressShown() const { return progress_; }
  bool ProgressRunning() const { return progressRunning_; }
  // Tests press Cancel once the progress bar has reached this percentage (-1: never).
  int cancelAtPercent = -1;
  Animatable* GetCurEditObject() override { return editObject_; }
  int GetSubObjectLevel() override { return subLevel_; }
  // Asks the edited modifier to activate the level (beyond its levels: refused, unless forced).
  void SetSubObjectLevel(int level, BOOL force = FALSE) override;
  void DeleteMode(CommandMode* m) override;

  // The modify panel's current object, as selecting it in the stack does: the previous
  // one's rollouts close (level back to 0), the new one's open. node is the node whose
  // stack holds it (its object matrix frames the sub-objects); null closes the panel.
  void SetCurEditObject(Animatable* obj, INode* node = nullptr);
  INode* CurEditNode() const { return editNode_; }
  // The transform modes the current level handed over (empty at level 0).
  const XFormModes& SubObjectModes() const;

  // What a test reads back.
  const std::vector<std::wstring>& Prompts() const { return prompts_; }
  const std::wstring& TempPrompt() const { return tempPrompt_; }
  int RedrawCount() const { return redraws_; }
  int EditingSuspended() const { return suspended_; }
  const std::vector<std::pair<HWND, std::wstring>>& RollupPages() const { return rollups_; }
  void ClearRecord() { prompts_.clear(); tempPrompt_.clear(); redraws_ = 0; }
  // Where prompt-line texts are echoed (the host app sets a sink; null = nowhere).
  void (*promptSink)(const std::wstring&) = nullptr;
  // Asked by GetCancel besides Escape: the application's own stop request (Ctrl-C at
  // the prompt), as the host's progress bar takes both for its Cancel button.
  bool (*stopRequested)() = nullptr;
  std::vector<INode*> selection;

 private:
  TimeValue time_ = 0;
  std::wstring tempPrompt_;
  std::vector<std::wstring> promptStack_;
  std::vector<std::wstring> prompts_;
  std::vector<std::pair<HWND, std::wstring>> rollups_;
  int redraws_ = 0;
  int suspended_ = 0;
  std::vector<int> progress_;
  bool progressRunning_ = false;
  bool cancel_ = false;
  Animatable* editObject_ = nullptr;
  INode* editNode_ = nullptr;
  int subLevel_ = 0;
};

HostInterface* GetHostInterface();

// The host's log: DebugPrint and message lines end up here (and on stderr when verbose).
void DebugPrint(const MCHAR* fmt, ...);
const std::vector<std::wstring>& HostLog();
void HostClearLog();
