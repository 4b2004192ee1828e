// In-memory windows, custom controls, popup menus and message boxes of the headless host.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <map>

#include "hostutf8.h"
#include "hostui.h"
#include "win/resources.h"

namespace {

// Counts custom-control interfaces handed out by the Get calls and not yet released.
// HostOpenControlHandles reports it.
int g_openHandles = 0;
// Command id the next TrackPopupMenu returns, set by HostSetPopupChoice and consumed by that one
// call.
int g_popupChoice = 0;
// Item texts of the most recent popup, in order, for HostLastPopupItems.
std::vector<std::wstring> g_lastPopup;

// Spinner interface over a dialog control window. Value, limits and type live here, while the
// enabled state and linked edit live on the window, and every stored value is mirrored into that
// edit's text.
class HostSpinner : public ISpinnerControl {
 public:
  explicit HostSpinner(HWND w) : wnd_(w) {}
  float GetFVal() override { return value_; }
  int GetIVal() override { return static_cast<int>(std::lround(value_)); }
  // notify is ignored; setting the value never sends a message to the dialog.
  void SetValue(float v, int notify) override { Store(v); }
  void SetValue(int v, int notify) override { Store(static_cast<float>(v)); }
  void SetLimits(float mn, float mx, int limitCur) override {
    min_ = mn;
    max_ = mx;
    // With limitCur set, the current value is re-clamped to the new range at once.
    if (limitCur) Store(value_);
  }
  void SetLimits(int mn, int mx, int limitCur) override {
    SetLimits(static_cast<float>(mn), static_cast<float>(mx), limitCur);
  }
  void SetScale(float s) override { scale_ = s; }
  // Linking stores the edit on the spinner's window and writes the current value into it at once,
  // formatted for the new type.
  void LinkToEdit(HWND hEdit, EditSpinnerType type) override {
    wnd_->linkedEdit = hEdit;
    type_ = type;
    Store(value_);
  }
  // The spinner enables its linked edit box with itself.
  void Enable(BOOL e) override {
    wnd_->enabled = e != 0;
    if (wnd_->linkedEdit) wnd_->linkedEdit->enabled = e != 0;
  }
  BOOL IsEnabled() override { return wnd_->enabled; }
  float Min() const { return min_; }
  float Max() const { return max_; }
  EditSpinnerType Type() const { return type_; }

 private:
  // Every value change goes through here, so clamping, rounding and the edit text stay consistent.
  void Store(float v) {
    // Clamps only while min <= max, since std::clamp requires lo <= hi. Inverted limits leave the
    // value unclamped.
    if (min_ <= max_) v = std::clamp(v, min_, max_);
    // Integer spinner types round to the nearest whole number: 2.5 becomes 3.
    bool integer = type_ == EDITTYPE_INT || type_ == EDITTYPE_POS_INT;
    if (integer) v = std::round(v);
    value_ = v;
    if (wnd_->linkedEdit) {
      wchar_t buf[64];
      if (integer)
        std::swprintf(buf, 64, L"%d", static_cast<int>(v));
      else
        std::swprintf(buf, 64, L"%g", static_cast<double>(v));
      // The edit shows 0.25 as "0.25" through %g, and integers without a decimal point.
      wnd_->linkedEdit->text = buf;
    }
  }
  HWND wnd_;
  // The default limits are wide enough that Store does not clamp in practice until SetLimits
  // narrows them.
  float value_ = 0.0f, min_ = -1e30f, max_ = 1e30f, scale_ = 0.1f;
  EditSpinnerType type_ = EDITTYPE_FLOAT;
};

// Custom button whose text, check and enabled state are stored on its window, so window-level
// calls and this interface see the same state.
class HostCustButton : public ICustButton {
 public:
  explicit HostCustButton(HWND w) : wnd_(w) {}
  void GetText(MCHAR* text, int ct) override { GetWindowTextW(wnd_, text, ct); }
  MSTR GetText() override { return MSTR(wnd_->text); }
  void SetText(const MCHAR* text) override { wnd_->text = text ? text : L""; }
  void SetType(CustButType t) override { type_ = t; }
  void SetCheck(BOOL c) override { wnd_->check = c ? 1 : 0; }
  BOOL IsChecked() override { return wnd_->check != 0; }
  void SetRightClickNotify(BOOL n) override { rightClick_ = n != 0; }
  BOOL GetRightClickNotify() override { return rightClick_; }
  void Enable(BOOL e) override { wnd_->enabled = e != 0; }
  BOOL IsEnabled() override { return wnd_->enabled; }
  CustButType Type() const { return type_; }

