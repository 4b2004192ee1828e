// K_Slot: cuts a regular grid of grooves into the faces of the object, as between
// panels or tiles. The grid starts at the "Start Point" gizmo and runs every horiDist
// along its X and Y axes and every vertDist along Z; in wire mode only the lines are
// cut, in slot mode they become V, U, rectangular or bucket grooves, left selected.
// The gizmo is the sub-object "Start Point": at that level it is moved and turned with the
// host's gizmo modes, and the mesh is shown without grooves meanwhile.
#include <tchar.h>
#include <algorithm>

#include "object.h"
#include "cmdmode.h"
#include "control.h"
#include "engines/slot_grooves.h"
#include "frame/block_owner.h"
#include "frame/channels.h"
#include "frame/class_desc.h"
#include "frame/edit_params.h"
#include "frame/poly_glue.h"
#include "frame/ui_helpers.h"
#include "gfx.h"
#include "inode.h"
#include "mouseman.h"
#include "util/groove_ops.h"
#include "SubObjAxisCallback.h"

// Class identity returned by ClassID and registered by KSlotClassDesc; scenes are matched to the
// modifier by it.
#define KSLOT_CLASS_ID Class_ID(0x17065DB0, 0x78D557AB)

enum { kslot_params };
// The order must match the entries of kslot_param_blk, because these values are the parameter ids
// used by ReadParams.
enum {
  pb_type, pb_gapwidth, pb_gapdepth, pb_horidist, pb_vertdist, pb_dirx, pb_diry, pb_dirz,
  pb_affect, pb_dirtb, pb_mode
};

// Reference 1 holds the gizmo's matrix controller.
enum { kslot_ref_pblock, kslot_ref_gizmo, kslot_num_refs };
// The gizmo's sub-anim index; SubNumToRefNum maps it unchanged onto kslot_ref_gizmo, which also
// has the value 1.
static const int kSlotGizmoSubAnim = 1;
// Sub-object level of "Start Point"; ActivateSubobjSel hands out the gizmo modes only at this
// level, and EditingGizmo compares the host's level to it.
static const int kSlotGizmoLevel = 1;

static const bvn::SlotParams kSlotDefaults;

// The host interface and the gizmo's command modes while the rollout is open (one K_Slot
// rollout at a time).
static IObjParam* kslot_ip = nullptr;
// Created in BeginEditParams and bound to the instance being edited, then deleted in
// EndEditParams; ActivateSubobjSel passes them to the host.
static MoveModBoxCMode* kslot_moveMode = nullptr;
static RotateModBoxCMode* kslot_rotMode = nullptr;
static UScaleModBoxCMode* kslot_uscaleMode = nullptr;
static NUScaleModBoxCMode* kslot_nuscaleMode = nullptr;
static SquashModBoxCMode* kslot_squashMode = nullptr;

class KSlot : public BlockOwner<Modifier> {
 public:
  // Reference 1 seen as a controller, or null when that reference is empty or is not a Control;
  // every read or write of the gizmo goes through this pointer.
  Control* tmControl = nullptr;
  ReferenceTarget* gizmoRef = nullptr;  // reference 1 as the host set it
  // Copies of the parameters filled by ReadParams; Display, HitTest and GetWorldBoundBox refresh
  // them first so that DrawGizmo uses the values at their own time.
  int type = 0, affect = 0, dirTB = 0, mode = 0;
  float gapWidth = 0.0f, gapDepth = 0.0f, horiDist = 0.0f, vertDist = 0.0f;
  int dirx = 0, diry = 0, dirz = 0;

  KSlot();
  Class_ID ClassID() override { return KSLOT_CLASS_ID; }
  void GetClassName(MSTR& s, bool) const override { s = L"K_Slot"; }
  const MCHAR* GetObjectName(bool) const override { return GetResString(IDS_K_SLOT); }

