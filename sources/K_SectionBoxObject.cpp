// K_SectionBoxObject: the section box placed in the scene. Objects bound to it through
// the K_SectionBox world-space modifier show only their part inside the box. Its
// rollout edits the size and three switches and can unbind every object at once.
#include <tchar.h>
#include <algorithm>
#include <cassert>
#include <cmath>
#include <vector>

#include "K_SectionBox.h"
#include "custcont.h"
#include "frame/class_desc.h"
#include "frame/module.h"
#include "hold.h"
#include "inode.h"
#include "iparamm2.h"
#include "maxapi.h"
#include "modstack.h"
#include "mouseman.h"
#include "resource.h"
#include "simpobj.h"
#include <windows.h>

// Every p_default in the parameter block below is read from this default-built SectionParams, so
// width, length, height and the three switches start at the section engine's values.
enum { ksectionboxobj_params };

static const bvn::SectionParams kSectionDefaults;

class KSectionBoxObjCreateCallBack;

// The box's parameters live in pblock2 at reference 0, which Clone replaces and the rollout,
// BuildMesh and the creation callback all read or write; the K_SectionBox modifier reads the same
// block through the object.
class KSectionBoxObject : public SimpleWSMObject2 {
 public:
  KSectionBoxObject();
  // Set while the creation drag is under way, so the box does not snap to itself.
  BOOL suspendSnap = FALSE;
  Class_ID ClassID() override { return KSECTIONBOXOBJ_CLASS_ID; }
  void GetClassName(MSTR& s, bool) const override { s = L"K_SectionBoxObject"; }
  // Falls back to the literal class name when the resource string cannot be loaded.
  void InitNodeName(MSTR& s) override {
    const MCHAR* name = GetResString(IDS_K_SECTIONBOX);
    s = name ? name : L"K_SectionBox";
  }

  // Only sub-anim 0, the parameter block, has a name; other indices and a missing resource give an
  // empty string.
  MSTR SubAnimName(int i, bool) override {
    const MCHAR* s = i == 0 ? GetResString(IDS_PARAMETERS) : nullptr;
    return MSTR(s ? s : L"");
  }

  // Four walls, open at the top and the bottom, each shown as a quad.
  void BuildMesh(TimeValue t) override;
  CreateMouseCallBack* GetCreateMouseCallBack() override;
  // The modifier that binds an object to the box held by node.
  Modifier* CreateWSMMod(INode* node) override { return NewKSectionBoxBoundTo(node); }
  // Takes the K_SectionBox modifiers bound to this box off the scene's top-level objects.
  void ClearBoundModifiers();
  // Asks every top-level object bound to this box to section itself again.
  void RefreshBoundModifiers();

  void BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) override;
  // Undoes the A_OBJ_BEING_EDITED flag that BeginEditParams sets, after the descriptor has closed
  // the rollout.
  void EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) override {
    GetKSectionBoxObjDesc()->EndEditParams(ip, this, flags, next);
    ClearAFlag(A_OBJ_BEING_EDITED);
  }
  // The new object's constructor already builds a default block; replacing reference 0 with a
  // clone of this block makes the copy carry this box's values instead of the defaults.
  ReferenceTarget* Clone(RemapDir& remap) override {
    auto* copy = new KSectionBoxObject();
    copy->ReplaceReference(0, remap.CloneRef(pblock2));
    BaseClone(this, copy, remap);
    return copy;
  }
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

// The hold wraps every deletion, so removing all bindings is undone as a single step.
void KSectionBoxObject::ClearBoundModifiers() {
  theHold.Begin();
  // Indices run from the top of each stack down, so deleting modifier i never shifts a modifier
  // that is still to be visited.
  for (IDerivedObject* stack : TopLevelStacks())
    for (int i = stack->NumModifiers() - 1; i >= 0; --i)
      if (IsSectionBoxBoundTo(stack->GetModifier(i), this)) stack->DeleteModifier(i);
  theHold.Accept(_T("Delete K_SectionBoxies"));
}

// Sends each bound modifier a geometry change so its object is evaluated and sectioned again with
// the box's current size and frame.
void KSectionBoxObject::RefreshBoundModifiers() {
  for (IDerivedObject* stack : TopLevelStacks())
    for (int i = stack->NumModifiers() - 1; i >= 0; --i)
      if (Modifier* mod = stack->GetModifier(i); IsSectionBoxBoundTo(mod, this))
        mod->NotifyDependents(FOREVER, PART_GEOM, REFMSG_CHANGE);
}