 private:
  HWND wnd_;
  // CBT_CHECK makes HostClick toggle the window's check.
  CustButType type_ = CBT_PUSH;
  bool rightClick_ = false;
};

class HostCustEdit : public ICustEdit {
 public:
  explicit HostCustEdit(HWND w) : wnd_(w) {}
  void GetText(MCHAR* text, int ct) override { GetWindowTextW(wnd_, text, ct); }
  MSTR GetText() override { return MSTR(wnd_->text); }
  void SetText(const MCHAR* text) override { wnd_->text = text ? text : L""; }
  // wcstod reads a leading number. "2.5mm" gives 2.5 with valid true, and "mm" gives 0 with valid
  // false.
  float GetFloat(BOOL* valid) override {
    wchar_t* end = nullptr;
    double v = std::wcstod(wnd_->text.c_str(), &end);
    if (valid) *valid = end && end != wnd_->text.c_str();
    return static_cast<float>(v);
  }
  // Truncates toward zero through the float, so "3.9" gives 3.
  int GetInt(BOOL* valid) override { return static_cast<int>(GetFloat(valid)); }
  void Enable(BOOL e) override { wnd_->enabled = e != 0; }
  BOOL IsEnabled() override { return wnd_->enabled; }

 private:
  HWND wnd_;
};

// Maps each byte to the wide character of the same value. A null pointer gives an empty string.
std::wstring Widen(const char* s) {
  std::wstring w;
  for (; s && *s; ++s) w += static_cast<wchar_t>(static_cast<unsigned char>(*s));
  return w;
}

// The template's class name selects which interface object the control carries. Other classes get
// none.
void AttachCustomControl(HWND w) {
  if (w->className == L"SpinnerControl")
    w->spinner = std::make_unique<HostSpinner>(w);
  else if (w->className == L"CustButton")
    w->custButton = std::make_unique<HostCustButton>(w);
  else if (w->className == L"CustEdit")
    w->custEdit = std::make_unique<HostCustEdit>(w);
}

// A CONTROL statement of class "Button" is a check box or radio button by its style.
DWORD ButtonType(HWND w) { return w->className == L"Button" ? (w->style & RES_BS_TYPEMASK) : 0xFFFFFFFF; }
bool IsRadio(HWND w) {
  DWORD type = ButtonType(w);
  // A control counts as a radio either by its resource statement or, for class Button, by the type
  // bits of its style.
  return w->statement == "RADIOBUTTON" || w->statement == "AUTORADIOBUTTON" || type == 0x4 || type == 0x9;
}
bool IsCheckBox(HWND w) {
  DWORD type = ButtonType(w);
  // Check boxes are recognised the same way, by statement or by Button style type.
  return w->statement == "CHECKBOX" || w->statement == "AUTOCHECKBOX" || type == 0x2 || type == 0x3;
}

LRESULT Deliver(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  if (!dlg || !dlg->proc) return 0;
  auto proc = dlg->proc;  // the procedure may replace itself while running
  return proc(dlg, msg, wp, lp);
}

}  // namespace

// --- Window calls ---

BOOL EnableWindow(HWND h, BOOL e) {
  if (!h) return FALSE;
  BOOL was = h->enabled ? FALSE : TRUE;  // Windows returns whether it was disabled
  h->enabled = e != 0;
  return was;
}
BOOL IsWindowEnabled(HWND h) { return h && h->enabled; }
// Any non-null handle counts as a window.
BOOL IsWindow(HWND h) { return h != nullptr; }
BOOL SetWindowTextW(HWND h, LPCWSTR t) {
  if (!h) return FALSE;
  h->text = t ? t : L"";
  return TRUE;
}
int GetWindowTextW(HWND h, LPWSTR buf, int n) {
  if (!buf || n <= 0) return 0;
  if (!h) {
    buf[0] = 0;
    return 0;
  }
  // Copies at most n - 1 characters and always terminates. With n 4 and text "Hello", stores "Hel"
  // and returns 3.
  int len = std::min<int>(static_cast<int>(h->text.size()), n - 1);
  std::wmemcpy(buf, h->text.c_str(), static_cast<size_t>(len));
  buf[len] = 0;
  return len;
}
int GetWindowTextLengthW(HWND h) { return h ? static_cast<int>(h->text.size()) : 0; }

