// K_Terrain in a node's stack: contour shapes become the worker's surface on
// "Update", the result is cached until the next one, and failed or cancelled
// runs leave no result behind.
#include <cmath>

#include "hostui.h"
#include "inode.h"
#include "maxapi.h"
#include "modstack.h"
#include "plugapi.h"
#include "resource.h"
#include "terrain_support.h"
#include "triobj.h"
#include "engines/terrain_input.h"
#include "worker/worker_mesh.h"

using namespace bvn;

namespace {

using terrain_test::WorkerFixture;

constexpr int kRefResult = 1;

class TerrainModifier : public WorkerFixture {
 protected:
  void TearDown() override {
    HostResetScene();
    WorkerFixture::TearDown();
  }
  Modifier* AddTerrain(INode* node) {
    auto* mod = plugin_test::CreateNamed<Modifier>(L"K_Terrain");
    GetOrCreateDerivedObject(node)->AddModifier(mod, 0);
    return mod;
  }
  // "Update" as the user presses it in the open rollout; then the stack is evaluated.
  Object* PressUpdate(INode* node, Modifier* mod) {
    mod->BeginEditParams(GetCOREInterface(), 0, nullptr);
    HWND dlg = mod->GetParamBlock(0)->GetMap()->GetHWnd();
    EXPECT_TRUE(HostClick(dlg, IDC_TERRAIN_UPDATE));
    mod->EndEditParams(GetCOREInterface(), 0, nullptr);
    node->InvalidateWS();
    return node->EvalWorldState(0).obj;
  }
  static Object* Reevaluate(INode* node) {
    node->InvalidateWS();
    return node->EvalWorldState(0).obj;
  }
};

// A hill of three nested square contours.
SplineShape* Hill() { return terrain_test::SquareContours({{50, 0}, {30, 10}, {10, 20}}); }

TEST_F(TerrainModifier, SurfaceHoldsEveryContourPointAndStaysUntilTheNextUpdate) {
  INode* node = CreateObjectNode(Hill());
  Modifier* mod = AddTerrain(node);
  EXPECT_TRUE(node->EvalWorldState(0).obj->IsSubClassOf(splineShapeClassID)) << "no result before Update";

  Object* out = PressUpdate(node, mod);
  ASSERT_TRUE(out && out->IsSubClassOf(triObjectClassID));
  const Mesh& mesh = static_cast<TriObject*>(out)->mesh;
  ASSERT_GT(mesh.getNumFaces(), 0);

  PolyShape lines;
  static_cast<SplineShape*>(static_cast<IDerivedObject*>(node->GetObjectRef())->GetObjRef())
      ->shape.MakePolyShape(lines, PSHAPE_BUILTIN_STEPS, FALSE);
  for (const WorkerPoint& p : bvn::ShapeContourPoints(lines)) {
    bool found = false;
    for (int i = 0; i < mesh.getNumVerts() && !found; ++i) {
      const Point3& v = mesh.getVert(i);
      found = std::fabs(v.x - p.x) < 1e-3 && std::fabs(v.y - p.y) < 1e-3 && std::fabs(v.z - p.z) < 1e-3;
    }
    EXPECT_TRUE(found) << p.x << "," << p.y << "," << p.z;
  }
  // Planar map from above: one map vertex per vertex, at (x + 0.5, y + 0.5).
  ASSERT_TRUE(mesh.mapSupport(1));
  ASSERT_EQ(mesh.getNumMapVerts(1), mesh.getNumVerts());
  EXPECT_FLOAT_EQ(mesh.Map(1).tv[0].x, mesh.getVert(0).x + 0.5f);
  EXPECT_EQ(mesh.faces[0].getSmGroup(), 1u);

  // Later evaluations copy the cache, whatever the worker would say now.
  UseFakeWorker("exit 3");
  int faces = mesh.getNumFaces();
  Object* again = Reevaluate(node);
  ASSERT_TRUE(again->IsSubClassOf(triObjectClassID));
  EXPECT_EQ(static_cast<TriObject*>(again)->mesh.getNumFaces(), faces);
}

// Runs that give no triangles return the modifier to passing the shape through,
// and clear the request: the next evaluation does not start the worker again.
TEST_F(TerrainModifier, RunsWithoutTrianglesDropTheResult) {
  struct Case {
    const char* what;
    const char* worker;  // empty: the real worker
    bool emptyShape;
    bool esc;
  } cases[] = {
      {"worker exits with 3", "exit 3", false, false},
      {"worker cannot start", "", false, false},
      {"empty shape", "", true, false},
      // The stand-in writes the start of a block, then waits to be stopped.
      {"cancelled with Esc after a partial write",
       "printf '\\003\\000\\000\\000\\000\\000\\000\\000' | dd of=/dev/shm/bvn.$1.terrain_output conv=notrunc "
       "2>/dev/null; sleep 5",
       false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    INode* node = CreateObjectNode(c.emptyShape ? new SplineShape() : Hill());
    Modifier* mod = AddTerrain(node);
    ASSERT_TRUE(PressUpdate(node, mod)->IsSubClassOf(triObjectClassID) || c.emptyShape);

    if (std::string(c.what) == "worker cannot start") SetWorkerProgramPath(dir + "/missing/bvn_boost.exe");
    else if (*c.worker) UseFakeWorker(c.worker);
    HostSetKeyDown(VK_ESCAPE, c.esc);
    Object* out = PressUpdate(node, mod);
    HostSetKeyDown(VK_ESCAPE, false);
    EXPECT_TRUE(out->IsSubClassOf(splineShapeClassID));
    EXPECT_EQ(mod->GetReference(kRefResult), nullptr);

    SetWorkerProgramPath("");  // a pending request would now succeed
    EXPECT_TRUE(Reevaluate(node)->IsSubClassOf(splineShapeClassID));
  }
}

TEST_F(TerrainModifier, LeavesObjectsThatAreNoShapeAlone) {
  auto* mod = plugin_test::CreateNamed<Modifier>(L"K_Terrain");
  TriObject* tri = CreateNewTriObject();
  tri->mesh.setNumVerts(3);
  tri->mesh.setNumFaces(1);
  UseFakeWorker("touch \"$(dirname \"$0\")/ran\"");
  mod->BeginEditParams(GetCOREInterface(), 0, nullptr);
  HostClick(mod->GetParamBlock(0)->GetMap()->GetHWnd(), IDC_TERRAIN_UPDATE);
  mod->EndEditParams(GetCOREInterface(), 0, nullptr);

  ObjectState os(tri);
  ModContext mc;
  mod->ModifyObject(0, mc, &os, nullptr);
  EXPECT_EQ(os.obj, tri);
  EXPECT_EQ(tri->mesh.getNumFaces(), 1);
  EXPECT_FALSE(std::ifstream(dir + "/ran").good()) << "no worker run for a mesh";
  tri->DeleteThis();
  mod->DeleteMe();
}

}  // namespace
