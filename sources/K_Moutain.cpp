// K_Moutain (spelled so): a creatable object that turns a grey-scale height map into a
// mountain mesh computed by the worker. The user drags out its rectangle, picks the
// bitmap, sets height and level of detail and presses "Update"; the result is cached
// and rescaled to the current height at every evaluation. A run that fails or is
// cancelled with Esc leaves no result: the placeholder pyramid shows again.
#include <tchar.h>
#include <algorithm>
#include <cmath>

#include "bitmap.h"
#include "engines/height_map.h"
#include "frame/block_owner.h"
#include "frame/class_desc.h"
#include "frame/computed_mesh.h"
#include "frame/status_prompt.h"
#include "frame/ui_helpers.h"
#include "iparamm2.h"
#include "maxapi.h"
#include "mouseman.h"
#include "simpobj.h"
#include "triobj.h"
#include <windows.h>
#include "worker/mesh_run.h"
#include "worker/worker_channel.h"
#include "worker/worker_mesh.h"

#define KMOUTAIN_CLASS_ID Class_ID(0x42FC3462, 0x2D5A3726)

enum { kmoutain_params };
enum { pb_bumpmap, pb_width, pb_length, pb_height, pb_iteration, pb_resolution, pb_mode };
enum { kmoutain_ref_pblock, kmoutain_ref_mesh, kmoutain_num_refs };

static const bvn::MountainParams kMountainDefaults;

class KMoutain : public BlockOwner<SimpleObject2> {
 public:
  // The cached mountain (a triangle-mesh object), or null while the placeholder shows.
  ReferenceTarget* triObj = nullptr;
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
    // A changed parameter makes the built mesh stale.
    if (message == REFMSG_CHANGE && hTarget == pblock) ivalid.SetEmpty();
    return BlockOwner::NotifyRefChanged(iv, hTarget, part, message, propagate);
  }

  void BuildMesh(TimeValue t) override;
  // Reads the height map and has the worker build the mountain; a run that yields
  // no triangles drops the cached result (the placeholder shows again).
  void ComputeMountain(PBBitmap* bumpMap, const bvn::MountainParams& p);
  CreateMouseCallBack* GetCreateMouseCallBack() override;
  void InvalidateUI() override {
    if (IParamMap2* map = pblock ? pblock->GetMap() : nullptr) map->Invalidate();
  }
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
    copy->ivalid.SetEmpty();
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
      p_default, kMountainDefaults.width, p_range, 0.0f, 100000.0f,
      p_end,
    pb_length, _T("length"), TYPE_FLOAT, P_RESET_DEFAULT, 0,
      p_default, kMountainDefaults.length, p_range, 0.0f, 100000.0f,
      p_end,
    pb_height, _T("height"), TYPE_FLOAT, P_RESET_DEFAULT, 0,
      p_default, kMountainDefaults.height, p_range, 0.0f, 100000.0f,
      p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, IDC_MOUTAIN_HEIGHT_EDIT, IDC_MOUTAIN_HEIGHT_SPIN, 1.0f,
      p_end,
    pb_iteration, _T("iteration"), TYPE_INT, P_RESET_DEFAULT, 0,
      p_default, kMountainDefaults.iteration, p_range, 1, 100,
      p_ui, TYPE_SPINNER, EDITTYPE_INT, IDC_MOUTAIN_ITERATION_EDIT, IDC_MOUTAIN_ITERATION_SPIN, 1.0f,
      p_end,
    pb_resolution, _T("resolution"), TYPE_INT, P_RESET_DEFAULT, 0,
      p_default, kMountainDefaults.resolution, p_range, 10, 1000,
      p_ui, TYPE_SPINNER, EDITTYPE_INT, IDC_MOUTAIN_RESOLUTION_EDIT, IDC_MOUTAIN_RESOLUTION_SPIN, 1.0f,
      p_end,
    pb_mode, _T("mode"), TYPE_INT, P_RESET_DEFAULT, 0,
      p_default, kMountainDefaults.mode, p_range, 0, 1,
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

namespace {

// The input section holds the heights with 1 MiB to spare, and is never smaller
// than the whole block (row counts and the trailing numbers included).
int MountainSectionMiB(const std::vector<HeightRow>& rows) {
  int fromHeights = MountainInputMiB(rows.size(), rows.empty() ? 0 : rows.front().size());
  uint64_t bytes = MountainInputBytes(rows);
  int whole = static_cast<int>((bytes + (1u << 20) - 1) >> 20);
  return std::max(fromHeights, whole);
}

}  // namespace

