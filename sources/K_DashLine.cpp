// K_DashLine: replaces every spline of a shape by dashes laid along it (dash, space,
// dash ... or dash, space, dot, space in dash-dot mode), stretched so that a whole
// number of repeats fits each spline. Knots on straight runs can be dropped afterwards.
#include <tchar.h>
#include "frame/block_owner.h"
#include "frame/class_desc.h"
#include "frame/channels.h"
#include "frame/edit_params.h"
#include "frame/poly_glue.h"
#include "frame/status_prompt.h"
#include "engines/dash_pattern.h"
#include "splshape.h"

#define KDASHLINE_CLASS_ID Class_ID(0x05D712E8, 0x1B9A11C0)

enum { kdashline_params };
// Parameter IDs for the block description and ModifyObject; stored values are keyed by these
// numbers.
enum { pb_dash, pb_dashsegs, pb_space, pb_dashdot, pb_dot, pb_dotsegs, pb_optknots };

// Default-built DashLineParams supplies the block's p_default values.
static const bvn::DashLineParams kDashDefaults;

class KDashLine : public BlockOwner<Modifier> {
 public:
  KDashLine();
  Class_ID ClassID() override { return KDASHLINE_CLASS_ID; }
  void GetClassName(MSTR& s, bool) const override { s = L"K_DashLine"; }
  const MCHAR* GetObjectName(bool) const override { return GetResString(IDS_K_DASHLINE); }

  ChannelMask ChannelsUsed() override { return kModifierChannelsUsed; }
  ChannelMask ChannelsChanged() override { return kModifierChannelsChanged; }
  Interval LocalValidity(TimeValue) override { return NEVER; }
  // The modifier asks for a spline shape; ModifyObject returns when ShapeForModify yields none.
  Class_ID InputType() override { return splineShapeClassID; }
  void ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node) override;

  void BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) override {
    BeginModifierEdit(this, GetKDashLineDesc(), ip, flags, prev);
  }
  void EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) override {
    EndModifierEdit(this, GetKDashLineDesc(), ip, flags, next);
  }
  ReferenceTarget* Clone(RemapDir& remap) override { return CloneInto(new KDashLine(), remap); }
};

class KDashLineClassDesc : public BvnClassDesc {
 public:
  KDashLineClassDesc()
      : BvnClassDesc({_T("K_DashLine"), IDS_K_DASHLINE, OSM_CLASS_ID, KDASHLINE_CLASS_ID}) {}
  void* Create(BOOL) override { return new KDashLine(); }
};

ClassDesc2* GetKDashLineDesc() {
  static KDashLineClassDesc desc;
  return &desc;
}

// None of these parameters are animatable. dashDot's p_enable_ctrls greys the dot and dot-segment
// rows while it is off.
static ParamBlockDesc2 kdashline_param_blk(
    kdashline_params, _T("params"), 0, GetKDashLineDesc(), P_AUTO_CONSTRUCT + P_AUTO_UI, 0,
    IDD_K_DASHLINE, IDS_PARAMETERS, 0, 0, nullptr,
    pb_dash, _T("dash"), TYPE_FLOAT, P_RESET_DEFAULT, 0,
      p_default, kDashDefaults.dash, p_range, 0.0f, 10000.0f,
      p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, IDC_DASHLINE_DASH_EDIT, IDC_DASHLINE_DASH_SPIN, 1.0f,
      p_end,
    pb_dashsegs, _T("dashSegs"), TYPE_INT, P_RESET_DEFAULT, 0,
      p_default, kDashDefaults.dashSegs, p_range, 1, 100,
      p_ui, TYPE_SPINNER, EDITTYPE_INT, IDC_DASHLINE_DASHSEGS_EDIT, IDC_DASHLINE_DASHSEGS_SPIN, 1.0f,
      p_end,
    pb_space, _T("space"), TYPE_FLOAT, P_RESET_DEFAULT, 0,
      p_default, kDashDefaults.space, p_range, 0.0f, 10000.0f,
      p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, IDC_DASHLINE_SPACE_EDIT, IDC_DASHLINE_SPACE_SPIN, 1.0f,
      p_end,
    pb_dashdot, _T("dashDot"), TYPE_BOOL, P_RESET_DEFAULT, 0,
      p_default, BOOL(kDashDefaults.dashDot),
      p_ui, TYPE_SINGLECHEKBOX, IDC_DASHLINE_DASHDOT,
      p_enable_ctrls, 2, pb_dot, pb_dotsegs,
      p_end,
    pb_dot, _T("dot"), TYPE_FLOAT, P_RESET_DEFAULT, 0,
      p_default, kDashDefaults.dot, p_range, 0.0f, 10000.0f,
      p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, IDC_DASHLINE_DOT_EDIT, IDC_DASHLINE_DOT_SPIN, 1.0f,
      p_end,
    pb_dotsegs, _T("dotSegs"), TYPE_INT, P_RESET_DEFAULT, 0,
      p_default, kDashDefaults.dotSegs, p_range, 1, 10,
      p_ui, TYPE_SPINNER, EDITTYPE_INT, IDC_DASHLINE_DOTSEGS_EDIT, IDC_DASHLINE_DOTSEGS_SPIN, 1.0f,
      p_end,
    pb_optknots, _T("optKnots"), TYPE_BOOL, P_RESET_DEFAULT, 0,
      p_default, BOOL(kDashDefaults.optKnots),
      p_ui, TYPE_SINGLECHEKBOX, IDC_DASHLINE_OPTKNOTS,
      p_end,
    p_end);

KDashLine::KDashLine() { GetKDashLineDesc()->MakeAutoParamBlocks(this); }

void KDashLine::ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node) {
  if (!pblock) return;
  Interval iv = FOREVER;
  bvn::DashLineParams p;
  // The two flags are read through ints and converted after the checks.
  int dashDot = p.dashDot, optKnots = p.optKnots;
  pblock->GetValue(pb_dash, t, p.dash, iv);
  pblock->GetValue(pb_dashsegs, t, p.dashSegs, iv);
  pblock->GetValue(pb_space, t, p.space, iv);
  pblock->GetValue(pb_dashdot, t, dashDot, iv);
  pblock->GetValue(pb_dot, t, p.dot, iv);
  pblock->GetValue(pb_dotsegs, t, p.dotSegs, iv);
  pblock->GetValue(pb_optknots, t, optKnots, iv);
  // Parameters that fail the engine's check are reported on the prompt line, and the shape is left
  // untouched without FinishShapeModify.
  if (bvn::Status s = bvn::CheckDashParams(p); !s) {
    ShowStatus(L"K_DashLine", s);
    return;
  }
  // A zero dash or zero space silently leaves the shape as it is.
  if (p.dash == 0.0f || p.space == 0.0f) return;
  // Dash-dot needs a nonzero dot: with the box ticked and dot 0, the pattern stays plain dash,
  // space.
  p.dashDot = dashDot != 0 && p.dot != 0.0f;
  p.optKnots = optKnots != 0;

  ShapeTarget target = ShapeForModify(t, os);
  if (!target.shape) return;
  // The dashed result is built apart and then replaces the whole shape, so every spline of the
  // input is replaced.
  BezierShape dashed = bvn::DashedShape(target.shape->shape, p);
  target.shape->shape = dashed;
  FinishShapeModify(target, iv);
}