  ChannelMask ChannelsUsed() override { return kModifierChannelsUsed; }
  ChannelMask ChannelsChanged() override { return kModifierChannelsChanged; }
  Interval LocalValidity(TimeValue t) override;
  Class_ID InputType() override { return defObjectClassID; }
  void ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node) override;

  int NumRefs() override { return kslot_num_refs; }
  ReferenceTarget* GetReference(int i) override {
    if (i == kslot_ref_gizmo) return gizmoRef;
    return BlockOwner::GetReference(i);
  }
  // Whatever the host puts there is kept as the reference; only a controller moves the gizmo.
  void SetReference(int i, ReferenceTarget* r) override {
    if (i != kslot_ref_gizmo) return BlockOwner::SetReference(i, r);
    gizmoRef = r;
    // dynamic_cast gives null for a target that is not a Control, so Move, Rotate and GizmoTM then
    // leave the gizmo alone.
    tmControl = dynamic_cast<Control*>(r);
  }
  // Sub-anim 0 is the parameter block (reference 0) and sub-anim 1 is the gizmo.
  int NumSubs() override { return 2; }
  Animatable* SubAnim(int i) override { return i == kSlotGizmoSubAnim ? gizmoRef : BlockOwner::SubAnim(i); }
  MSTR SubAnimName(int i, bool localized) override {
    if (i != kSlotGizmoSubAnim) return BlockOwner::SubAnimName(i, localized);
    const MCHAR* s = GetResString(IDS_START_POINT);
    return MSTR(s ? s : L"");
  }
  int SubNumToRefNum(int subNum) { return subNum; }
  BOOL AssignController(Animatable* control, int subAnim) override;
  RefResult NotifyRefChanged(const Interval& iv, ReferenceTarget* hTarget, PartID& part, RefMessage message,
                             BOOL propagate) override {
    // Both pointers are cleared together so that no later call reads the deleted controller.
    if (message == REFMSG_TARGET_DELETED && hTarget == gizmoRef) gizmoRef = tmControl = nullptr;
    return BlockOwner::NotifyRefChanged(iv, hTarget, part, message, propagate);
  }

  void BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) override;
  void EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) override;
  ReferenceTarget* Clone(RemapDir& remap) override {
    auto* copy = new KSlot();
    // The copy's constructor has already made a default controller; this replaces it with a clone
    // of ours before the parameter block is copied.
    copy->ReplaceReference(kslot_ref_gizmo, remap.CloneRef(gizmoRef));
    return CloneInto(copy, remap);
  }

  // The "Start Point" sub-object: the gizmo, moved and turned with the host's modes.
  int NumSubObjTypes() override { return 1; }
  ISubObjType* GetSubObjType(int i) override;
  void ActivateSubobjSel(int level, XFormModes& modes) override;
  void Move(TimeValue t, Matrix3& partm, Matrix3& tmAxis, Point3& val, BOOL localOrigin) override;
  void Rotate(TimeValue t, Matrix3& partm, Matrix3& tmAxis, Quat& val, BOOL localOrigin) override;
  void GetSubObjectCenters(SubObjAxisCallback* cb, TimeValue t, INode* node, ModContext* mc) override {
    cb->Center(GizmoTM(t, node, mc).GetTrans(), 0);
  }
  void GetSubObjectTMs(SubObjAxisCallback* cb, TimeValue t, INode* node, ModContext* mc) override {
    cb->TM(GizmoTM(t, node, mc), 0);
  }
  int Display(TimeValue t, INode* inode, ViewExp* vpt, int flags, ModContext* mc) override;
  int HitTest(TimeValue t, INode* inode, int type, int crossing, int flags, IPoint2* p, ViewExp* vpt,
              ModContext* mc) override;
  void GetWorldBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box, ModContext* mc) override;

 private:
  Interval ReadParams(TimeValue t);
  // Gizmo space into the object's space, and on into world space when a node is given.
  Matrix3 GizmoTM(TimeValue t, INode* node, ModContext* mc);
  // False whenever no K_Slot rollout is open, because kslot_ip is then null.
  bool EditingGizmo() const { return kslot_ip && kslot_ip->GetSubObjectLevel() == kSlotGizmoLevel; }
  void DrawGizmo(PolyLineProc& lines, float size);
  float GizmoSize(TimeValue t, INode* node, ModContext* mc, ViewExp* vpt);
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
      p_default, kSlotDefaults.type, p_range, 0, 3,
      p_ui, TYPE_RADIO, 4, IDC_SLOT_TYPE_V, IDC_SLOT_TYPE_U, IDC_SLOT_TYPE_RECT, IDC_SLOT_TYPE_BUCKET,
      p_end,
    pb_gapwidth, _T("gapWidth"), TYPE_FLOAT, P_RESET_DEFAULT, 0,
      p_default, kSlotDefaults.gapWidth, p_range, 0.0f, 1000.0f,
      p_ui, TYPE_SPINNER, EDITTYPE_POS_UNIVERSE, IDC_SLOT_GAPWIDTH_EDIT, IDC_SLOT_GAPWIDTH_SPIN, 0.1f,
      p_end,
    pb_gapdepth, _T("gapDepth"), TYPE_FLOAT, P_RESET_DEFAULT, 0,
      p_default, kSlotDefaults.gapDepth, p_range, 0.0f, 1000.0f,
      p_ui, TYPE_SPINNER, EDITTYPE_POS_UNIVERSE, IDC_SLOT_GAPDEPTH_EDIT, IDC_SLOT_GAPDEPTH_SPIN, 0.1f,
      p_end,
    pb_horidist, _T("horiDist"), TYPE_FLOAT, P_RESET_DEFAULT, 0,
      p_default, kSlotDefaults.horiDist, p_range, 0.0f, 10000.0f,
      p_ui, TYPE_SPINNER, EDITTYPE_POS_UNIVERSE, IDC_SLOT_HORIDIST_EDIT, IDC_SLOT_HORIDIST_SPIN, 1.0f,
      p_end,
    pb_vertdist, _T("vertDist"), TYPE_FLOAT, P_RESET_DEFAULT, 0,
      p_default, kSlotDefaults.vertDist, p_range, 0.0f, 10000.0f,
      p_ui, TYPE_SPINNER, EDITTYPE_POS_UNIVERSE, IDC_SLOT_VERTDIST_EDIT, IDC_SLOT_VERTDIST_SPIN, 1.0f,
      p_end,
    pb_dirx, _T("dirx"), TYPE_BOOL, P_RESET_DEFAULT, 0,
      p_default, BOOL(kSlotDefaults.dirx),
      p_ui, TYPE_SINGLECHEKBOX, IDC_SLOT_DIRX,
      p_end,
    pb_diry, _T("diry"), TYPE_BOOL, P_RESET_DEFAULT, 0,
      p_default, BOOL(kSlotDefaults.diry),
      p_ui, TYPE_SINGLECHEKBOX, IDC_SLOT_DIRY,
      p_end,
    pb_dirz, _T("dirz"), TYPE_BOOL, P_RESET_DEFAULT, 0,
      p_default, BOOL(kSlotDefaults.dirz),
      p_ui, TYPE_SINGLECHEKBOX, IDC_SLOT_DIRZ,
      p_end,
    pb_affect, _T("affect"), TYPE_INT, P_RESET_DEFAULT, 0,
      p_default, kSlotDefaults.affect, p_range, 0, 5,
      p_ui, TYPE_RADIO, 6, IDC_SLOT_AFFECT_ALL, IDC_SLOT_AFFECT_SELECTED, IDC_SLOT_AFFECT_WALL,
        IDC_SLOT_AFFECT_TOPBOTTOM, IDC_SLOT_AFFECT_TOP, IDC_SLOT_AFFECT_BOTTOM,
      p_end,
    pb_dirtb, _T("dirTB"), TYPE_INT, P_RESET_DEFAULT, 0,
      p_default, kSlotDefaults.dirTB, p_range, 0, 2,
      p_ui, TYPE_RADIO, 3, IDC_SLOT_DIRTB_QUAD, IDC_SLOT_DIRTB_DIRX, IDC_SLOT_DIRTB_DIRY,
      p_end,
    pb_mode, _T("mode"), TYPE_INT, P_RESET_DEFAULT, 0,
      p_default, kSlotDefaults.mode, p_range, 0, 1,
      p_ui, TYPE_RADIO, 2, IDC_SLOT_MODE_WIRE, IDC_SLOT_MODE_SLOT,
      p_end,
    p_end);

