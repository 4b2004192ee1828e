// K_Rail: replaces a spline shape by a railing built from a picked rail module and an
// optional picked column. Copies of the picked objects are taken when they are picked;
// the railing is rebuilt from them at every evaluation. The picked objects' materials
// are gathered into one multi-material, with the copies' face ids renumbered to match,
// which the nodes carrying the modifier get. Scripts can suspend and resume the modifier
// and remove the column.
#include <tchar.h>
#include <set>
#include <vector>

#include "engines/rail_layout.h"
#include "frame/block_owner.h"
#include "frame/carriers.h"
#include "frame/class_desc.h"
#include "frame/edit_params.h"
#include "frame/status_prompt.h"
#include "frame/ui_helpers.h"
#include "hold.h"
#include "ifnpub.h"
#include "inode.h"
#include "iparamm2.h"
#include "mtl.h"
#include "stdmat.h"
#include "polyobj.h"
#include "splshape.h"
#include "util/geom_helpers.h"

#define KRAIL_CLASS_ID Class_ID(0x726F05AB, 0x2CF06728)
#define KRAIL_INTERFACE_ID Interface_ID(0x01793D2D, 0x72B74259)

enum { krail_params };
enum { pb_rail, pb_column, pb_gap, pb_offset, pb_stretch, pb_segs, pb_interpseg, pb_wiseseg, pb_integer,
       pb_reverse, pb_scale };
enum { krail_delcolumn, krail_suspend, krail_resume };
// The three materials are multi-materials: the rail's and the column's sub-materials,
// and the two combined for the nodes that carry the modifier.
enum { krail_ref_pblock, krail_ref_rail, krail_ref_column, krail_ref_railmtl, krail_ref_columnmtl, krail_ref_mtl,
       krail_num_refs };

// The host interface while the rollout is open.
static IObjParam* krail_ip = nullptr;

static const bvn::RailParams kRailDefaults;

// Clones the object together with everything it references, so the copy shares no state with the
// picked object. A null object gives null, which lets the restore record copy rails and columns
// that are absent.
static Object* CopyOf(Object* obj) { return obj ? static_cast<Object*>(CloneRefHierarchy(obj)) : nullptr; }

class KRailInterface : public FPMixinInterface {
 public:
  virtual void DelColumn() = 0;
  virtual void Suspend() = 0;
  virtual void Resume() = 0;
  FPInterfaceDesc* GetDesc() override;

 protected:
  // Script calls arrive here by the function ids of the enum above, which must match those in the
  // interface description further down. An unknown id reports FPS_NO_SUCH_FUNCTION instead of
  // calling anything.
  FPStatus _dispatch_fn(FunctionID fid, TimeValue t, FPValue& result, FPParams* p) override {
    switch (fid) {
      case krail_delcolumn: DelColumn(); return FPS_OK;
      case krail_suspend: Suspend(); return FPS_OK;
      case krail_resume: Resume(); return FPS_OK;
      default: return FPS_NO_SUCH_FUNCTION;
    }
  }
};

class KRail : public BlockOwner<Modifier>, public KRailInterface {
 public:
  // The rail and column the modifier owns as references, taken from the picked nodes at pick time.
  // Later edits to the picked nodes do not reach the railing until they are picked again.
  PolyObject* railObj = nullptr;
  PolyObject* columnObj = nullptr;
  MultiMtl* railMtl = nullptr;
  MultiMtl* columnMtl = nullptr;
  MultiMtl* mtl = nullptr;
  // While true, ModifyObject returns before doing anything, so the incoming shape passes through
  // unchanged.
  bool suspended = false;

  KRail();
  Class_ID ClassID() override { return KRAIL_CLASS_ID; }
  void GetClassName(MSTR& s, bool) const override { s = L"K_Rail"; }
  const MCHAR* GetObjectName(bool) const override { return GetResString(IDS_K_RAIL); }

