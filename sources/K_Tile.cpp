// K_Tile: covers a roof surface with copies of picked tile objects (cap, pan, ridge,
// eave and drip tiles; the cap tile is required). It lays the tiles out only when the
// user asks ("Update" in the rollout or the scripted Update) and keeps the result in
// its per-object local data, re-delivering it at every other evaluation. The output is
// always a triangle mesh; objects that are not geometry pass through.
#include <tchar.h>
#include <memory>
#include <vector>

#include "engines/tile_layout.h"
#include "frame/block_owner.h"
#include "frame/channels.h"
#include "frame/class_desc.h"
#include "frame/edit_params.h"
#include "frame/poly_glue.h"
#include "frame/status_prompt.h"
#include "frame/ui_helpers.h"
#include "hold.h"
#include "ioapi.h"
#include "ifnpub.h"
#include "inode.h"
#include "iparamm2.h"
#include "polyobj.h"
#include "triobj.h"
#include "util/geom_helpers.h"
#include "worker/progress_prompt.h"

#define KTILE_CLASS_ID Class_ID(0x06825DEA, 0x60DB6737)
#define KTILE_INTERFACE_ID Interface_ID(0x107367FD, 0x3E897F99)

enum { ktile_params };
enum {
  pb_captile, pb_pantile, pb_ridgetile, pb_eavetile, pb_driptile,
  pb_embedh, pb_embedv, pb_capofs, pb_ridgeemb, pb_ridgeofs, pb_scale, pb_ridgesmth, pb_hshaped
};
enum { ktile_update };

// Five roles, in the order of their node parameters; the tile copies are references
// 1 to 5 and the picked nodes 6 to 10.
static const int kTileRoles = 5;
static const int kTileCopyRef = 1;
static const int kTileNodeRef = 6;
// Local data chunks: the stored result (only when there is one) and the request flag.
static const unsigned short kTileMeshChunk = 0x100;
static const unsigned short kTileChangedChunk = 0x101;
static const int kTilePickButtons[kTileRoles] = {IDC_TILE_PICK_CAP, IDC_TILE_PICK_PAN, IDC_TILE_PICK_RIDGE,
                                                 IDC_TILE_PICK_EAVE, IDC_TILE_PICK_DRIP};

// Every default is written once, in the layout's parameters.
static const bvn::TileParams kTileDefaults;

// The host interface while the rollout is open.
static IObjParam* ktile_ip = nullptr;

// The stored layout of one modified object: the tiles of its last "Update" (null before
// the first) and whether a new layout is due at the next evaluation. It is shared, so the
// modifier and its undo records can ask whether it still exists: the host deletes local
// data with its context (the modifier deleted, the node deleted) whatever refers to it.
struct TileLayout {
  std::unique_ptr<MNMesh> mesh;
  BYTE changed = 0;
  // Takes ownership of the new mesh (null drops the stored one).
  void SetMesh(MNMesh* newMesh) {
    if (newMesh != mesh.get()) mesh.reset(newMesh);
  }
};

class KTileLocalData : public LocalModData {
 public:
  std::shared_ptr<TileLayout> layout = std::make_shared<TileLayout>();

  // A clone keeps the stored tiles but never inherits a pending request.
  LocalModData* Clone() override {
    auto* copy = new KTileLocalData();
    if (layout->mesh) copy->layout->mesh = std::make_unique<MNMesh>(*layout->mesh);
    return copy;
  }
};

// Undo and redo of "Update" for one object: the stored tiles and flag before it, and after
// it once undone. A layout that has gone with its object is left alone.
class KTileRestore : public RestoreObj {
 public:
  explicit KTileRestore(const std::shared_ptr<TileLayout>& data)
      : layout(data), undoMesh(CopyOf(data->mesh.get())), undoChanged(data->changed) {}
  void Restore(int isUndo) override {
    std::shared_ptr<TileLayout> live = layout.lock();
    if (!live) return;
    if (isUndo) {
      redoMesh.reset(CopyOf(live->mesh.get()));
      redoChanged = live->changed;
    }
    live->SetMesh(CopyOf(undoMesh.get()));
    live->changed = undoChanged;
  }
  void Redo() override {
    std::shared_ptr<TileLayout> live = layout.lock();
    if (!live) return;
    live->SetMesh(CopyOf(redoMesh.get()));
    live->changed = redoChanged;
  }
  MSTR Description() override { return MSTR(L"KTileRestore"); }