// The default controller arrives through SetReference, which also sets tmControl, so the gizmo can
// be moved from the start.
KSlot::KSlot() {
  GetKSlotDesc()->MakeAutoParamBlocks(this);
  ReplaceReference(kslot_ref_gizmo, NewDefaultMatrix3Controller());
}

Interval KSlot::LocalValidity(TimeValue t) {
  // While the rollout is open the result is rebuilt on every evaluation, so gizmo and parameter
  // edits show at once.
  if (TestAFlag(A_MOD_BEING_EDITED)) return NEVER;
  Interval valid = FOREVER;
  Matrix3 tm;
  // Only the controller's validity is gathered here; ModifyObject adds the parameter validity.
  // With no controller the result is FOREVER.
  if (tmControl) tmControl->GetValue(t, &tm, valid, CTRL_RELATIVE);
  return valid;
}

BOOL KSlot::AssignController(Animatable* control, int subAnim) {
  if (subAnim != kSlotGizmoSubAnim) return FALSE;
  // A non-Control argument becomes a null reference, leaving the gizmo without a controller.
  ReplaceReference(kslot_ref_gizmo, static_cast<ReferenceTarget*>(dynamic_cast<Control*>(control)));
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  // Tells listeners that the sub-anim tree changed, since the gizmo slot now holds a different
  // object.
  NotifyDependents(FOREVER, PART_ALL, REFMSG_SUBANIM_STRUCTURE_CHANGED);
  return TRUE;
}

