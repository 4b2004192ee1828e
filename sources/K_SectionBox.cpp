// K_SectionBox: the world-space modifier that binds an object to a section box. At
// evaluation it keeps only the part of the object's mesh inside the box, optionally
// capping the openings; everything it needs is read from the bound box object. While
// the left mouse button is held (an interactive drag) objects show uncut, and with
// "Affect Rendering" off renderings see them uncut.
#include <tchar.h>
#include "K_SectionBox.h"

#include <cassert>
#include <vector>

#include "frame/class_desc.h"
#include "frame/edit_params.h"
#include "inode.h"
#include "iparamm2.h"
#include "maxapi.h"
#include "modstack.h"
#include "notify.h"
#include "resource.h"
#include "simpmod.h"
#include "triobj.h"
#include <windows.h>

enum { ksectionbox_params };
// Reference 0 is the object reference of a simple world-space modifier, left empty;
// 1 is the section box's node; 2 the modifier's own (empty) block.
enum { ksb_ref_pblock = 2, ksb_num_refs };

// Points stay where they are: the section is cut in ModifyObject, not point by point.
class KSectionBoxDeformer : public Deformer {
 public:
  Point3 Map(int, Point3 p) override { return p; }
};

class KSectionBox : public SimpleWSMMod {
 public:
  CreateMouseCallBack* GetCreateMouseCallBack() override { return nullptr; }  // never made by mouse
  IParamBlock2* pblock = nullptr;

  KSectionBox();
  explicit KSectionBox(INode* boxNode);
  Class_ID ClassID() override { return KSECTIONBOX_CLASS_ID; }
  void GetClassName(MSTR& s, bool) const override { s = L"K_SectionBox"; }
  const MCHAR* GetObjectName(bool) const override { return GetResString(IDS_K_SECTIONBOX); }

  ChannelMask ChannelsUsed() override { return TOPO_CHANNEL | GEOM_CHANNEL; }
  ChannelMask ChannelsChanged() override { return GEOM_CHANNEL; }
  Class_ID InputType() override { return defObjectClassID; }
  Interval GetValidity(TimeValue t);
  Interval LocalValidity(TimeValue t) override { return GetValidity(t); }
  Deformer& GetDeformer(TimeValue t, ModContext& mc, Matrix3& mat, Matrix3& invmat) override;
  void ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node) override;

  int NumRefs() override { return ksb_num_refs; }
  ReferenceTarget* GetReference(int i) override { return i == ksb_ref_pblock ? pblock : SimpleWSMMod::GetReference(i); }
  void SetReference(int i, ReferenceTarget* r) override {
    if (i == ksb_ref_pblock) pblock = static_cast<IParamBlock2*>(r);
    else SimpleWSMMod::SetReference(i, r);
  }
  int NumSubs() override { return 1; }
  Animatable* SubAnim(int i) override { return i == 0 ? pblock : nullptr; }
  MSTR SubAnimName(int i, bool) override {
    const MCHAR* s = i == 0 ? GetResString(IDS_PARAMETERS) : nullptr;
    return MSTR(s ? s : L"");
  }
  int NumParamBlocks() override { return 1; }
  IParamBlock2* GetParamBlock(int i) override { return i == 0 ? pblock : nullptr; }
  IParamBlock2* GetParamBlockByID(short id) override { return pblock && pblock->ID() == id ? pblock : nullptr; }
  RefResult NotifyRefChanged(const Interval& iv, ReferenceTarget* hTarget, PartID& part, RefMessage message,
                             BOOL propagate) override {
    if (message == REFMSG_TARGET_DELETED && hTarget == pblock) pblock = nullptr;
    return SimpleWSMMod::NotifyRefChanged(iv, hTarget, part, message, propagate);
  }

  void BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) override;
  void EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) override {
    EndModifierEdit(this, GetKSectionBoxDesc(), ip, flags, next);
  }
  ReferenceTarget* Clone(RemapDir& remap) override {
    auto* copy = new KSectionBox(nodeRef);
    copy->ReplaceReference(ksb_ref_pblock, remap.CloneRef(pblock));
    BaseClone(this, copy, remap);
    return copy;
  }

 private:
  // The section read from the bound box at t; false without a box.
  bool ReadSection(TimeValue t, bvn::SectionParams& p);
  // The box node's frame without scale or skew, written back to the node when it had any.
  Matrix3 SquaredBoxFrame(TimeValue t);
  void Section(TimeValue t, Mesh& mesh);
};

