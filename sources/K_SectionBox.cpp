// K_SectionBox: the world-space modifier that binds an object to a section box. At
// evaluation it keeps only the part of the object's mesh inside the box, optionally
// capping the openings; everything it needs is read from the bound box object.
#include "K_SectionBox.h"

#include <cassert>

#include "frame/class_desc.h"
#include "frame/edit_params.h"
#include "inode.h"
#include "iparamm2.h"
#include "maxapi.h"
#include "resource.h"

enum { ksectionbox_params };
// Reference 0 is the object reference of a simple world-space modifier, left empty;
// 1 is the section box's node; 2 the modifier's own (empty) block.
enum { ksb_ref_object, ksb_ref_node, ksb_ref_pblock, ksb_num_refs };

class KSectionBox : public WSModifier {
 public:
  ReferenceTarget* obRef = nullptr;
  INode* nodeRef = nullptr;
  IParamBlock2* pblock = nullptr;
  float width = 0.0f, length = 0.0f, height = 0.0f;
  int enabled = 1, capHoles = 1, affectRend = 1;

  KSectionBox();
  explicit KSectionBox(INode* boxNode);
  Class_ID ClassID() override { return KSECTIONBOX_CLASS_ID; }
  void GetClassName(MSTR& s, bool) const override { s = L"K_SectionBox"; }
  const MCHAR* GetObjectName(bool) const override { return GetResString(IDS_K_SECTIONBOX); }

  ChannelMask ChannelsUsed() override { return TOPO_CHANNEL | GEOM_CHANNEL; }
  ChannelMask ChannelsChanged() override { return GEOM_CHANNEL; }
  Class_ID InputType() override { return defObjectClassID; }
  void ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node) override;

  // The section box object behind the bound node, or null. The box is read as the node's
  // base object: evaluating a stack would hand out a copy.
  Object* GetWSMObject(TimeValue t) {
    Object* ref = nodeRef ? nodeRef->GetObjectRef() : nullptr;
    Object* obj = ref ? ref->FindBaseObject() : nullptr;
    return obj && obj->ClassID() == KSECTIONBOXOBJ_CLASS_ID ? obj : nullptr;
  }

  int NumRefs() override { return ksb_num_refs; }
  ReferenceTarget* GetReference(int i) override {
    switch (i) {
      case ksb_ref_object: return obRef;
      case ksb_ref_node: return nodeRef;
      case ksb_ref_pblock: return pblock;
      default: return nullptr;
    }
  }
  void SetReference(int i, ReferenceTarget* r) override {
    if (i == ksb_ref_object) obRef = r;
    else if (i == ksb_ref_node) nodeRef = static_cast<INode*>(r);
    else if (i == ksb_ref_pblock) pblock = static_cast<IParamBlock2*>(r);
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
  RefResult NotifyRefChanged(const Interval&, ReferenceTarget* hTarget, PartID&, RefMessage message, BOOL) override {
    if (message == REFMSG_TARGET_DELETED) {
      if (hTarget == pblock) pblock = nullptr;
      if (hTarget == nodeRef) nodeRef = nullptr;
      if (hTarget == obRef) obRef = nullptr;
    }
    return REF_SUCCEED;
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

KSectionBox::KSectionBox() {
  GetKSectionBoxDesc()->MakeAutoParamBlocks(this);
  assert(pblock);
}

KSectionBox::KSectionBox(INode* boxNode) : KSectionBox() { ReplaceReference(ksb_ref_node, boxNode); }

Modifier* NewKSectionBoxBoundTo(INode* boxNode) { return new KSectionBox(boxNode); }

bool IsSectionBoxBoundTo(Modifier* mod, Object* box) {
  return mod && box && mod->ClassID() == KSECTIONBOX_CLASS_ID &&
         static_cast<KSectionBox*>(mod)->GetWSMObject(GetCOREInterface()->GetTime()) == box;
}

void KSectionBox::BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) {
  BeginModifierEdit(this, GetKSectionBoxDesc(), ip, flags, prev);
  if (IParamMap2* map = pblock ? pblock->GetMap() : nullptr) map->SetUserDlgProc(new KSectionBoxDlgProc(this));
}

void KSectionBox::ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node) {
  if (!os || !os->obj || os->obj->SuperClassID() != GEOMOBJECT_CLASS_ID) return;
  Object* box = GetWSMObject(t);
  IParamBlock2* section = box ? box->GetParamBlock(0) : nullptr;
  if (!section) return;
  Interval iv = FOREVER;
  section->GetValue(ksbo_width, t, width, iv);
  section->GetValue(ksbo_length, t, length, iv);
  section->GetValue(ksbo_height, t, height, iv);
  section->GetValue(ksbo_enabled, t, enabled, iv);
  section->GetValue(ksbo_capholes, t, capHoles, iv);
  section->GetValue(ksbo_affectrend, t, affectRend, iv);
  // The cut to the box lands with the triangle-mesh slicing; until then the object passes through.
}
