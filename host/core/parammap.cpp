// Rollouts built from dialog templates and bound to parameter blocks.
#include <algorithm>
#include <cwchar>

#include "bitmap.h"
#include "hostui.h"
#include "inode.h"
#include "iparamm2.h"
#include "maxapi.h"
#include "win/resources.h"
#include "windows.h"

namespace {

// The module's own string table (the plug-in's resource lookup lives in the module).
std::wstring ModuleString(ClassDesc2* cd, int id) {
  // Loads from the module's string table into a 256-character buffer, so longer strings come back
  // cut to 255 characters; a null descriptor or a failed lookup gives an empty string.
  wchar_t buf[256] = {0};
  if (!cd || LoadStringW(cd->HInstance(), static_cast<UINT>(id), buf, 256) <= 0) return L"";
  return buf;
}

class HostParamMap2;
// Every live map, in creation order: the constructor adds itself and the destructor removes
// itself, so FindMap can route picks that arrive with only a dialog handle.
std::vector<HostParamMap2*>& OpenMaps() {
  static std::vector<HostParamMap2*> maps;
  return maps;
}

// Binds one dialog to one parameter block: control clicks and spinner changes write into the
// block, UpdateUI writes block values back into the controls, and each message is then handed to
// the user's dialog procedure.
class HostParamMap2 : public IParamMap2 {
 public:
  // Controls get their limits, scale, linked edits and button types before the first UpdateUI, so
  // the values written at the current time land in fully set up controls.
  HostParamMap2(IParamBlock2* pb, HWND dlg) : pb_(pb), dlg_(dlg) {
    OpenMaps().push_back(this);
    pb_->SetMap(this);
    dlg_->proc = [this](HWND h, UINT m, WPARAM w, LPARAM l) { return OnMessage(h, m, w, l); };
    SetupControls();
    UpdateUI(GetCOREInterface()->GetTime());
  }
  // The block's map is cleared only if it is still this one, so a map set on the block later
  // stays; the dialog procedure is cleared before the dialog is destroyed so that no message
  // reaches this object while it goes away.
  ~HostParamMap2() override {
    auto& maps = OpenMaps();
    maps.erase(std::remove(maps.begin(), maps.end(), this), maps.end());
    if (pb_->GetMap() == this) pb_->SetMap(nullptr);
    if (user_) user_->DeleteThis();
    dlg_->proc = nullptr;
    HostDestroyDialog(dlg_);
  }

  HWND GetHWnd() override { return dlg_; }
  IParamBlock2* GetParamBlock() override { return pb_; }
  MapID GetMapID() override { return 0; }
  // A different procedure replaces and deletes the old one; setting the same one again keeps it
  // and sends it WM_INITDIALOG once more.
  void SetUserDlgProc(ParamMap2UserDlgProc* proc) override {
    if (user_ && user_ != proc) user_->DeleteThis();
    user_ = proc;
    if (user_) user_->DlgProc(GetCOREInterface()->GetTime(), this, dlg_, WM_INITDIALOG, 0, 0);
  }
  ParamMap2UserDlgProc* GetUserDlgProc() override { return user_; }
  // Ignores which parameter changed and refreshes every control.
  void Invalidate(ParamID id, int) override { UpdateUI(GetCOREInterface()->GetTime()); }
  void UpdateUI(TimeValue t) override;
  void Enable(ParamID id, BOOL onOff, int) override;
  void SetText(ParamID id, const MCHAR* txt, int) override;

  bool Pick(int buttonId, INode* node);
  bool PickBitmap(int buttonId, const MCHAR* file);

 private:
  void SetupControls();
  INT_PTR OnMessage(HWND h, UINT msg, WPARAM w, LPARAM l);
  const ParamDef* DefOfControl(int ctrlId, int* index = nullptr);
  ParamBlockDesc2* Desc() { return pb_->GetDesc(); }

