// The whole "Update" as the user waits for it: K_Terrain from 100,000 contour
// points (shape interpolation, sections, worker, mesh and map) and K_Moutain from
// a 1024 x 1024 height map (bitmap reading, sections, worker, mesh, map and
// rescaling) in both modes. The worker's own share is in bench_worker.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "bitmap.h"
#include "frame/module.h"
#include "hostui.h"
#include "inode.h"
#include "iparamm2.h"
#include "maxapi.h"
#include "modstack.h"
#include "plugapi.h"
#include "resource.h"
#include "simpobj.h"
#include "splshape.h"
#include "triobj.h"
#include "win/winres.h"

namespace {

constexpr int kTerrainIndex = 9;
constexpr int kMountainIndex = 10;
// Parameter ids in block 0 of the mountain object, set by the mountain benchmark below; pb_bumpmap
// is 0 and pb_mode is 6.
enum { pb_bumpmap, pb_width, pb_length, pb_height, pb_iteration, pb_resolution, pb_mode };

// Presses a button on the object's rollup. The edit session is opened first so that the parameter
// map and its window exist for HostClick, and it is closed afterwards so that no press leaves the
// UI open.
void Click(Animatable* a, int id) {
  a->BeginEditParams(GetCOREInterface(), 0, nullptr);
  HostClick(a->GetParamBlock(0)->GetMap()->GetHWnd(), id);
  a->EndEditParams(GetCOREInterface(), 0, nullptr);
}

// 100 wavy rings of 1,000 corner knots, 1 unit of height apart; no
// interpolation steps, so the worker gets exactly the knots.
SplineShape* ContourRings(int rings, int pointsPerRing) {
  auto* obj = new SplineShape();
  obj->shape.steps = 0;
  for (int k = 0; k < rings; ++k) {
    Spline3D* s = obj->shape.NewSpline();
    for (int i = 0; i < pointsPerRing; ++i) {
      double a = 2 * M_PI * i / pointsPerRing;
      // The radius grows by 5 per ring, with a five-lobed wave of amplitude 2 that shifts from
      // ring to ring. Ring 0 spans radius 8 to 12 and ring 1 spans 13 to 17, so neighbouring rings
      // always stay at least 1 apart.
      double r = 10 + 5 * k + 2 * std::sin(5 * a + 0.3 * k);
      // The innermost ring (k 0) sits at height rings, here 100, and the outermost at 1, which
      // makes a hill.
      Point3 p(float(r * std::cos(a)), float(r * std::sin(a)), float(rings - k));
      // The position and both handles are the same point, so every segment is a straight corner
      // line.
      s->AddKnot(SplineKnot(KTYPE_CORNER, LTYPE_LINE, p, p, p));
    }
    s->SetClosed();
  }
  obj->shape.UpdateSels();
  return obj;
}

void BM_TerrainUpdate_100kPoints(benchmark::State& state) {
  INode* node = CreateObjectNode(ContourRings(100, 1000));
  auto* mod = static_cast<Modifier*>(LibClassDesc(kTerrainIndex)->Create(FALSE));
  GetOrCreateDerivedObject(node)->AddModifier(mod, 0);
  int faces = 0;
  for (auto _ : state) {
    // The press runs the modifier's update. InvalidateWS then makes EvalWorldState rebuild the
    // stack instead of returning the cached state, so each timed iteration includes the
    // evaluation.
    Click(mod, IDC_TERRAIN_UPDATE);
    node->InvalidateWS();
    Object* out = node->EvalWorldState(0).obj;
    // Faces are counted only when the stack yields a TriObject; any other result counts as 0 and
    // leads to the skip below.
    faces = out && out->IsSubClassOf(triObjectClassID) ? static_cast<TriObject*>(out)->mesh.getNumFaces() : 0;
  }
  state.counters["faces"] = faces;
  if (faces == 0) state.SkipWithError("no terrain");
  // Clears the scene so the node and its modifier do not outlive this benchmark.
  HostResetScene();
}
BENCHMARK(BM_TerrainUpdate_100kPoints)->Unit(benchmark::kMillisecond)->Iterations(3);

std::string HeightMapFile(int side) {
  // The process id in the name keeps concurrent runs from writing the same file.
  std::string path = (std::filesystem::temp_directory_path() /
                      ("bvn_bench_height_" + std::to_string(getpid()) + ".png")).string();
  BitmapInfo bi;
  bi.SetSize(side, side);
  // 16 bits per channel; the grey level of each pixel is the height.
  bi.SetType(BMM_TRUE_48);
  std::wstring wide(path.begin(), path.end());
  bi.SetName(wide.c_str());
  Bitmap* bm = TheManager->Create(&bi);
  std::vector<BMM_Color_64> row(static_cast<size_t>(side));
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      double u = double(x) / side - 0.5, v = double(y) / side - 0.5;
      // A central bump plus ripples on a base of 0.15. At the centre (x = y = side / 2, so u = v =
      // 0), h = 0.7 + 0 + 0.15 = 0.85, which gives g = 55704.
      double h = 0.7 * std::exp(-8 * (u * u + v * v)) + 0.1 * std::sin(40 * u) * std::cos(33 * v) + 0.15;
      // Clamping to 0..1 before scaling keeps the value inside the WORD range.
      WORD g = WORD(std::clamp(h, 0.0, 1.0) * 65535);
      row[static_cast<size_t>(x)] = BMM_Color_64(g, g, g, 65535);
    }
    bm->PutPixels(0, y, side, row.data());
  }
  // PutPixels only filled memory; opening output and writing stores the pixels to the file at
  // path.
  bm->OpenOutput(&bi);
  bm->Write(&bi);
  bm->Close(&bi);
  bm->DeleteThis();
  return path;
}