class KSectionBoxDlgProc : public ParamMap2UserDlgProc {
 public:
  explicit KSectionBoxDlgProc(KSectionBox* m) : mod(m) {}
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_COMMAND && LOWORD(wParam) == IDC_SECTIONBOX_UPDATE) {
      mod->NotifyDependents(FOREVER, PART_GEOM, REFMSG_CHANGE);
      GetCOREInterface()->RedrawViews(t, REDRAW_END);
    }
    return FALSE;
  }
  void DeleteThis() override { delete this; }
  KSectionBox* mod;
};

class KSectionBoxClassDesc : public BvnClassDesc {
 public:
  KSectionBoxClassDesc()
      : BvnClassDesc({_T("K_SectionBox"), IDS_K_SECTIONBOX, WSM_CLASS_ID, KSECTIONBOX_CLASS_ID}) {}
  void* Create(BOOL) override { return new KSectionBox(); }
};

ClassDesc2* GetKSectionBoxDesc() {
  static KSectionBoxClassDesc desc;
  return &desc;
}

// The section lives in the bound object's block; this one only carries the rollout.
static ParamBlockDesc2 ksectionbox_param_blk(
    ksectionbox_params, _T("params"), 0, GetKSectionBoxDesc(), P_AUTO_CONSTRUCT + P_AUTO_UI, ksb_ref_pblock,
    IDD_K_SECTIONBOX, IDS_PARAMETERS, 0, 0, nullptr,
    p_end);

// ---- notifications ----

namespace {

// Set between the host's pre- and post-render notifications.
bool g_rendering = false;
bool g_notificationsRegistered = false;

std::vector<IDerivedObject*> TopLevelStacks() {
  std::vector<IDerivedObject*> stacks;
  INode* root = GetCOREInterface()->GetRootNode();
  for (int i = 0; i < root->NumberOfChildren(); ++i) {
    Object* ref = root->GetChildNode(i)->GetObjectRef();
    if (ref && ref->SuperClassID() == GEN_DERIVOB_CLASS_ID) stacks.push_back(static_cast<IDerivedObject*>(ref));
  }
  return stacks;
}

// Every bound section on a top-level object is evaluated again.
void RefreshAllBound() {
  for (IDerivedObject* stack : TopLevelStacks())
    for (int i = 0; i < stack->NumModifiers(); ++i)
      if (Modifier* mod = stack->GetModifier(i); mod && mod->ClassID() == KSECTIONBOX_CLASS_ID)
        mod->NotifyDependents(FOREVER, PART_GEOM, REFMSG_CHANGE);
}

void OnPreRender(void*, NotifyInfo*) {
  g_rendering = true;
  RefreshAllBound();
}

void OnPostRender(void*, NotifyInfo*) {
  g_rendering = false;
  RefreshAllBound();
}

// A new K_SectionBox stays only when it is bound, is the only binding of its box on the
// node, and the node holds geometry.
void OnModifierAdded(void*, NotifyInfo* info) {
  auto* added = info ? static_cast<NotifyModAddDelParam*>(info->callParam) : nullptr;
  if (!added || !added->node || !added->mod || added->mod->ClassID() != KSECTIONBOX_CLASS_ID) return;
  Object* ref = added->node->GetObjectRef();
  if (!ref || ref->SuperClassID() != GEN_DERIVOB_CLASS_ID) return;
  auto* stack = static_cast<IDerivedObject*>(ref);
  const TimeValue t = GetCOREInterface()->GetTime();
  // The walk meets the modifiers applied before the new one first (index 0 is the bottom
  // of the stack, the first applied).
  std::vector<Object*> boundBefore;
  for (int i = 0; i < stack->NumModifiers(); ++i) {
    Modifier* mod = stack->GetModifier(i);
    if (!mod || mod->ClassID() != KSECTIONBOX_CLASS_ID) continue;
    Object* box = static_cast<KSectionBox*>(mod)->GetWSMObject(t);
    if (mod != added->mod) {
      boundBefore.push_back(box);
      continue;
    }
    bool drop = !box;
    for (Object* other : boundBefore) drop = drop || other == box;
    const SClass_ID sc = ref->SuperClassID();
    drop = drop || (sc != GEOMOBJECT_CLASS_ID && sc != GEN_DERIVOB_CLASS_ID);
    if (drop) stack->DeleteModifier(i);
    return;
  }
}

void RegisterSectionNotifications() {
  if (g_notificationsRegistered) return;
  g_notificationsRegistered = true;
  RegisterNotification(OnPreRender, nullptr, NOTIFY_PRE_RENDER);
  RegisterNotification(OnPostRender, nullptr, NOTIFY_POST_RENDER);
  RegisterNotification(OnModifierAdded, nullptr, NOTIFY_POST_MODIFIER_ADDED);
}

}  // namespace