  std::weak_ptr<TileLayout> layout;
  std::unique_ptr<MNMesh> undoMesh, redoMesh;
  BYTE undoChanged;
  BYTE redoChanged = 0;

 private:
  static MNMesh* CopyOf(const MNMesh* mesh) { return mesh ? new MNMesh(*mesh) : nullptr; }
};

class KTileInterface : public FPMixinInterface {
 public:
  virtual void Update() = 0;
  FPInterfaceDesc* GetDesc() override;

 protected:
  FPStatus _dispatch_fn(FunctionID fid, TimeValue t, FPValue& result, FPParams* p) override {
    if (fid != ktile_update) return FPS_NO_SUCH_FUNCTION;
    Update();
    return FPS_OK;
  }
};

class KTile : public BlockOwner<Modifier>, public KTileInterface {
 public:
  Object* tileObj[kTileRoles] = {};  // cap, pan, ridge, eave, drip copies
  INode* tileNode[kTileRoles] = {};
  // Until a context takes it, the modifier holds the local data of its first object.
  std::unique_ptr<KTileLocalData> unattached;
  // The layouts of the objects this modifier has seen, as the host keeps them: "Update"
  // asks each one still there for a new layout.
  std::vector<std::weak_ptr<TileLayout>> layouts;

  KTile();
  Class_ID ClassID() override { return KTILE_CLASS_ID; }
  void GetClassName(MSTR& s, bool) const override { s = L"K_Tile"; }
  const MCHAR* GetObjectName(bool) const override { return GetResString(IDS_K_TILE); }

  ChannelMask ChannelsUsed() override { return kModifierChannelsUsed; }
  ChannelMask ChannelsChanged() override { return kModifierChannelsChanged; }
  Interval LocalValidity(TimeValue) override { return NEVER; }
  Class_ID InputType() override { return defObjectClassID; }
  void ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node) override;

  int NumRefs() override { return kTileNodeRef + kTileRoles; }
  ReferenceTarget* GetReference(int i) override {
    if (i >= kTileNodeRef && i < kTileNodeRef + kTileRoles) return tileNode[i - kTileNodeRef];
    if (i >= kTileCopyRef && i < kTileCopyRef + kTileRoles) return tileObj[i - kTileCopyRef];
    return BlockOwner::GetReference(i);
  }
  void SetReference(int i, ReferenceTarget* r) override {
    if (i >= kTileNodeRef && i < kTileNodeRef + kTileRoles)
      tileNode[i - kTileNodeRef] = static_cast<INode*>(r);
    else if (i >= kTileCopyRef && i < kTileCopyRef + kTileRoles)
      tileObj[i - kTileCopyRef] = static_cast<Object*>(r);
    else
      BlockOwner::SetReference(i, r);
  }
  // Deleted tile copies are forgotten; picked nodes are left to the block.
  RefResult NotifyRefChanged(const Interval& iv, ReferenceTarget* hTarget, PartID& part, RefMessage message,
                             BOOL propagate) override {
    if (message == REFMSG_TARGET_DELETED)
      for (Object*& copy : tileObj)
        if (copy == hTarget) copy = nullptr;
    return BlockOwner::NotifyRefChanged(iv, hTarget, part, message, propagate);
  }
  BaseInterface* GetInterface(Interface_ID id) override {
    if (id == KTILE_INTERFACE_ID) return static_cast<KTileInterface*>(this);
    return BlockOwner::GetInterface(id);
  }

  void Update() override;
  bool HasCapTile() const { return tileObj[0] != nullptr; }
  // Drops a role's tile copy and node without touching the block or the stored layout.
  void ClearRole(int role) {
    ReplaceReference(kTileCopyRef + role, nullptr);
    ReplaceReference(kTileNodeRef + role, nullptr);
  }

  void BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) override;
  void EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) override {
    EndModifierEdit(this, GetKTileDesc(), ip, flags, next);
    ktile_ip = nullptr;
  }
  ReferenceTarget* Clone(RemapDir& remap) override;

  // The references are saved by the host; the modifier keeps nothing else of its own.
  IOResult Save(ISave*) override { return IO_OK; }
  IOResult Load(ILoad*) override { return IO_OK; }
  IOResult SaveLocalData(ISave* isave, LocalModData* data) override;
  IOResult LoadLocalData(ILoad* iload, LocalModData** pld) override;

 private:
  bvn::TileParams ReadParams(TimeValue t, Interval& iv);
  TileLayout& TakeLocalData(ModContext& mc);
  void Remember(const std::shared_ptr<TileLayout>& layout);
  std::vector<std::shared_ptr<TileLayout>> LiveLayouts();
  void BuildStep(MNMesh& mesh, TimeValue t, const bvn::TileParams& params, TileLayout& layout);
  void RefreshTileCopies(TimeValue t);
};