class KSectionBoxObjDlgProc : public ParamMap2UserDlgProc {
 public:
  explicit KSectionBoxObjDlgProc(KSectionBoxObject* o) : obj(o) {}
  // Returns FALSE for every message, so the parameter map still does its own handling of the
  // spinners and checkboxes.
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override {
    // The low word of wParam is the control id for both WM_COMMAND and CC_SPINNER_CHANGE, the only
    // messages tested below.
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
  // The loading flag is ignored; loading and creating both start from the auto-built block.
  void* Create(BOOL) override { return new KSectionBoxObject(); }
};

// The descriptor is built on first call; the parameter block descriptor below calls this during
// static initialisation, so it must exist before any object is made.
ClassDesc2* GetKSectionBoxObjDesc() {
  static KSectionBoxObjClassDesc desc;
  return &desc;
}

// Every default is the engine's.
static ParamBlockDesc2 ksectionboxobj_param_blk(
    ksectionboxobj_params, _T("KSectionBoxObjParams"), 0, GetKSectionBoxObjDesc(), P_AUTO_CONSTRUCT + P_AUTO_UI, 0,
    IDD_K_SECTIONBOXOBJ, IDS_PARAMETERS, 0, 0, nullptr,
    ksbo_width, _T("width"), TYPE_FLOAT, P_RESET_DEFAULT, 0,
      p_default, kSectionDefaults.width, p_range, 0.0f, 100000.0f,
      p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, IDC_SECTIONBOXOBJ_WIDTH_EDIT, IDC_SECTIONBOXOBJ_WIDTH_SPIN, 1.0f,
      p_end,
    ksbo_length, _T("length"), TYPE_FLOAT, P_RESET_DEFAULT, 0,
      p_default, kSectionDefaults.length, p_range, 0.0f, 100000.0f,
      p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, IDC_SECTIONBOXOBJ_LENGTH_EDIT, IDC_SECTIONBOXOBJ_LENGTH_SPIN, 1.0f,
      p_end,
    ksbo_height, _T("height"), TYPE_FLOAT, P_RESET_DEFAULT, 0,
      p_default, kSectionDefaults.height, p_range, 0.0f, 100000.0f,
      p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, IDC_SECTIONBOXOBJ_HEIGHT_EDIT, IDC_SECTIONBOXOBJ_HEIGHT_SPIN, 1.0f,
      p_end,
    ksbo_enabled, _T("enabled"), TYPE_BOOL, P_RESET_DEFAULT, 0,
      p_default, BOOL(kSectionDefaults.enabled),
      p_ui, TYPE_SINGLECHEKBOX, IDC_SECTIONBOXOBJ_ENABLED,
      p_end,
    ksbo_capholes, _T("capHoles"), TYPE_BOOL, P_RESET_DEFAULT, 0,
      p_default, BOOL(kSectionDefaults.capHoles),
      p_ui, TYPE_SINGLECHEKBOX, IDC_SECTIONBOXOBJ_CAPHOLES,
      p_end,
    ksbo_affectrend, _T("affectRend"), TYPE_BOOL, P_RESET_DEFAULT, 0,
      p_default, BOOL(kSectionDefaults.affectRend),
      p_ui, TYPE_SINGLECHEKBOX, IDC_SECTIONBOXOBJ_AFFECTREND,
      p_end,
    p_end);

// P_AUTO_CONSTRUCT makes this call create the block at reference 0 and set pblock2; every later
// method reads pblock2 without a null check except the rollout setup.
KSectionBoxObject::KSectionBoxObject() {
  GetKSectionBoxObjDesc()->MakeAutoParamBlocks(this);
  assert(pblock2);
}

// The dialog proc is attached only after the descriptor has built the parameter map; without a map
// the Clear button and spinner refresh do nothing.
void KSectionBoxObject::BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) {
  SetAFlag(A_OBJ_BEING_EDITED);
  GetKSectionBoxObjDesc()->BeginEditParams(ip, this, flags, prev);
  if (IParamMap2* map = pblock2 ? pblock2->GetMap() : nullptr) map->SetUserDlgProc(new KSectionBoxObjDlgProc(this));
}

// Vertices 0 to 3 form the base on z = 0 centred on the object's origin and 4 to 7 repeat it
// raised by h; for w = 10, l = 6, h = 4 the base corners are (±5, ±3, 0) and the top ones sit at z
// = 4. ivalid starts at FOREVER and each GetValue narrows it to the validity of that parameter.
void KSectionBoxObject::BuildMesh(TimeValue t) {
  ivalid = FOREVER;
  float w = 0.0f, l = 0.0f, h = 0.0f;
  pblock2->GetValue(ksbo_width, t, w, ivalid);
  pblock2->GetValue(ksbo_length, t, l, ivalid);
  pblock2->GetValue(ksbo_height, t, h, ivalid);
  mesh.setNumVerts(8);
  mesh.setNumFaces(8);
  const float x = w / 2.0f, y = l / 2.0f;
  const Point3 base[4] = {Point3(-x, -y, 0.0f), Point3(x, -y, 0.0f), Point3(x, y, 0.0f), Point3(-x, y, 0.0f)};
  for (int i = 0; i < 4; ++i) {
    mesh.setVert(i, base[i]);
    mesh.setVert(i + 4, base[i] + Point3(0.0f, 0.0f, h));
  }
  // Each pair of faces covers one wall, for example faces 0 and 1 share the diagonal 0 to 5 of the
  // wall on y = -l/2; no faces are made for the top or bottom.
  static const int walls[8][3] = {{0, 4, 5}, {5, 1, 0}, {1, 5, 6}, {6, 2, 1},
                                  {2, 6, 7}, {7, 3, 2}, {3, 7, 4}, {4, 0, 3}};
  for (int f = 0; f < 8; ++f) {
    mesh.faces[f].setVerts(walls[f][0], walls[f][1], walls[f][2]);
    // The wall's diagonal stays hidden.
    mesh.faces[f].setEdgeVisFlags(1, 1, 0);
  }
  // Cached data derived from the old vertices is dropped so it is rebuilt for the new size.
  mesh.InvalidateGeomCache();
}

