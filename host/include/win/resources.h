// Compiled module resources: what our resource compiler makes of a module's .rc
// script, and what LoadStringW and the dialog builder read. A module built with
// resources exports BvnModuleResources(); the host finds it from the module handle.
#pragma once
#include "wintypes.h"

struct ResStringEntry {
  UINT id;
  const wchar_t* text;
};

// One control of a dialog template, as written in the resource script.
struct ResControl {
  const char* statement;   // "LTEXT", "PUSHBUTTON", "GROUPBOX", "CONTROL", ...
  const wchar_t* text;     // caption ("" when none)
  int id;                  // control identifier (-1 for IDC_STATIC)
  const char* className;   // window class: "Button", "Static", "CustEdit", "SpinnerControl", "CustButton", ...
  DWORD style;             // style bits as far as the script names known ones
  int x, y, width, height; // dialog units
};

struct ResDialog {
  int id;
  const wchar_t* caption;
  int x, y, width, height;
  const ResControl* controls;
  int numControls;
};

struct ResLanguage {
  WORD langId;  // 0x409 English, 0x804 Simplified Chinese
  const ResStringEntry* strings;
  int numStrings;
  const ResDialog* dialogs;
  int numDialogs;
};

struct ResModuleTable {
  const ResLanguage* languages;
  int numLanguages;
};

extern "C" const ResModuleTable* BvnModuleResources();

// Host side: the language resource lookups follow (0x409 unless set), and the
// dialog template of a module in that language (falling back to English).
void SetHostLanguage(WORD langId);
WORD GetHostLanguage();
const ResDialog* FindDialogTemplate(HINSTANCE module, int dialogId);
