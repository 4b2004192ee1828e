// K_Scale: stretches an object along its bounding box without distorting its details.
// The box is given in normalised box coordinates by a minimum and a maximum corner and
// a center: in stretch mode each vertex keeps its distance to the nearer box side, in
// scale mode the object is scaled linearly onto the new box. The eight corners and the
// center are controllers the user moves as sub-objects ("Control Points", "Center").
#include <tchar.h>
#include "object.h"
#include "cmdmode.h"
#include "control.h"
#include "engines/stretch_scale.h"
#include "frame/block_owner.h"
#include "frame/channels.h"
#include "frame/class_desc.h"
#include "frame/edit_params.h"
#include "frame/poly_glue.h"
#include "frame/ui_helpers.h"
#include "gfx.h"
#include "hold.h"
#include "inode.h"
#include "iparamm2.h"
#include "mouseman.h"
#include "windows.h"
#include "SubObjAxisCallback.h"

#define KSCALE_CLASS_ID Class_ID(0x163C63C3, 0x3DEB1B2D)

enum { kscale_params };
enum { pb_min, pb_max, pb_center, pb_scalemode, pb_preserveuv };

// References: the block, the center's matrix controller, the point-controller container
// and the eight corner controllers.
enum { kscale_ref_pblock, kscale_ref_center, kscale_ref_points, kscale_ref_corner0, kscale_num_refs = 11 };
// The corners are numbered 0 to 7. Bit 4 picks max x, bit 2 max y and bit 1 max z, so corner 0 is
// the minimum and corner 7 the maximum.
static const int kScaleCorners = 8;
// Sub-object levels run one above the GetSubObjType indices: level 1 is the corners and level 2
// the center.
static const int kLevelCorners = 1, kLevelCenter = 2;
// Set while a move's undo record is in the current hold, so one drag puts one record.
static const DWORD kScaleMoveHeld = 1 << 12;

// The default-constructed parameters supply the block defaults and the fallback corners and center
// when a controller is missing.
static const bvn::ScaleParams kScaleDefaults;

// The host interface and the sub-object command modes while the rollout is open.
static IObjParam* kscale_ip = nullptr;
// The six command modes are created in BeginEditParams and handed to DeleteCommandModes in
// EndEditParams, so they exist only while the rollout is open.
static SelectModBoxCMode* kscale_selectMode = nullptr;
static MoveModBoxCMode* kscale_moveMode = nullptr;
static RotateModBoxCMode* kscale_rotMode = nullptr;
static UScaleModBoxCMode* kscale_uscaleMode = nullptr;
static NUScaleModBoxCMode* kscale_nuscaleMode = nullptr;
static SquashModBoxCMode* kscale_squashMode = nullptr;

class KScale : public BlockOwner<Modifier> {
 public:
  PointControllerContainer* pointsMaster = nullptr;
  Control* centerControl = nullptr;
  // Copies of the block's values, filled in ModifyObject. Through the accessor they come from the
  // corner and center controllers.
  Point3 min, max, center;
  int scaleMode = 0, preserveUv = 0;
  Control* cornerControl[kScaleCorners] = {};
  // One bit per corner, sized to eight in the constructor. It is kept even when the level changes.
  BitArray selection;
  Box3 box;  // the last context box seen, repaired so that no axis is flat
  // References 1 to 10 as the host set them; only controllers among them take part.
  ReferenceTarget* heldRefs[kscale_num_refs] = {};

  KScale();
  Class_ID ClassID() override { return KSCALE_CLASS_ID; }
  void GetClassName(MSTR& s, bool) const override { s = L"K_Scale"; }
  const MCHAR* GetObjectName(bool) const override { return GetResString(IDS_K_SCALE); }