HWND GetDlgItem(HWND dlg, int id) {
  if (!dlg) return nullptr;
  // Searches direct children only; the first with the id wins.
  for (auto& c : dlg->children)
    if (c->id == id) return c.get();
  return nullptr;
}
int GetDlgCtrlID(HWND h) { return h ? h->id : 0; }
HWND GetParent(HWND h) { return h ? h->parent : nullptr; }
BOOL SetDlgItemTextW(HWND dlg, int id, LPCWSTR t) { return SetWindowTextW(GetDlgItem(dlg, id), t); }
BOOL CheckDlgButton(HWND dlg, int id, UINT c) {
  HWND h = GetDlgItem(dlg, id);
  if (!h) return FALSE;
  h->check = static_cast<int>(c);
  return TRUE;
}
UINT IsDlgButtonChecked(HWND dlg, int id) {
  HWND h = GetDlgItem(dlg, id);
  return h ? static_cast<UINT>(h->check) : 0;
}
BOOL CheckRadioButton(HWND dlg, int first, int last, int checkId) {
  if (!dlg) return FALSE;
  for (auto& c : dlg->children)
    if (c->id >= first && c->id <= last) c->check = c->id == checkId ? 1 : 0;
  return TRUE;
}
LRESULT SendMessageW(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (!h) return 0;
  switch (msg) {
    // Check messages are answered from the window's own state; the procedure never sees them.
    case BM_GETCHECK:
      return h->check;
    case BM_SETCHECK:
      h->check = static_cast<int>(wp);
      return 0;
    default:
      // Any other message goes to the window's procedure. A window without one answers 0.
      return h->proc ? Deliver(h, msg, wp, lp) : 0;
  }
}
LRESULT SendMessage(HWND h, UINT msg, WPARAM wp, LPARAM lp) { return SendMessageW(h, msg, wp, lp); }
// index is ignored: each window has one user value, and the previous value is returned.
INT_PTR SetWindowLongPtr(HWND h, int index, INT_PTR v) {
  if (!h) return 0;
  INT_PTR old = h->userData;
  h->userData = v;
  return old;
}
INT_PTR GetWindowLongPtr(HWND h, int index) { return h ? h->userData : 0; }
BOOL ShowWindow(HWND h, int cmd) {
  if (!h) return FALSE;
  BOOL was = h->visible;
  // Every show command except SW_HIDE makes the window visible.
  h->visible = cmd != SW_HIDE;
  return was;
}
BOOL InvalidateRect(HWND, const RECT*, BOOL) { return TRUE; }
BOOL DestroyWindow(HWND h) {
  HostDestroyDialog(h);
  return TRUE;
}
// Focus is not tracked, so null is always reported as the previous focus.
HWND SetFocus(HWND h) { return nullptr; }
BOOL GetCursorPos(POINT* pt) {
  if (!pt) return FALSE;
  // The cursor is always reported at the origin.
  pt->x = pt->y = 0;
  return TRUE;
}

// --- Cursors ---

// One object per system shape, the shape's number inside; the arrow is shown at start.
struct HICON__ {
  // The number the cursor was loaded by, reported back by HostCursorShape.
  int shape;
};

