// Compiled module resources: what our resource compiler makes of a module's .rc
// script, and what LoadStringW and the dialog builder read. A module built with
// resources exports BvnModuleResources(); the host finds it from the module handle.
#pragma once
#include "wintypes.h"
#include "../systemutilities.h"

struct ResStringEntry {
  UINT id;
  const wchar_t* text;
};

// What a control is, decided by the compiler from its statement, window class and
// button style, so the dialog builder needs no style decoding of its own.
enum class ResControlKind : int {
  Static,       // LTEXT/RTEXT/CTEXT, "Static"
  Edit,         // EDITTEXT, "Edit", "CustEdit"
  Spinner,      // "SpinnerControl"
  PushButton,   // PUSHBUTTON/DEFPUSHBUTTON, "Button" with a push style
  CheckBox,     // CHECKBOX/AUTOCHECKBOX, "Button" with a check style
  RadioButton,  // RADIOBUTTON/AUTORADIOBUTTON, "Button" with a radio style
  GroupBox,     // GROUPBOX, "Button" with BS_GROUPBOX
  PickButton,   // "CustButton" with a check style: stays pressed while picking
  CustButton,   // "CustButton" otherwise (bitmap and plain custom buttons)
  Other,        // any other window class
};

// Window style bits the dialog builder looks at (their Windows values).
enum ResStyleBits : DWORD {
  RES_WS_GROUP = 0x00020000,
  RES_WS_TABSTOP = 0x00010000,
  RES_WS_DISABLED = 0x08000000,
  RES_WS_VISIBLE = 0x10000000,
  RES_BS_TYPEMASK = 0x0000000F,
  RES_SS_TYPEMASK = 0x0000001F,
};

// One control of a dialog template, as written in the resource script.
struct ResControl {
  const char* statement;   // "LTEXT", "PUSHBUTTON", "GROUPBOX", "CONTROL", ...
  const wchar_t* text;     // caption ("" when none)
  int id;                  // control identifier (-1 for IDC_STATIC)
  const char* className;   // window class: "Button", "Static", "CustEdit", "SpinnerControl", "CustButton", ...
  DWORD style;             // style bits: the statement's defaults with the script's expression applied
  int x, y, width, height; // dialog units
  ResControlKind kind;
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
  const ResStringEntry* strings;  // ascending ids
  int numStrings;
  const ResDialog* dialogs;       // ascending ids
  int numDialogs;
};

struct ResModuleTable {
  const ResLanguage* languages;
  int numLanguages;
};

extern "C" const ResModuleTable* BvnModuleResources();

#define RES_LANG_ENGLISH_US ((WORD)0x409)
#define RES_LANG_CHINESE_SIMPLIFIED ((WORD)0x804)

// Host side: the language resource lookups follow (0x409 unless set), and the
// dialog template of a module in that language (falling back to English).
void SetHostLanguage(WORD langId);
WORD GetHostLanguage();
const ResDialog* FindDialogTemplate(HINSTANCE module, int dialogId);

// The resource table of a module handle: the one registered for it, else the
// module's own BvnModuleResources(); null when it has none.
const ResModuleTable* FindModuleResources(HINSTANCE module);
// Binds a table to a handle without a loaded module (tests, tools); null unbinds.
void RegisterModuleResources(HINSTANCE module, const ResModuleTable* table);

// The language table of a module for langId, or null.
const ResLanguage* FindResourceLanguage(const ResModuleTable* table, WORD langId);

namespace MaxSDK {
namespace Util {
// Whether the module asked for the language pack (UseLanguagePackLocale, systemutilities.h).
bool UsesLanguagePackLocale(HINSTANCE module);
}  // namespace Util
}  // namespace MaxSDK