  ChannelMask ChannelsUsed() override { return kModifierChannelsUsed; }
  ChannelMask ChannelsChanged() override { return kModifierChannelsChanged; }
  Interval LocalValidity(TimeValue t) override;
  Class_ID InputType() override { return defObjectClassID; }
  void ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node) override;

  int NumRefs() override { return kscale_num_refs; }
  ReferenceTarget* GetReference(int i) override {
    // Indices 1 to 10 come from heldRefs, which also keeps targets that are not controllers. Index
    // 0 is the parameter block.
    if (i > kscale_ref_pblock && i < kscale_num_refs) return heldRefs[i];
    return BlockOwner::GetReference(i);
  }
  void SetReference(int i, ReferenceTarget* r) override;
  int NumSubs() override { return kscale_num_refs; }
  // Sub-anim numbering matches the reference numbering, so track view edits the same objects the
  // references hold.
  Animatable* SubAnim(int i) override { return i == 0 ? BlockOwner::SubAnim(0) : GetReference(i); }
  MSTR SubAnimName(int i, bool localized) override {
    if (i == kscale_ref_center) return MSTR(L"CenterTM");
    if (i == kscale_ref_points) return MSTR(L"Points Master");
    // Corner n sits at reference n + 3, so the name uses i − 2: reference 3, corner 0, is named "p
    // 1".
    if (i >= kscale_ref_corner0 && i < kscale_num_refs) return MSTR((L"p " + std::to_wstring(i - 2)).c_str());
    return BlockOwner::SubAnimName(i, localized);
  }
  BOOL AssignController(Animatable* control, int subAnim) override;
  BOOL SelectSubAnim(int subNum) override;
  RefResult NotifyRefChanged(const Interval& iv, ReferenceTarget* hTarget, PartID& part, RefMessage message,
                             BOOL propagate) override {
    // A deleted target is cleared from every slot that held it before the base class handles the
    // message, so no typed pointer outlives its controller.
    if (message == REFMSG_TARGET_DELETED)
      for (int i = kscale_ref_center; i < kscale_num_refs; ++i)
        if (GetReference(i) == hTarget) SetReference(i, nullptr);
    return BlockOwner::NotifyRefChanged(iv, hTarget, part, message, propagate);
  }

  void BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) override;
  void EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) override;
  ReferenceTarget* Clone(RemapDir& remap) override {
    auto* copy = new KScale();
    for (int i = kscale_ref_center; i < kscale_num_refs; ++i) copy->ReplaceReference(i, remap.CloneRef(GetReference(i)));
    return CloneInto(copy, remap);
  }

  // Sub-objects: the eight corners (level 1) and the center (level 2).
  int NumSubObjTypes() override { return 2; }
  ISubObjType* GetSubObjType(int i) override;
  void ActivateSubobjSel(int level, XFormModes& modes) override;
  void SelectSubComponent(HitRecord* hitRec, BOOL selected, BOOL all, BOOL invert) override;
  void ClearSelection(int level) override;
  void SelectAll(int level) override;
  void InvertSelection(int level) override;
  void Move(TimeValue t, Matrix3& partm, Matrix3& tmAxis, Point3& val, BOOL localOrigin) override;
  void GetSubObjectCenters(SubObjAxisCallback* cb, TimeValue t, INode* node, ModContext* mc) override;
  void GetSubObjectTMs(SubObjAxisCallback* cb, TimeValue t, INode* node, ModContext* mc) override {
    cb->TM(ModifierTM(t, node, mc), 0);
  }
  int Display(TimeValue t, INode* inode, ViewExp* vpt, int flags, ModContext* mc) override;
  int HitTest(TimeValue t, INode* inode, int type, int crossing, int flags, IPoint2* p, ViewExp* vpt,
              ModContext* mc) override;

  // Controller access at a time (corner n, the center's position).
  Point3 Corner(int n, TimeValue t);
  void SetCorner(int n, TimeValue t, const Point3& p);
  Point3 Center(TimeValue t);
  void SetCenter(TimeValue t, const Point3& p);
  // Every corner rewritten from corner 0 and corner 7, so the box stays axis-aligned.
  void RebuildCorners(TimeValue t, const Point3& lo, const Point3& hi, const BitArray* keep = nullptr);

 private:
  // With the rollout closed there is no host interface, and the level reads as 0.
  int Level() const { return kscale_ip ? kscale_ip->GetSubObjectLevel() : 0; }
  Point3 BoxSize() const;
  // Normalised box coordinates to the modifier context's space.
  Point3 ToContext(const Point3& p) const { return p * BoxSize() + box.pmin; }
  // The context's space into world space (through the node when given).
  Matrix3 ModifierTM(TimeValue t, INode* node, ModContext* mc);
  void SelectionChanged() { NotifyDependents(FOREVER, PART_SELECT, REFMSG_CHANGE); }
  void DrawBox(GraphicsWindow* gw, TimeValue t);
};