namespace {
HICON__* SystemCursor(int shape) {
  // Map nodes never move, so each shape keeps one object whose address stays valid for the life of
  // the program.
  static std::map<int, HICON__> cursors;
  auto it = cursors.try_emplace(shape, HICON__{shape}).first;
  return &it->second;
}
HCURSOR g_cursor = nullptr;
}  // namespace

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
  UINT_PTR shape = reinterpret_cast<UINT_PTR>(name);
  // Serves only system shapes: a null instance and an integer name in 1..0xFFFF. Module cursors
  // and string names give null.
  if (instance != nullptr || shape == 0 || shape > 0xFFFF) return nullptr;
  return SystemCursor(static_cast<int>(shape));
}
HCURSOR GetCursor() {
  // The first query sets the starting shape lazily.
  if (!g_cursor) g_cursor = SystemCursor(32512);
  return g_cursor;
}
HCURSOR SetCursor(HCURSOR cursor) {
  // Going through GetCursor makes the first SetCursor return the starting shape rather than null.
  HCURSOR before = GetCursor();
  g_cursor = cursor;
  // Records each shape set, in call order, with 0 for a null cursor.
  HostCursorHistory().push_back(HostCursorShape(cursor));
  return before;
}
int HostCursorShape(HCURSOR cursor) { return cursor ? cursor->shape : 0; }
std::vector<int>& HostCursorHistory() {
  static std::vector<int> history;
  return history;
}

// --- Message boxes and menus ---

std::vector<HostMessageBox>& HostMessageBoxes() {
  static std::vector<HostMessageBox> boxes;
  return boxes;
}

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  // Records caption, text, type and owner so callers can inspect every box shown.
  HostMessageBoxes().push_back({caption ? caption : L"", text ? text : L"", type, owner});
  // In UTF-8 and narrow: standard error is a byte stream here, and wide output to a
  // stream already written narrow is dropped without a word.
  std::fprintf(stderr, "[%s] %s\n", HostWideToUtf8(caption ? caption : L"").c_str(),
               HostWideToUtf8(text ? text : L"").c_str());
  // Answers without asking. Any type with the MB_YESNO bit gets IDYES, and every other type gets
  // IDOK.
  return (type & MB_YESNO) ? IDYES : IDOK;
}

struct HMENU__ {
  // Items in the order they were appended, each command id with its text.
  std::vector<std::pair<UINT_PTR, std::wstring>> items;
};

HMENU CreatePopupMenu() { return new HMENU__(); }
BOOL AppendMenuW(HMENU m, UINT flags, UINT_PTR id, LPCWSTR text) {
  if (!m) return FALSE;
  m->items.emplace_back(id, text ? text : L"");
  return TRUE;
}
BOOL DestroyMenu(HMENU m) {
  delete m;
  return TRUE;
}
int TrackPopupMenu(HMENU m, UINT flags, int, int, int, HWND, const RECT*) {
  if (!m) return 0;
  // Replaces the recorded item texts with this menu's, even when nothing is chosen.
  g_lastPopup.clear();
  for (auto& it : m->items) g_lastPopup.push_back(it.second);
  // Takes and clears the choice first, so a choice set for one popup is never reused, even when it
  // is rejected.
  int choice = g_popupChoice;
  g_popupChoice = 0;
  bool known = std::any_of(m->items.begin(), m->items.end(),
                           [&](auto& it) { return static_cast<int>(it.first) == choice; });
  // Returns the choice only with TPM_RETURNCMD and when some item has that id. Otherwise returns
  // 0, as for a dismissed menu.
  return (flags & TPM_RETURNCMD) && known ? choice : 0;
}
void HostSetPopupChoice(int c) { g_popupChoice = c; }
const std::vector<std::wstring>& HostLastPopupItems() { return g_lastPopup; }

// --- Custom controls ---

ISpinnerControl* GetISpinner(HWND h) {
  if (!h || !h->spinner) return nullptr;
  // Each successful Get raises the open count, and the matching Release lowers it. A null result
  // leaves the count unchanged.
  ++g_openHandles;
  return h->spinner.get();
}
void ReleaseISpinner(ISpinnerControl* s) {
  if (s) --g_openHandles;
}
ICustButton* GetICustButton(HWND h) {
  if (!h || !h->custButton) return nullptr;
  ++g_openHandles;
  return h->custButton.get();
}
void ReleaseICustButton(ICustButton* b) {
  if (b) --g_openHandles;
}
ICustEdit* GetICustEdit(HWND h) {
  if (!h || !h->custEdit) return nullptr;
  ++g_openHandles;
  return h->custEdit.get();
}
void ReleaseICustEdit(ICustEdit* e) {
  if (e) --g_openHandles;
}
int HostOpenControlHandles() { return g_openHandles; }