  ChannelMask ChannelsUsed() override { return 0xB7; }
  ChannelMask ChannelsChanged() override { return 0x97; }
  // NEVER makes the host call ModifyObject again on every evaluation, which is what rebuilds the
  // railing each time.
  Interval LocalValidity(TimeValue) override { return NEVER; }
  Class_ID InputType() override { return splineShapeClassID; }
  void ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node) override;

  int NumRefs() override { return krail_num_refs; }
  // Index 0, the parameter block, is served by BlockOwner. Every other index maps to one of the
  // five typed fields, and SetReference below writes the same fields.
  ReferenceTarget* GetReference(int i) override {
    switch (i) {
      case krail_ref_rail: return railObj;
      case krail_ref_column: return columnObj;
      case krail_ref_railmtl: return railMtl;
      case krail_ref_columnmtl: return columnMtl;
      case krail_ref_mtl: return mtl;
      default: return BlockOwner::GetReference(i);
    }
  }
  void SetReference(int i, ReferenceTarget* r) override {
    switch (i) {
      case krail_ref_rail: railObj = static_cast<PolyObject*>(r); break;
      case krail_ref_column: columnObj = static_cast<PolyObject*>(r); break;
      case krail_ref_railmtl: railMtl = static_cast<MultiMtl*>(r); break;
      case krail_ref_columnmtl: columnMtl = static_cast<MultiMtl*>(r); break;
      case krail_ref_mtl: mtl = static_cast<MultiMtl*>(r); break;
      default: BlockOwner::SetReference(i, r);
    }
  }
  BaseInterface* GetInterface(Interface_ID id) override {
    if (id == KRAIL_INTERFACE_ID) return static_cast<KRailInterface*>(this);
    return BlockOwner::GetInterface(id);
  }

  void DelColumn() override;
  // Suspending sends no notification, so the last result stays on screen until something else
  // triggers an evaluation.
  void Suspend() override { suspended = true; }
  void Resume() override {
    // A Resume without a prior Suspend sends nothing; calling it twice notifies only once.
    if (!suspended) return;
    suspended = false;
    NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  }
  // Takes a copy of the picked rail (role 0) or column (role 1) with its materials.
  void TakeCopy(int role, INode* node, TimeValue t);
  // Removes a role's copy as one undoable step.
  void RemoveCopy(int role);
  // Role 0 means the rail and any other value the column, matching the order of kRailPickButtons
  // and the pick parameters.
  PolyObject* CopyOfRole(int role) const { return role == 0 ? railObj : columnObj; }
  MultiMtl* MtlOfRole(int role) const { return role == 0 ? railMtl : columnMtl; }
  // Renumbers the copies' ids after each other and rebuilds mtl from the roles'
  // sub-materials in the same order.
  void Combine();
  // Combine, then give mtl to the nodes that carry the modifier (while the rollout is open).
  void CombineAndAssign();

  void BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) override;
  void EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) override {
    EndModifierEdit(this, GetKRailDesc(), ip, flags, next);
    // Clearing the pointer marks the rollout as closed for code that checks the host interface.
    krail_ip = nullptr;
  }
  ReferenceTarget* Clone(RemapDir& remap) override {
    auto* copy = new KRail();
    // The loop starts after the block's reference, so both copies and all three multi-materials
    // are cloned through the remap.
    for (int i = krail_ref_rail; i < krail_num_refs; ++i) copy->ReplaceReference(i, remap.CloneRef(GetReference(i)));
    return CloneInto(copy, remap);
  }
};

// Keeps its own copies of the rail and column objects for undo and for redo.
class KRailRestore : public RestoreObj {
 public:
  // The copies are taken when the record is put into the hold, before the change, so they hold the
  // undo state.
  explicit KRailRestore(KRail* m) : mod(m), undoRail(CopyOf(m->railObj)), undoColumn(CopyOf(m->columnObj)) {}
  ~KRailRestore() override {
    for (Object* o : {undoRail, undoColumn, redoRail, redoColumn}) delete o;
  }
  void Restore(int isUndo) override {
    // Before going back, the present state is saved as the redo state. Old redo copies are deleted
    // first so that repeated undo and redo do not leak.
    if (isUndo) {
      delete redoRail;
      delete redoColumn;
      redoRail = CopyOf(mod->railObj);
      redoColumn = CopyOf(mod->columnObj);
    }
    Apply(undoRail, undoColumn);
  }
  void Redo() override { Apply(redoRail, redoColumn); }
  MSTR Description() override { return MSTR(L"KRailRestore"); }