// The eight corners as they were before a move, and after it once undone.
class KScaleMoveRestore : public RestoreObj {
 public:
  // All eight corners are read at the current time when the record is made, so undo writes back
  // the box as it was before the first step of the drag.
  explicit KScaleMoveRestore(KScale* m) : mod(m) {
    TimeValue t = GetCOREInterface()->GetTime();
    for (int n = 0; n < kScaleCorners; ++n) undo[n] = redo[n] = mod->Corner(n, t);
  }
  void Restore(int isUndo) override {
    TimeValue t = GetCOREInterface()->GetTime();
    // Undo first captures the corners as they are now, so Redo can write them back.
    if (isUndo)
      for (int n = 0; n < kScaleCorners; ++n) redo[n] = mod->Corner(n, t);
    Write(undo);
  }
  void Redo() override { Write(redo); }
  // Clearing the flag when the hold ends lets the next drag put its own record.
  void EndHold() override { mod->ClearAFlag(kScaleMoveHeld); }
  MSTR Description() override { return MSTR(L"K_Scale move"); }

 private:
  void Write(const Point3* points) {
    TimeValue t = GetCOREInterface()->GetTime();
    // Each corner is written at the current time, which on an animated controller can set keys.
    for (int n = 0; n < kScaleCorners; ++n) mod->SetCorner(n, t, points[n]);
    mod->NotifyDependents(FOREVER, PART_GEOM, REFMSG_CHANGE);
  }
  KScale* mod;
  Point3 undo[kScaleCorners], redo[kScaleCorners];
};

class KScaleDlgProc : public ParamMap2UserDlgProc {
 public:
  explicit KScaleDlgProc(KScale* m) : mod(m) {}
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override {
    // The reset runs as one undo step. The three SetValue calls go through the accessor, so they
    // rebuild the corners and move the center, not just the stored values.
    if (msg == WM_COMMAND && LOWORD(wParam) == IDC_SCALE_RESET && mod->pblock) {
      theHold.Begin();
      mod->pblock->SetValue(pb_min, t, kScaleDefaults.min);
      mod->pblock->SetValue(pb_max, t, kScaleDefaults.max);
      mod->pblock->SetValue(pb_center, t, kScaleDefaults.center);
      theHold.Accept(_T("Reset Scale"));
    }
    return FALSE;
  }
  void DeleteThis() override { delete this; }
  KScale* mod;
};

class KScaleAccessor : public PBAccessor {
 public:
  void Get(PB2Value& v, ReferenceMaker* owner, ParamID id, int tabIndex, TimeValue t, Interval& valid) override {
    auto* mod = static_cast<KScale*>(owner);
    if (!v.p) return;  // the block hands over where the point goes
    // The block's own stored value is not used: min reads corner 0, max reads corner 7 and center
    // reads the center controller.
    if (id == pb_min) *v.p = mod->Corner(0, t);
    else if (id == pb_max) *v.p = mod->Corner(kScaleCorners - 1, t);
    else if (id == pb_center) *v.p = mod->Center(t);
  }
  void Set(PB2Value& v, ReferenceMaker* owner, ParamID id, int tabIndex, TimeValue t) override {
    auto* mod = static_cast<KScale*>(owner);
    if (!v.p) return;
    // Each change rebuilds all eight corners from the new bound and the other, unchanged one. For
    // example, a new min of (0.1, 0.1, 0.1) keeps corner 7 and moves every corner that has a
    // minimum on some axis.
    if (id == pb_min) mod->RebuildCorners(t, *v.p, mod->Corner(kScaleCorners - 1, t));
    else if (id == pb_max) mod->RebuildCorners(t, mod->Corner(0, t), *v.p);
    else if (id == pb_center) mod->SetCenter(t, *v.p);
  }
};
static KScaleAccessor kscale_accessor;