// Mode 0 (adaptive, iteration from the range) or mode 1 (quad grid, resolution).
void BM_MountainUpdate_1024x1024(benchmark::State& state) {
  // Static, so the file is built once on the first call and reused by both argument sets.
  static const std::string map = HeightMapFile(1024);
  const int mode = static_cast<int>(state.range(0));
  auto* obj = static_cast<SimpleObject2*>(LibClassDesc(kMountainIndex)->Create(FALSE));
  IParamBlock2* pb = obj->GetParamBlock(0);
  pb->SetValue(pb_width, 0, 1000.0f);
  pb->SetValue(pb_length, 0, 1000.0f);
  pb->SetValue(pb_height, 0, 200.0f);
  pb->SetValue(pb_mode, 0, mode);
  // Iteration and resolution both receive range(1); Args pairs mode 0 with 5 and mode 1 with 1000.
  pb->SetValue(pb_iteration, 0, static_cast<int>(state.range(1)));
  pb->SetValue(pb_resolution, 0, static_cast<int>(state.range(1)));
  std::wstring wide(map.begin(), map.end());
  PBBitmap pbb{BitmapInfo(wide.c_str())};
  pb->SetValue(pb_bumpmap, 0, &pbb);
  // Only the presses are timed; the evaluation and the face count below run once, after the loop.
  for (auto _ : state) Click(obj, IDC_MOUTAIN_UPDATE);
  obj->Eval(0);
  state.counters["faces"] = obj->mesh.getNumFaces();
  // A count of 4 faces or fewer is treated as no mountain built.
  if (obj->mesh.getNumFaces() <= 4) state.SkipWithError("no mountain");
  obj->DeleteMe();
}
BENCHMARK(BM_MountainUpdate_1024x1024)
    ->Args({0, 5})
    ->Args({1, 1000})
    ->ArgNames({"mode", "detail"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  // Runs the plugin's attach handling for the module that contains LibVersion before any benchmark
  // starts.
  DllMain(GetModuleHandleOfAddress(reinterpret_cast<const void*>(&LibVersion)), DLL_PROCESS_ATTACH, nullptr);
  benchmark::Initialize(&argc, argv);
  // An unknown flag ends the program with status 1 before anything runs.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
