// The host's custom controls: spinners, custom edit boxes and custom buttons.
#pragma once
#include "maxtypes.h"
#include "strclass.h"
#include "win/winuser.h"

enum EditSpinnerType {
  EDITTYPE_INT = 0,
  EDITTYPE_FLOAT = 1,
  EDITTYPE_UNIVERSE = 2,
  EDITTYPE_POS_INT = 3,
  EDITTYPE_POS_FLOAT = 4,
  EDITTYPE_POS_UNIVERSE = 5,
  EDITTYPE_TIME = 6,
  // Implicitly 7, one past EDITTYPE_TIME.
  EDITTYPE_PERCENT,
};

// Spinner notifications sent to the dialog procedure.
#define CC_SPINNER_CHANGE 0x658
// The three spinner notifications are consecutive, 0x658 to 0x65A.
#define CC_SPINNER_BUTTONDOWN 0x659
#define CC_SPINNER_BUTTONUP 0x65A
#define WM_USER_BASE 0x0400
// Same value as WM_USER_BASE.
#define WM_USER 0x0400

// CBT_PUSH is 0 and CBT_CHECK is 1.
enum CustButType { CBT_PUSH, CBT_CHECK };

class ISpinnerControl {
 public:
  virtual ~ISpinnerControl() = default;
  virtual float GetFVal() = 0;
  virtual int GetIVal() = 0;
  virtual void SetValue(float v, int notify) = 0;
  virtual void SetValue(int v, int notify) = 0;
  virtual void SetLimits(float min, float max, int limitCurValue = TRUE) = 0;
  virtual void SetLimits(int min, int max, int limitCurValue = TRUE) = 0;
  virtual void SetScale(float s) = 0;
  virtual void LinkToEdit(HWND hEdit, EditSpinnerType type) = 0;
  virtual void Enable(BOOL enable = TRUE) = 0;
  // Only forwards to Enable(FALSE), so an implementation that overrides Enable covers both.
  virtual void Disable() { Enable(FALSE); }
  virtual BOOL IsEnabled() = 0;
  // Does nothing by default, so an implementation may ignore it.
  virtual void SetIndeterminate(BOOL i = TRUE) {}
};

class ICustButton {
 public:
  virtual ~ICustButton() = default;
  virtual void GetText(MCHAR* text, int ct) = 0;
  virtual MSTR GetText() = 0;
  virtual void SetText(const MCHAR* text) = 0;
  virtual void SetType(CustButType type) = 0;
  virtual void SetCheck(BOOL checked) = 0;
  virtual BOOL IsChecked() = 0;
  virtual void SetRightClickNotify(BOOL notify) = 0;
  virtual BOOL GetRightClickNotify() = 0;
  virtual void Enable(BOOL enable = TRUE) = 0;
  virtual void Disable() { Enable(FALSE); }
  virtual BOOL IsEnabled() = 0;
  // Tooltip and highlight colour default to doing nothing.
  virtual void SetTooltip(BOOL onOff, const MCHAR* text) {}
  virtual void SetHighlightColor(DWORD clr) {}
};

class ICustEdit {
 public:
  virtual ~ICustEdit() = default;
  virtual void GetText(MCHAR* text, int ct) = 0;
  virtual MSTR GetText() = 0;
  virtual void SetText(const MCHAR* text) = 0;
  // valid defaults to null, so callers may leave it out.
  virtual float GetFloat(BOOL* valid = nullptr) = 0;
  virtual int GetInt(BOOL* valid = nullptr) = 0;
  virtual void Enable(BOOL enable = TRUE) = 0;
  // Unlike the spinner and button, there is no Disable here; call Enable(FALSE).
  virtual BOOL IsEnabled() = 0;
};

// Each Get must be paired with its Release, as on the host.
ISpinnerControl* GetISpinner(HWND hCtrl);
void ReleaseISpinner(ISpinnerControl* isc);
ICustButton* GetICustButton(HWND hCtrl);
void ReleaseICustButton(ICustButton* icb);
ICustEdit* GetICustEdit(HWND hCtrl);
void ReleaseICustEdit(ICustEdit* ice);