class KScaleClassDesc : public BvnClassDesc {
 public:
  KScaleClassDesc() : BvnClassDesc({_T("K_Scale"), IDS_K_SCALE, OSM_CLASS_ID, KSCALE_CLASS_ID}) {}
  void* Create(BOOL) override { return new KScale(); }
};

ClassDesc2* GetKScaleDesc() {
  static KScaleClassDesc desc;
  return &desc;
}

static ParamBlockDesc2 kscale_param_blk(
    kscale_params, _T("params"), 0, GetKScaleDesc(), P_AUTO_CONSTRUCT + P_AUTO_UI, kscale_ref_pblock,
    IDD_K_SCALE, IDS_PARAMETERS, 0, 0, nullptr,
    pb_min, _T("min"), TYPE_POINT3, P_RESET_DEFAULT, 0,
      p_default, kScaleDefaults.min,
      p_accessor, &kscale_accessor,
      p_end,
    pb_max, _T("max"), TYPE_POINT3, P_RESET_DEFAULT, 0,
      p_default, kScaleDefaults.max,
      p_accessor, &kscale_accessor,
      p_end,
    pb_center, _T("center"), TYPE_POINT3, P_RESET_DEFAULT, 0,
      p_default, kScaleDefaults.center,
      p_accessor, &kscale_accessor,
      p_end,
    pb_scalemode, _T("scaleMode"), TYPE_BOOL, P_RESET_DEFAULT, 0,
      p_default, BOOL(kScaleDefaults.scaleMode),
      p_ui, TYPE_SINGLECHEKBOX, IDC_SCALE_SCALEMODE,
      p_end,
    pb_preserveuv, _T("preserveUv"), TYPE_BOOL, P_RESET_DEFAULT, 0,
      p_default, BOOL(kScaleDefaults.preserveUv),
      p_ui, TYPE_SINGLECHEKBOX, IDC_SCALE_PRESERVEUV,
      p_end,
    p_end);

KScale::KScale() {
  // The selection is sized before anything can read it. The points container is referenced before
  // the corners, so its eight slots exist when the corners are placed in it.
  selection.SetSize(kScaleCorners);
  GetKScaleDesc()->MakeAutoParamBlocks(this);
  TimeValue t = GetCOREInterface()->GetTime();
  ReplaceReference(kscale_ref_center, NewDefaultMatrix3Controller());
  ReplaceReference(kscale_ref_points, NewDefaultPointControllerContainer());
  SetCenter(t, kScaleDefaults.center);
  for (int n = 0; n < kScaleCorners; ++n) {
    ReplaceReference(kscale_ref_corner0 + n, NewDefaultPoint3Controller());
    SetCorner(n, t, bvn::ScaleBoxCorner(n, kScaleDefaults.min, kScaleDefaults.max));
    // Each corner controller is placed in the container as soon as it exists.
    if (pointsMaster) pointsMaster->SetSubController(n, cornerControl[n]);
  }
}

void KScale::SetReference(int i, ReferenceTarget* r) {
  // heldRefs keeps any target, while the typed fields below receive null for targets that are not
  // the expected kind of controller.
  if (i > kscale_ref_pblock && i < kscale_num_refs) heldRefs[i] = r;
  if (i == kscale_ref_center) {
    centerControl = dynamic_cast<Control*>(r);
  } else if (i == kscale_ref_points) {
    pointsMaster = dynamic_cast<PointControllerContainer*>(r);
    // Whenever a container arrives, it is resized to eight slots.
    if (pointsMaster) pointsMaster->SetNumSubControllers(kScaleCorners, TRUE);
  } else if (i >= kscale_ref_corner0 && i < kscale_num_refs) {
    cornerControl[i - kscale_ref_corner0] = dynamic_cast<Control*>(r);
  } else {
    BlockOwner::SetReference(i, r);
  }
}

