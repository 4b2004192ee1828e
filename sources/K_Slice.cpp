// K_Slice: cuts the object with a regular grid of planes, segx × segy × segz slabs
// across its extent in the modifier's context. The cuts only add edges; nothing is
// separated or removed.
#include <tchar.h>
#include "frame/block_owner.h"
#include "frame/class_desc.h"
#include "engines/slice_grid.h"
#include "frame/edit_params.h"
#include "frame/poly_glue.h"
#include "frame/status_prompt.h"

// Class identity returned by ClassID and registered through KSliceClassDesc; saved scenes find the
// modifier by it, so it must stay unchanged.
#define KSLICE_CLASS_ID Class_ID(0xC8839C93, 0x8C320886)

// Only one parameter block, whose id is 0; the pb_* ids below must stay in step with the entries
// of kslice_param_blk.
enum { kslice_params };
enum { pb_segx, pb_segy, pb_segz };

// Default-constructed so that the engine's own default segment counts become the rollout defaults
// below.
static const bvn::SliceParams kSliceDefaults;

class KSlice : public BlockOwner<Modifier> {
 public:
  KSlice();
  Class_ID ClassID() override { return KSLICE_CLASS_ID; }
  void GetClassName(MSTR& s, bool) const override { s = L"K_Slice"; }
  const MCHAR* GetObjectName(bool) const override { return GetResString(IDS_K_SLICE); }

  ChannelMask ChannelsUsed() override { return kModifierChannelsUsed; }
  ChannelMask ChannelsChanged() override { return kModifierChannelsChanged; }
  // NEVER makes the host rebuild the result on every evaluation, so the result is never cached
  // past a change.
  Interval LocalValidity(TimeValue) override { return NEVER; }
  Class_ID InputType() override { return defObjectClassID; }
  void ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node) override;

  void BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) override {
    BeginModifierEdit(this, GetKSliceDesc(), ip, flags, prev);
  }
  void EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) override {
    EndModifierEdit(this, GetKSliceDesc(), ip, flags, next);
  }
  ReferenceTarget* Clone(RemapDir& remap) override { return CloneInto(new KSlice(), remap); }
};

class KSliceClassDesc : public BvnClassDesc {
 public:
  KSliceClassDesc() : BvnClassDesc({_T("K_Slice"), IDS_K_SLICE, OSM_CLASS_ID, KSLICE_CLASS_ID}) {}
  void* Create(BOOL) override { return new KSlice(); }
};

ClassDesc2* GetKSliceDesc() {
  static KSliceClassDesc desc;
  return &desc;
}

// Three integer spinners, each clamped to 1..1000, so SliceGrid never receives a zero or negative
// count; P_AUTO_UI builds the rollout from IDD_K_SLICE.
static ParamBlockDesc2 kslice_param_blk(
    kslice_params, _T("params"), 0, GetKSliceDesc(), P_AUTO_CONSTRUCT + P_AUTO_UI, 0,
    IDD_K_SLICE, IDS_PARAMETERS, 0, 0, nullptr,
    pb_segx, _T("segx"), TYPE_INT, P_RESET_DEFAULT, 0,
      p_default, kSliceDefaults.segx, p_range, 1, 1000,
      p_ui, TYPE_SPINNER, EDITTYPE_INT, IDC_SLICE_SEGX_EDIT, IDC_SLICE_SEGX_SPIN, 1.0f,
      p_end,
    pb_segy, _T("segy"), TYPE_INT, P_RESET_DEFAULT, 0,
      p_default, kSliceDefaults.segy, p_range, 1, 1000,
      p_ui, TYPE_SPINNER, EDITTYPE_INT, IDC_SLICE_SEGY_EDIT, IDC_SLICE_SEGY_SPIN, 1.0f,
      p_end,
    pb_segz, _T("segz"), TYPE_INT, P_RESET_DEFAULT, 0,
      p_default, kSliceDefaults.segz, p_range, 1, 1000,
      p_ui, TYPE_SPINNER, EDITTYPE_INT, IDC_SLICE_SEGZ_EDIT, IDC_SLICE_SEGZ_SPIN, 1.0f,
      p_end,
    p_end);

KSlice::KSlice() { GetKSliceDesc()->MakeAutoParamBlocks(this); }

// The three counts are read before the context check, and iv narrows by each parameter's validity
// before FinishPolyModify stamps it on the result.
void KSlice::ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node) {
  if (!pblock) return;
  Interval iv = FOREVER;
  bvn::SliceParams p;
  pblock->GetValue(pb_segx, t, p.segx, iv);
  pblock->GetValue(pb_segy, t, p.segy, iv);
  pblock->GetValue(pb_segz, t, p.segz, iv);
  // Without a context there is no tm or box to slice against, so the object is left as it came.
  if (!HasContext(mc)) return;
  PolyTarget target = PolyForModify(t, os);
  if (!target.poly) return;
  // The planes are placed from the context matrix and box; the engine's status is shown whether it
  // worked or not, and the object is finished either way.
  ShowStatus(L"K_Slice", bvn::SliceGrid(target.poly->mm, *mc.tm, *mc.box, p));
  FinishPolyModify(target, iv);
}