void KMoutain::ComputeMountain(PBBitmap* bumpMap, const bvn::MountainParams& p) {
  Mesh result;
  if (bumpMap) bumpMap->Load();  // sets bm when the file could be read
  if (bumpMap && !bumpMap->bm) {
    // Said on the prompt line: silently, the object would stay a pyramid as if computed.
    const MCHAR* text = GetResString(IDS_MOUTAIN_MAP_UNREADABLE);
    if (Interface* ip = GetCOREInterface(); ip && text) {
      MSTR message(text);
      message += bumpMap->bi.Name();
      ip->DisplayTempPrompt(message.data(), 5000);
    }
  }
  if (bumpMap && bumpMap->bm) {
    std::vector<HeightRow> heights = bvn::HeightRows(*bumpMap->bm, p.height);
    int outMiB = p.mode == 1 ? p.resolution / 2 : 10 * p.iteration;
    WorkerChannel channel(GetCurrentProcessId(), kWorkerMountain, MountainSectionMiB(heights), outMiB, true);
    if (channel.WriteMountainInput(heights, p.width, p.length, p.iteration, p.resolution, p.mode == 1) &&
        RunWorkerForMesh(channel, kSlotMountainOutput, p.mode == 1, result))
      bvn::ApplyTopViewMap(result, p.width, p.length);
  }
  StoreComputedMesh(this, kmoutain_ref_mesh, triObj, result);
  update = false;
}

void KMoutain::BuildMesh(TimeValue t) {
  ivalid = FOREVER;
  if (!pblock) return;
  Interval iv = FOREVER;
  PBBitmap* bumpMap = nullptr;
  bvn::MountainParams p;
  pblock->GetValue(pb_bumpmap, t, bumpMap, iv);
  pblock->GetValue(pb_width, 0, p.width, iv);
  pblock->GetValue(pb_length, 0, p.length, iv);
  pblock->GetValue(pb_height, 0, p.height, iv);
  pblock->GetValue(pb_iteration, 0, p.iteration, iv);
  pblock->GetValue(pb_resolution, 0, p.resolution, iv);
  pblock->GetValue(pb_mode, 0, p.mode, iv);
  if (bvn::Status s = bvn::CheckMountainParams(p); !s) {
    ShowStatus(L"K_Moutain", s);
    return;
  }

  bvn::BuildPyramid(mesh, p.width, p.length, p.height);
  if (update) ComputeMountain(bumpMap, p);
  if (const Mesh* cached = ComputedMesh(triObj)) mesh = *cached;
  bvn::RescaleHeights(mesh, p.height);
  mesh.InvalidateGeomCache();
  mesh.InvalidateTopologyCache();
}

// Dragging out the rectangle: the first click fixes one corner, the release the
// opposite one. With Ctrl the first click is the centre of a square.
class KMoutainCreateCallBack : public CreateMouseCallBack {
 public:
  int proc(ViewExp* vpt, int msg, int point, int flags, IPoint2 m, Matrix3& mat) override {
    if (!vpt || !vpt->IsAlive() || !ob) return CREATE_STOP;  // no view to work in: nothing more to do
    switch (msg) {
      case MOUSE_FREEMOVE:
        vpt->SnapPreview(m, m, nullptr, SNAP_IN_3D);
        return CREATE_CONTINUE;
      case MOUSE_POINT:
        if (point == 0) {
          ob->suspendSnap = TRUE;
          p1 = vpt->SnapPoint(m, m, nullptr, SNAP_IN_3D);
          p0 = p1;
          Drag(vpt, m, mat);
          return CREATE_CONTINUE;
        }
        ob->suspendSnap = FALSE;
        return p0 == p1 ? CREATE_ABORT : CREATE_STOP;
      case MOUSE_MOVE:
        Drag(vpt, m, mat);
        return CREATE_CONTINUE;
      case MOUSE_ABORT:
        return CREATE_ABORT;
      default:
        return CREATE_CONTINUE;
    }
  }
  void SetObj(KMoutain* obj) { ob = obj; }

 private:
  void Drag(ViewExp* vpt, IPoint2 m, Matrix3& mat) {
    p1 = vpt->SnapPoint(m, m, nullptr, SNAP_IN_3D);
    Point3 centre = (p0 + p1) / 2.0f;
    float dx = std::fabs(p1.x - p0.x), dy = std::fabs(p1.y - p0.y);
    if (GetAsyncKeyState(VK_CONTROL)) {
      centre = p0;
      dx = dy = 2.0f * std::max(dx, dy);
    }
    mat.SetTrans(centre);
    ob->pblock->SetValue(pb_width, 0, dx);
    ob->pblock->SetValue(pb_length, 0, dy);
  }

  KMoutain* ob = nullptr;
  Point3 p0, p1;
};
static KMoutainCreateCallBack kmoutain_create_callback;

CreateMouseCallBack* KMoutain::GetCreateMouseCallBack() {
  kmoutain_create_callback.SetObj(this);
  return &kmoutain_create_callback;
}
