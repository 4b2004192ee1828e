// K_SectionBoxObject: the section box placed in the scene. Objects bound to it through
// the K_SectionBox world-space modifier show only their part inside the box. Its
// rollout edits the size and three switches and can unbind every object at once.
#include <cassert>
#include <vector>

#include "K_SectionBox.h"
#include "custcont.h"
#include "frame/block_owner.h"
#include "frame/class_desc.h"
#include "hold.h"
#include "inode.h"
#include "iparamm2.h"
#include "maxapi.h"
#include "modstack.h"

enum { ksectionboxobj_params };

class KSectionBoxObject : public BlockOwner<WSMObject> {
 public:
  KSectionBoxObject();
  Class_ID ClassID() override { return KSECTIONBOXOBJ_CLASS_ID; }
  void GetClassName(MSTR& s, bool) const override { s = L"K_SectionBoxObject"; }
  void InitNodeName(MSTR& s) override {
    const MCHAR* name = GetResString(IDS_K_SECTIONBOX);
    s = name ? name : L"K_SectionBox";
  }

  // The modifier that binds an object to the box held by node.
  Modifier* CreateWSMMod(INode* node) { return NewKSectionBoxBoundTo(node); }
  // Takes the K_SectionBox modifiers bound to this box off the scene's top-level objects.
  void ClearBoundModifiers();
  // Asks every top-level object bound to this box to section itself again.
  void RefreshBoundModifiers();

  void BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) override;
  void EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) override {
    GetKSectionBoxObjDesc()->EndEditParams(ip, this, flags, next);
    ClearAFlag(A_OBJ_BEING_EDITED);
  }
  ReferenceTarget* Clone(RemapDir& remap) override { return CloneInto(new KSectionBoxObject(), remap); }
};

// The modifier stacks of the root node's direct children; deeper nodes are left alone.
static std::vector<IDerivedObject*> TopLevelStacks() {
  std::vector<IDerivedObject*> stacks;
  INode* root = GetCOREInterface()->GetRootNode();
  for (int i = 0; i < root->NumberOfChildren(); ++i) {
    Object* ref = root->GetChildNode(i)->GetObjectRef();
    if (ref && ref->SuperClassID() == GEN_DERIVOB_CLASS_ID) stacks.push_back(static_cast<IDerivedObject*>(ref));
  }
  return stacks;
}

void KSectionBoxObject::ClearBoundModifiers() {
  theHold.Begin();
  for (IDerivedObject* stack : TopLevelStacks())
    for (int i = stack->NumModifiers() - 1; i >= 0; --i)
      if (IsSectionBoxBoundTo(stack->GetModifier(i), this)) stack->DeleteModifier(i);
  theHold.Accept(_T("Delete K_SectionBoxies"));
}

void KSectionBoxObject::RefreshBoundModifiers() {
  for (IDerivedObject* stack : TopLevelStacks())
    for (int i = stack->NumModifiers() - 1; i >= 0; --i)
      if (Modifier* mod = stack->GetModifier(i); IsSectionBoxBoundTo(mod, this))
        mod->NotifyDependents(FOREVER, PART_GEOM, REFMSG_CHANGE);
}

class KSectionBoxObjDlgProc : public ParamMap2UserDlgProc {
 public:
  explicit KSectionBoxObjDlgProc(KSectionBoxObject* o) : obj(o) {}
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override {
    int id = LOWORD(wParam);
    if (msg == WM_COMMAND && id == IDC_SECTIONBOXOBJ_CLEAR) {
      obj->ClearBoundModifiers();
    } else if (msg == CC_SPINNER_CHANGE && (id == IDC_SECTIONBOXOBJ_WIDTH_SPIN || id == IDC_SECTIONBOXOBJ_LENGTH_SPIN ||
                                            id == IDC_SECTIONBOXOBJ_HEIGHT_SPIN)) {
      // Bound objects show the new section at once.
      theHold.Begin();
      obj->RefreshBoundModifiers();
      GetCOREInterface()->RedrawViews(t, REDRAW_END);
      theHold.Accept(_T("K_SectionBox Changed"));
    }
    return FALSE;
  }
  void DeleteThis() override { delete this; }
  KSectionBoxObject* obj;
};

class KSectionBoxObjClassDesc : public BvnClassDesc {
 public:
  KSectionBoxObjClassDesc()
      : BvnClassDesc({_T("K_SectionBoxObject"), IDS_K_SECTIONBOX, WSM_OBJECT_CLASS_ID, KSECTIONBOXOBJ_CLASS_ID}) {}
  void* Create(BOOL) override { return new KSectionBoxObject(); }
};

ClassDesc2* GetKSectionBoxObjDesc() {
  static KSectionBoxObjClassDesc desc;
  return &desc;
}

static ParamBlockDesc2 ksectionboxobj_param_blk(
    ksectionboxobj_params, _T("KSectionBoxObjParams"), 0, GetKSectionBoxObjDesc(), P_AUTO_CONSTRUCT + P_AUTO_UI, 0,
    IDD_K_SECTIONBOXOBJ, IDS_PARAMETERS, 0, 0, nullptr,
    ksbo_width, _T("width"), TYPE_FLOAT, P_RESET_DEFAULT, 0,
      p_default, 0.0f, p_range, 0.0f, 100000.0f,
      p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, IDC_SECTIONBOXOBJ_WIDTH_EDIT, IDC_SECTIONBOXOBJ_WIDTH_SPIN, 1.0f,
      p_end,
    ksbo_length, _T("length"), TYPE_FLOAT, P_RESET_DEFAULT, 0,
      p_default, 0.0f, p_range, 0.0f, 100000.0f,
      p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, IDC_SECTIONBOXOBJ_LENGTH_EDIT, IDC_SECTIONBOXOBJ_LENGTH_SPIN, 1.0f,
      p_end,
    ksbo_height, _T("height"), TYPE_FLOAT, P_RESET_DEFAULT, 0,
      p_default, 0.0f, p_range, 0.0f, 100000.0f,
      p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, IDC_SECTIONBOXOBJ_HEIGHT_EDIT, IDC_SECTIONBOXOBJ_HEIGHT_SPIN, 1.0f,
      p_end,
    ksbo_enabled, _T("enabled"), TYPE_BOOL, P_RESET_DEFAULT, 0,
      p_default, TRUE,
      p_ui, TYPE_SINGLECHEKBOX, IDC_SECTIONBOXOBJ_ENABLED,
      p_end,
    ksbo_capholes, _T("capHoles"), TYPE_BOOL, P_RESET_DEFAULT, 0,
      p_default, TRUE,
      p_ui, TYPE_SINGLECHEKBOX, IDC_SECTIONBOXOBJ_CAPHOLES,
      p_end,
    ksbo_affectrend, _T("affectRend"), TYPE_BOOL, P_RESET_DEFAULT, 0,
      p_default, TRUE,
      p_ui, TYPE_SINGLECHEKBOX, IDC_SECTIONBOXOBJ_AFFECTREND,
      p_end,
    p_end);

KSectionBoxObject::KSectionBoxObject() {
  GetKSectionBoxObjDesc()->MakeAutoParamBlocks(this);
  assert(pblock);
}

void KSectionBoxObject::BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) {
  SetAFlag(A_OBJ_BEING_EDITED);
  GetKSectionBoxObjDesc()->BeginEditParams(ip, this, flags, prev);
  if (IParamMap2* map = pblock ? pblock->GetMap() : nullptr) map->SetUserDlgProc(new KSectionBoxObjDlgProc(this));
}
