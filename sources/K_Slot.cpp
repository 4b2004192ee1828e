// K_Slot: cuts a regular grid of grooves into the faces of the object, as between
// panels or tiles. The grid starts at the "Start Point" gizmo and runs every horiDist
// along its X and Y axes and every vertDist along Z; in wire mode only the lines are
// cut, in slot mode they become V, U, rectangular or bucket grooves, left selected.
#include "frame/block_owner.h"
#include "frame/class_desc.h"
#include "frame/edit_params.h"

#define KSLOT_CLASS_ID Class_ID(0x17065DB0, 0x78D557AB)

enum { kslot_params };
enum {
  pb_type, pb_gapwidth, pb_gapdepth, pb_horidist, pb_vertdist, pb_dirx, pb_diry, pb_dirz,
  pb_affect, pb_dirtb, pb_mode
};

// Reference 1 holds the gizmo's matrix controller; it stays empty until the host offers
// default matrix controllers, and the gizmo then sits at the modifier context's origin.
enum { kslot_ref_pblock, kslot_ref_gizmo, kslot_num_refs };

// The host interface while the rollout is open (one K_Slot rollout at a time).
static IObjParam* kslot_ip = nullptr;

class KSlot : public BlockOwner<Modifier> {
 public:
  ReferenceTarget* tmControl = nullptr;
  int type = 0, affect = 0, dirTB = 0, mode = 0;
  float gapWidth = 5.0f, gapDepth = 5.0f, horiDist = 600.0f, vertDist = 300.0f;
  int dirx = 1, diry = 1, dirz = 1;

  KSlot();
  Class_ID ClassID() override { return KSLOT_CLASS_ID; }
  void GetClassName(MSTR& s, bool) const override { s = L"K_Slot"; }
  const MCHAR* GetObjectName(bool) const override { return GetResString(IDS_K_SLOT); }

  ChannelMask ChannelsUsed() override { return 0xB7; }
  ChannelMask ChannelsChanged() override { return 0x97; }
  Interval LocalValidity(TimeValue) override { return TestAFlag(A_MOD_BEING_EDITED) ? NEVER : FOREVER; }
  Class_ID InputType() override { return defObjectClassID; }
  void ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node) override;

  int NumRefs() override { return kslot_num_refs; }
  ReferenceTarget* GetReference(int i) override {
    if (i == kslot_ref_gizmo) return tmControl;
    return BlockOwner::GetReference(i);
  }
  void SetReference(int i, ReferenceTarget* r) override {
    if (i == kslot_ref_gizmo) tmControl = r;
    else BlockOwner::SetReference(i, r);
  }
  int NumSubs() override { return 2; }
  Animatable* SubAnim(int i) override { return i == 1 ? tmControl : BlockOwner::SubAnim(i); }
  MSTR SubAnimName(int i, bool localized) override {
    if (i != 1) return BlockOwner::SubAnimName(i, localized);
    const MCHAR* s = GetResString(IDS_START_POINT);
    return MSTR(s ? s : L"");
  }
  int SubNumToRefNum(int subNum) { return subNum; }
  RefResult NotifyRefChanged(const Interval& iv, ReferenceTarget* hTarget, PartID& part, RefMessage message,
                             BOOL propagate) override {
    if (message == REFMSG_TARGET_DELETED && hTarget == tmControl) tmControl = nullptr;
    return BlockOwner::NotifyRefChanged(iv, hTarget, part, message, propagate);
  }

  void BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) override {
    kslot_ip = ip;
    BeginModifierEdit(this, GetKSlotDesc(), ip, flags, prev);
  }
  void EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) override {
    EndModifierEdit(this, GetKSlotDesc(), ip, flags, next);
    kslot_ip = nullptr;
  }
  ReferenceTarget* Clone(RemapDir& remap) override {
    auto* copy = new KSlot();
    copy->ReplaceReference(kslot_ref_gizmo, remap.CloneRef(tmControl));
    return CloneInto(copy, remap);
  }
};

class KSlotClassDesc : public BvnClassDesc {
 public:
  KSlotClassDesc() : BvnClassDesc({_T("K_Slot"), IDS_K_SLOT, OSM_CLASS_ID, KSLOT_CLASS_ID}) {}
  void* Create(BOOL) override { return new KSlot(); }
};

ClassDesc2* GetKSlotDesc() {
  static KSlotClassDesc desc;
  return &desc;
}

