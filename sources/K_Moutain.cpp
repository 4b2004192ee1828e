// K_Moutain (spelled so): a creatable object that turns a grey-scale height map into a
// mountain mesh computed by the worker. The user drags out its rectangle, picks the
// bitmap, sets height and level of detail and presses "Update"; the result is cached
// and rescaled to the current height at every evaluation.
#include "bitmap.h"
#include "frame/block_owner.h"
#include "frame/class_desc.h"
#include "frame/ui_helpers.h"
#include "iparamm2.h"
#include "maxapi.h"

#define KMOUTAIN_CLASS_ID Class_ID(0x42FC3462, 0x2D5A3726)

enum { kmoutain_params };
enum { pb_bumpmap, pb_width, pb_length, pb_height, pb_iteration, pb_resolution, pb_mode };
enum { kmoutain_ref_pblock, kmoutain_ref_mesh, kmoutain_num_refs };

class KMoutain : public BlockOwner<GeomObject> {
 public:
  PBBitmap* bumpMap = nullptr;
  // The cached mountain (a triangle-mesh object), or null while the placeholder shows.
  ReferenceTarget* triObj = nullptr;
  float width = 0.0f, length = 0.0f, height = 10.0f;
  int iteration = 5, resolution = 100, mode = 0;
  bool update = false;

  KMoutain();
  Class_ID ClassID() override { return KMOUTAIN_CLASS_ID; }
  void GetClassName(MSTR& s, bool) const override { s = L"K_Moutain"; }
  void InitNodeName(MSTR& s) override {
    const MCHAR* name = GetResString(IDS_K_MOUTAIN);
    s = name ? name : L"K_Moutain";
  }

  int NumRefs() override { return kmoutain_num_refs; }
  ReferenceTarget* GetReference(int i) override {
    if (i == kmoutain_ref_mesh) return triObj;
    return BlockOwner::GetReference(i);
  }
  void SetReference(int i, ReferenceTarget* r) override {
    if (i == kmoutain_ref_mesh) triObj = r;
    else BlockOwner::SetReference(i, r);
  }
  RefResult NotifyRefChanged(const Interval& iv, ReferenceTarget* hTarget, PartID& part, RefMessage message,
                             BOOL propagate) override {
    if (message == REFMSG_TARGET_DELETED && hTarget == triObj) triObj = nullptr;
    return BlockOwner::NotifyRefChanged(iv, hTarget, part, message, propagate);
  }

  void BuildMesh(TimeValue t);
  // "Update": compute now and let the viewports show the result.
  void RequestUpdate(TimeValue t) {
    update = true;
    BuildMesh(t);
    NotifyDependents(FOREVER, PART_GEOM, REFMSG_CHANGE);
    GetCOREInterface()->RedrawViews(t);
  }

  void BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) override;
  void EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) override {
    GetKMoutainDesc()->EndEditParams(ip, this, flags, next);
    ClearAFlag(A_OBJ_BEING_EDITED);
  }
  ReferenceTarget* Clone(RemapDir& remap) override {
    auto* copy = new KMoutain();
    copy->ReplaceReference(kmoutain_ref_mesh, remap.CloneRef(triObj));
    return CloneInto(copy, remap);
  }
};

// "Update" needs a height map; mode 0 is driven by iteration, mode 1 by resolution.
// "Update" is a plain push button: custom-button calls would not reach it.
static void RefreshUpdateButton(HWND hWnd, bool hasBitmap) {
  EnableWindow(GetDlgItem(hWnd, IDC_MOUTAIN_UPDATE), hasBitmap);
}
static void RefreshModeRows(HWND hWnd, int mode) {
  EnableSpinnerRow(hWnd, IDC_MOUTAIN_ITERATION_LABEL, IDC_MOUTAIN_ITERATION_EDIT, IDC_MOUTAIN_ITERATION_SPIN, mode == 0);
  EnableSpinnerRow(hWnd, IDC_MOUTAIN_RESOLUTION_LABEL, IDC_MOUTAIN_RESOLUTION_EDIT, IDC_MOUTAIN_RESOLUTION_SPIN,
                   mode == 1);
}

class KMoutainDlgProc : public ParamMap2UserDlgProc {
 public:
  explicit KMoutainDlgProc(KMoutain* o) : obj(o) {}
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override {
    int id = LOWORD(wParam);
    bool refresh = msg == WM_INITDIALOG ||
                   (msg == WM_COMMAND &&
                    (id == IDC_MOUTAIN_BUMPMAP || id == IDC_MOUTAIN_MODE_DEFAULT || id == IDC_MOUTAIN_MODE_QUAD));
    if (refresh && obj->pblock) {
      RefreshUpdateButton(hWnd, obj->pblock->GetBitmap(pb_bumpmap, t) != nullptr);
      RefreshModeRows(hWnd, obj->pblock->GetInt(pb_mode, t));
    }
    if (msg == WM_COMMAND && id == IDC_MOUTAIN_UPDATE) obj->RequestUpdate(t);
    return FALSE;
  }
  void DeleteThis() override { delete this; }
  KMoutain* obj;
};