// Captions tell which roles hold a tile; "Update" needs the cap tile.
static void RefreshTileButtons(KTile* mod, HWND hWnd) {
  for (int role = 0; role < kTileRoles; ++role)
    MarkPickButton(hWnd, kTilePickButtons[role], mod->tileObj[role] != nullptr);
  // "Update" is a plain push button: custom-button calls would not reach it.
  EnableWindow(GetDlgItem(hWnd, IDC_TILE_UPDATE), mod->HasCapTile());
}

// A smoothed ridge has no embedding of its own.
static void RefreshRidgeRow(HWND hWnd, BOOL ridgeSmth) {
  EnableSpinnerRow(hWnd, IDC_TILE_RIDGEEMB_LABEL, IDC_TILE_RIDGEEMB_EDIT, IDC_TILE_RIDGEEMB_SPIN, !ridgeSmth);
}

// H-shaped pavement is laid from cap tiles alone.
static void RefreshHShapedButtons(HWND hWnd, BOOL hshaped) {
  EnableCustButton(hWnd, IDC_TILE_PICK_PAN, !hshaped);
  EnableCustButton(hWnd, IDC_TILE_PICK_EAVE, !hshaped);
  EnableCustButton(hWnd, IDC_TILE_PICK_DRIP, !hshaped);
}

static int TileRoleOfButton(int id) {
  for (int role = 0; role < kTileRoles; ++role)
    if (kTilePickButtons[role] == id) return role;
  return -1;
}

class KTileDlgProc : public ParamMap2UserDlgProc {
 public:
  explicit KTileDlgProc(KTile* m) : mod(m) {}
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_INITDIALOG) {
      for (int id : kTilePickButtons) EnableRightClick(hWnd, id);
      if (mod->pblock) {
        RefreshRidgeRow(hWnd, mod->pblock->GetInt(pb_ridgesmth, t));
        RefreshHShapedButtons(hWnd, mod->pblock->GetInt(pb_hshaped, t));
      }
      RefreshTileButtons(mod, hWnd);
      return FALSE;
    }
    if (msg != WM_COMMAND) return FALSE;
    int id = LOWORD(wParam);
    if (id == IDC_TILE_UPDATE) {
      mod->Update();
      return FALSE;
    }
    int role = TileRoleOfButton(id);
    if (role < 0) return FALSE;
    if (HIWORD(wParam) == BN_RIGHTCLICK)
      OfferClear(hWnd, role);
    else if (!IsDlgButtonChecked(hWnd, id))
      for (int button : kTilePickButtons) UncheckButton(hWnd, button);
    return FALSE;
  }
  void DeleteThis() override { delete this; }
  KTile* mod;

 private:
  void OfferClear(HWND hWnd, int role) {
    if (!mod->tileObj[role] && !mod->tileNode[role]) return;
    if (ShowPopupMenu(hWnd, {MSTR(L"Clear")}) != 1) return;
    mod->ClearRole(role);
    RefreshTileButtons(mod, hWnd);
  }
};

