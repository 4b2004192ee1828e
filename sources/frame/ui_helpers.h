// Small rollout helpers shared by the classes' dialog procedures and accessors.
#pragma once
#include <vector>

#include "cmdmode.h"
#include "custcont.h"
#include "maxapi.h"
#include "strclass.h"

// Label, then the spinner (which enables its linked edit box with itself); spinnerId 0 = label only.
void EnableSpinnerRow(HWND hWnd, int labelId, int editId, int spinnerId, BOOL enable);
void EnableCustButton(HWND hWnd, int buttonId, BOOL enable);
// Right clicks on the button reach the dialog procedure as BN_RIGHTCLICK.
void EnableRightClick(HWND hWnd, int buttonId);
void UncheckButton(HWND hWnd, int buttonId);
// Shows "  (1)" after a pick button's own label while a node is picked.
void MarkPickButton(HWND hWnd, int buttonId, bool picked);
// Returns the chosen item's number (1-based, in list order) or 0 when dismissed.
int ShowPopupMenu(HWND hWnd, const std::vector<MSTR>& items);
void ShowErrorBox(const MSTR& text);

// Takes command modes a rollout made out of the host and frees them, leaving each
// pointer null so that the next opening of the rollout starts afresh.
template <class... Modes>
void DeleteCommandModes(IObjParam* ip, Modes*&... modes) {
  auto drop = [ip](auto*& mode) {
    ip->DeleteMode(mode);
    delete mode;
    mode = nullptr;
  };
  (drop(modes), ...);
}
