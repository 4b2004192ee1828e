// K_PathDeform: bends the object along a curve of a picked shape. The object's X axis
// is laid along the curve, Y becomes the horizontal side direction and Z stays up. The
// object can match the curve's length or keep its own (times a stretch), be shifted
// along and across the path, and is cut into segments first so that it bends smoothly.
#include <tchar.h>
#include "frame/block_owner.h"
#include "frame/carriers.h"
#include "frame/class_desc.h"
#include "frame/edit_params.h"
#include "frame/poly_glue.h"
#include "frame/status_prompt.h"
#include "frame/ui_helpers.h"
#include "inode.h"
#include "iparamm2.h"
#include "modstack.h"
#include "splshape.h"
#include "engines/path_bend.h"

#define KPATHDEFORM_CLASS_ID Class_ID(0x1F050091, 0x57C13BA9)

enum { kpathdeform_params };
// Parameter IDs for the block description and ModifyObject; stored values are keyed by these
// numbers.
enum { pb_path, pb_curve, pb_offset, pb_stretch, pb_match, pb_reverse, pb_segs, pb_offsety, pb_interpseg };

// The host interface while the rollout is open.
static IObjParam* kpathdeform_ip = nullptr;

static const bvn::PathBendParams kPathDefaults;

class KPathDeform : public BlockOwner<Modifier> {
 public:
  KPathDeform();
  Class_ID ClassID() override { return KPATHDEFORM_CLASS_ID; }
  void GetClassName(MSTR& s, bool) const override { s = L"K_PathDeform"; }
  const MCHAR* GetObjectName(bool) const override { return GetResString(IDS_K_PATHDEFORM); }

  ChannelMask ChannelsUsed() override { return 0xB7; }
  ChannelMask ChannelsChanged() override { return 0x97; }
  Interval LocalValidity(TimeValue) override { return NEVER; }
  Class_ID InputType() override { return defObjectClassID; }
  void ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node) override;

  void BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) override;
  void EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) override {
    EndModifierEdit(this, GetKPathDeformDesc(), ip, flags, next);
    // Cleared so nothing keeps the interface once the rollout has closed.
    kpathdeform_ip = nullptr;
  }
  ReferenceTarget* Clone(RemapDir& remap) override { return CloneInto(new KPathDeform(), remap); }
};

// "Stretch" only means something while the object keeps its own length.
static void RefreshStretchRow(HWND hWnd, BOOL match) {
  EnableSpinnerRow(hWnd, IDC_PATHDEFORM_STRETCH_LABEL, IDC_PATHDEFORM_STRETCH_EDIT, IDC_PATHDEFORM_STRETCH_SPIN,
                   !match);
}

static void ShowPathPrompt(HWND hWnd) {
  // Puts the pick prompt back on the path button; an empty text is used if the resource string is
  // missing.
  const MCHAR* prompt = GetResString(IDS_PICK_PATH);
  SetWindowTextW(GetDlgItem(hWnd, IDC_PATHDEFORM_PICK_PATH), prompt ? prompt : L"");
}

// Without a path the button asks for one; with a path the rollout shows the node's name.
static void RefreshPathRollout(KPathDeform* mod, HWND hWnd, TimeValue t) {
  if (!mod->pblock) return;
  // With a path picked the button text is left alone, because the pick button shows the node's
  // name itself.
  if (!mod->pblock->GetINode(pb_path, t)) ShowPathPrompt(hWnd);
  RefreshStretchRow(hWnd, mod->pblock->GetInt(pb_match, t));
}

class KPathDeformDlgProc : public ParamMap2UserDlgProc {
 public:
  explicit KPathDeformDlgProc(KPathDeform* m) : mod(m) {}
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_INITDIALOG) {
      // Right-click is enabled on the pick button at dialog creation so that BN_RIGHTCLICK reaches
      // the branch below.
      EnableRightClick(hWnd, IDC_PATHDEFORM_PICK_PATH);
      RefreshPathRollout(mod, hWnd, t);
    } else if (msg == WM_COMMAND && LOWORD(wParam) == IDC_PATHDEFORM_MATCH) {
      RefreshPathRollout(mod, hWnd, t);
    } else if (msg == WM_COMMAND && LOWORD(wParam) == IDC_PATHDEFORM_PICK_PATH && HIWORD(wParam) == BN_RIGHTCLICK) {
      OfferClear(hWnd);
    }
    return FALSE;
  }
  void DeleteThis() override { delete this; }
  KPathDeform* mod;

 private:
  void OfferClear(HWND hWnd) {
    // No time is passed in, so the scene's current time is used for both the read and the clear.
    TimeValue now = GetCOREInterface()->GetTime();
    if (!mod->pblock || !mod->pblock->GetINode(pb_path, now)) return;
    // The one-item menu returns 1 for "Clear"; dismissing it returns something else and nothing
    // happens.
    if (ShowPopupMenu(hWnd, {MSTR(L"Clear")}) != 1) return;
    // The cast picks the INode* overload of SetValue. Clearing also runs the accessor, which
    // restores the prompt.
    mod->pblock->SetValue(pb_path, now, static_cast<INode*>(nullptr));
    RefreshPathRollout(mod, hWnd, now);
  }
};