// ---- the modifier ----

KSectionBox::KSectionBox() {
  GetKSectionBoxDesc()->MakeAutoParamBlocks(this);
  assert(pblock);
  RegisterSectionNotifications();
}

KSectionBox::KSectionBox(INode* boxNode) : KSectionBox() { ReplaceReference(SIMPWSMMOD_NODEREF, boxNode); }

Modifier* NewKSectionBoxBoundTo(INode* boxNode) { return new KSectionBox(boxNode); }

bool IsSectionBoxBoundTo(Modifier* mod, Object* box) {
  return mod && box && mod->ClassID() == KSECTIONBOX_CLASS_ID &&
         static_cast<KSectionBox*>(mod)->GetWSMObject(GetCOREInterface()->GetTime()) == box;
}

void KSectionBox::BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) {
  BeginModifierEdit(this, GetKSectionBoxDesc(), ip, flags, prev);
  if (IParamMap2* map = pblock ? pblock->GetMap() : nullptr) map->SetUserDlgProc(new KSectionBoxDlgProc(this));
}

Interval KSectionBox::GetValidity(TimeValue t) {
  Interval valid = FOREVER;
  Object* box = GetWSMObject(t);
  IParamBlock2* section = box ? box->GetParamBlock(0) : nullptr;
  if (!section || !nodeRef) return valid;
  float width = 0.0f;
  section->GetValue(ksbo_width, t, width, valid);
  nodeRef->GetObjectTM(t, &valid);
  return valid;
}

Deformer& KSectionBox::GetDeformer(TimeValue, ModContext&, Matrix3&, Matrix3&) {
  static KSectionBoxDeformer deformer;
  return deformer;
}

bool KSectionBox::ReadSection(TimeValue t, bvn::SectionParams& p) {
  Object* box = GetWSMObject(t);
  IParamBlock2* section = box ? box->GetParamBlock(0) : nullptr;
  if (!section) return false;
  Interval iv = FOREVER;
  int enabled = 1, capHoles = 1, affectRend = 1;
  section->GetValue(ksbo_width, t, p.width, iv);
  section->GetValue(ksbo_length, t, p.length, iv);
  section->GetValue(ksbo_height, t, p.height, iv);
  section->GetValue(ksbo_enabled, t, enabled, iv);
  section->GetValue(ksbo_capholes, t, capHoles, iv);
  section->GetValue(ksbo_affectrend, t, affectRend, iv);
  p.enabled = enabled != 0;
  p.capHoles = capHoles != 0;
  p.affectRend = affectRend != 0;
  return true;
}

Matrix3 KSectionBox::SquaredBoxFrame(TimeValue t) {
  Matrix3 tm = nodeRef->GetNodeTM(t);
  if (bvn::SquareSectionFrame(tm)) nodeRef->SetNodeTM(t, tm);
  return tm;
}

void KSectionBox::Section(TimeValue t, Mesh& mesh) {
  bvn::SectionParams p;
  if (!ReadSection(t, p) || !p.enabled) return;
  if (!p.affectRend && g_rendering) return;
  const Matrix3 frame = SquaredBoxFrame(t);
  // Objects show uncut while the user drags in a viewport.
  if (GetAsyncKeyState(VK_LBUTTON) & 0x8000) return;
  // A failure leaves the object as it came: the section is a view, not an edit.
  bvn::CutToSectionBox(mesh, frame, p);
}

void KSectionBox::ModifyObject(TimeValue t, ModContext&, ObjectState* os, INode*) {
  if (!os || !os->obj || os->obj->SuperClassID() != GEOMOBJECT_CLASS_ID || !GetWSMObject(t)) return;
  if (os->obj->IsSubClassOf(triObjectClassID)) {
    auto* tri = static_cast<TriObject*>(os->obj);
    Section(t, tri->GetMesh());
    tri->UpdateValidity(GEOM_CHAN_NUM, FOREVER);
    tri->UpdateValidity(TOPO_CHAN_NUM, FOREVER);
  } else if (os->obj->CanConvertToType(triObjectClassID)) {
    auto* tri = static_cast<TriObject*>(os->obj->ConvertToType(t, triObjectClassID));
    if (!tri) return;
    Section(t, tri->GetMesh());
    if (tri != os->obj) os->obj = tri;
  }
}
