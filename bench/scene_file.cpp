// Saving and loading a scene file of 1,000 nodes holding 1,000,000 faces in all (each node a
// 1,000-face plane with texture coordinates and a material; every tenth shares its object
// with the node before it).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "hostprims.h"
#include "inode.h"
#include "mtl.h"
#include "stdmat.h"
#include "scenefile.h"

namespace {

constexpr int kNodes = 1000;

void BuildScene() {
  HostResetScene();
  StdMat2* mtl = NewDefaultStdMat();
  mtl->SetName(L"Panel");
  INode* last = nullptr;
  for (int i = 0; i < kNodes; ++i) {
    std::wstring name = L"Panel" + std::to_wstring(i);
    // 25 x 40 segments: 1,000 quads.
    Object* obj = i % 10 == 9 && last ? last->GetObjectRef() : MakePlaneObject(10.0f, 16.0f, 25, 40);
    INode* n = CreateObjectNode(obj, name.c_str());
    Matrix3 tm;
    tm.SetTrans(Point3(float(i % 40) * 12.0f, float(i / 40) * 20.0f, 0.0f));
    n->SetNodeTM(0, tm);
    n->SetMtl(mtl);
    last = n;
  }
}

std::string ScenePath() {
  return (std::filesystem::temp_directory_path() / ("bench_scene_" + std::to_string(::getpid()) + HOST_SCENE_EXTENSION))
      .string();
}

void BM_SceneSave_1000Nodes_1MFaces(benchmark::State& state) {
  BuildScene();
  std::string path = ScenePath(), error;
  for (auto _ : state)
    if (!HostSaveSceneFile(path, error)) state.SkipWithError(error.c_str());
  state.counters["MB"] = double(std::filesystem::file_size(path)) / 1.0e6;
  std::filesystem::remove(path);
  HostResetScene();
}
BENCHMARK(BM_SceneSave_1000Nodes_1MFaces)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SceneLoad_1000Nodes_1MFaces(benchmark::State& state) {
  BuildScene();
  std::string path = ScenePath(), error;
  HostSaveSceneFile(path, error);
  for (auto _ : state) {
    // Clearing the scene the load replaces is not the load's work.
    state.PauseTiming();
    HostResetScene();
    state.ResumeTiming();
    if (!HostLoadSceneFile(path, error)) state.SkipWithError(error.c_str());
  }
  state.counters["nodes"] = double(HostSceneNodes().size());
  std::filesystem::remove(path);
  HostResetScene();
}
BENCHMARK(BM_SceneLoad_1000Nodes_1MFaces)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