void KSlot::BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) {
  kslot_ip = ip;
  // The modes exist before BeginModifierEdit, so a sub-object level entered while the rollout
  // opens already finds them.
  kslot_moveMode = new MoveModBoxCMode(this, ip);
  kslot_rotMode = new RotateModBoxCMode(this, ip);
  kslot_uscaleMode = new UScaleModBoxCMode(this, ip);
  kslot_nuscaleMode = new NUScaleModBoxCMode(this, ip);
  kslot_squashMode = new SquashModBoxCMode(this, ip);
  BeginModifierEdit(this, GetKSlotDesc(), ip, flags, prev);
}

void KSlot::EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) {
  EndModifierEdit(this, GetKSlotDesc(), ip, flags, next);
  // Deleted only after the rollout is closed; clearing kslot_ip afterwards makes EditingGizmo
  // false, so grooves are cut again.
  DeleteCommandModes(ip, kslot_moveMode, kslot_rotMode, kslot_uscaleMode, kslot_nuscaleMode, kslot_squashMode);
  kslot_ip = nullptr;
}

ISubObjType* KSlot::GetSubObjType(int i) {
  // One object shared by every instance; its name is loaded from resources on the first call only.
  static GenSubObjType startPoint(L"", nullptr, 0);
  static bool named = false;
  if (!named) {
    const MCHAR* s = GetResString(IDS_START_POINT);
    startPoint.SetName(s ? s : L"");
    named = true;
  }
  // Only index 0 exists; any other index returns null.
  return i == 0 ? &startPoint : nullptr;
}

void KSlot::ActivateSubobjSel(int level, XFormModes& modes) {
  if (level == kSlotGizmoLevel)
    modes = XFormModes(kslot_moveMode, kslot_rotMode, kslot_nuscaleMode, kslot_uscaleMode, kslot_squashMode, nullptr);
  // Sent at every level change, because the gizmo's color, its size and whether grooves are cut
  // all depend on the level.
  NotifyDependents(FOREVER, PART_DISPLAY, REFMSG_CHANGE);
}

// The move is applied to the controller in relative mode, in the given part and axis frames;
// localOrigin is ignored.
void KSlot::Move(TimeValue t, Matrix3& partm, Matrix3& tmAxis, Point3& val, BOOL) {
  if (!tmControl) return;
  SetXFormPacket pckt(val, partm, tmAxis);
  tmControl->SetValue(t, &pckt, TRUE, CTRL_RELATIVE);
}