// --- Dialogs ---

HWND HostCreateDialog(const ResDialog& tmpl) {
  // The dialog owns its controls through children, and they are deleted along with it.
  HWND dlg = new HWND__();
  dlg->className = L"Dialog";
  dlg->id = tmpl.id;
  dlg->text = tmpl.caption ? tmpl.caption : L"";
  for (int i = 0; i < tmpl.numControls; ++i) {
    const ResControl& rc = tmpl.controls[i];
    auto c = std::make_unique<HWND__>();
    c->className = Widen(rc.className);
    c->statement = rc.statement ? rc.statement : "";
    c->text = rc.text ? rc.text : L"";
    c->id = rc.id;
    c->style = rc.style;
    // The back pointer is what makes HostDestroyDialog refuse to delete a control alone.
    c->parent = dlg;
    // Attaches the custom interface only after className is set, since that name selects the
    // interface.
    AttachCustomControl(c.get());
    dlg->children.push_back(std::move(c));
  }
  return dlg;
}

void HostDestroyDialog(HWND dlg) {
  if (!dlg) return;
  if (dlg->parent) return;  // controls go with their dialog
  // The procedure receives WM_DESTROY while the dialog and its controls still exist.
  Deliver(dlg, WM_DESTROY, 0, 0);
  delete dlg;
}

HWND HostFindControlByText(HWND dlg, const std::wstring& caption) {
  if (!dlg) return nullptr;
  // Returns the first direct child whose text matches exactly.
  for (auto& c : dlg->children)
    if (c->text == caption) return c.get();
  return nullptr;
}

std::wstring HostWindowText(HWND h) { return h ? h->text : std::wstring(); }

// Simulates a click. A missing or disabled control does nothing and returns false. Otherwise state
// changes first, then the dialog gets WM_COMMAND with BN_CLICKED and the control as lParam.
bool HostClick(HWND dlg, int id) {
  HWND c = GetDlgItem(dlg, id);
  if (!c || !c->enabled) return false;
  if (IsCheckBox(c)) c->check = c->check ? 0 : 1;
  if (IsRadio(c)) {
    // Radio buttons of one group follow each other in the template.
    auto& kids = dlg->children;
    auto it = std::find_if(kids.begin(), kids.end(), [&](auto& k) { return k.get() == c; });
    auto first = it;
    while (first != kids.begin() && IsRadio((first - 1)->get())) --first;
    // Clears the whole run of adjacent radios around the clicked one. With radios at children 2..4
    // and a click on 3, all three clear and 3 is then checked.
    for (auto k = first; k != kids.end() && IsRadio(k->get()); ++k) (*k)->check = 0;
    c->check = 1;
  }
  // A check-type custom button toggles like a check box before the dialog is told.
  if (c->custButton) {
    auto* b = static_cast<HostCustButton*>(c->custButton.get());
    if (b->Type() == CBT_CHECK) c->check = c->check ? 0 : 1;
  }
  Deliver(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(c));
  return true;
}

bool HostRightClick(HWND dlg, int id) {
  HWND c = GetDlgItem(dlg, id);
  // Right clicks reach only enabled custom buttons that asked for them through
  // SetRightClickNotify.
  if (!c || !c->enabled || !c->custButton || !c->custButton->GetRightClickNotify()) return false;
  Deliver(dlg, WM_COMMAND, MAKEWPARAM(id, BN_RIGHTCLICK), reinterpret_cast<LPARAM>(c));
  return true;
}

bool HostSetSpinner(HWND dlg, int spinnerId, float value) {
  HWND c = GetDlgItem(dlg, spinnerId);
  if (!c || !c->enabled || !c->spinner) return false;
  // Goes through SetValue, so the value is clamped, rounded and mirrored into the linked edit
  // before the dialog sees CC_SPINNER_CHANGE.
  c->spinner->SetValue(value, FALSE);
  Deliver(dlg, CC_SPINNER_CHANGE, MAKEWPARAM(spinnerId, 0), reinterpret_cast<LPARAM>(c->spinner.get()));
  return true;
}