class KTileAccessor : public PBAccessor {
 public:
  void Set(PB2Value& v, ReferenceMaker* owner, ParamID id, int tabIndex, TimeValue t) override {
    auto* mod = static_cast<KTile*>(owner);
    if (id >= pb_captile && id <= pb_driptile) {
      mod->ReplaceReference(kTileNodeRef + id, PickedNode(v));
      // The tile keeps its scene orientation and scale but sits at its own pivot.
      if (PolyObject* copy = NodeToPolyObject(PickedNode(v), t, true)) mod->ReplaceReference(kTileCopyRef + id, copy);
    }
    IParamMap2* map = mod->pblock ? mod->pblock->GetMap() : nullptr;
    if (!map) return;
    HWND hWnd = map->GetHWnd();
    if (id == pb_ridgesmth) RefreshRidgeRow(hWnd, v.i);
    if (id == pb_hshaped) RefreshHShapedButtons(hWnd, v.i);
    RefreshTileButtons(mod, hWnd);
  }
};
static KTileAccessor ktile_accessor;

class KTileClassDesc : public BvnClassDesc {
 public:
  KTileClassDesc() : BvnClassDesc({_T("K_Tile"), IDS_K_TILE, OSM_CLASS_ID, KTILE_CLASS_ID}) {}
  void* Create(BOOL) override { return new KTile(); }
};

ClassDesc2* GetKTileDesc() {
  static KTileClassDesc desc;
  return &desc;
}

static FPInterfaceDesc ktile_interface(
    KTILE_INTERFACE_ID, _T("KTileInterface"), 0, GetKTileDesc(), FP_MIXIN,
    ktile_update, _T("Update"), 0, TYPE_VOID, 0, 0,
    p_end);

FPInterfaceDesc* KTileInterface::GetDesc() { return &ktile_interface; }

#define KTILE_NODE_ROW(id, name, button)                                    \
  id, _T(name), TYPE_INODE, P_RESET_DEFAULT + P_NO_AUTO_LABELS, 0,          \
      p_ui, TYPE_PICKNODEBUTTON, button, p_prompt, IDS_PICK_TILE_PROMPT,    \
      p_sclassID, GEOMOBJECT_CLASS_ID, p_accessor, &ktile_accessor, p_end

