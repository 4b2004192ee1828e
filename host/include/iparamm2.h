// Parameter maps: a rollout bound to a parameter block, with the plug-in's dialog procedure.
#pragma once
#include "iparamb2.h"
#include "custcont.h"

class ParamMap2UserDlgProc {
 public:
  virtual ~ParamMap2UserDlgProc() = default;
  virtual INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam,
                          LPARAM lParam) = 0;
  virtual void DeleteThis() = 0;
  virtual void SetThing(ReferenceTarget* m) {}
  virtual void Update(TimeValue t) {}
};

class IParamMap2 {
 public:
  virtual ~IParamMap2() = default;
  virtual HWND GetHWnd() = 0;
  virtual IParamBlock2* GetParamBlock() = 0;
  virtual MapID GetMapID() = 0;
  // Installs the dialog procedure (deleting the one it replaces) and sends it WM_INITDIALOG.
  virtual void SetUserDlgProc(ParamMap2UserDlgProc* proc = nullptr) = 0;
  virtual ParamMap2UserDlgProc* GetUserDlgProc() = 0;
  // Brings the controls in line with the block's values.
  virtual void Invalidate(ParamID id = -1, int tabIndex = -1) = 0;
  virtual void UpdateUI(TimeValue t) = 0;
  virtual void Enable(ParamID id, BOOL onOff, int tabIndex = -1) = 0;
  virtual void SetText(ParamID id, const MCHAR* txt, int tabIndex = -1) = 0;
};

// Host side: picking a node (or a bitmap file) for a pick button of an open rollout.
// Returns false when no open map owns the dialog, the control is not a pick button,
// or the node is refused (super class filter or validator).
bool HostPickNode(HWND dlg, int buttonId, INode* node);
bool HostPickBitmap(HWND dlg, int buttonId, const MCHAR* fileName);
IParamMap2* HostMapOfDialog(HWND dlg);
