// K_Moutain: the placeholder pyramid, creation by dragging (with and without
// Ctrl), "Update" through the worker in both modes, height rescaling, and runs
// that yield nothing.
#include <algorithm>
#include <cmath>

#include "hostui.h"
#include "inode.h"
#include "maxapi.h"
#include "mouseman.h"
#include "plugapi.h"
#include "resource.h"
#include "simpobj.h"
#include "terrain_support.h"
#include "triobj.h"

namespace {

using terrain_test::WorkerFixture;

// Reference 1 holds the result of Update; null means the mesh is the placeholder pyramid.
constexpr int kRefResult = 1;

// Creates the object by its class name and sets width, length and height at time 0.
SimpleObject2* NewMountain(float width, float length, float height) {
  auto* obj = plugin_test::CreateNamed<SimpleObject2>(L"K_Moutain");
  IParamBlock2* pb = obj->GetParamBlock(0);
  pb->SetValue(plugin_test::ParamNamed(pb, L"width"), 0, width);
  pb->SetValue(plugin_test::ParamNamed(pb, L"length"), 0, length);
  pb->SetValue(plugin_test::ParamNamed(pb, L"height"), 0, height);
  return obj;
}

// The returned reference points into obj, so it is only good until the next change or evaluation.
const Mesh& Evaluated(SimpleObject2* obj) {
  obj->Eval(0);
  return obj->mesh;
}

// The rollout is opened so that the parameter map has a dialog to click. It is closed again after
// the click, and the click must succeed.
void PressUpdate(SimpleObject2* obj) {
  obj->BeginEditParams(GetCOREInterface(), 0, nullptr);
  HWND dlg = obj->GetParamBlock(0)->GetMap()->GetHWnd();
  EXPECT_TRUE(HostClick(dlg, IDC_MOUTAIN_UPDATE));
  obj->EndEditParams(GetCOREInterface(), 0, nullptr);
}

// Vertex 0 seeds both ends, so the mesh needs at least one vertex.
std::pair<float, float> HeightRange(const Mesh& mesh) {
  float low = mesh.getVert(0).z, high = low;
  for (int i = 0; i < mesh.getNumVerts(); ++i) {
    low = std::min(low, mesh.getVert(i).z);
    high = std::max(high, mesh.getVert(i).z);
  }
  return {low, high};
}

class MountainObject : public WorkerFixture {
 protected:
  // The scene is reset before the worker fixture's own teardown runs.
  void TearDown() override {
    HostResetScene();
    WorkerFixture::TearDown();
  }
  // A round hill: bright in the middle, black at the rim.
  std::string HillMap(int size) {
    return terrain_test::WriteHeightMap(dir, "hill.png", size, size, [size](int x, int y) {
      float dx = (x + 0.5f) / size - 0.5f, dy = (y + 0.5f) / size - 0.5f;
      return std::max(0.0f, 1.0f - 2.0f * std::sqrt(dx * dx + dy * dy));
    });
  }
  void SetBumpMap(SimpleObject2* obj, const std::string& path) {
    // Each byte of the path is widened as it stands into the wide string.
    std::wstring wide(path.begin(), path.end());
    PBBitmap pbb{BitmapInfo(wide.c_str())};
    obj->GetParamBlock(0)->SetValue(plugin_test::ParamNamed(obj->GetParamBlock(0), L"bumpMap"), 0, &pbb);
  }
};

// The base corners are at ±width/2 and ±length/2 with the apex at height, forming four sides and
// no base face. For 100 by 50 by 10 the corners are at (±50, ±25, 0) and the apex is at (0, 0,
// 10).
TEST_F(MountainObject, PlaceholderPyramidStandsAtTheHeight) {
  SimpleObject2* obj = NewMountain(100, 50, 10);
  const Mesh& mesh = Evaluated(obj);
  ASSERT_EQ(mesh.getNumVerts(), 5);
  ASSERT_EQ(mesh.getNumFaces(), 4);
  const Point3 expected[5] = {{-50, 25, 0}, {50, 25, 0}, {-50, -25, 0}, {50, -25, 0}, {0, 0, 10}};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(mesh.getVert(i), expected[i]) << i;
  const DWORD faces[4][3] = {{1, 0, 4}, {3, 1, 4}, {2, 3, 4}, {0, 2, 4}};
  for (int f = 0; f < 4; ++f)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(mesh.faces[f].v[k], faces[f][k]);
  EXPECT_EQ(obj->GetReference(kRefResult), nullptr);

  obj->GetParamBlock(0)->SetValue(plugin_test::ParamNamed(obj->GetParamBlock(0), L"height"), 0, 4.0f);  // a parameter change rebuilds
  EXPECT_FLOAT_EQ(Evaluated(obj).getVert(4).z, 4.0f);
  obj->DeleteMe();
}

// A plain drag spans press to release: (10, 10) to (-20, 4) gives 30 by 6, centred at (-5, 7).
// Ctrl grows a square about the press point, with side twice the larger offset: (10, 10) to (4,
// 18) gives 2 × 8 = 16. A zero-size release or no release creates no node.
TEST_F(MountainObject, CreationDragSetsTheRectangle) {
  struct Case {
    const char* what;
    std::vector<IPoint2> drag;
    bool ctrl;
    bool created;
    float width, length;
    Point3 centre;
  } cases[] = {
      {"corner to corner", {{0, 0}, {40, 10}, {100, 50}}, false, true, 100, 50, {50, 25, 0}},
      {"dragged backwards", {{10, 10}, {-20, 4}}, false, true, 30, 6, {-5, 7, 0}},
      {"Ctrl grows a square from the centre", {{0, 0}, {3, 1}}, true, true, 6, 6, {0, 0, 0}},
      {"Ctrl takes the longer side", {{10, 10}, {4, 18}}, true, true, 16, 16, {10, 10, 0}},
      {"released where pressed", {{5, 5}, {5, 5}}, false, false, 0, 0, {}},
      {"back to the start before release", {{0, 0}, {20, 20}, {0, 0}}, false, false, 0, 0, {}},
      {"no release", {{0, 0}}, false, false, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimpleObject2* obj = NewMountain(0, 0, 10);
    obj->GetParamBlock(0)->SetValue(plugin_test::ParamNamed(obj->GetParamBlock(0), L"width"), 0, 0.0f);
    ScriptedMouseInput input;
    input.points = c.drag;
    input.ctrl = c.ctrl;
    INode* node = HostCreateByMouse(obj, input);
    // The Ctrl key must be up again once the scripted drag ends.
    EXPECT_FALSE(GetAsyncKeyState(VK_CONTROL)) << "Ctrl is released after the drag";
    ASSERT_EQ(node != nullptr, c.created);
    if (!node) continue;
    EXPECT_FLOAT_EQ(obj->GetParamBlock(0)->GetFloat(plugin_test::ParamNamed(obj->GetParamBlock(0), L"width"), 0), c.width);
    EXPECT_FLOAT_EQ(obj->GetParamBlock(0)->GetFloat(plugin_test::ParamNamed(obj->GetParamBlock(0), L"length"), 0), c.length);
    EXPECT_EQ(node->GetNodeTM(0).GetTrans(), c.centre);
    // Snap suspension must be cleared once creation ends.
    EXPECT_FALSE(obj->suspendSnap);
  }
}

// Mode 1 hides the third edge of every face and, at resolution 10, gives 10 × 10 cells of two
// triangles. In both modes the heights span 0 to the height parameter.
TEST_F(MountainObject, UpdateBuildsTheMountainInBothModes) {
  struct Case {
    int mode;
    bool thirdEdgeHidden;
  } cases[] = {{0, false}, {1, true}};
  std::string map = HillMap(64);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    SimpleObject2* obj = NewMountain(100, 100, 30);
    SetBumpMap(obj, map);
    IParamBlock2* pb = obj->GetParamBlock(0);
    pb->SetValue(plugin_test::ParamNamed(pb, L"mode"), 0, c.mode);
    pb->SetValue(plugin_test::ParamNamed(pb, L"resolution"), 0, 10);
    pb->SetValue(plugin_test::ParamNamed(pb, L"iteration"), 0, 3);
    PressUpdate(obj);
    ASSERT_NE(obj->GetReference(kRefResult), nullptr);
    const Mesh& mesh = Evaluated(obj);
    ASSERT_GT(mesh.getNumFaces(), 4);
    if (c.mode == 1) {
      EXPECT_EQ(mesh.getNumFaces(), 200) << "10 x 10 cells, two triangles each";
    }
    auto [low, high] = HeightRange(mesh);
    EXPECT_FLOAT_EQ(low, 0.0f);
    EXPECT_FLOAT_EQ(high, 30.0f);
    for (int f = 0; f < mesh.getNumFaces(); ++f) {
      EXPECT_EQ(mesh.faces[f].getEdgeVis(2), !c.thirdEdgeHidden);
      EXPECT_TRUE(mesh.faces[f].getEdgeVis(0) && mesh.faces[f].getEdgeVis(1));
    }
    // The rectangle maps onto the unit square.
    ASSERT_EQ(mesh.getNumMapVerts(1), mesh.getNumVerts());
    for (int i = 0; i < mesh.getNumVerts(); ++i) {
      const UVVert& uv = mesh.Map(1).tv[i];
      // With width and length 100, positions -50 to 50 map to 0 to 1, so uv equals coordinate /
      // 100 + 0.5.
      EXPECT_NEAR(uv.x, mesh.getVert(i).x / 100 + 0.5f, 1e-5f);
      EXPECT_NEAR(uv.y, mesh.getVert(i).y / 100 + 0.5f, 1e-5f);
    }

    // Height rescales the cached result at once; other parameters wait for Update.
    int faces = mesh.getNumFaces();
    pb->SetValue(plugin_test::ParamNamed(pb, L"height"), 0, 5.0f);
    pb->SetValue(plugin_test::ParamNamed(pb, L"resolution"), 0, 20);
    // The cached 0 to 30 range is scaled to 0 to 5, while the face count ignores the new
    // resolution of 20.
    EXPECT_FLOAT_EQ(HeightRange(Evaluated(obj)).second, 5.0f);
    EXPECT_EQ(Evaluated(obj).getNumFaces(), faces);
    obj->DeleteMe();
  }
}

// Each case first builds a real result, then reruns Update so that it yields nothing. The rerun
// has either a worker that exits with 3, a bump map path to a missing file, or Esc held during a
// sleeping worker. Afterwards the result reference must be null and the five-vertex pyramid must
// be back.
TEST_F(MountainObject, UpdatesThatYieldNothingBringThePlaceholderBack) {
  std::string map = HillMap(16);
  struct Case {
    const char* what;
    const char* worker;
    bool bitmapGone;
    bool esc;
  } cases[] = {
      {"worker exits with 3", "exit 3", false, false},
      {"bump map file gone", "", true, false},
      {"cancelled with Esc", "sleep 5", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimpleObject2* obj = NewMountain(100, 100, 10);
    SetBumpMap(obj, map);
    obj->GetParamBlock(0)->SetValue(plugin_test::ParamNamed(obj->GetParamBlock(0), L"mode"), 0, 1);
    obj->GetParamBlock(0)->SetValue(plugin_test::ParamNamed(obj->GetParamBlock(0), L"resolution"), 0, 10);
    PressUpdate(obj);
    ASSERT_NE(obj->GetReference(kRefResult), nullptr);

    // An empty worker string leaves the real worker in place for that case.
    if (*c.worker) UseFakeWorker(c.worker);
    if (c.bitmapGone) SetBumpMap(obj, dir + "/gone.png");
    HostSetKeyDown(VK_ESCAPE, c.esc);
    PressUpdate(obj);
    // Esc and the worker path are reset before the checks, so that neither reaches the next case
    // or teardown.
    HostSetKeyDown(VK_ESCAPE, false);
    SetWorkerProgramPath("");
    EXPECT_EQ(obj->GetReference(kRefResult), nullptr);
    EXPECT_EQ(Evaluated(obj).getNumVerts(), 5) << "the pyramid again";
    obj->DeleteMe();
  }
}

}  // namespace