static ParamBlockDesc2 ktile_param_blk(
    ktile_params, _T("params"), 0, GetKTileDesc(), P_AUTO_CONSTRUCT + P_AUTO_UI, 0,
    IDD_K_TILE, IDS_PARAMETERS, 0, 0, nullptr,
    KTILE_NODE_ROW(pb_captile, "capTile", IDC_TILE_PICK_CAP),
    KTILE_NODE_ROW(pb_pantile, "panTile", IDC_TILE_PICK_PAN),
    KTILE_NODE_ROW(pb_ridgetile, "ridgeTile", IDC_TILE_PICK_RIDGE),
    KTILE_NODE_ROW(pb_eavetile, "eaveTile", IDC_TILE_PICK_EAVE),
    KTILE_NODE_ROW(pb_driptile, "dripTile", IDC_TILE_PICK_DRIP),
    pb_embedh, _T("embedH"), TYPE_FLOAT, P_RESET_DEFAULT, 0,
      p_default, kTileDefaults.embedH, p_range, 0.0f, 100.0f,
      p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, IDC_TILE_EMBEDH_EDIT, IDC_TILE_EMBEDH_SPIN, 1.0f,
      p_end,
    pb_embedv, _T("embedV"), TYPE_FLOAT, P_RESET_DEFAULT, 0,
      p_default, kTileDefaults.embedV, p_range, 0.0f, 100.0f,
      p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, IDC_TILE_EMBEDV_EDIT, IDC_TILE_EMBEDV_SPIN, 1.0f,
      p_end,
    pb_capofs, _T("capOfs"), TYPE_FLOAT, P_RESET_DEFAULT, 0,
      p_default, kTileDefaults.capOfs, p_range, 0.0f, 100.0f,
      p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, IDC_TILE_CAPOFS_EDIT, IDC_TILE_CAPOFS_SPIN, 1.0f,
      p_end,
    pb_ridgeemb, _T("ridgeEmb"), TYPE_FLOAT, P_RESET_DEFAULT, 0,
      p_default, kTileDefaults.ridgeEmb, p_range, 0.0f, 50.0f,
      p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, IDC_TILE_RIDGEEMB_EDIT, IDC_TILE_RIDGEEMB_SPIN, 1.0f,
      p_end,
    pb_ridgeofs, _T("ridgeOfs"), TYPE_FLOAT, P_RESET_DEFAULT, 0,
      p_default, kTileDefaults.ridgeOfs, p_range, 0.0f, 100.0f,
      p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, IDC_TILE_RIDGEOFS_EDIT, IDC_TILE_RIDGEOFS_SPIN, 1.0f,
      p_end,
    pb_scale, _T("scale"), TYPE_FLOAT, P_RESET_DEFAULT, 0,
      p_default, kTileDefaults.scale, p_range, 0.1f, 10.0f,
      p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, IDC_TILE_SCALE_EDIT, IDC_TILE_SCALE_SPIN, 0.1f,
      p_end,
    pb_ridgesmth, _T("ridgeSmth"), TYPE_BOOL, P_RESET_DEFAULT, 0,
      p_default, BOOL(kTileDefaults.ridgeSmth),
      p_ui, TYPE_SINGLECHEKBOX, IDC_TILE_RIDGESMTH,
      p_accessor, &ktile_accessor,
      p_end,
    pb_hshaped, _T("hshaped"), TYPE_BOOL, P_RESET_DEFAULT, 0,
      p_default, BOOL(kTileDefaults.hshaped),
      p_ui, TYPE_SINGLECHEKBOX, IDC_TILE_HSHAPED,
      p_accessor, &ktile_accessor,
      p_end,
    p_end);

KTile::KTile() : unattached(new KTileLocalData()) { GetKTileDesc()->MakeAutoParamBlocks(this); }

ReferenceTarget* KTile::Clone(RemapDir& remap) {
  auto* copy = new KTile();
  for (int role = 0; role < kTileRoles; ++role) {
    copy->ReplaceReference(kTileCopyRef + role, remap.CloneRef(tileObj[role]));
    // Picked nodes are scene objects: the copy refers to the same ones.
    copy->ReplaceReference(kTileNodeRef + role, tileNode[role]);
  }
  // The copy starts with the layout seen last, as its first object's.
  std::vector<std::shared_ptr<TileLayout>> live = LiveLayouts();
  if (!live.empty() && live.back()->mesh) copy->unattached->layout->mesh = std::make_unique<MNMesh>(*live.back()->mesh);
  else if (unattached && unattached->layout->mesh)
    copy->unattached->layout->mesh = std::make_unique<MNMesh>(*unattached->layout->mesh);
  return CloneInto(copy, remap);
}

IOResult KTile::SaveLocalData(ISave* isave, LocalModData* data) {
  auto* tileData = static_cast<KTileLocalData*>(data);
  if (!tileData) return IO_OK;
  const TileLayout& layout = *tileData->layout;
  if (layout.mesh) {
    isave->BeginChunk(kTileMeshChunk);
    IOResult res = layout.mesh->Save(isave);
    isave->EndChunk();
    if (res != IO_OK) return res;
  }
  isave->BeginChunk(kTileChangedChunk);
  IOResult res = isave->Write(&layout.changed, sizeof(layout.changed), nullptr);
  isave->EndChunk();
  return res;
}