 private:
  void Apply(Object* rail, Object* column) {
    // Fresh copies are handed over rather than the stored ones, so the record keeps owning its own
    // copies and can apply them again on a later undo or redo.
    mod->ReplaceReference(krail_ref_rail, CopyOf(rail));
    mod->ReplaceReference(krail_ref_column, CopyOf(column));
    mod->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  }
  KRail* mod;
  Object* undoRail;
  Object* undoColumn;
  Object* redoRail = nullptr;
  Object* redoColumn = nullptr;
};

// The index into this array is the role: 0 is the rail button and 1 the column button.
static const int kRailPickButtons[2] = {IDC_RAIL_PICK_RAIL, IDC_RAIL_PICK_COLUMN};

static void RefreshRailCaptions(KRail* mod, HWND hWnd) {
  // Each pick button is marked by whether a copy is held for its role, not by whether the
  // parameter names a node.
  MarkPickButton(hWnd, IDC_RAIL_PICK_RAIL, mod->railObj != nullptr);
  MarkPickButton(hWnd, IDC_RAIL_PICK_COLUMN, mod->columnObj != nullptr);
}

static void RefreshRailCaptionsIfOpen(KRail* mod) {
  // Only the open rollout has a map, and with it a window; with the rollout closed this does
  // nothing.
  IParamMap2* map = mod->pblock ? mod->pblock->GetMap() : nullptr;
  if (map) RefreshRailCaptions(mod, map->GetHWnd());
}

class KRailDlgProc : public ParamMap2UserDlgProc {
 public:
  explicit KRailDlgProc(KRail* m) : mod(m) {}
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override {
    // Right-click is enabled on both pick buttons so that a held copy can be cleared from a popup.
    // Returning FALSE leaves default dialog handling in place.
    if (msg == WM_INITDIALOG) {
      for (int id : kRailPickButtons) EnableRightClick(hWnd, id);
      RefreshRailCaptions(mod, hWnd);
      return FALSE;
    }
    if (msg != WM_COMMAND) return FALSE;
    int id = LOWORD(wParam);
    // A command from any control other than the two pick buttons is ignored here.
    int role = id == IDC_RAIL_PICK_RAIL ? 0 : id == IDC_RAIL_PICK_COLUMN ? 1 : -1;
    if (role < 0) return FALSE;
    if (HIWORD(wParam) == BN_RIGHTCLICK) {
      // The popup is only offered when the role has a copy. Choosing its first and only entry
      // (result 1) removes that copy as one undo step.
      if (mod->CopyOfRole(role) && ShowPopupMenu(hWnd, {MSTR(L"Clear")}) == 1) mod->RemoveCopy(role);
    } else if (!IsDlgButtonChecked(hWnd, id)) {
      // A click that leaves the pressed button unchecked unchecks both pick buttons.
      for (int button : kRailPickButtons) UncheckButton(hWnd, button);
    }
    // FALSE is returned in every case, so the parameter map still runs its own pick handling.
    return FALSE;
  }
  void DeleteThis() override { delete this; }
  KRail* mod;
};

class KRailAccessor : public PBAccessor {
 public:
  void Set(PB2Value& v, ReferenceMaker* owner, ParamID id, int tabIndex, TimeValue t) override {
    auto* mod = static_cast<KRail*>(owner);
    // Setting either pick parameter to a node, from the rollout or a script, takes a copy of that
    // node. Setting it to no node takes nothing, which is how DelColumn clears the parameter
    // without touching the copies.
    if ((id == pb_rail || id == pb_column) && PickedNode(v)) mod->TakeCopy(id == pb_rail ? 0 : 1, PickedNode(v), t);
    RefreshRailCaptionsIfOpen(mod);
  }
};
static KRailAccessor krail_accessor;

// Only geometry that is or becomes a poly object can serve as a rail or column.
class KRailValidator : public PBValidator {
 public:
  BOOL Validate(PB2Value& v) override {
    if (!PickedNode(v)) return FALSE;
    // The node is judged by its evaluated state at the current time, after its own modifiers, not
    // by its base object.
    Object* obj = PickedNode(v)->EvalWorldState(GetCOREInterface()->GetTime()).obj;
    if (!obj || obj->SuperClassID() != GEOMOBJECT_CLASS_ID) return FALSE;
    return obj->IsSubClassOf(polyObjectClassID) || obj->CanConvertToType(polyObjectClassID);
  }
};
static KRailValidator krail_validator;

