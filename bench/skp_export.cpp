// The SketchUp export of a large scene: 1,000 nodes instancing 50 distinct meshes of
// 20,000 triangles each (1,000,000 triangles in the definitions), with smoothing
// groups, invisible quad diagonals and ten materials. Reports the written file's size
// and the process's peak resident memory.
//
// Release preset, 2-core machine shared with other builds (load average 4 to 9), per export:
//   1,000 instances, 1M triangles   2.2-4.2 s wall, 1.7-2.1 s CPU   file 88.7 MB, peak 527 MB
//                                   (was 4.6 s wall at load 4, 3.8 s CPU, peak 533 MB)
//   one mesh of 5,000 boxes         0.15-0.38 s wall, 0.12-0.19 s CPU (was 2.9 s wall, 2.2 s CPU)
// The scene alone holds 33 MB; the rest of the peak is the model in memory (an object per
// face and per edge, 1M and 1.5M of them) and the written file's buffer.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "frame/module.h"
#include "impexp.h"
#include "inode.h"
#include "maxapi.h"
#include "mtl.h"
#include "stdmat.h"
#include "object.h"
#include "triobj.h"

namespace {

constexpr int kMeshes = 50;
constexpr int kNodes = 1000;
constexpr int kGrid = 100;  // 100 x 100 quads = 20,000 triangles per mesh

// A wavy tile, different for each k, so that neighbouring triangles are rarely coplanar.
TriObject* WavyTile(int k) {
  TriObject* obj = CreateNewTriObject();
  Mesh& m = obj->GetMesh();
  const int n = kGrid + 1;
  m.setNumVerts(n * n);
  m.setNumFaces(2 * kGrid * kGrid);
  float f = 0.05f + 0.01f * static_cast<float>(k);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      m.verts[y * n + x] = Point3(static_cast<float>(x), static_cast<float>(y), 3.0f * std::sin(f * x) * std::cos(f * y));
  int face = 0;
  for (int y = 0; y < kGrid; ++y)
    for (int x = 0; x < kGrid; ++x) {
      int a = y * n + x, b = a + 1, c = a + n + 1, d = a + n;
      m.faces[face].setVerts(a, b, c);
      m.faces[face].setEdgeVisFlags(1, 1, 0);
      m.faces[face].setSmGroup(1);
      m.faces[face++].setMatID(0);
      m.faces[face].setVerts(a, c, d);
      m.faces[face].setEdgeVisFlags(0, 1, 1);
      m.faces[face].setSmGroup(1);
      m.faces[face++].setMatID(0);
    }
  return obj;
}

void BuildScene() {
  HostResetScene();
  Mtl* materials[10];
  for (int i = 0; i < 10; ++i) {
    materials[i] = NewDefaultStdMat();
    materials[i]->SetName((L"Material " + std::to_wstring(i)).c_str());
    materials[i]->SetDiffuse(Color(0.1f * i, 0.5f, 1.0f - 0.1f * i));
  }
  TriObject* meshes[kMeshes];
  for (int k = 0; k < kMeshes; ++k) meshes[k] = WavyTile(k);
  for (int i = 0; i < kNodes; ++i) {
    INode* node = CreateObjectNode(meshes[i % kMeshes], (L"Tile" + std::to_wstring(i)).c_str());
    Matrix3 tm;
    tm.SetTrans(Point3(static_cast<float>(110 * (i % 40)), static_cast<float>(110 * (i / 40)), 0.0f));
    node->SetNodeTM(0, tm);
    node->SetMtl(materials[(i % kMeshes) % 10]);
  }
}

double PeakMegabytes() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_maxrss) / 1024.0;
}

void BM_SuExport_1000Instances50Meshes1MTriangles(benchmark::State& state) {
  BuildScene();
  double sceneMb = PeakMegabytes();
  std::filesystem::path out = std::filesystem::temp_directory_path() / "bench_skp_export.skp";
  std::wstring path = out.wstring();
  auto* exporter = static_cast<SceneExport*>(LibClassDesc(3)->Create(FALSE));
  for (auto _ : state) {
    int r = exporter->DoExport(path.c_str(), GetHostExpInterface(), GetCOREInterface(), TRUE, 0);
    if (r != 1) state.SkipWithError("export failed");
  }
  exporter->DeleteThis();
  std::error_code ec;
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(out, ec)) / 1.0e6;
  state.counters["peak_MB"] = PeakMegabytes();
  state.counters["scene_MB"] = sceneMb;
  std::filesystem::remove(out, ec);
  HostResetScene();
}
BENCHMARK(BM_SuExport_1000Instances50Meshes1MTriangles)->Unit(benchmark::kMillisecond)->Iterations(3);

// One mesh of 5,000 separate boxes (60,000 triangles, 5,000 elements), as an array or a
// roof of tiles gives: the elements are found in one pass, not one walk of the mesh each.
void BM_SuExport_OneMeshOf5000Boxes(benchmark::State& state) {
  HostResetScene();
  constexpr int kBoxes = 5000;
  TriObject* obj = CreateNewTriObject();
  Mesh& m = obj->GetMesh();
  m.setNumVerts(8 * kBoxes);
  m.setNumFaces(12 * kBoxes);
  const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (int b = 0; b < kBoxes; ++b) {
    Point3 at(static_cast<float>(3 * (b % 100)), static_cast<float>(3 * (b / 100)), 0.0f);
    for (int i = 0; i < 8; ++i) m.verts[8 * b + i] = at + Point3(i & 1 ? 1.0f : 0.0f, i & 2 ? 1.0f : 0.0f, i & 4 ? 1.0f : 0.0f);
    for (int q = 0; q < 6; ++q) {
      Face* f = &m.faces[12 * b + 2 * q];
      f[0].setVerts(8 * b + quads[q][0], 8 * b + quads[q][1], 8 * b + quads[q][2]);
      f[0].setEdgeVisFlags(1, 1, 0);
      f[1].setVerts(8 * b + quads[q][0], 8 * b + quads[q][2], 8 * b + quads[q][3]);
      f[1].setEdgeVisFlags(0, 1, 1);
    }
  }
  CreateObjectNode(obj, L"Boxes");
  std::filesystem::path out = std::filesystem::temp_directory_path() / "bench_skp_boxes.skp";
  std::wstring path = out.wstring();
  auto* exporter = static_cast<SceneExport*>(LibClassDesc(3)->Create(FALSE));
  for (auto _ : state)
    if (exporter->DoExport(path.c_str(), GetHostExpInterface(), GetCOREInterface(), TRUE, 0) != 1)
      state.SkipWithError("export failed");
  exporter->DeleteThis();
  std::error_code ec;
  std::filesystem::remove(out, ec);
  HostResetScene();
}
BENCHMARK(BM_SuExport_OneMeshOf5000Boxes)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