void KSlot::Rotate(TimeValue t, Matrix3& partm, Matrix3& tmAxis, Quat& val, BOOL localOrigin) {
  if (!tmControl) return;
  SetXFormPacket pckt(val, localOrigin, partm, tmAxis);
  tmControl->SetValue(t, &pckt, TRUE, CTRL_RELATIVE);
}

Interval KSlot::ReadParams(TimeValue t) {
  Interval iv = FOREVER;
  // Without a parameter block the fields keep their earlier values and the result is FOREVER.
  if (!pblock) return iv;
  pblock->GetValue(pb_type, t, type, iv);
  pblock->GetValue(pb_gapwidth, t, gapWidth, iv);
  pblock->GetValue(pb_gapdepth, t, gapDepth, iv);
  pblock->GetValue(pb_horidist, t, horiDist, iv);
  pblock->GetValue(pb_vertdist, t, vertDist, iv);
  // The three BOOL direction flags land in ints; ModifyObject turns them into bools.
  pblock->GetValue(pb_dirx, t, dirx, iv);
  pblock->GetValue(pb_diry, t, diry, iv);
  pblock->GetValue(pb_dirz, t, dirz, iv);
  pblock->GetValue(pb_affect, t, affect, iv);
  pblock->GetValue(pb_dirtb, t, dirTB, iv);
  pblock->GetValue(pb_mode, t, mode, iv);
  return iv;
}

// Row-vector order: a point p in gizmo space becomes p·ctrl·Inverse(mc.tm), which is object space,
// and then ·ObjectTM(t) when a node is given, which is world space.
Matrix3 KSlot::GizmoTM(TimeValue t, INode* node, ModContext* mc) {
  Matrix3 tm;
  Interval valid = FOREVER;
  if (tmControl) tmControl->GetValue(t, &tm, valid, CTRL_RELATIVE);
  if (mc && mc->tm) tm = tm * Inverse(*mc->tm);
  if (node) tm = tm * node->GetObjectTM(t);
  return tm;
}

void KSlot::ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node) {
  if (!pblock) return;
  Interval iv = ReadParams(t);
  // The ranges keep both distances at zero or above, so min() == 0 catches either spacing being
  // zero and skips all mesh work.
  if (std::min(horiDist, vertDist) == 0.0f || !HasContext(mc)) return;
  // While the user moves the "Start Point" the mesh is shown without grooves.
  if (EditingGizmo()) return;
  PolyTarget target = PolyForModify(t, os);
  if (!target.poly) return;
  bvn::SlotParams p;
  p.type = type;
  p.gapWidth = gapWidth;
  p.gapDepth = gapDepth;
  p.horiDist = horiDist;
  p.vertDist = vertDist;
  p.dirx = dirx != 0;
  p.diry = diry != 0;
  p.dirz = dirz != 0;
  p.affect = affect;
  p.dirTB = dirTB;
  p.mode = mode;
  // Failures leave the object as it came: the modifier reports nothing.
  bvn::SlotGrooves(target.poly->mm, GizmoTM(t, nullptr, &mc), *mc.box, p, HelperGrooveOps());
  // Adds the gizmo's validity, or NEVER while the rollout is open.
  iv &= LocalValidity(t);
  FinishPolyModify(target, iv);
}