class KRailClassDesc : public BvnClassDesc {
 public:
  KRailClassDesc() : BvnClassDesc({_T("K_Rail"), IDS_K_RAIL, OSM_CLASS_ID, KRAIL_CLASS_ID}) {}
  void* Create(BOOL) override { return new KRail(); }
};

ClassDesc2* GetKRailDesc() {
  static KRailClassDesc desc;
  return &desc;
}

// The ids and names here must stay in step with the dispatch switch; each function takes no
// arguments and returns nothing.
static FPInterfaceDesc krail_interface(
    KRAIL_INTERFACE_ID, _T("KRailInterface"), 0, GetKRailDesc(), FP_MIXIN,
    krail_delcolumn, _T("DelColumn"), 0, TYPE_VOID, 0, 0,
    krail_suspend, _T("Suspend"), 0, TYPE_VOID, 0, 0,
    krail_resume, _T("Resume"), 0, TYPE_VOID, 0, 0,
    p_end);

FPInterfaceDesc* KRailInterface::GetDesc() { return &krail_interface; }

// Both pick parameters go through the validator before the accessor sees them. wiseSeg and reverse
// have no control in the rollout and can only be set from scripts.
static ParamBlockDesc2 krail_param_blk(
    krail_params, _T("params"), 0, GetKRailDesc(), P_AUTO_CONSTRUCT + P_AUTO_UI, krail_ref_pblock,
    IDD_K_RAIL, IDS_PARAMETERS, 0, 0, nullptr,
    pb_rail, _T("rail"), TYPE_INODE, P_RESET_DEFAULT + P_NO_AUTO_LABELS, 0,
      p_ui, TYPE_PICKNODEBUTTON, IDC_RAIL_PICK_RAIL,
      p_prompt, IDS_PICK_RAIL_PROMPT,
      p_validator, &krail_validator,
      p_accessor, &krail_accessor,
      p_end,
    pb_column, _T("column"), TYPE_INODE, P_RESET_DEFAULT + P_NO_AUTO_LABELS, 0,
      p_ui, TYPE_PICKNODEBUTTON, IDC_RAIL_PICK_COLUMN,
      p_prompt, IDS_PICK_COLUMN_PROMPT,
      p_validator, &krail_validator,
      p_accessor, &krail_accessor,
      p_end,
    pb_gap, _T("gap"), TYPE_FLOAT, P_ANIMATABLE + P_RESET_DEFAULT, 0,
      p_default, kRailDefaults.gap, p_range, -1000.0f, 1000.0f,
      p_ui, TYPE_SPINNER, EDITTYPE_UNIVERSE, IDC_RAIL_GAP_EDIT, IDC_RAIL_GAP_SPIN, 0.1f,
      p_end,
    pb_offset, _T("offset"), TYPE_FLOAT, P_ANIMATABLE + P_RESET_DEFAULT, 0,
      p_default, kRailDefaults.offset, p_range, -1000.0f, 1000.0f,
      p_ui, TYPE_SPINNER, EDITTYPE_UNIVERSE, IDC_RAIL_OFFSET_EDIT, IDC_RAIL_OFFSET_SPIN, 0.1f,
      p_end,
    pb_stretch, _T("stretch"), TYPE_FLOAT, P_ANIMATABLE + P_RESET_DEFAULT, 0,
      p_default, kRailDefaults.stretch, p_range, 0.1f, 10.0f,
      p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, IDC_RAIL_STRETCH_EDIT, IDC_RAIL_STRETCH_SPIN, 0.01f,
      p_end,
    pb_segs, _T("segs"), TYPE_INT, P_ANIMATABLE + P_RESET_DEFAULT, 0,
      p_default, kRailDefaults.segs, p_range, 1, 1000,
      p_ui, TYPE_SPINNER, EDITTYPE_INT, IDC_RAIL_SEGS_EDIT, IDC_RAIL_SEGS_SPIN, 1.0f,
      p_end,
    pb_interpseg, _T("interpSeg"), TYPE_BOOL, P_RESET_DEFAULT, 0,
      p_default, BOOL(kRailDefaults.interpSeg),
      p_ui, TYPE_SINGLECHEKBOX, IDC_RAIL_INTERPSEG,
      p_end,
    pb_wiseseg, _T("wiseSeg"), TYPE_BOOL, P_RESET_DEFAULT, 0,
      p_default, BOOL(kRailDefaults.wiseSeg),
      p_end,
    pb_integer, _T("integer"), TYPE_BOOL, P_RESET_DEFAULT, 0,
      p_default, BOOL(kRailDefaults.integer),
      p_ui, TYPE_SINGLECHEKBOX, IDC_RAIL_INTEGER,
      p_end,
    pb_reverse, _T("reverse"), TYPE_BOOL, P_RESET_DEFAULT, 0,
      p_default, BOOL(kRailDefaults.reverse),
      p_end,
    pb_scale, _T("scale"), TYPE_FLOAT, P_ANIMATABLE + P_RESET_DEFAULT, 0,
      p_default, kRailDefaults.scale, p_range, 0.1f, 10.0f,
      p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, IDC_RAIL_SCALE_EDIT, IDC_RAIL_SCALE_SPIN, 0.01f,
      p_end,
    p_end);