BOOL KScale::AssignController(Animatable* control, int subAnim) {
  // Only references 1 to 10 can be reassigned. An object that is not a controller clears the
  // reference, because dynamic_cast gives null.
  if (subAnim <= kscale_ref_pblock || subAnim >= kscale_num_refs) return FALSE;
  ReplaceReference(subAnim, static_cast<ReferenceTarget*>(dynamic_cast<Control*>(control)));
  // A new points container is refilled with the existing corner controllers, so it drives the same
  // corners as before.
  if (subAnim == kscale_ref_points && pointsMaster) {
    pointsMaster->SetNumSubControllers(kScaleCorners, TRUE);
    for (int n = 0; n < kScaleCorners; ++n) pointsMaster->SetSubController(n, cornerControl[n]);
  }
  // The control-reference message lets track views refresh, and the change message re-evaluates
  // the stack.
  NotifyDependents(FOREVER, 0, REFMSG_CONTROLREF_CHANGE);
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  return TRUE;
}

// Picking a corner's track: alone it becomes the selection, with Ctrl it is added, with
// Alt taken away.
BOOL KScale::SelectSubAnim(int subNum) {
  // Only the corners' tracks select anything. For example, picking corner 2 with Alt held clears
  // bit 2, and with neither key held leaves only bit 2 set.
  int n = subNum - kscale_ref_corner0;
  if (n < 0 || n >= kScaleCorners) return FALSE;
  bool ctrl = GetAsyncKeyState(VK_CONTROL) != 0, alt = GetAsyncKeyState(VK_MENU) != 0;
  if (!ctrl && !alt) selection.ClearAll();
  selection.Set(n, !alt);
  SelectionChanged();
  return TRUE;
}

Point3 KScale::Corner(int n, TimeValue t) {
  // With no controller, or a number outside 0 to 7, the default corner from the default min and
  // max is returned.
  Point3 p = bvn::ScaleBoxCorner(n, kScaleDefaults.min, kScaleDefaults.max);
  Interval valid = FOREVER;
  if (n >= 0 && n < kScaleCorners && cornerControl[n]) cornerControl[n]->GetValue(t, &p, valid, CTRL_ABSOLUTE);
  return p;
}

void KScale::SetCorner(int n, TimeValue t, const Point3& p) {
  // Writes to a corner that is out of range or has no controller are silently dropped.
  if (n < 0 || n >= kScaleCorners || !cornerControl[n]) return;
  Point3 value = p;
  cornerControl[n]->SetValue(t, &value, TRUE, CTRL_ABSOLUTE);
}

Point3 KScale::Center(TimeValue t) {
  Matrix3 tm;
  Interval valid = FOREVER;
  if (!centerControl) return kScaleDefaults.center;
  // Only the translation of the matrix controller is used; rotation and scale in it have no
  // effect.
  centerControl->GetValue(t, &tm, valid, CTRL_ABSOLUTE);
  return tm.GetTrans();
}

void KScale::SetCenter(TimeValue t, const Point3& p) {
  if (!centerControl) return;
  SetXFormPacket set(TransMatrix(p));
  centerControl->SetValue(t, &set, TRUE, CTRL_ABSOLUTE);
}

void KScale::RebuildCorners(TimeValue t, const Point3& lo, const Point3& hi, const BitArray* keep) {
  // Corners whose bit is set in keep are left untouched; with no keep, all eight are rewritten.
  for (int n = 0; n < kScaleCorners; ++n)
    if (!keep || !(*keep)[n]) SetCorner(n, t, bvn::ScaleBoxCorner(n, lo, hi));
}

Interval KScale::LocalValidity(TimeValue t) {
  // While the modifier is being edited, NEVER forces re-evaluation so the gizmo follows every
  // change.
  if (TestAFlag(A_MOD_BEING_EDITED)) return NEVER;
  Interval valid = FOREVER;
  Matrix3 tm;
  // The result is the intersection of the validity intervals of all nine controllers, so animation
  // on any one of them limits how long the result holds.
  if (centerControl) centerControl->GetValue(t, &tm, valid, CTRL_ABSOLUTE);
  for (Control* c : cornerControl) {
    Point3 p;
    if (c) c->GetValue(t, &p, valid, CTRL_ABSOLUTE);
  }
  return valid;
}