  IParamBlock2* pb_;
  HWND dlg_;
  ParamMap2UserDlgProc* user_ = nullptr;
  // Set while UpdateUI runs, so a call that comes back into UpdateUI from one of its own steps
  // returns at once.
  bool updating_ = false;
};

void HostParamMap2::SetupControls() {
  for (const ParamDef& d : Desc()->paramdefs) {
    // A spinner needs exactly two controls, the edit box first and the spinner second; parameters
    // of any type other than TYPE_INT take the float range.
    if (d.ctrl_type == TYPE_SPINNER && d.ctrl_IDs.size() == 2) {
      HWND spin = GetDlgItem(dlg_, d.ctrl_IDs[1]);
      if (ISpinnerControl* s = GetISpinner(spin)) {
        if (d.hasRange) {
          bool f = d.type != TYPE_INT;
          s->SetLimits(f ? d.range_low.f : static_cast<float>(d.range_low.i),
                       f ? d.range_high.f : static_cast<float>(d.range_high.i), FALSE);
        }
        s->SetScale(d.scale);
        s->LinkToEdit(GetDlgItem(dlg_, d.ctrl_IDs[0]), static_cast<EditSpinnerType>(d.edit_type));
        ReleaseISpinner(s);
      }
    } else if (d.ctrl_type == TYPE_PICKNODEBUTTON || d.ctrl_type == TYPE_CHECKBUTTON) {
      if (ICustButton* b = GetICustButton(GetDlgItem(dlg_, d.ctrl_IDs[0]))) {
        b->SetType(CBT_CHECK);
        ReleaseICustButton(b);
      }
    }
  }
}

void HostParamMap2::UpdateUI(TimeValue t) {
  if (updating_) return;
  updating_ = true;
  for (const ParamDef& d : Desc()->paramdefs) {
    if (d.ctrl_IDs.empty()) continue;
    switch (d.ctrl_type) {
      case TYPE_SPINNER:
        if (d.ctrl_IDs.size() == 2)
          if (ISpinnerControl* s = GetISpinner(GetDlgItem(dlg_, d.ctrl_IDs[1]))) {
            if (d.type == TYPE_INT)
              s->SetValue(pb_->GetInt(d.ID, t), FALSE);
            else
              s->SetValue(pb_->GetFloat(d.ID, t), FALSE);
            ReleaseISpinner(s);
          }
        break;
      case TYPE_SINGLECHEKBOX:
        CheckDlgButton(dlg_, d.ctrl_IDs[0], pb_->GetInt(d.ID, t) ? BST_CHECKED : BST_UNCHECKED);
        break;
      // Button k is checked when k equals the value: a value of 2 checks the third button, and a
      // value outside the list checks none.
      case TYPE_RADIO: {
        int v = pb_->GetInt(d.ID, t);
        for (size_t k = 0; k < d.ctrl_IDs.size(); ++k)
          CheckDlgButton(dlg_, d.ctrl_IDs[k], static_cast<int>(k) == v ? BST_CHECKED : BST_UNCHECKED);
        break;
      }
      // With no node picked, the button keeps whatever text it had.
      case TYPE_PICKNODEBUTTON:
        // Without P_NO_AUTO_LABELS the button shows the picked node's name.
        if (!(d.flags & P_NO_AUTO_LABELS)) {
          INode* n = pb_->GetINode(d.ID, t);
          if (n) SetWindowTextW(GetDlgItem(dlg_, d.ctrl_IDs[0]), n->GetName());
        }
        break;
      case TYPE_BITMAPBUTTON: {
        PBBitmap* bm = pb_->GetBitmap(d.ID, t);
        if (bm && !(d.flags & P_NO_AUTO_LABELS)) {
          std::wstring name = bm->bi.Name();
          // P_SHORT_LABELS keeps what follows the last slash or backslash, so "maps/wood.png"
          // shows as "wood.png".
          if (d.flags & P_SHORT_LABELS) {
            size_t slash = name.find_last_of(L"/\\");
            if (slash != std::wstring::npos) name = name.substr(slash + 1);
          }
          SetWindowTextW(GetDlgItem(dlg_, d.ctrl_IDs[0]), name.c_str());
        }
        break;
      }
      default:
        break;
    }
  }
  // Check boxes that switch other parameters' controls on and off.
  for (const ParamDef& d : Desc()->paramdefs)
    for (ParamID other : d.enable_ctrls) Enable(other, pb_->GetInt(d.ID, t) != 0, -1);
  updating_ = false;
}

void HostParamMap2::Enable(ParamID id, BOOL onOff, int) {
  const ParamDef* d = Desc()->GetParamDef(id);
  if (!d) return;
  for (int cid : d->ctrl_IDs) {
    HWND c = GetDlgItem(dlg_, cid);
    if (!c) continue;
    // Spinner controls are switched through their spinner object; others through the window
    // itself; missing controls are skipped.
    if (c->spinner)
      c->spinner->Enable(onOff);
    else
      EnableWindow(c, onOff);
  }
}

// Only the first control of the parameter receives the text.
void HostParamMap2::SetText(ParamID id, const MCHAR* txt, int) {
  const ParamDef* d = Desc()->GetParamDef(id);
  if (d && !d->ctrl_IDs.empty()) SetWindowTextW(GetDlgItem(dlg_, d->ctrl_IDs[0]), txt);
}

// Linear search over every parameter's controls; the first match wins, and index gets the
// control's place in that parameter's list, which is the value a radio button writes.
const ParamDef* HostParamMap2::DefOfControl(int ctrlId, int* index) {
  for (const ParamDef& d : Desc()->paramdefs)
    for (size_t k = 0; k < d.ctrl_IDs.size(); ++k)
      if (d.ctrl_IDs[k] == ctrlId) {
        if (index) *index = static_cast<int>(k);
        return &d;
      }
  return nullptr;
}

// The block is updated before the user's procedure sees the message, so it reads the new value;
// without a user procedure the message counts as unhandled.
INT_PTR HostParamMap2::OnMessage(HWND h, UINT msg, WPARAM w, LPARAM l) {
  TimeValue t = GetCOREInterface()->GetTime();
  int ctrl = LOWORD(w);
  int index = 0;
  if (msg == WM_COMMAND && HIWORD(w) == BN_CLICKED) {
    if (const ParamDef* d = DefOfControl(ctrl, &index)) {
      if (d->ctrl_type == TYPE_SINGLECHEKBOX)
        pb_->SetValue(d->ID, t, static_cast<int>(IsDlgButtonChecked(dlg_, ctrl)));
      else if (d->ctrl_type == TYPE_RADIO)
        pb_->SetValue(d->ID, t, index);
      else if (d->ctrl_type == TYPE_PICKNODEBUTTON && IsDlgButtonChecked(dlg_, ctrl) && d->prompt)
        GetCOREInterface()->PushPrompt(ModuleString(Desc()->cd, d->prompt).c_str());
    }
  } else if (msg == CC_SPINNER_CHANGE) {
    if (const ParamDef* d = DefOfControl(ctrl)) {
      // For CC_SPINNER_CHANGE the spinner itself arrives in the LPARAM.
      auto* s = reinterpret_cast<ISpinnerControl*>(l);
      if (d->type == TYPE_INT)
        pb_->SetValue(d->ID, t, s->GetIVal());
      else
        pb_->SetValue(d->ID, t, s->GetFVal());
    }
  }
  if (user_) return user_->DlgProc(t, this, h, msg, w, l);
  return FALSE;
}

// Checks run in order: the button, a reference loop, the object's superclass, then the write; on
// any failure the button stays checked and the prompt stays shown.
bool HostParamMap2::Pick(int buttonId, INode* node) {
  const ParamDef* d = DefOfControl(buttonId);
  if (!d || d->ctrl_type != TYPE_PICKNODEBUTTON || !node) return false;
  // The pick mode's filter: a node that depends on the block cannot be picked.
  if (node->TestForLoop(FOREVER, pb_) != REF_SUCCEED) return false;
  TimeValue t = GetCOREInterface()->GetTime();
  // A zero superclass accepts any object.
  if (d->sclassID) {
    Object* obj = node->EvalWorldState(t).obj;
    if (!obj || obj->SuperClassID() != d->sclassID) return false;
  }
  if (!pb_->SetValue(d->ID, t, node)) return false;
  CheckDlgButton(dlg_, buttonId, BST_UNCHECKED);
  if (d->prompt) GetCOREInterface()->PopPrompt();
  return true;
}

// On success the user's procedure alone gets a BN_CLICKED for the button, built here; OnMessage is
// not involved, so the block is not written a second time.
bool HostParamMap2::PickBitmap(int buttonId, const MCHAR* file) {
  const ParamDef* d = DefOfControl(buttonId);
  if (!d || d->ctrl_type != TYPE_BITMAPBUTTON || !file) return false;
  BitmapInfo bi;
  bi.SetName(file);
  PBBitmap pbb(bi);
  BOOL ok = pb_->SetValue(d->ID, GetCOREInterface()->GetTime(), &pbb);
  // The bitmap button sends its click once the file is chosen.
  if (ok && user_)
    user_->DlgProc(GetCOREInterface()->GetTime(), this, dlg_, WM_COMMAND,
                   MAKEWPARAM(buttonId, BN_CLICKED), 0);
  return ok;
}

// The first open map with that dialog handle, or null.
HostParamMap2* FindMap(HWND dlg) {
  for (HostParamMap2* m : OpenMaps())
    if (m->GetHWnd() == dlg) return m;
  return nullptr;
}

}  // namespace