// A newly picked path takes the objects that carry the modifier onto it.
static void MoveCarriersOntoPath(KPathDeform* mod, INode* path) {
  // The curve is read in the path's object space, so giving each carrier the path's node transform
  // at the current time puts the bend on the drawn path.
  TimeValue now = GetCOREInterface()->GetTime();
  Matrix3 pathTM = path->GetNodeTM(now);
  for (INode* carrier : NodesCarrying(mod))
    if (carrier != path) carrier->SetNodeTM(now, pathTM);
}

class KPathDeformAccessor : public PBAccessor {
 public:
  void Set(PB2Value& v, ReferenceMaker* owner, ParamID id, int tabIndex, TimeValue t) override {
    auto* mod = static_cast<KPathDeform*>(owner);
    IParamMap2* map = mod->pblock ? mod->pblock->GetMap() : nullptr;
    if (!map) return;
    if (id == pb_match) RefreshStretchRow(map->GetHWnd(), v.i);
    // Clearing the path restores the prompt; picking one moves the carriers.
    if (id == pb_path && !PickedNode(v)) ShowPathPrompt(map->GetHWnd());
    if (id == pb_path && PickedNode(v)) MoveCarriersOntoPath(mod, PickedNode(v));
  }
};
static KPathDeformAccessor kpathdeform_accessor;

class KPathDeformClassDesc : public BvnClassDesc {
 public:
  KPathDeformClassDesc()
      : BvnClassDesc({_T("K_PathDeform"), IDS_K_PATHDEFORM, OSM_CLASS_ID, KPATHDEFORM_CLASS_ID}) {}
  void* Create(BOOL) override { return new KPathDeform(); }
};

ClassDesc2* GetKPathDeformDesc() {
  static KPathDeformClassDesc desc;
  return &desc;
}

// p_sclassID limits picks to shape-class nodes. "curve" has no control and selects the spline
// index. The offsets range over -10..10 in 0.01 steps.
static ParamBlockDesc2 kpathdeform_param_blk(
    kpathdeform_params, _T("params"), 0, GetKPathDeformDesc(), P_AUTO_CONSTRUCT + P_AUTO_UI, 0,
    IDD_K_PATHDEFORM, IDS_PARAMETERS, 0, 0, nullptr,
    pb_path, _T("path"), TYPE_INODE, P_RESET_DEFAULT, 0,
      p_ui, TYPE_PICKNODEBUTTON, IDC_PATHDEFORM_PICK_PATH,
      p_prompt, IDS_PICK_PATH,
      p_sclassID, SHAPE_CLASS_ID,
      p_accessor, &kpathdeform_accessor,
      p_end,
    pb_curve, _T("curve"), TYPE_INT, P_RESET_DEFAULT, 0,
      p_default, kPathDefaults.curve,
      p_end,
    pb_offset, _T("offset"), TYPE_FLOAT, P_ANIMATABLE + P_RESET_DEFAULT, 0,
      p_default, kPathDefaults.offset, p_range, -10.0f, 10.0f,
      p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, IDC_PATHDEFORM_OFFSETX_EDIT, IDC_PATHDEFORM_OFFSETX_SPIN, 0.01f,
      p_end,
    pb_stretch, _T("stretch"), TYPE_FLOAT, P_ANIMATABLE + P_RESET_DEFAULT, 0,
      p_default, kPathDefaults.stretch, p_range, 0.0f, 10.0f,
      p_ui, TYPE_SPINNER, EDITTYPE_POS_FLOAT, IDC_PATHDEFORM_STRETCH_EDIT, IDC_PATHDEFORM_STRETCH_SPIN, 0.01f,
      p_end,
    pb_match, _T("match"), TYPE_BOOL, P_RESET_DEFAULT, 0,
      p_default, BOOL(kPathDefaults.match),
      p_ui, TYPE_SINGLECHEKBOX, IDC_PATHDEFORM_MATCH,
      p_accessor, &kpathdeform_accessor,
      p_end,
    pb_reverse, _T("reverse"), TYPE_BOOL, P_RESET_DEFAULT, 0,
      p_default, BOOL(kPathDefaults.reverse),
      p_ui, TYPE_SINGLECHEKBOX, IDC_PATHDEFORM_REVERSE,
      p_end,
    pb_segs, _T("segs"), TYPE_INT, P_ANIMATABLE + P_RESET_DEFAULT, 0,
      p_default, kPathDefaults.segs, p_range, 1, 1000,
      p_ui, TYPE_SPINNER, EDITTYPE_INT, IDC_PATHDEFORM_SEGS_EDIT, IDC_PATHDEFORM_SEGS_SPIN, 1.0f,
      p_end,
    pb_offsety, _T("offsetY"), TYPE_FLOAT, P_ANIMATABLE + P_RESET_DEFAULT, 0,
      p_default, kPathDefaults.offsetY, p_range, -10.0f, 10.0f,
      p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, IDC_PATHDEFORM_OFFSETY_EDIT, IDC_PATHDEFORM_OFFSETY_SPIN, 0.01f,
      p_end,
    pb_interpseg, _T("interpSeg"), TYPE_BOOL, P_RESET_DEFAULT, 0,
      p_default, BOOL(kPathDefaults.interpSeg),
      p_ui, TYPE_SINGLECHEKBOX, IDC_PATHDEFORM_INTERPSEG,
      p_end,
    p_end);