void KScale::BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) {
  kscale_ip = ip;
  // The modes are created before the rollout opens, so ActivateSubobjSel can hand them out as soon
  // as a level is chosen.
  kscale_selectMode = new SelectModBoxCMode(this, ip);
  kscale_moveMode = new MoveModBoxCMode(this, ip);
  kscale_rotMode = new RotateModBoxCMode(this, ip);
  kscale_uscaleMode = new UScaleModBoxCMode(this, ip);
  kscale_nuscaleMode = new NUScaleModBoxCMode(this, ip);
  kscale_squashMode = new SquashModBoxCMode(this, ip);
  BeginModifierEdit(this, GetKScaleDesc(), ip, flags, prev);
  if (IParamMap2* map = pblock ? pblock->GetMap() : nullptr) map->SetUserDlgProc(new KScaleDlgProc(this));
}

void KScale::EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) {
  EndModifierEdit(this, GetKScaleDesc(), ip, flags, next);
  DeleteCommandModes(ip, kscale_selectMode, kscale_moveMode, kscale_rotMode, kscale_uscaleMode, kscale_nuscaleMode,
                     kscale_squashMode);
  kscale_ip = nullptr;
}

ISubObjType* KScale::GetSubObjType(int i) {
  // The names are loaded from resources once; a missing string becomes an empty name.
  static GenSubObjType corners(L"", nullptr, 0), centre(L"", nullptr, 1);
  static bool named = false;
  if (!named) {
    const MCHAR* a = GetResString(IDS_CONTROL_POINTS);
    corners.SetName(a ? a : L"");
    const MCHAR* b = GetResString(IDS_CENTER);
    centre.SetName(b ? b : L"");
    named = true;
  }
  // Index 0 is the corners and 1 the center; any other index gives null.
  if (i == 0) return &corners;
  return i == 1 ? &centre : nullptr;
}

void KScale::ActivateSubobjSel(int level, XFormModes& modes) {
  // At level 0 the six modes are removed from the host; any other level outside 1 and 2 leaves
  // modes unchanged.
  if (level == 0 && kscale_ip) {
    CommandMode* all[] = {kscale_selectMode, kscale_moveMode,    kscale_rotMode,
                          kscale_uscaleMode, kscale_nuscaleMode, kscale_squashMode};
    for (CommandMode* m : all) kscale_ip->DeleteMode(m);
  } else if (level == kLevelCorners || level == kLevelCenter) {
    modes = XFormModes(kscale_moveMode, kscale_rotMode, kscale_nuscaleMode, kscale_uscaleMode, kscale_squashMode,
                       kscale_selectMode);
  }
  NotifyDependents(FOREVER, PART_DISPLAY, REFMSG_CHANGE);
}

void KScale::SelectSubComponent(HitRecord* hitRec, BOOL selected, BOOL all, BOOL invert) {
  // At the center level there is nothing to select.
  if (Level() == kLevelCenter) return;
  // Without all, only the first hit record is used. hitInfo carries the corner number that HitTest
  // logged.
  for (HitRecord* hit = hitRec; hit; hit = all ? hit->Next() : nullptr) {
    int n = static_cast<int>(hit->hitInfo);
    if (n < 0 || n >= kScaleCorners) continue;
    if (invert) selection.Set(n, !selection[n]);
    else selection.Set(n, selected != FALSE);
  }
  SelectionChanged();
}

void KScale::ClearSelection(int level) {
  // At the center level the corner selection is kept.
  if (level == kLevelCenter) return;
  selection.ClearAll();
  SelectionChanged();
}

void KScale::SelectAll(int level) {
  selection.SetAll();
  SelectionChanged();
}

void KScale::InvertSelection(int level) {
  selection = ~selection;
  SelectionChanged();
}

Point3 KScale::BoxSize() const {
  // An empty box counts as a unit cube, and a flat axis gets 0.001. This keeps mapping into and
  // out of box coordinates from collapsing or dividing by zero.
  Point3 size = box.IsEmpty() ? Point3(1.0f, 1.0f, 1.0f) : box.pmax - box.pmin;
  for (int a = 0; a < 3; ++a)
    if (size[a] == 0.0f) size[a] = 0.001f;
  return size;
}

Matrix3 KScale::ModifierTM(TimeValue t, INode* node, ModContext* mc) {
  Matrix3 tm;
  // mc->tm takes the object into context space, so its inverse brings context points back to the
  // object, and the object TM then takes them to world.
  if (mc && mc->tm) tm = Inverse(*mc->tm);
  if (node) tm = tm * node->GetObjectTM(t);
  return tm;
}