// A damaged chunk leaves the object without a stored result rather than with half of one.
IOResult KTile::LoadLocalData(ILoad* iload, LocalModData** pld) {
  auto loaded = std::make_unique<KTileLocalData>();
  IOResult res;
  while ((res = iload->OpenChunk()) == IO_OK) {
    if (iload->CurChunkID() == kTileMeshChunk) {
      auto mesh = std::make_unique<MNMesh>();
      res = mesh->Load(iload);
      if (res != IO_OK) return res;
      loaded->layout->SetMesh(mesh.release());
    } else if (iload->CurChunkID() == kTileChangedChunk) {
      BYTE flag = 0;
      res = iload->Read(&flag, sizeof(flag), nullptr);
      if (res != IO_OK) return res;
      loaded->layout->changed = flag ? 1 : 0;
    }
    iload->CloseChunk();
  }
  if (res == IO_ERROR) return res;
  Remember(loaded->layout);
  *pld = loaded.release();
  return IO_OK;
}

void KTile::BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) {
  ktile_ip = ip;
  BeginModifierEdit(this, GetKTileDesc(), ip, flags, prev);
  if (IParamMap2* map = pblock ? pblock->GetMap() : nullptr) map->SetUserDlgProc(new KTileDlgProc(this));
}

static void ShowTilePrompt(int textId) {
  const MCHAR* text = GetResString(textId);
  if (Interface* ip = GetCOREInterface(); ip && text) ip->DisplayTempPrompt(text, 5000);
}

void KTile::Update() {
  // Without a cap tile the request clears the stored tiles: say why nothing is laid.
  if (!HasCapTile()) ShowTilePrompt(IDS_TILE_NEEDS_CAP);
  // Every object the modifier is on, evaluated yet or not, and any it has seen.
  struct Collect : ModContextEnumProc {
    KTile* mod;
    explicit Collect(KTile* m) : mod(m) {}
    BOOL proc(ModContext* mc) override {
      mod->TakeLocalData(*mc);
      return TRUE;
    }
  } collect(this);
  EnumModContexts(&collect);
  std::vector<std::shared_ptr<TileLayout>> targets = LiveLayouts();
  if (targets.empty() && unattached) targets.push_back(unattached->layout);  // not applied yet
  if (targets.empty()) {
    ShowTilePrompt(IDS_TILE_NO_OBJECT);
    return;
  }
  theHold.Begin();
  for (const std::shared_ptr<TileLayout>& layout : targets) {
    theHold.Put(new KTileRestore(layout));
    layout->changed = 1;
  }
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  theHold.Accept(_T("Update"));
}

void KTile::Remember(const std::shared_ptr<TileLayout>& layout) {
  LiveLayouts();  // drops the ones gone
  for (const std::weak_ptr<TileLayout>& known : layouts)
    if (known.lock() == layout) return;
  layouts.push_back(layout);
}

std::vector<std::shared_ptr<TileLayout>> KTile::LiveLayouts() {
  std::vector<std::shared_ptr<TileLayout>> live;
  std::erase_if(layouts, [&](const std::weak_ptr<TileLayout>& known) {
    std::shared_ptr<TileLayout> layout = known.lock();
    if (layout) live.push_back(layout);
    return !layout;
  });
  return live;
}

bvn::TileParams KTile::ReadParams(TimeValue t, Interval& iv) {
  bvn::TileParams p;
  int ridgeSmth = 0, hshaped = 0;
  pblock->GetValue(pb_embedh, t, p.embedH, iv);
  pblock->GetValue(pb_embedv, t, p.embedV, iv);
  pblock->GetValue(pb_capofs, t, p.capOfs, iv);
  pblock->GetValue(pb_ridgeemb, t, p.ridgeEmb, iv);
  pblock->GetValue(pb_ridgeofs, t, p.ridgeOfs, iv);
  pblock->GetValue(pb_scale, t, p.scale, iv);
  pblock->GetValue(pb_ridgesmth, t, ridgeSmth, iv);
  pblock->GetValue(pb_hshaped, t, hshaped, iv);
  p.ridgeSmth = ridgeSmth != 0;
  p.hshaped = hshaped != 0;
  return p;
}