class KMoutainAccessor : public PBAccessor {
 public:
  void Set(PB2Value& v, ReferenceMaker* owner, ParamID id, int tabIndex, TimeValue t) override {
    auto* obj = static_cast<KMoutain*>(owner);
    IParamMap2* map = obj->pblock ? obj->pblock->GetMap() : nullptr;
    if (!map) return;
    if (id == pb_bumpmap) RefreshUpdateButton(map->GetHWnd(), v.bm != nullptr);
    if (id == pb_mode) RefreshModeRows(map->GetHWnd(), v.i);
  }
};
static KMoutainAccessor kmoutain_accessor;

class KMoutainClassDesc : public BvnClassDesc {
 public:
  KMoutainClassDesc()
      : BvnClassDesc({_T("K_Moutain"), IDS_K_MOUTAIN, GEOMOBJECT_CLASS_ID, KMOUTAIN_CLASS_ID}) {}
  void* Create(BOOL) override { return new KMoutain(); }
};

ClassDesc2* GetKMoutainDesc() {
  static KMoutainClassDesc desc;
  return &desc;
}

static ParamBlockDesc2 kmoutain_param_blk(
    kmoutain_params, _T("params"), 0, GetKMoutainDesc(), P_AUTO_CONSTRUCT + P_AUTO_UI, kmoutain_ref_pblock,
    IDD_K_MOUTAIN, IDS_PARAMETERS, 0, 0, nullptr,
    pb_bumpmap, _T("bumpMap"), TYPE_BITMAP, P_SHORT_LABELS, 0,
      p_ui, TYPE_BITMAPBUTTON, IDC_MOUTAIN_BUMPMAP,
      p_accessor, &kmoutain_accessor,
      p_end,
    pb_width, _T("width"), TYPE_FLOAT, P_RESET_DEFAULT, 0,
      p_default, 0.0f, p_range, 0.0f, 100000.0f,
      p_end,
    pb_length, _T("length"), TYPE_FLOAT, P_RESET_DEFAULT, 0,
      p_default, 0.0f, p_range, 0.0f, 100000.0f,
      p_end,
    pb_height, _T("height"), TYPE_FLOAT, P_RESET_DEFAULT, 0,
      p_default, 10.0f, p_range, 0.0f, 100000.0f,
      p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, IDC_MOUTAIN_HEIGHT_EDIT, IDC_MOUTAIN_HEIGHT_SPIN, 1.0f,
      p_end,
    pb_iteration, _T("iteration"), TYPE_INT, P_RESET_DEFAULT, 0,
      p_default, 5, p_range, 1, 100,
      p_ui, TYPE_SPINNER, EDITTYPE_INT, IDC_MOUTAIN_ITERATION_EDIT, IDC_MOUTAIN_ITERATION_SPIN, 1.0f,
      p_end,
    pb_resolution, _T("resolution"), TYPE_INT, P_RESET_DEFAULT, 0,
      p_default, 100, p_range, 10, 1000,
      p_ui, TYPE_SPINNER, EDITTYPE_INT, IDC_MOUTAIN_RESOLUTION_EDIT, IDC_MOUTAIN_RESOLUTION_SPIN, 1.0f,
      p_end,
    pb_mode, _T("mode"), TYPE_INT, P_RESET_DEFAULT, 0,
      p_default, 0, p_range, 0, 1,
      p_ui, TYPE_RADIO, 2, IDC_MOUTAIN_MODE_DEFAULT, IDC_MOUTAIN_MODE_QUAD,
      p_accessor, &kmoutain_accessor,
      p_end,
    p_end);

KMoutain::KMoutain() { GetKMoutainDesc()->MakeAutoParamBlocks(this); }

void KMoutain::BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) {
  SetAFlag(A_OBJ_BEING_EDITED);
  GetKMoutainDesc()->BeginEditParams(ip, this, flags, prev);
  if (IParamMap2* map = pblock ? pblock->GetMap() : nullptr) map->SetUserDlgProc(new KMoutainDlgProc(this));
}

void KMoutain::BuildMesh(TimeValue t) {
  if (!pblock) return;
  Interval iv = FOREVER;
  pblock->GetValue(pb_bumpmap, t, bumpMap, iv);
  pblock->GetValue(pb_width, 0, width, iv);
  pblock->GetValue(pb_length, 0, length, iv);
  pblock->GetValue(pb_height, 0, height, iv);
  pblock->GetValue(pb_iteration, 0, iteration, iv);
  pblock->GetValue(pb_resolution, 0, resolution, iv);
  pblock->GetValue(pb_mode, 0, mode, iv);
  // The placeholder pyramid, the worker run and the cached mesh land with the object's
  // mesh; until then an update request stays pending.
}