KRail::KRail() {
  // The three multi-materials are created at once, so MtlOfRole is non-null for a first pick and
  // Combine has a target.
  GetKRailDesc()->MakeAutoParamBlocks(this);
  ReplaceReference(krail_ref_railmtl, NewDefaultMultiMtl());
  ReplaceReference(krail_ref_columnmtl, NewDefaultMultiMtl());
  ReplaceReference(krail_ref_mtl, NewDefaultMultiMtl());
}

void KRail::BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) {
  // The host pointer is stored before the rollout opens. The custom dialog procedure can only be
  // attached after BeginModifierEdit has created the map.
  krail_ip = ip;
  BeginModifierEdit(this, GetKRailDesc(), ip, flags, prev);
  if (IParamMap2* map = pblock ? pblock->GetMap() : nullptr) map->SetUserDlgProc(new KRailDlgProc(this));
}

// The material ids the faces of mesh use, each taken modulo count, ascending.
static std::vector<int> UsedIds(const MNMesh& mesh, int count) {
  // Dead faces are skipped, and the set both removes duplicates and sorts. For example, with count
  // 3 the ids 1, 4 and 7 all reduce to 1 and give {1}.
  std::set<int> used;
  for (int f = 0; f < mesh.numf; ++f)
    if (!mesh.F(f)->GetFlag(MN_DEAD)) used.insert(mesh.F(f)->material % count);
  return std::vector<int>(used.begin(), used.end());
}

// Fills roleMtl with the sub-materials the copy's faces show and renumbers the faces to
// index them: a multi-material gives the slots its faces use, in ascending id order;
// any other material, or a new one named defaultName, becomes the single slot.
static void TakeMaterials(INode* node, MNMesh& mesh, MultiMtl* roleMtl, const MCHAR* defaultName) {
  // The role material is emptied first, so a new pick replaces the old slots instead of adding to
  // them.
  roleMtl->SetNumSubMtls(0);
  Mtl* nodeMtl = node->GetMtl();
  int count = nodeMtl ? nodeMtl->NumSubMtls() : 0;
  // The multi-material path needs at least one sub-material. A multi-material with none falls
  // through and becomes the single slot itself.
  if (nodeMtl && nodeMtl->ClassID() == Class_ID(MULTI_CLASS_ID, 0) && count > 0) {
    std::vector<int> used = UsedIds(mesh, count);
    std::vector<int> position(static_cast<size_t>(count), 0);
    roleMtl->SetNumSubMtls(static_cast<int>(used.size()));
    for (size_t i = 0; i < used.size(); ++i) {
      // For example, with a five-slot node material whose faces use ids 1 and 3, slot 0 gets
      // sub-material 1 and slot 1 gets sub-material 3. position then maps 1 to 0 and 3 to 1 for
      // the renumbering below.
      position[static_cast<size_t>(used[i])] = static_cast<int>(i);
      MSTR slotName = nodeMtl->GetSubMtlSlotName(used[i], false);
      roleMtl->SetSubMtlAndName(static_cast<int>(i), nodeMtl->GetSubMtl(used[i]), slotName);
    }
    for (int f = 0; f < mesh.numf; ++f) mesh.F(f)->material = static_cast<MtlID>(position[mesh.F(f)->material % count]);
    return;
  }
  // Without a multi-material, the node's whole material, or a fresh standard material named
  // defaultName when it has none, fills slot 0, and every face gets id 0.
  Mtl* single = nodeMtl;
  if (!single) {
    StdMat2* fresh = NewDefaultStdMat();
    fresh->SetName(defaultName);
    single = fresh;
  }
  roleMtl->SetNumSubMtls(1);
  roleMtl->SetSubMtl(0, single);
  for (int f = 0; f < mesh.numf; ++f) mesh.F(f)->material = 0;
}