// Each context owns its own local data: the first context takes the modifier's, any other
// a new one, so one modifier on several objects keeps one layout per object.
TileLayout& KTile::TakeLocalData(ModContext& mc) {
  if (!mc.localData) mc.localData = unattached ? unattached.release() : new KTileLocalData();
  const std::shared_ptr<TileLayout>& layout = static_cast<KTileLocalData*>(mc.localData)->layout;
  Remember(layout);
  return *layout;
}

// Picks up edits made to the tile objects since they were picked.
void KTile::RefreshTileCopies(TimeValue t) {
  for (int role = 0; role < kTileRoles; ++role) {
    if (!tileNode[role]) continue;
    ReplaceReference(kTileCopyRef + role, NodeToPolyObject(tileNode[role], t, true));
  }
}

static const MNMesh* RoleMesh(Object* copy) {
  return copy ? &static_cast<PolyObject*>(copy)->mm : nullptr;
}

void KTile::BuildStep(MNMesh& mesh, TimeValue t, const bvn::TileParams& params, TileLayout& layout) {
  DebugPrint(_T("LocalData Change:%d, Mesh:%p \n"), int(layout.changed), static_cast<void*>(layout.mesh.get()));
  if (!layout.changed) {
    if (layout.mesh) mesh = *layout.mesh;
    return;
  }
  if (!tileObj[0]) {
    layout.SetMesh(nullptr);
    layout.changed = 0;
    return;
  }
  HCURSOR before = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  RefreshTileCopies(t);
  bvn::TileMeshes tiles;
  tiles.cap = RoleMesh(tileObj[0]);
  tiles.pan = RoleMesh(tileObj[1]);
  tiles.ridge = RoleMesh(tileObj[2]);
  tiles.eave = RoleMesh(tileObj[3]);
  tiles.drip = RoleMesh(tileObj[4]);
  bvn::Status status;
  if (tiles.cap) {
    ProgressPrompt prompt;
    int shown = -1;
    auto progress = [&](float done) {
      int percent = int(done * 100.0f);
      if (percent == shown) return;
      shown = percent;
      prompt.Show(done);
    };
    bvn::TileReport report;
    status = bvn::BuildTiles(mesh, tiles, params, progress, &report);
    prompt.Finish();
    DebugPrint(_T("K_Tile: %d slopes tiled, %d skipped; %d tiles whole, %d cut at the border, %d outside, %d placed whole ")
               _T("where the border could not cut them, %d ridge tiles\n"),
               report.slopes, report.skippedSlopes, report.tiles, report.clippedTiles, report.droppedTiles,
               report.unclippedTiles, report.ridgeTiles);
  } else {
    // The cap tile's node no longer holds geometry.
    status = bvn::Status::Fail(bvn::StatusCode::InvalidParameter, "no cap tile");
  }
  if (status) {
    layout.SetMesh(new MNMesh(mesh));
  } else {
    ShowStatus(L"K_Tile", status);
    layout.SetMesh(nullptr);
  }
  layout.changed = 0;
  SetCursor(before);
}

void KTile::ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node) {
  if (!pblock) return;
  Interval iv = FOREVER;
  const bvn::TileParams params = ReadParams(t, iv);
  TileLayout& layout = TakeLocalData(mc);
  if (!os || !os->obj || os->obj->SuperClassID() != GEOMOBJECT_CLASS_ID) return;
  PolyTarget target = PolyForModify(t, os);
  if (target.poly) {
    BuildStep(target.poly->mm, t, params, layout);
    FinishPolyModify(target, iv);
  }
  // The result always leaves as a triangle mesh. A poly object made by the conversion above
  // is ours to drop; the one that came up the stack belongs to the pipeline.
  Object* current = os->obj;
  if (current->CanConvertToType(triObjectClassID)) {
    Object* tri = current->ConvertToType(t, triObjectClassID);
    if (tri && tri != current) {
      os->obj = tri;
      if (target.converted) current->DeleteThis();
    }
  }
}