static ParamBlockDesc2 kslot_param_blk(
    kslot_params, _T("params"), 0, GetKSlotDesc(), P_AUTO_CONSTRUCT + P_AUTO_UI, kslot_ref_pblock,
    IDD_K_SLOT, IDS_PARAMETERS, 0, 0, nullptr,
    pb_type, _T("type"), TYPE_INT, P_RESET_DEFAULT, 0,
      p_default, 0, p_range, 0, 3,
      p_ui, TYPE_RADIO, 4, IDC_SLOT_TYPE_V, IDC_SLOT_TYPE_U, IDC_SLOT_TYPE_RECT, IDC_SLOT_TYPE_BUCKET,
      p_end,
    pb_gapwidth, _T("gapWidth"), TYPE_FLOAT, P_RESET_DEFAULT, 0,
      p_default, 5.0f, p_range, 0.0f, 1000.0f,
      p_ui, TYPE_SPINNER, EDITTYPE_POS_UNIVERSE, IDC_SLOT_GAPWIDTH_EDIT, IDC_SLOT_GAPWIDTH_SPIN, 0.1f,
      p_end,
    pb_gapdepth, _T("gapDepth"), TYPE_FLOAT, P_RESET_DEFAULT, 0,
      p_default, 5.0f, p_range, 0.0f, 1000.0f,
      p_ui, TYPE_SPINNER, EDITTYPE_POS_UNIVERSE, IDC_SLOT_GAPDEPTH_EDIT, IDC_SLOT_GAPDEPTH_SPIN, 0.1f,
      p_end,
    pb_horidist, _T("horiDist"), TYPE_FLOAT, P_RESET_DEFAULT, 0,
      p_default, 600.0f, p_range, 0.0f, 10000.0f,
      p_ui, TYPE_SPINNER, EDITTYPE_POS_UNIVERSE, IDC_SLOT_HORIDIST_EDIT, IDC_SLOT_HORIDIST_SPIN, 1.0f,
      p_end,
    pb_vertdist, _T("vertDist"), TYPE_FLOAT, P_RESET_DEFAULT, 0,
      p_default, 300.0f, p_range, 0.0f, 10000.0f,
      p_ui, TYPE_SPINNER, EDITTYPE_POS_UNIVERSE, IDC_SLOT_VERTDIST_EDIT, IDC_SLOT_VERTDIST_SPIN, 1.0f,
      p_end,
    pb_dirx, _T("dirx"), TYPE_BOOL, P_RESET_DEFAULT, 0,
      p_default, TRUE,
      p_ui, TYPE_SINGLECHEKBOX, IDC_SLOT_DIRX,
      p_end,
    pb_diry, _T("diry"), TYPE_BOOL, P_RESET_DEFAULT, 0,
      p_default, TRUE,
      p_ui, TYPE_SINGLECHEKBOX, IDC_SLOT_DIRY,
      p_end,
    pb_dirz, _T("dirz"), TYPE_BOOL, P_RESET_DEFAULT, 0,
      p_default, TRUE,
      p_ui, TYPE_SINGLECHEKBOX, IDC_SLOT_DIRZ,
      p_end,
    pb_affect, _T("affect"), TYPE_INT, P_RESET_DEFAULT, 0,
      p_default, 0, p_range, 0, 5,
      p_ui, TYPE_RADIO, 6, IDC_SLOT_AFFECT_ALL, IDC_SLOT_AFFECT_SELECTED, IDC_SLOT_AFFECT_WALL,
        IDC_SLOT_AFFECT_TOPBOTTOM, IDC_SLOT_AFFECT_TOP, IDC_SLOT_AFFECT_BOTTOM,
      p_end,
    pb_dirtb, _T("dirTB"), TYPE_INT, P_RESET_DEFAULT, 0,
      p_default, 0, p_range, 0, 2,
      p_ui, TYPE_RADIO, 3, IDC_SLOT_DIRTB_QUAD, IDC_SLOT_DIRTB_DIRX, IDC_SLOT_DIRTB_DIRY,
      p_end,
    pb_mode, _T("mode"), TYPE_INT, P_RESET_DEFAULT, 0,
      p_default, 0, p_range, 0, 1,
      p_ui, TYPE_RADIO, 2, IDC_SLOT_MODE_WIRE, IDC_SLOT_MODE_SLOT,
      p_end,
    p_end);

KSlot::KSlot() { GetKSlotDesc()->MakeAutoParamBlocks(this); }

void KSlot::ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node) {
  if (!pblock) return;
  Interval iv = FOREVER;
  pblock->GetValue(pb_type, t, type, iv);
  pblock->GetValue(pb_gapwidth, t, gapWidth, iv);
  pblock->GetValue(pb_gapdepth, t, gapDepth, iv);
  pblock->GetValue(pb_horidist, t, horiDist, iv);
  pblock->GetValue(pb_vertdist, t, vertDist, iv);
  pblock->GetValue(pb_dirx, t, dirx, iv);
  pblock->GetValue(pb_diry, t, diry, iv);
  pblock->GetValue(pb_dirz, t, dirz, iv);
  pblock->GetValue(pb_affect, t, affect, iv);
  pblock->GetValue(pb_dirtb, t, dirTB, iv);
  pblock->GetValue(pb_mode, t, mode, iv);
  // The grid cut and grooves land with the poly-mesh slotting; until then the object passes through.
}