KPathDeform::KPathDeform() { GetKPathDeformDesc()->MakeAutoParamBlocks(this); }

void KPathDeform::BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) {
  // Stored before the rollout opens so it is already set while the rollout is being created.
  kpathdeform_ip = ip;
  BeginModifierEdit(this, GetKPathDeformDesc(), ip, flags, prev);
  if (IParamMap2* map = pblock ? pblock->GetMap() : nullptr) map->SetUserDlgProc(new KPathDeformDlgProc(this));
}

// The curve the object follows, in the path's object space (its node transform is not
// applied), or null when the path has no such curve; converted is set when the caller
// must free the shape.
static Spline3D* PathCurve(INode* pathNode, TimeValue t, int curve, SplineShape*& converted) {
  // Reset first so the caller never frees a stale pointer when an early return happens.
  converted = nullptr;
  // EvalWorldState gives the path after its own modifier stack at t.
  Object* obj = pathNode->EvalWorldState(t).obj;
  if (!obj) return nullptr;
  SplineShape* shape = nullptr;
  if (obj->ClassID() == splineShapeClassID) {
    shape = static_cast<SplineShape*>(obj);
  } else if (obj->CanConvertToType(splineShapeClassID)) {
    shape = static_cast<SplineShape*>(obj->ConvertToType(t, splineShapeClassID));
    // ConvertToType may return obj itself; only a distinct new object is reported for freeing.
    if (shape && shape != obj) converted = shape;
  }
  // The spline comes from the shape's curve index; a shape that can't be had gives null.
  return shape ? shape->shape.GetSpline(curve) : nullptr;
}

void KPathDeform::ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node) {
  if (!pblock) return;
  Interval iv = FOREVER;
  INode* pathNode = nullptr;
  int match = 0, reverse = 0, interpSeg = 0;
  bvn::PathBendParams params;
  pblock->GetValue(pb_path, t, pathNode, iv);
  pblock->GetValue(pb_curve, t, params.curve, iv);
  pblock->GetValue(pb_offset, t, params.offset, iv);
  pblock->GetValue(pb_stretch, t, params.stretch, iv);
  pblock->GetValue(pb_match, t, match, iv);
  pblock->GetValue(pb_reverse, t, reverse, iv);
  pblock->GetValue(pb_segs, t, params.segs, iv);
  pblock->GetValue(pb_offsety, t, params.offsetY, iv);
  pblock->GetValue(pb_interpseg, t, interpSeg, iv);
  params.match = match != 0;
  params.reverse = reverse != 0;
  params.interpSeg = interpSeg != 0;
  // Only geometry is bent. Without a path or mod context the object passes through unchanged and
  // FinishPolyModify is skipped.
  if (!os->obj || os->obj->SuperClassID() != GEOMOBJECT_CLASS_ID || !pathNode || !HasContext(mc)) return;
  SplineShape* converted = nullptr;
  Spline3D* curve = PathCurve(pathNode, t, params.curve, converted);
  // If the index picks no spline, the object stays as it is; the converted shape is still freed
  // below.
  if (curve) {
    PolyTarget target = PolyForModify(t, os);
    if (target.poly) {
      // The bend's status goes to the prompt line; FinishPolyModify runs whatever the status.
      ShowStatus(_T("K_PathDeform"), bvn::BendMeshAlongPath(target.poly->mm, *mc.tm, *mc.box, *curve, params));
      FinishPolyModify(target, iv);
    }
  }
  // Freed only after the bend, because curve points into the converted shape.
  if (converted) converted->DeleteThis();
}