// Three axis segments and one cell of the grid, in gizmo space.
void KSlot::DrawGizmo(PolyLineProc& lines, float s) {
  for (int a = 0; a < 3; ++a) {
    Point3 seg[2] = {Point3(0, 0, 0), Point3(0, 0, 0)};
    // Axis a runs from -s to +s through the gizmo origin; s comes from GizmoSize and does not
    // depend on the spacings.
    seg[0][a] = -s;
    seg[1][a] = s;
    lines.proc(seg, 2);
  }
  // With h = 10 and v = 5 the two wall quads below span 10 along X or Y and 5 up Z, which is one
  // cell of the groove grid.
  const float h = horiDist, v = vertDist;
  auto quad = [&](Point3 a, Point3 b, Point3 c, Point3 d) {
    Point3 pts[5] = {a, b, c, d, a};
    lines.proc(pts, 5);
  };
  const float z = 0.0f;
  const Point3 o(z, z, z);
  quad(o, Point3(h, z, z), Point3(h, z, v), Point3(z, z, v));
  quad(o, Point3(z, h, z), Point3(z, h, v), Point3(z, z, v));
  // kTopQuad closes the cell into an h × h column with two more walls; the other two cases draw a
  // floor quad instead, h by v (kTopDirX) or v by h.
  if (dirTB == bvn::kTopQuad) {
    quad(Point3(h, z, z), Point3(h, h, z), Point3(h, h, v), Point3(h, z, v));
    quad(Point3(z, h, z), Point3(h, h, z), Point3(h, h, v), Point3(z, h, v));
  } else if (dirTB == bvn::kTopDirX) {
    quad(o, Point3(h, z, z), Point3(h, v, z), Point3(z, v, z));
  } else {
    quad(o, Point3(v, z, z), Point3(v, h, z), Point3(z, h, z));
  }
}

float KSlot::GizmoSize(TimeValue t, INode* node, ModContext* mc, ViewExp* vpt) {
  // Ten percent of the viewport's world width at the gizmo origin: for a width of 200 units, s is
  // 20 while editing and 5 otherwise.
  float s = 0.1f * vpt->GetVPWorldWidth(GizmoTM(t, node, mc).GetTrans());
  return EditingGizmo() ? s : s * 0.25f;
}

int KSlot::Display(TimeValue t, INode* inode, ViewExp* vpt, int, ModContext* mc) {
  if (!vpt) return 0;
  ReadParams(t);
  GraphicsWindow* gw = vpt->getGW();
  // The transform is restored afterwards so that later drawing in the same window is not placed in
  // gizmo space.
  Matrix3 saved = gw->getTransform();
  gw->setTransform(GizmoTM(t, inode, mc));
  // The selected-gizmo color shows that the "Start Point" level is active.
  gw->setColor(LINE_COLOR, GetUIColor(EditingGizmo() ? COLOR_SEL_GIZMOS : COLOR_GIZMOS));
  DrawLineProc lines(gw);
  DrawGizmo(lines, GizmoSize(t, inode, mc, vpt));
  gw->setTransform(saved);
  return 0;
}

int KSlot::HitTest(TimeValue t, INode* inode, int type, int crossing, int, IPoint2* p, ViewExp* vpt, ModContext* mc) {
  if (!vpt || !p) return 0;
  ReadParams(t);
  GraphicsWindow* gw = vpt->getGW();
  HitRegion hr;
  // A 4-pixel pick region built from the host's point, hit type and crossing flag.
  MakeHitRegion(hr, type, crossing, 4, p);
  Matrix3 saved = gw->getTransform();
  const DWORD savedLimits = gw->getRndLimits();
  // Switches on picking and switches off lighting for the test draw; both the limits and the
  // transform are restored before returning.
  gw->setRndLimits((savedLimits | GW_PICK) & ~DWORD(GW_ILLUM));
  gw->setHitRegion(&hr);
  gw->setTransform(GizmoTM(t, inode, mc));
  gw->clearHitCode();
  DrawLineProc lines(gw);
  DrawGizmo(lines, GizmoSize(t, inode, mc, vpt));
  int hit = 0;
  // The whole gizmo counts as one hit, logged at the window's hit distance.
  if (gw->checkHitCode()) {
    vpt->LogHit(inode, mc, gw->getHitDistance(), 0, nullptr);
    hit = 1;
  }
  gw->setRndLimits(savedLimits);
  gw->setTransform(saved);
  return hit;
}

void KSlot::GetWorldBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box, ModContext* mc) {
  // The box is reset first, so with no viewport the result is an empty box.
  box.Init();
  if (!vpt) return;
  ReadParams(t);
  Matrix3 tm = GizmoTM(t, inode, mc);
  // Collects every gizmo line point after applying the world-space gizmo matrix.
  BoxLineProc lines(&tm);
  DrawGizmo(lines, GizmoSize(t, inode, mc, vpt));
  box = lines.Box();
}
