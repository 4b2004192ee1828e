// K_Array: turns the object into a rectangular array of copies of itself, numx along
// the context's X axis and numy rows of that along Y. Counts are fractional: the last
// copy (or row) is cut by a plane, so an animated count grows the array continuously.
// The step is edited either as an offset or as the free space between copies.
#include <tchar.h>
#include "frame/block_owner.h"
#include "frame/class_desc.h"
#include "engines/array.h"
#include "frame/edit_params.h"
#include "frame/poly_glue.h"
#include "frame/status_prompt.h"
#include "frame/ui_helpers.h"
#include "iparamm2.h"
#include "maxapi.h"
#include <windows.h>

#include <cstdio>

// Class ID that the host uses to identify this modifier. Scenes store it, so changing it stops
// saved K_Array modifiers from loading as this class.
#define KARRAY_CLASS_ID Class_ID(0x21F028CD, 0x1F3F2B3D)

enum { karray_params };
// Parameter IDs shared by the block description and ReadArrayParams. Values are stored by ID, so
// reordering these would hand stored values to the wrong names.
enum { pb_numx, pb_numy, pb_ofsx, pb_ofsy, pb_gapx, pb_gapy, pb_usegap, pb_human };

// A default-built ArrayParams supplies the p_default of every parameter, so the rollout's defaults
// and the engine's defaults are the same numbers.
static const bvn::ArrayParams kArrayDefaults;

class KArray : public BlockOwner<Modifier> {
 public:
  KArray();
  Class_ID ClassID() override { return KARRAY_CLASS_ID; }
  void GetClassName(MSTR& s, bool) const override { s = L"K_Array"; }
  const MCHAR* GetObjectName(bool) const override { return GetResString(IDS_K_ARRAY); }

  ChannelMask ChannelsUsed() override { return kModifierChannelsUsed; }
  ChannelMask ChannelsChanged() override { return kModifierChannelsChanged; }
  // NEVER: the modifier's own validity is empty, so the array is rebuilt on every evaluation.
  Interval LocalValidity(TimeValue) override { return NEVER; }
  // Any object is accepted here. ModifyObject returns without change when PolyForModify yields no
  // poly mesh.
  Class_ID InputType() override { return defObjectClassID; }
  void ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node) override;

  void BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) override;
  void EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) override {
    EndModifierEdit(this, GetKArrayDesc(), ip, flags, next);
  }
  ReferenceTarget* Clone(RemapDir& remap) override { return CloneInto(new KArray(), remap); }
};

// Space mode enables the space rows and disables the offset rows; off, the reverse.
static void RefreshArrayRows(HWND hWnd, BOOL useGap) {
  EnableSpinnerRow(hWnd, IDC_ARRAY_OFSX_LABEL, IDC_ARRAY_OFSX_EDIT, IDC_ARRAY_OFSX_SPIN, !useGap);
  EnableSpinnerRow(hWnd, IDC_ARRAY_OFSY_LABEL, IDC_ARRAY_OFSY_EDIT, IDC_ARRAY_OFSY_SPIN, !useGap);
  EnableSpinnerRow(hWnd, IDC_ARRAY_GAPX_LABEL, IDC_ARRAY_GAPX_EDIT, IDC_ARRAY_GAPX_SPIN, useGap);
  EnableSpinnerRow(hWnd, IDC_ARRAY_GAPY_LABEL, IDC_ARRAY_GAPY_EDIT, IDC_ARRAY_GAPY_SPIN, useGap);
}

class KArrayDlgProc : public ParamMap2UserDlgProc {
 public:
  explicit KArrayDlgProc(KArray* m) : mod(m) {}
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override {
    // Rows are re-enabled when the dialog opens and on each click of the space checkbox. Returning
    // FALSE leaves the message to the parameter map.
    bool refresh = msg == WM_INITDIALOG || (msg == WM_COMMAND && LOWORD(wParam) == IDC_ARRAY_USEGAP);
    // useGap is not animatable, so reading it at time 0 gives its current value.
    if (refresh && mod->pblock) RefreshArrayRows(hWnd, mod->pblock->GetInt(pb_usegap, 0));
    return FALSE;
  }
  void DeleteThis() override { delete this; }
  KArray* mod;
};

