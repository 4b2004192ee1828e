// K_Scale: stretches an object along its bounding box without distorting its details.
// The box is given in normalised box coordinates by a minimum and a maximum corner and
// a center: in stretch mode each vertex keeps its distance to the nearer box side, in
// scale mode the object is scaled linearly onto the new box.
#include "frame/block_owner.h"
#include "frame/class_desc.h"
#include "frame/edit_params.h"
#include "hold.h"
#include "iparamm2.h"

#define KSCALE_CLASS_ID Class_ID(0x163C63C3, 0x3DEB1B2D)

enum { kscale_params };
enum { pb_min, pb_max, pb_center, pb_scalemode, pb_preserveuv };

// References: the block, the center's matrix controller, the point-controller container
// and the eight corner controllers. The controllers stay empty until the host offers
// default controllers; the corners and the center are then kept in the modifier itself.
enum { kscale_ref_pblock, kscale_ref_center, kscale_ref_points, kscale_ref_corner0, kscale_num_refs = 11 };
static const int kScaleCorners = 8;

// The host interface while the rollout is open.
static IObjParam* kscale_ip = nullptr;

// Corner n takes x from max when bit 2 is set, y by bit 1 and z by bit 0.
static Point3 BoxCorner(int n, const Point3& lo, const Point3& hi) {
  return Point3((n & 4) ? hi.x : lo.x, (n & 2) ? hi.y : lo.y, (n & 1) ? hi.z : lo.z);
}

class KScale : public BlockOwner<Modifier> {
 public:
  ReferenceTarget* centerControl = nullptr;
  ReferenceTarget* pointsMaster = nullptr;
  ReferenceTarget* cornerControl[kScaleCorners] = {};
  Point3 min{0.0f, 0.0f, 0.0f}, max{1.0f, 1.0f, 1.0f}, center{0.5f, 0.5f, 0.5f};
  int scaleMode = 0, preserveUv = 1;
  Point3 corners[kScaleCorners];
  Point3 centerPos{0.5f, 0.5f, 0.5f};
  Box3 box;  // the last context box seen, repaired so that no axis is flat

  KScale();
  Class_ID ClassID() override { return KSCALE_CLASS_ID; }
  void GetClassName(MSTR& s, bool) const override { s = L"K_Scale"; }
  const MCHAR* GetObjectName(bool) const override { return GetResString(IDS_K_SCALE); }

  ChannelMask ChannelsUsed() override { return 0xB7; }
  ChannelMask ChannelsChanged() override { return 0x97; }
  Interval LocalValidity(TimeValue) override { return TestAFlag(A_MOD_BEING_EDITED) ? NEVER : FOREVER; }
  Class_ID InputType() override { return defObjectClassID; }
  void ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node) override;

  int NumRefs() override { return kscale_num_refs; }
  ReferenceTarget* GetReference(int i) override {
    if (i == kscale_ref_center) return centerControl;
    if (i == kscale_ref_points) return pointsMaster;
    if (i >= kscale_ref_corner0 && i < kscale_num_refs) return cornerControl[i - kscale_ref_corner0];
    return BlockOwner::GetReference(i);
  }
  void SetReference(int i, ReferenceTarget* r) override {
    if (i == kscale_ref_center) centerControl = r;
    else if (i == kscale_ref_points) pointsMaster = r;
    else if (i >= kscale_ref_corner0 && i < kscale_num_refs) cornerControl[i - kscale_ref_corner0] = r;
    else BlockOwner::SetReference(i, r);
  }
  int NumSubs() override { return kscale_num_refs; }
  Animatable* SubAnim(int i) override { return i == 0 ? BlockOwner::SubAnim(0) : GetReference(i); }
  MSTR SubAnimName(int i, bool localized) override {
    if (i == kscale_ref_center) return MSTR(L"CenterTM");
    if (i == kscale_ref_points) return MSTR(L"Points Master");
    if (i >= kscale_ref_corner0 && i < kscale_num_refs) return MSTR(L"p " + std::to_wstring(i - 2));
    return BlockOwner::SubAnimName(i, localized);
  }
  RefResult NotifyRefChanged(const Interval& iv, ReferenceTarget* hTarget, PartID& part, RefMessage message,
                             BOOL propagate) override {
    if (message == REFMSG_TARGET_DELETED)
      for (int i = kscale_ref_center; i < kscale_num_refs; ++i)
        if (GetReference(i) == hTarget) SetReference(i, nullptr);
    return BlockOwner::NotifyRefChanged(iv, hTarget, part, message, propagate);
  }

  // Corners always form an axis-aligned box spanned by corners 0 and 7.
  void RebuildCorners() {
    Point3 lo = corners[0], hi = corners[kScaleCorners - 1];
    for (int n = 0; n < kScaleCorners; ++n) corners[n] = BoxCorner(n, lo, hi);
  }

  void BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) override;
  void EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) override {
    EndModifierEdit(this, GetKScaleDesc(), ip, flags, next);
    kscale_ip = nullptr;
  }
  ReferenceTarget* Clone(RemapDir& remap) override {
    auto* copy = new KScale();
    for (int i = kscale_ref_center; i < kscale_num_refs; ++i) copy->ReplaceReference(i, remap.CloneRef(GetReference(i)));
    for (int n = 0; n < kScaleCorners; ++n) copy->corners[n] = corners[n];
    copy->centerPos = centerPos;
    return CloneInto(copy, remap);
  }
};

