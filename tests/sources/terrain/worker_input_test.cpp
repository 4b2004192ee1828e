// What K_Moutain and K_Terrain hand the worker, read back from the input section by a
// stand-in worker that copies it out: the heights and settings the real worker would
// build from, which its output alone cannot show (a wrong brightness weight or a lost
// setting still gives some mountain).
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hostui.h"
#include "inode.h"
#include "maxapi.h"
#include "modstack.h"
#include "plugapi.h"
#include "resource.h"
#include "simpobj.h"
#include "terrain_support.h"
#include "engines/terrain_input.h"
#include "worker/section_layout.h"

namespace {

using terrain_test::WorkerFixture;

// Adds to WorkerFixture a TearDown that resets the host scene first. The base TearDown then clears
// the worker path and the key state and deletes the scratch folder.
class WorkerInput : public WorkerFixture {
 protected:
  void TearDown() override {
    HostResetScene();
    WorkerFixture::TearDown();
  }
  // A worker that copies its input section out and fails, so nothing else changes.
  void UseCopyingWorker(const std::string& section) {
    UseFakeWorker("cp \"/dev/shm/bvn.$1." + section + "\" \"$(dirname \"$0\")/input.bin\"; exit 3");
  }
  // Reads input.bin whole as raw bytes. If the worker never ran, the file is absent, the vector is
  // empty, and the asserts below report 0 bytes.
  std::vector<char> CopiedInput() const {
    std::ifstream in(dir + "/input.bin", std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Opens the object's parameter panel, clicks the button in the window of its first parameter
  // block's map, then closes the panel. The click is made while the panel is open.
  void Press(ReferenceTarget* owner, int button) {
    owner->BeginEditParams(GetCOREInterface(), 0, nullptr);
    EXPECT_TRUE(HostClick(owner->GetParamBlock(0)->GetMap()->GetHWnd(), button));
    owner->EndEditParams(GetCOREInterface(), 0, nullptr);
  }
};

// A 3 x 2 map of coloured pixels, written with 16 bits a channel so that a half
// intensity travels exactly.
std::string ColouredMap(const std::string& dir) {
  BitmapInfo bi;
  bi.SetSize(3, 2);
  bi.SetType(BMM_TRUE_64);
  const std::string path = dir + "/colours.png";
  const std::wstring wide(path.begin(), path.end());
  bi.SetName(wide.c_str());
  Bitmap* bm = TheManager->Create(&bi);
  const BMM_Color_64 rows[2][3] = {
      {BMM_Color_64(65535, 0, 0, 65535), BMM_Color_64(0, 65535, 0, 65535), BMM_Color_64(0, 0, 65535, 65535)},
      {BMM_Color_64(65535, 65535, 65535, 65535), BMM_Color_64(0, 0, 0, 65535),
       BMM_Color_64(65535, 32768, 0, 65535)},
  };
  // rows[0] is the top row of the image. PutPixels takes a non-const pointer, hence the
  // const_cast.
  for (int y = 0; y < 2; ++y) bm->PutPixels(0, y, 3, const_cast<BMM_Color_64*>(rows[y]));
  bm->OpenOutput(&bi);
  bm->Write(&bi);
  bm->Close(&bi);
  bm->DeleteThis();
  return path;
}

TEST_F(WorkerInput, MountainSendsBrightnessTimesHeightAndItsSettings) {
  const std::string map = ColouredMap(dir);
  // Brightness 0.299 R + 0.587 G + 0.114 B, times the height 20, row by row from the top.
  const double h = 20.0, half = 32768.0 / 65535.0;
  // For the last pixel (65535, 32768, 0): (0.299 + 0.587 × 0.500008) × 20 ≈ 11.850. White gives
  // (0.299 + 0.587 + 0.114) × 20 = 20, the full height.
  const std::vector<HeightRow> expected = {
      {0.299 * h, 0.587 * h, 0.114 * h},
      {h, 0.0, (0.299 + 0.587 * half) * h},
  };
  // Both modes send the same heights; only quadMesh should differ, true for mode 1.
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    // A new object is made on each pass, so no setting carries over from the previous mode.
    auto* obj = plugin_test::CreateNamed<SimpleObject2>(L"K_Moutain");
    IParamBlock2* pb = obj->GetParamBlock(0);
    pb->SetValue(plugin_test::ParamNamed(pb, L"width"), 0, 100.0f);
    pb->SetValue(plugin_test::ParamNamed(pb, L"length"), 0, 50.0f);
    pb->SetValue(plugin_test::ParamNamed(pb, L"height"), 0, 20.0f);
    pb->SetValue(plugin_test::ParamNamed(pb, L"iteration"), 0, 7);
    pb->SetValue(plugin_test::ParamNamed(pb, L"resolution"), 0, 30);
    pb->SetValue(plugin_test::ParamNamed(pb, L"mode"), 0, mode);
    const std::wstring wide(map.begin(), map.end());
    PBBitmap pbb{BitmapInfo(wide.c_str())};
    pb->SetValue(plugin_test::ParamNamed(pb, L"bumpMap"), 0, &pbb);

    // The section name must match the one the plugin writes for this object.
    UseCopyingWorker("moutain_input");
    Press(obj, IDC_MOUTAIN_UPDATE);
    const std::vector<char> bytes = CopiedInput();
    MountainInput input;
    ASSERT_TRUE(ReadMountainInputFrom(bytes.data(), bytes.size(), input)) << bytes.size() << " bytes";
    ASSERT_EQ(input.rows.size(), expected.size());
    for (size_t y = 0; y < expected.size(); ++y) {
      ASSERT_EQ(input.rows[y].size(), expected[y].size()) << "row " << y;
      // The 1e-4 tolerance absorbs float rounding of the weights and of the 16-bit channel values.
      for (size_t x = 0; x < expected[y].size(); ++x)
        EXPECT_NEAR(input.rows[y][x], expected[y][x], 1e-4) << "pixel " << x << "," << y;
    }
    // Exact equality holds because 100 and 50 are exact in both float and double.
    EXPECT_EQ(input.params.width, 100.0);
    EXPECT_EQ(input.params.length, 50.0);
    EXPECT_EQ(input.params.iteration, 7);
    EXPECT_EQ(input.params.resolution, 30);
    EXPECT_EQ(input.params.quadMesh, mode == 1);
    obj->DeleteMe();
  }
}

TEST_F(WorkerInput, TerrainSendsEveryContourPointAndItsIteration) {
  // Two closed squares: half side 50 at height 0 and half side 30 at height 10.
  SplineShape* shape = terrain_test::SquareContours({{50, 0}, {30, 10}});
  PolyShape lines;
  // The expected points come from the same builtin-step polyline conversion and
  // bvn::ShapeContourPoints. The test therefore checks that the modifier sends exactly this list,
  // in this order.
  shape->shape.MakePolyShape(lines, PSHAPE_BUILTIN_STEPS, FALSE);
  const std::vector<WorkerPoint> points = bvn::ShapeContourPoints(lines);
  ASSERT_FALSE(points.empty());
  INode* node = CreateObjectNode(shape);
  auto* mod = plugin_test::CreateNamed<Modifier>(L"K_Terrain");
  GetOrCreateDerivedObject(node)->AddModifier(mod, 0);
  // Two different iteration counts show the value is carried through, not fixed.
  for (int iteration : {1, 37}) {
    SCOPED_TRACE(iteration);
    IParamBlock2* pb = mod->GetParamBlock(0);
    pb->SetValue(plugin_test::ParamNamed(pb, L"iteration"), 0, iteration);
    UseCopyingWorker("terrain_input");
    Press(mod, IDC_TERRAIN_UPDATE);
    node->InvalidateWS();
    node->EvalWorldState(0);
    const std::vector<char> bytes = CopiedInput();
    TerrainInput input;
    ASSERT_TRUE(ReadTerrainInputFrom(bytes.data(), bytes.size(), input)) << bytes.size() << " bytes";
    EXPECT_EQ(input.iteration, iteration);
    ASSERT_EQ(input.points.size(), points.size());
    for (size_t i = 0; i < points.size(); ++i) {
      EXPECT_EQ(input.points[i].x, points[i].x) << i;
      EXPECT_EQ(input.points[i].y, points[i].y) << i;
      EXPECT_EQ(input.points[i].z, points[i].z) << i;
    }
    // Deleting the copy keeps the next pass from reading this pass's input if the worker does not
    // run again.
    std::remove((dir + "/input.bin").c_str());
  }
}

}  // namespace
