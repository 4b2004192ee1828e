// The headless host's window model and the calls a test or script uses in place
// of the mouse: find a control, click it, right-click it, set a spinner, decide
// what a popup menu returns, read what message boxes were shown.
#pragma once
// Only the stand-in host and its applications see this header; plug-in code builds against
// the SDK's own headers (its helpers beyond the SDK live in sources/util).
#ifdef BVN_PLUGIN_SOURCE
#error "a header of the stand-in host only, not part of the SDK"
#endif
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "custcont.h"
#include "win/winuser.h"

struct HWND__ {
  std::wstring className;  // "Dialog", "Static", "Button", "CustEdit", "SpinnerControl", "CustButton", ...
  std::string statement;   // resource statement the control came from ("LTEXT", "AUTORADIOBUTTON" ...)
  std::wstring text;
  int id = 0;
  DWORD style = 0;
  bool enabled = true;
  bool visible = true;
  int check = 0;
  INT_PTR userData = 0;
  HWND__* parent = nullptr;
  std::vector<std::unique_ptr<HWND__>> children;
  // Dialogs: the procedure receiving messages.
  std::function<INT_PTR(HWND, UINT, WPARAM, LPARAM)> proc;
  // Custom controls live with their window and are handed out by GetI*.
  std::unique_ptr<ISpinnerControl> spinner;
  std::unique_ptr<ICustButton> custButton;
  std::unique_ptr<ICustEdit> custEdit;
  HWND__* linkedEdit = nullptr;  // a spinner's edit box
};

// Builds a dialog window with its controls; the caller owns it (DestroyWindow or HostDestroyDialog).
struct ResDialog;
HWND HostCreateDialog(const ResDialog& tmpl);
void HostDestroyDialog(HWND dlg);
HWND HostFindControlByText(HWND dlg, const std::wstring& caption);
std::wstring HostWindowText(HWND hWnd);

// Mouse stand-ins. Each returns false when the control is missing or disabled.
bool HostClick(HWND dlg, int id);
bool HostRightClick(HWND dlg, int id);
bool HostSetSpinner(HWND dlg, int spinnerId, float value);

// The system cursor's resource number (32512 the arrow, 32514 the hourglass) of a cursor,
// and every cursor SetCursor has shown so far, for tests of who shows what when.
int HostCursorShape(HCURSOR cursor);
std::vector<int>& HostCursorHistory();

// Popup menus: what the next TrackPopupMenu returns (0 = dismissed), and what it showed.
void HostSetPopupChoice(int choice);
const std::vector<std::wstring>& HostLastPopupItems();

// Message boxes shown so far (caption and text), for tests and the host's log.
struct HostMessageBox {
  std::wstring caption, text;
  UINT type;
  HWND owner;
};
std::vector<HostMessageBox>& HostMessageBoxes();

// Outstanding GetI*/ReleaseI* pairs, so tests can catch a missing release.
int HostOpenControlHandles();