// ---- creation ----

// The base is dragged out with the button held (Ctrl: a square around the first
// point), the height follows the next mouse movement, and the next click ends it.
class KSectionBoxObjCreateCallBack : public CreateMouseCallBack {
 public:
  // point counts the clicks so far: moves with point 1 size the base, moves with point 2 size the
  // height; a dead viewport or an unset object ends creation.
  int proc(ViewExp* vpt, int msg, int point, int flags, IPoint2 m, Matrix3& mat) override {
    if (!vpt || !vpt->IsAlive() || !ob) return CREATE_STOP;
    switch (msg) {
      case MOUSE_FREEMOVE:
        vpt->SnapPreview(m, m, nullptr, SNAP_IN_3D);
        return CREATE_CONTINUE;
      case MOUSE_POINT:
        return Click(vpt, point, m, mat);
      case MOUSE_MOVE:
        if (point == 1) DragBase(vpt, m, mat);
        else if (point == 2) DragHeight(vpt, m);
        return CREATE_CONTINUE;
      case MOUSE_ABORT:
        return CREATE_ABORT;
      default:
        return CREATE_CONTINUE;
    }
  }
  void SetObj(KSectionBoxObject* obj) { ob = obj; }

 private:
  // Point 0 anchors p0 and puts the object there; point 1 fixes the base and records sp1 as the
  // screen start for the height; any later point sets the height and finishes.
  int Click(ViewExp* vpt, int point, IPoint2 m, Matrix3& mat) {
    if (point == 0) {
      ob->suspendSnap = TRUE;
      sp0 = m;
      p0 = vpt->SnapPoint(m, m, nullptr, SNAP_IN_3D);
      p1 = p0;
      mat.SetTrans(p0);
      return CREATE_CONTINUE;
    }
    if (point == 1) {
      DragBase(vpt, m, mat);
      // Exact comparison of the snapped points: a release on the pressing point cancels the whole
      // creation.
      if (p1 == p0) return CREATE_ABORT;  // a base of no size
      sp1 = m;
      return CREATE_CONTINUE;
    }
    DragHeight(vpt, m);
    ob->suspendSnap = FALSE;
    return CREATE_STOP;
  }
  // Sizes are set at time 0, so creation never makes keys. For p0 = (0, 0) and p1 = (3, -5) the
  // base is 3 by 5 centred at (1.5, -2.5); with Ctrl it becomes 10 by 10 centred at (0, 0).
  void DragBase(ViewExp* vpt, IPoint2 m, Matrix3& mat) {
    p1 = vpt->SnapPoint(m, m, nullptr, SNAP_IN_3D);
    Point3 centre = (p0 + p1) / 2.0f;
    float w = std::fabs(p1.x - p0.x), l = std::fabs(p1.y - p0.y);
    // Any nonzero result counts as Ctrl held, including a press since the previous call.
    if (GetAsyncKeyState(VK_CONTROL)) {
      centre = p0;
      w = l = 2.0f * std::max(w, l);
    }
    mat.SetTrans(centre);
    ob->pblock2->SetValue(ksbo_width, 0, w);
    ob->pblock2->SetValue(ksbo_length, 0, l);
  }
  // GetCPDisp gives the displacement along world Z from p1 for the mouse travel from sp1 to m; its
  // absolute value is kept, so dragging downwards still builds the box upwards from the base.
  void DragHeight(ViewExp* vpt, IPoint2 m) {
    const float h = vpt->SnapLength(vpt->GetCPDisp(p1, Point3(0.0f, 0.0f, 1.0f), sp1, m));
    ob->pblock2->SetValue(ksbo_height, 0, std::fabs(h));
  }

  KSectionBoxObject* ob = nullptr;
  IPoint2 sp0, sp1;
  Point3 p0, p1;
};

// One callback serves every object; GetCreateMouseCallBack points it at the object being created,
// so it holds the state of one creation at a time.
static KSectionBoxObjCreateCallBack ksectionboxobj_create_callback;

CreateMouseCallBack* KSectionBoxObject::GetCreateMouseCallBack() {
  ksectionboxobj_create_callback.SetObj(this);
  return &ksectionboxobj_create_callback;
}