void KRail::TakeCopy(int role, INode* node, TimeValue t) {
  // The record is put only when a hold is already open; the pick itself does not begin one.
  if (theHold.Holding()) theHold.Put(new KRailRestore(this));
  // The validator has already checked that the object is geometry.
  PolyObject* copy = NodeToPolyObject(node, t, false);
  ReplaceReference(role == 0 ? krail_ref_rail : krail_ref_column, copy);
  // If the column material has been dropped, it is recreated before TakeMaterials writes into it.
  if (role == 1 && !columnMtl) ReplaceReference(krail_ref_columnmtl, NewDefaultMultiMtl());
  // The materials are taken from the picked node, while the ids renumbered are those of the new
  // copy, so the copy's ids index the role material.
  if (copy && MtlOfRole(role)) TakeMaterials(node, copy->mm, MtlOfRole(role), role == 0 ? _T("Rail Mat") : _T("Column Mat"));
  CombineAndAssign();
}

// Shifts the faces' ids so that the smallest becomes first.
static void ShiftIds(MNMesh& mesh, int first) {
  // Only live faces decide the smallest id, but every face is shifted. For example, ids {2, 3, 5}
  // with first 4 become {4, 5, 7}. A mesh with no live face is left as it is.
  int smallest = -1;
  for (int f = 0; f < mesh.numf; ++f)
    if (!mesh.F(f)->GetFlag(MN_DEAD) && (smallest < 0 || mesh.F(f)->material < smallest)) smallest = mesh.F(f)->material;
  if (smallest < 0) return;
  for (int f = 0; f < mesh.numf; ++f) mesh.F(f)->material = static_cast<MtlID>(mesh.F(f)->material - smallest + first);
}

static void AppendSubMaterials(MultiMtl* to, MultiMtl* from) {
  // Slots are appended after whatever the target already has, with their slot names. A null source
  // adds nothing.
  if (!from) return;
  for (int i = 0; i < from->NumSubMtls(); ++i) {
    MSTR slotName = from->GetSubMtlSlotName(i, false);
    to->SetSubMtlAndName(to->NumSubMtls(), from->GetSubMtl(i), slotName);
  }
}

void KRail::Combine() {
  // mtl is rebuilt from nothing on every call, so it always reflects the current copies and role
  // materials.
  if (!mtl) ReplaceReference(krail_ref_mtl, NewDefaultMultiMtl());
  mtl->SetNumSubMtls(0);
  // Without a rail, mtl stays empty and the column is not renumbered. A column is only combined
  // after a rail.
  if (!railObj) return;
  ShiftIds(railObj->mm, 0);
  AppendSubMaterials(mtl, railMtl);
  if (!columnObj) return;
  // The column's ids start right after the rail's slots. For example, a rail with 2 slots and a
  // column with 3 gives rail ids 0 and 1, column ids 2 to 4, and 5 slots in mtl. Because ShiftIds
  // measures from the current smallest id, calling Combine again re-bases the column correctly.
  ShiftIds(columnObj->mm, mtl->NumSubMtls());
  AppendSubMaterials(mtl, columnMtl);
}