// A move in world space brought into box coordinates: (p * A) * B is the moved point.
void KScale::Move(TimeValue t, Matrix3& partm, Matrix3& tmAxis, Point3& val, BOOL) {
  // a takes a point into the axis frame and applies val; b takes it back out. s wraps both so
  // points start and end in box coordinates. For example, with identity partm and tmAxis, pmin at
  // the origin, size (10, 20, 30) and val (5, 0, 0), corner (1, 1, 1) becomes (10, 20, 30), then
  // (15, 20, 30), then (1.5, 1, 1).
  Matrix3 a = partm * Inverse(tmAxis);
  Matrix3 b = Inverse(a);
  a = a * TransMatrix(val);
  Matrix3 s = ScaleMatrix(BoxSize());
  s.SetTrans(box.IsEmpty() ? Point3(0.0f, 0.0f, 0.0f) : box.pmin);
  a = s * a;
  b = b * Inverse(s);
  auto moved = [&](const Point3& p) { return (p * a) * b; };

  if (Level() == kLevelCenter) {
    Point3 c = Center(t);
    Point3 offset = moved(c) - c;
    // The center moves by a relative translation of the offset, so any rotation in its controller
    // is kept.
    if (centerControl) {
      SetXFormPacket shift(offset);
      centerControl->SetValue(t, &shift, TRUE, CTRL_RELATIVE);
    }
    return;
  }
  // Only the first call of a drag puts a record. The flag stops the later calls until the hold
  // ends.
  if (theHold.Holding() && !TestAFlag(kScaleMoveHeld)) {
    theHold.Put(new KScaleMoveRestore(this));
    SetAFlag(kScaleMoveHeld);
  }
  // lo and hi start as the current min and max corners and are updated by every moved corner. If
  // two moved corners share an axis side, the later corner in the loop decides it.
  Point3 lo = Corner(0, t), hi = Corner(kScaleCorners - 1, t);
  for (int n = 0; n < kScaleCorners; ++n) {
    if (!selection[n]) continue;
    Point3 p = moved(Corner(n, t));
    SetCorner(n, t, p);
    // The corner stands for max on the axes its bits name, for min on the others.
    (n & 4 ? hi : lo).x = p.x;
    (n & 2 ? hi : lo).y = p.y;
    (n & 1 ? hi : lo).z = p.z;
  }
  // The moved corners keep their exact positions. Every other corner is rebuilt from lo and hi, so
  // the box stays axis-aligned.
  RebuildCorners(t, lo, hi, &selection);
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

void KScale::GetSubObjectCenters(SubObjAxisCallback* cb, TimeValue t, INode* node, ModContext* mc) {
  Matrix3 tm = ModifierTM(t, node, mc);
  if (Level() == kLevelCenter) {
    cb->Center(ToContext(Center(t)) * tm, 0);
    return;
  }
  // The pivot for the corners is the average of the selected corners. With none selected, no
  // center is reported.
  Point3 sum(0.0f, 0.0f, 0.0f);
  int count = 0;
  for (int n = 0; n < kScaleCorners; ++n)
    if (selection[n]) {
      sum += Corner(n, t);
      ++count;
    }
  if (count > 0) cb->Center(ToContext(sum / static_cast<float>(count)) * tm, 0);
}

// The twelve edges of the corner box, in context space.
void KScale::DrawBox(GraphicsWindow* gw, TimeValue t) {
  // Each corner is joined to the corners that differ from it in one bit it lacks: 8 corners by 3
  // bits, half skipped, gives 12 edges. Corner 0, for example, joins 1, 2 and 4.
  gw->setColor(LINE_COLOR, GetUIColor(COLOR_GIZMOS));
  for (int n = 0; n < kScaleCorners; ++n)
    for (int bit = 1; bit < kScaleCorners; bit <<= 1) {
      if (n & bit) continue;
      Point3 edge[2] = {ToContext(Corner(n, t)), ToContext(Corner(n | bit, t))};
      gw->polyline(2, edge, nullptr, 0, nullptr);
    }
}

int KScale::Display(TimeValue t, INode* inode, ViewExp* vpt, int, ModContext* mc) {
  if (!vpt) return 0;
  GraphicsWindow* gw = vpt->getGW();
  // The window's transform is replaced for drawing and restored before returning.
  Matrix3 saved = gw->getTransform();
  gw->setTransform(ModifierTM(t, inode, mc));
  DrawBox(gw, t);
  if (Level() == kLevelCorners)
    for (int n = 0; n < kScaleCorners; ++n) {
      // At the corner level, selected corners use the selected gizmo color.
      gw->setColor(LINE_COLOR, GetUIColor(selection[n] ? COLOR_SEL_GIZMOS : COLOR_GIZMOS));
      Point3 p = ToContext(Corner(n, t));
      gw->marker(&p, BIG_BOX_MRKR);
    }
  else if (Level() == kLevelCenter) {
    Point3 p = ToContext(Center(t));
    gw->setColor(LINE_COLOR, GetUIColor(COLOR_SEL_GIZMOS));
    gw->marker(&p, PLUS_SIGN_MRKR);
  }
  gw->setTransform(saved);
  return 0;
}

// Corners are picked by their markers; the hit's number is the corner's.
int KScale::HitTest(TimeValue t, INode* inode, int type, int crossing, int flags, IPoint2* p, ViewExp* vpt,
                    ModContext* mc) {
  // Only the corner level can be hit. The render limits switch to pick mode without lighting and
  // are restored afterwards, together with the transform.
  if (!vpt || !p || Level() != kLevelCorners) return 0;
  GraphicsWindow* gw = vpt->getGW();
  HitRegion hr;
  MakeHitRegion(hr, type, crossing, 4, p);
  Matrix3 saved = gw->getTransform();
  const DWORD savedLimits = gw->getRndLimits();
  gw->setRndLimits((savedLimits | GW_PICK) & ~DWORD(GW_ILLUM));
  gw->setHitRegion(&hr);
  gw->setTransform(ModifierTM(t, inode, mc));
  int hits = 0;
  for (int n = 0; n < kScaleCorners; ++n) {
    // The HIT_SELONLY and HIT_UNSELONLY flags restrict the test to selected or unselected corners.
    if ((flags & HIT_SELONLY) && !selection[n]) continue;
    if ((flags & HIT_UNSELONLY) && selection[n]) continue;
    gw->clearHitCode();
    Point3 corner = ToContext(Corner(n, t));
    gw->marker(&corner, BIG_BOX_MRKR);
    if (!gw->checkHitCode()) continue;
    // The corner number is logged as hitInfo, which SelectSubComponent reads back.
    vpt->LogHit(inode, mc, gw->getHitDistance(), static_cast<ULONG>(n), nullptr);
    ++hits;
    if (flags & HIT_ABORTONHIT) break;
  }
  gw->setRndLimits(savedLimits);
  gw->setTransform(saved);
  // The result is 1 when any corner was hit and 0 otherwise.
  return hits > 0;
}

void KScale::ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node) {
  if (!pblock) return;
  Interval iv = FOREVER;
  // Reading min, max and center goes through the accessor, so they come from the controllers. Each
  // read narrows iv.
  pblock->GetValue(pb_min, t, min, iv);
  pblock->GetValue(pb_max, t, max, iv);
  pblock->GetValue(pb_center, t, center, iv);
  pblock->GetValue(pb_scalemode, t, scaleMode, iv);
  pblock->GetValue(pb_preserveuv, t, preserveUv, iv);
  if (!HasContext(mc)) return;
  // box is stored before the object is checked, so Display, Move and hit testing use the latest
  // context box even when no poly is modified.
  box = bvn::RepairScaleBox(*mc.box);
  PolyTarget target = PolyForModify(t, os);
  if (!target.poly) return;
  bvn::ScaleParams p;
  p.min = min;
  p.max = max;
  p.center = center;
  p.scaleMode = scaleMode != 0;
  p.preserveUv = preserveUv != 0;
  // A failure leaves the object as it came; the modifier reports nothing.
  bvn::StretchScale(target.poly->mm, *mc.tm, box, p);
  // The controllers' validity is folded into the result, so an animated box limits how long the
  // modified object stays valid.
  iv &= LocalValidity(t);
  FinishPolyModify(target, iv);
}