class KArrayAccessor : public PBAccessor {
 public:
  void Set(PB2Value& v, ReferenceMaker* owner, ParamID id, int tabIndex, TimeValue t) override {
    // Only the space flag affects the rollout. This also runs when the flag is set from a script,
    // so the rows follow changes that don't come through the checkbox.
    if (id != pb_usegap) return;
    auto* mod = static_cast<KArray*>(owner);
    // With the rollout closed there is no map and nothing to refresh.
    IParamMap2* map = mod->pblock ? mod->pblock->GetMap() : nullptr;
    if (map) RefreshArrayRows(map->GetHWnd(), v.i);
  }
};
// One accessor serves every instance; each call gets its modifier through owner.
static KArrayAccessor karray_accessor;

class KArrayClassDesc : public BvnClassDesc {
 public:
  KArrayClassDesc() : BvnClassDesc({_T("K_Array"), IDS_K_ARRAY, OSM_CLASS_ID, KARRAY_CLASS_ID}) {}
  void* Create(BOOL) override { return new KArray(); }
};

ClassDesc2* GetKArrayDesc() {
  // A function-local static is built on first call. karray_param_blk calls this during static
  // initialisation, so the descriptor exists by then whatever the order of statics.
  static KArrayClassDesc desc;
  return &desc;
}

// P_AUTO_CONSTRUCT makes the block when the constructor calls MakeAutoParamBlocks, and P_AUTO_UI
// builds the IDD_K_ARRAY rollout. The counts spin in 0.1 steps over 0..1000. "human" has no
// control and is set only by default or script.
static ParamBlockDesc2 karray_param_blk(
    karray_params, _T("params"), 0, GetKArrayDesc(), P_AUTO_CONSTRUCT + P_AUTO_UI, 0,
    IDD_K_ARRAY, IDS_PARAMETERS, 0, 0, nullptr,
    pb_numx, _T("numx"), TYPE_FLOAT, P_ANIMATABLE + P_RESET_DEFAULT, 0,
      p_default, kArrayDefaults.numx, p_range, 0.0f, 1000.0f,
      p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, IDC_ARRAY_NUMX_EDIT, IDC_ARRAY_NUMX_SPIN, 0.1f,
      p_end,
    pb_numy, _T("numy"), TYPE_FLOAT, P_ANIMATABLE + P_RESET_DEFAULT, 0,
      p_default, kArrayDefaults.numy, p_range, 0.0f, 1000.0f,
      p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, IDC_ARRAY_NUMY_EDIT, IDC_ARRAY_NUMY_SPIN, 0.1f,
      p_end,
    pb_ofsx, _T("ofsx"), TYPE_FLOAT, P_ANIMATABLE + P_RESET_DEFAULT, 0,
      p_default, kArrayDefaults.ofsx, p_range, -100000.0f, 100000.0f,
      p_ui, TYPE_SPINNER, EDITTYPE_UNIVERSE, IDC_ARRAY_OFSX_EDIT, IDC_ARRAY_OFSX_SPIN, 1.0f,
      p_end,
    pb_ofsy, _T("ofsy"), TYPE_FLOAT, P_ANIMATABLE + P_RESET_DEFAULT, 0,
      p_default, kArrayDefaults.ofsy, p_range, -100000.0f, 100000.0f,
      p_ui, TYPE_SPINNER, EDITTYPE_UNIVERSE, IDC_ARRAY_OFSY_EDIT, IDC_ARRAY_OFSY_SPIN, 1.0f,
      p_end,
    pb_gapx, _T("gapx"), TYPE_FLOAT, P_ANIMATABLE + P_RESET_DEFAULT, 0,
      p_default, kArrayDefaults.gapx, p_range, -100000.0f, 100000.0f,
      p_ui, TYPE_SPINNER, EDITTYPE_UNIVERSE, IDC_ARRAY_GAPX_EDIT, IDC_ARRAY_GAPX_SPIN, 1.0f,
      p_end,
    pb_gapy, _T("gapy"), TYPE_FLOAT, P_ANIMATABLE + P_RESET_DEFAULT, 0,
      p_default, kArrayDefaults.gapy, p_range, -100000.0f, 100000.0f,
      p_ui, TYPE_SPINNER, EDITTYPE_UNIVERSE, IDC_ARRAY_GAPY_EDIT, IDC_ARRAY_GAPY_SPIN, 1.0f,
      p_end,
    pb_usegap, _T("useGap"), TYPE_BOOL, P_RESET_DEFAULT, 0,
      p_default, BOOL(kArrayDefaults.useGap),
      p_ui, TYPE_SINGLECHEKBOX, IDC_ARRAY_USEGAP,
      p_accessor, &karray_accessor,
      p_end,
    pb_human, _T("human"), TYPE_BOOL, P_RESET_DEFAULT, 0,
      p_default, BOOL(kArrayDefaults.human),
      p_end,
    p_end);

