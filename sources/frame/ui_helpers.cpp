// Rollout helpers over the host's custom controls.
#include "frame/ui_helpers.h"

#include <cwchar>

#include "maxapi.h"

namespace {
// Appended to a pick button's label while a node is picked. kPickedMarkLength is its character
// count: two spaces and three characters.
const wchar_t kPickedMark[] = L"  (1)";
const int kPickedMarkLength = 5;
}  // namespace

void EnableSpinnerRow(HWND hWnd, int labelId, int editId, int spinnerId, BOOL enable) {
  EnableWindow(GetDlgItem(hWnd, labelId), enable);
  if (spinnerId == 0) return;
  ISpinnerControl* spin = GetISpinner(GetDlgItem(hWnd, spinnerId));
  if (!spin) return;
  spin->Enable(enable);
  // Each Get of a custom control is paired with its Release, here and in the helpers below.
  ReleaseISpinner(spin);
}

void EnableCustButton(HWND hWnd, int buttonId, BOOL enable) {
  ICustButton* button = GetICustButton(GetDlgItem(hWnd, buttonId));
  if (!button) return;
  button->Enable(enable);
  ReleaseICustButton(button);
}

void EnableRightClick(HWND hWnd, int buttonId) {
  ICustButton* button = GetICustButton(GetDlgItem(hWnd, buttonId));
  if (!button) return;
  button->SetRightClickNotify(TRUE);
  ReleaseICustButton(button);
}

void UncheckButton(HWND hWnd, int buttonId) {
  ICustButton* button = GetICustButton(GetDlgItem(hWnd, buttonId));
  if (!button) return;
  button->SetCheck(FALSE);
  ReleaseICustButton(button);
}

void MarkPickButton(HWND hWnd, int buttonId, bool picked) {
  HWND button = GetDlgItem(hWnd, buttonId);
  if (!button) return;
  int length = GetWindowTextLengthW(button);
  // The buffer leaves room for the terminator GetWindowTextW writes, and the resize below drops
  // that terminator again.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  GetWindowTextW(button, text.data(), length + 1);
  text.resize(static_cast<size_t>(length));
  // Any existing mark is stripped first, so repeated calls never stack marks; for example, "Pick
  // (1)" unpicked becomes "Pick".
  if (text.size() >= kPickedMarkLength && text.compare(text.size() - kPickedMarkLength, kPickedMarkLength, kPickedMark) == 0)
    text.resize(text.size() - kPickedMarkLength);
  if (picked) text += kPickedMark;
  SetWindowTextW(button, text.c_str());
}

int ShowPopupMenu(HWND hWnd, const std::vector<MSTR>& items) {
  HMENU menu = CreatePopupMenu();
  // Item i gets command id i + 1, which keeps 0 free to mean a dismissed menu.
  for (size_t i = 0; i < items.size(); ++i) AppendMenuW(menu, MF_STRING, i + 1, items[i].data());
  POINT pt;
  GetCursorPos(&pt);
  // TPM_RETURNCMD makes TrackPopupMenu return the chosen id instead of posting a command message.
  int choice = TrackPopupMenu(menu, TPM_RIGHTBUTTON | TPM_RETURNCMD, pt.x, pt.y, 0, hWnd, nullptr);
  DestroyMenu(menu);
  if (choice) SetFocus(nullptr);
  return choice;
}

void ShowErrorBox(const MSTR& text) {
  MessageBoxW(GetCOREInterface()->GetMAXHWnd(), text.data(), L"BVN Error", MB_ICONERROR | MB_OK);
}
