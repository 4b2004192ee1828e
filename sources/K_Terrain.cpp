// K_Terrain: turns contour splines (each vertex carrying its height in z) into a
// triangulated terrain surface computed by the worker. It computes only when the user
// presses "Update" and then keeps delivering the cached mesh until the next update;
// before the first update the shape passes through. A run that fails or is
// cancelled with Esc leaves no result at all (the shape passes through again)
// rather than the previous surface or whatever the stopped worker had written.
#include <tchar.h>
#include "frame/block_owner.h"
#include "frame/class_desc.h"
#include "frame/channels.h"
#include "frame/computed_mesh.h"
#include "frame/edit_params.h"
#include "frame/poly_glue.h"
#include "frame/status_prompt.h"
#include "engines/height_map.h"
#include "engines/terrain_input.h"
#include "iparamm2.h"
#include "maxapi.h"
#include "splshape.h"
#include "triobj.h"
#include <windows.h>
#include "worker/mesh_run.h"
#include "worker/worker_channel.h"
#include "worker/worker_mesh.h"

#define KTERRAIN_CLASS_ID Class_ID(0x07DC50EA, 0x04756163)

enum { kterrain_params };
enum { pb_iteration };
enum { kterrain_ref_pblock, kterrain_ref_mesh, kterrain_num_refs };

static const bvn::TerrainParams kTerrainDefaults;

class KTerrain : public BlockOwner<Modifier> {
 public:
  // The cached terrain (a triangle-mesh object), or null before the first successful update.
  ReferenceTarget* triObj = nullptr;
  bool update = false;

  KTerrain();
  Class_ID ClassID() override { return KTERRAIN_CLASS_ID; }
  void GetClassName(MSTR& s, bool) const override { s = L"K_Terrain"; }
  const MCHAR* GetObjectName(bool) const override { return GetResString(IDS_K_TERRAIN); }

  ChannelMask ChannelsUsed() override { return kModifierChannelsUsed; }
  ChannelMask ChannelsChanged() override { return kModifierChannelsChanged; }
  Interval LocalValidity(TimeValue) override { return NEVER; }
  Class_ID InputType() override { return splineShapeClassID; }
  void ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node) override;
  // Hands the shape's points to the worker and caches the surface it returns;
  // a run that yields no triangles drops the cached result.
  void ComputeTerrain(SplineShape* shape, const bvn::TerrainParams& p);

  int NumRefs() override { return kterrain_num_refs; }
  ReferenceTarget* GetReference(int i) override {
    if (i == kterrain_ref_mesh) return triObj;
    return BlockOwner::GetReference(i);
  }
  void SetReference(int i, ReferenceTarget* r) override {
    if (i == kterrain_ref_mesh) triObj = r;
    else BlockOwner::SetReference(i, r);
  }
  RefResult NotifyRefChanged(const Interval& iv, ReferenceTarget* hTarget, PartID& part, RefMessage message,
                             BOOL propagate) override {
    if (message == REFMSG_TARGET_DELETED && hTarget != pblock && hTarget == triObj) triObj = nullptr;
    return BlockOwner::NotifyRefChanged(iv, hTarget, part, message, propagate);
  }

  // Asks for a new computation at the next evaluation.
  void RequestUpdate() {
    update = true;
    NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  }

  void BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) override;
  void EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) override {
    EndModifierEdit(this, GetKTerrainDesc(), ip, flags, next);
  }
  ReferenceTarget* Clone(RemapDir& remap) override {
    auto* copy = new KTerrain();
    copy->ReplaceReference(kterrain_ref_mesh, remap.CloneRef(triObj));
    return CloneInto(copy, remap);
  }
};

class KTerrainDlgProc : public ParamMap2UserDlgProc {
 public:
  explicit KTerrainDlgProc(KTerrain* m) : mod(m) {}
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_COMMAND && LOWORD(wParam) == IDC_TERRAIN_UPDATE) mod->RequestUpdate();
    return FALSE;
  }
  void DeleteThis() override { delete this; }
  KTerrain* mod;
};

class KTerrainClassDesc : public BvnClassDesc {
 public:
  KTerrainClassDesc() : BvnClassDesc({_T("K_Terrain"), IDS_K_TERRAIN, OSM_CLASS_ID, KTERRAIN_CLASS_ID}) {}
  void* Create(BOOL) override { return new KTerrain(); }
};

ClassDesc2* GetKTerrainDesc() {
  static KTerrainClassDesc desc;
  return &desc;
}

static ParamBlockDesc2 kterrain_param_blk(
    kterrain_params, _T("params"), 0, GetKTerrainDesc(), P_AUTO_CONSTRUCT + P_AUTO_UI, kterrain_ref_pblock,
    IDD_K_TERRAIN, IDS_PARAMETERS, 0, 0, nullptr,
    pb_iteration, _T("iteration"), TYPE_INT, P_RESET_DEFAULT, 0,
      p_default, kTerrainDefaults.iteration, p_range, 1, 100,
      p_ui, TYPE_SPINNER, EDITTYPE_INT, IDC_TERRAIN_ITERATION_EDIT, IDC_TERRAIN_ITERATION_SPIN, 1.0f,
      p_end,
    p_end);

KTerrain::KTerrain() { GetKTerrainDesc()->MakeAutoParamBlocks(this); }

void KTerrain::BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) {
  BeginModifierEdit(this, GetKTerrainDesc(), ip, flags, prev);
  if (IParamMap2* map = pblock ? pblock->GetMap() : nullptr) map->SetUserDlgProc(new KTerrainDlgProc(this));
}

void KTerrain::ComputeTerrain(SplineShape* shape, const bvn::TerrainParams& p) {
  PolyShape lines;
  shape->shape.MakePolyShape(lines, PSHAPE_BUILTIN_STEPS, FALSE);
  const std::vector<WorkerPoint> points = bvn::ShapeContourPoints(lines);
  if (bvn::Status s = bvn::CheckContourPoints(points); !s) {
    // No run: the shape passes through, as after a failed one.
    ShowStatus(L"K_Terrain", s);
    StoreComputedMesh(this, kterrain_ref_mesh, triObj, Mesh());
    update = false;
    return;
  }
  WorkerChannel channel(GetCurrentProcessId(), kWorkerTerrain, TerrainInputMiB(points.size()), 10 * p.iteration, true);
  Mesh surface;
  // A failed or cancelled run leaves no result: the shape passes through again.
  if (channel.WriteTerrainInput(points, p.iteration) && RunWorkerForMesh(channel, kSlotTerrainOutput, false, surface)) {
    bvn::ApplyTopViewMap(surface, 1.0f, 1.0f);
    surface.InvalidateGeomCache();
  }
  StoreComputedMesh(this, kterrain_ref_mesh, triObj, surface);
  update = false;
}

void KTerrain::ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node) {
  if (!pblock || !os || !os->obj) return;
  Interval iv = FOREVER;
  bvn::TerrainParams p;
  pblock->GetValue(pb_iteration, t, p.iteration, iv);
  if (update) {
    ShapeTarget target = ShapeForModify(t, os);
    if (!target.shape) return;  // not a shape: the request waits for one
    ComputeTerrain(target.shape, p);
  } else if (!IsShapeLike(os->obj)) {
    return;
  }
  const Mesh* cached = ComputedMesh(triObj);
  if (!cached) return;
  TriObject* out = CreateNewTriObject();
  out->mesh = *cached;
  os->obj = out;
}