KArray::KArray() { GetKArrayDesc()->MakeAutoParamBlocks(this); }

void KArray::BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) {
  BeginModifierEdit(this, GetKArrayDesc(), ip, flags, prev);
  // The map exists only after BeginModifierEdit has opened the rollout, so the dialog proc that
  // keeps the space/offset rows in step is attached afterwards.
  if (IParamMap2* map = karray_param_blk.cd->GetParamMap(&karray_param_blk))
    map->SetUserDlgProc(new KArrayDlgProc(this));
}

// A count typed one digit too long asks for tens of gigabytes; building it would take the
// host down with it. Such an array leaves the object as it is and says why on the prompt line.
static bvn::Status ArrayFitsInMemory(const MNMesh& mesh, const bvn::ArrayParams& p) {
  MEMORYSTATUSEX status{};
  // GlobalMemoryStatusEx requires dwLength to be set before the call.
  status.dwLength = sizeof(status);
  // If memory can't be queried, the array is built unchecked rather than refused.
  if (!GlobalMemoryStatusEx(&status)) return bvn::Status::Success();
  const double needed = bvn::ArrayResultBytes(mesh, p.numx, p.numy);
  // The result must fit in 90% of free physical memory. With 8e9 bytes free the limit is 7.2e9; a
  // 9e9-byte result fails with "about 9000 MB needed, 8000 MB free".
  if (needed <= 0.9 * double(status.ullAvailPhys)) return bvn::Status::Success();
  // snprintf truncates to the buffer, so any message fits in 160 chars.
  char detail[160];
  std::snprintf(detail, sizeof(detail), "about %.0f MB needed, %.0f MB free", needed / 1.0e6,
                double(status.ullAvailPhys) / 1.0e6);
  return bvn::Status::Fail(bvn::StatusCode::OutOfMemory, detail);
}

static bvn::ArrayParams ReadArrayParams(IParamBlock2* pb, TimeValue t, Interval& iv) {
  bvn::ArrayParams p;
  // The flags are read through ints and converted afterwards; every field is seeded from
  // ArrayParams' defaults.
  int useGap = p.useGap, human = p.human;
  // Each GetValue narrows iv to the validity of that parameter at t, so iv ends up as the common
  // interval of all eight.
  pb->GetValue(pb_numx, t, p.numx, iv);
  pb->GetValue(pb_numy, t, p.numy, iv);
  pb->GetValue(pb_gapx, t, p.gapx, iv);
  pb->GetValue(pb_gapy, t, p.gapy, iv);
  pb->GetValue(pb_ofsx, t, p.ofsx, iv);
  pb->GetValue(pb_ofsy, t, p.ofsy, iv);
  pb->GetValue(pb_usegap, t, useGap, iv);
  pb->GetValue(pb_human, t, human, iv);
  p.useGap = useGap != 0;
  p.human = human != 0;
  return p;
}

void KArray::ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node) {
  if (!pblock) return;
  Interval iv = FOREVER;
  const bvn::ArrayParams p = ReadArrayParams(pblock, t, iv);
  // Without a mod context there is no transform or box to lay the copies out in, so the object
  // isn't converted at all.
  if (!HasContext(mc)) return;
  PolyTarget target = PolyForModify(t, os);
  if (!target.poly) return;
  // The memory check comes first; ArrayMesh runs only if it passed. Either status is then shown.
  bvn::Status status = ArrayFitsInMemory(target.poly->mm, p);
  if (status) status = bvn::ArrayMesh(target.poly->mm, *mc.tm, *mc.box, p);
  ShowStatus(L"K_Array", status);
  // This is reached even when the check failed, with the mesh left as it was and iv still applied.
  FinishPolyModify(target, iv);
}