void KRail::CombineAndAssign() {
  // This can put a second record into a hold that TakeCopy has already written to in the same
  // step.
  if (theHold.Holding()) theHold.Put(new KRailRestore(this));
  Combine();
  // Picked in the rollout or set from a script, the carriers show the picked materials.
  for (INode* carrier : NodesCarrying(this)) carrier->SetMtl(mtl);
}

void KRail::RemoveCopy(int role) {
  // The removal opens and accepts its own hold, so it forms one undo step on its own.
  theHold.Begin();
  theHold.Put(new KRailRestore(this));
  ReplaceReference(role == 0 ? krail_ref_rail : krail_ref_column, nullptr);
  // The role gets a new, empty multi-material instead of null, so a later pick has a material to
  // fill.
  ReplaceReference(role == 0 ? krail_ref_railmtl : krail_ref_columnmtl, NewDefaultMultiMtl());
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  RefreshRailCaptionsIfOpen(this);
  theHold.Accept(_T("Remove Columns"));
}

void KRail::DelColumn() {
  theHold.Begin();
  theHold.Put(new KRailRestore(this));
  // Clearing the parameter reaches the accessor with no node, so it takes no copy and only
  // refreshes the captions.
  if (pblock) pblock->SetValue(pb_column, GetCOREInterface()->GetTime(), static_cast<INode*>(nullptr));
  ReplaceReference(krail_ref_column, nullptr);
  // Combine, not CombineAndAssign, so mtl is rebuilt from the rail alone while the nodes keep the
  // material they already have.
  Combine();
  RefreshRailCaptionsIfOpen(this);
  GetCOREInterface()->RedrawViews(GetCOREInterface()->GetTime());
  theHold.Accept(_T("Delete Column"));
}

static bvn::RailParams ReadRailParams(IParamBlock2* pb, TimeValue t, Interval& iv) {
  bvn::RailParams p;
  // The boolean parameters are read into ints and converted below. Each GetValue narrows iv to the
  // value's validity.
  int interpSeg = 0, wiseSeg = 0, integer = 0, reverse = 0;
  pb->GetValue(pb_gap, t, p.gap, iv);
  pb->GetValue(pb_offset, t, p.offset, iv);
  pb->GetValue(pb_stretch, t, p.stretch, iv);
  pb->GetValue(pb_segs, t, p.segs, iv);
  pb->GetValue(pb_interpseg, t, interpSeg, iv);
  pb->GetValue(pb_wiseseg, t, wiseSeg, iv);
  pb->GetValue(pb_integer, t, integer, iv);
  pb->GetValue(pb_reverse, t, reverse, iv);
  pb->GetValue(pb_scale, t, p.scale, iv);
  p.interpSeg = interpSeg != 0;
  p.wiseSeg = wiseSeg != 0;
  p.integer = integer != 0;
  p.reverse = reverse != 0;
  return p;
}

void KRail::ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node) {
  // A suspended modifier or a missing input leaves the object as it came.
  if (suspended || !pblock || !os->obj) return;
  Interval iv = FOREVER;
  bvn::RailParams params = ReadRailParams(pblock, t, iv);
  // Without a rail copy nothing is built, whether or not a column is held.
  if (!railObj) return;
  // A shape that is not (and cannot become) a spline shape passes through.
  SplineShape* shape = nullptr;
  // A converted shape is a new object owned here. It is deleted right after building, while the
  // original input object is left alone.
  if (os->obj->ClassID() == splineShapeClassID) shape = static_cast<SplineShape*>(os->obj);
  else if (os->obj->CanConvertToType(splineShapeClassID))
    shape = static_cast<SplineShape*>(os->obj->ConvertToType(t, splineShapeClassID));
  if (!shape) return;
  auto* railing = new PolyObject();
  bvn::Status status =
      bvn::BuildRail(shape->shape, railObj->mm, columnObj ? &columnObj->mm : nullptr, params, railing->mm);
  if (shape != os->obj) shape->DeleteThis();
  // The status is shown on every build, successful or not.
  ShowStatus(_T("K_Rail"), status);
  // On failure the unused railing is freed and the input object stays in place.
  if (!status) {
    railing->DeleteThis();
    return;
  }
  // On success the railing replaces the shape as the object passed on up the stack.
  os->obj = railing;
}