// False when no open map owns the dialog or the pick is refused.
bool HostPickNode(HWND dlg, int buttonId, INode* node) {
  HostParamMap2* m = FindMap(dlg);
  return m && m->Pick(buttonId, node);
}

bool HostPickBitmap(HWND dlg, int buttonId, const MCHAR* fileName) {
  HostParamMap2* m = FindMap(dlg);
  return m && m->PickBitmap(buttonId, fileName);
}

IParamMap2* HostMapOfDialog(HWND dlg) { return FindMap(dlg); }

// Only descriptors flagged P_AUTO_UI get a rollup, and only when the object has a block of that ID
// and the module has the template; the user procedure is set last, so its WM_INITDIALOG sees
// controls already filled.
void ClassDesc2::BeginEditParams(IObjParam* ip, ReferenceMaker* obj, ULONG, Animatable*) {
  for (ParamBlockDesc2* pbd : pbDescs_) {
    if (!(pbd->flags & P_AUTO_UI)) continue;
    IParamBlock2* pb = obj->GetParamBlockByID(pbd->ID);
    const ResDialog* tmpl = FindDialogTemplate(HInstance(), pbd->dlg_template);
    if (!pb || !tmpl) continue;
    HWND dlg = HostCreateDialog(*tmpl);
    auto* map = new HostParamMap2(pb, dlg);
    if (ip) ip->AddRollupPage(dlg, ModuleString(this, pbd->title).c_str());
    openMaps_.emplace_back(obj, map);
    if (pbd->dlgProc) map->SetUserDlgProc(pbd->dlgProc);
  }
}

// The rollup page is removed before the map is deleted, because the map's destructor destroys the
// dialog.
void ClassDesc2::EndEditParams(IObjParam* ip, ReferenceMaker* obj, ULONG, Animatable*) {
  for (auto it = openMaps_.begin(); it != openMaps_.end();) {
    if (it->first != obj) {
      ++it;
      continue;
    }
    IParamMap2* map = it->second;
    if (ip) ip->DeleteRollupPage(map->GetHWnd());
    delete map;
    it = openMaps_.erase(it);
  }
}

// Returns the first open map whose block uses this descriptor, whichever object it belongs to; the
// MapID is not consulted.
IParamMap2* ClassDesc2::GetParamMap(ParamBlockDesc2* pbd, MapID) {
  for (auto& [obj, map] : openMaps_)
    if (map->GetParamBlock()->GetDesc() == pbd) return map;
  return nullptr;
}