class KScaleDlgProc : public ParamMap2UserDlgProc {
 public:
  explicit KScaleDlgProc(KScale* m) : mod(m) {}
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_COMMAND && LOWORD(wParam) == IDC_SCALE_RESET && mod->pblock) {
      theHold.Begin();
      mod->pblock->SetValue(pb_min, t, Point3(0.0f, 0.0f, 0.0f));
      mod->pblock->SetValue(pb_max, t, Point3(1.0f, 1.0f, 1.0f));
      mod->pblock->SetValue(pb_center, t, Point3(0.5f, 0.5f, 0.5f));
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
    if (id == pb_min) v.p = mod->corners[0];
    else if (id == pb_max) v.p = mod->corners[kScaleCorners - 1];
    else if (id == pb_center) v.p = mod->centerPos;
  }
  void Set(PB2Value& v, ReferenceMaker* owner, ParamID id, int tabIndex, TimeValue t) override {
    auto* mod = static_cast<KScale*>(owner);
    if (id == pb_min || id == pb_max) {
      mod->corners[id == pb_min ? 0 : kScaleCorners - 1] = v.p;
      mod->RebuildCorners();
    } else if (id == pb_center) {
      mod->centerPos = v.p;
    }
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
      p_default, Point3(0.0f, 0.0f, 0.0f),
      p_accessor, &kscale_accessor,
      p_end,
    pb_max, _T("max"), TYPE_POINT3, P_RESET_DEFAULT, 0,
      p_default, Point3(1.0f, 1.0f, 1.0f),
      p_accessor, &kscale_accessor,
      p_end,
    pb_center, _T("center"), TYPE_POINT3, P_RESET_DEFAULT, 0,
      p_default, Point3(0.5f, 0.5f, 0.5f),
      p_accessor, &kscale_accessor,
      p_end,
    pb_scalemode, _T("scaleMode"), TYPE_BOOL, P_RESET_DEFAULT, 0,
      p_default, FALSE,
      p_ui, TYPE_SINGLECHEKBOX, IDC_SCALE_SCALEMODE,
      p_end,
    pb_preserveuv, _T("preserveUv"), TYPE_BOOL, P_RESET_DEFAULT, 0,
      p_default, TRUE,
      p_ui, TYPE_SINGLECHEKBOX, IDC_SCALE_PRESERVEUV,
      p_end,
    p_end);

KScale::KScale() {
  corners[0] = Point3(0.0f, 0.0f, 0.0f);
  corners[kScaleCorners - 1] = Point3(1.0f, 1.0f, 1.0f);
  RebuildCorners();
  GetKScaleDesc()->MakeAutoParamBlocks(this);
}

void KScale::BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) {
  kscale_ip = ip;
  BeginModifierEdit(this, GetKScaleDesc(), ip, flags, prev);
  if (IParamMap2* map = pblock ? pblock->GetMap() : nullptr) map->SetUserDlgProc(new KScaleDlgProc(this));
}

// An empty box becomes the unit cube around the origin; a flat axis gets 0.001 of depth.
static Box3 RepairedBox(const Box3& in) {
  if (in.IsEmpty()) return Box3(Point3(-0.5f, -0.5f, -0.5f), Point3(0.5f, 0.5f, 0.5f));
  Box3 out = in;
  for (int a = 0; a < 3; ++a)
    if (out.pmax[a] - out.pmin[a] < 0.001f) out.pmax[a] = out.pmin[a] + 0.001f;
  return out;
}

void KScale::ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node) {
  if (!pblock) return;
  Interval iv = FOREVER;
  pblock->GetValue(pb_min, t, min, iv);
  pblock->GetValue(pb_max, t, max, iv);
  pblock->GetValue(pb_center, t, center, iv);
  pblock->GetValue(pb_scalemode, t, scaleMode, iv);
  pblock->GetValue(pb_preserveuv, t, preserveUv, iv);
  if (mc.box) box = RepairedBox(*mc.box);
  // The stretch lands with the poly-mesh deformation; until then the object passes through.
}
