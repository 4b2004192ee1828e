// bvn.mesh2str and bvn.str2mesh on a 100,000-face grid with one texture channel,
// through the primitives as scripts call them, and the text engine alone.
#include <benchmark/benchmark.h>

#include <vector>

#include "../tests/sources/mesh_text/mesh_text_fixtures.h"
#include "engines/mesh_text.h"
#include "frame/module.h"
#include "inode.h"
#include "maxscript/maxscript.h"
#include "plugapi.h"
#include "triobj.h"

using namespace bvn;

namespace {

// 250 x 200 quads: 100,000 faces, 50,451 vertices, map channel 1.
Mesh BenchMesh() { return fixtures::Grid(250, 200); }

// Runs the module's DllMain attach once per process: the static lambda runs on the first call
// only, and later calls return at once. The handle is that of the module holding LibVersion.
void InitModule() {
  static const bool done = [] {
    DllMain(GetModuleHandleOfAddress(reinterpret_cast<const void*>(&LibVersion)), DLL_PROCESS_ATTACH, nullptr);
    return true;
  }();
  (void)done;
}

Value* Call(const wchar_t* name, std::vector<Value*> args) {
  // The primitive is looked up by scope and name on every call, so the lookup is part of each
  // timed call.
  return Primitive::find(L"bvn", name)->apply(args.data(), static_cast<int>(args.size()));
}

void BM_Mesh2Str_100000Faces(benchmark::State& state) {
  InitModule();
  TriObject* tri = CreateNewTriObject();
  tri->mesh = BenchMesh();
  // Made heap-static so that Collector::collect in the loop does not reclaim the node between
  // calls.
  Value* node = MAXNode::intern(CreateObjectNode(tri))->make_heap_static();
  size_t bytes = 0;
  for (auto _ : state) {
    Value* text = Call(L"mesh2str", {node});
    // Counts wide characters, and only the last iteration's result reaches the counter.
    bytes = wcslen(text->to_string());
    // Collection is paused out of the timing so each call's garbage is not charged to the next
    // call.
    state.PauseTiming();
    Collector::collect();
    state.ResumeTiming();
  }
  state.counters["text_bytes"] = static_cast<double>(bytes);
  HostResetScene();
}
BENCHMARK(BM_Mesh2Str_100000Faces)->Unit(benchmark::kMillisecond);

void BM_Str2Mesh_100000Faces(benchmark::State& state) {
  InitModule();
  const std::string narrow = bvn::WriteMeshText(BenchMesh(), Matrix3(), 1.0f / 25.4f, true);
  // The text is built once, outside the timing, and made heap-static so it survives every collect.
  Value* text = (new String(utf8_to_wide(narrow)))->make_heap_static();
  for (auto _ : state) {
    Value* node = Call(L"str2mesh", {text});
    benchmark::DoNotOptimize(node);
    state.PauseTiming();
    // Removes the node each call created, so the scene does not grow from one iteration to the
    // next.
    HostResetScene();
    Collector::collect();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Str2Mesh_100000Faces)->Unit(benchmark::kMillisecond);

void BM_WriteMeshText_100000Faces(benchmark::State& state) {
  const Mesh mesh = BenchMesh();
  // Only the text engine is timed here: there is no module set-up and no script value.
  for (auto _ : state) benchmark::DoNotOptimize(bvn::WriteMeshText(mesh, Matrix3(), 1.0f, true));
}
BENCHMARK(BM_WriteMeshText_100000Faces)->Unit(benchmark::kMillisecond);

void BM_ReadMeshText_100000Faces(benchmark::State& state) {
  const std::string text = bvn::WriteMeshText(BenchMesh(), Matrix3(), 1.0f, true);
  for (auto _ : state) {
    // A fresh mesh and error string each iteration, so every read starts empty.
    Mesh mesh;
    std::string error;
    benchmark::DoNotOptimize(bvn::ReadMeshText(text, 1.0f, mesh, error));
  }
}
BENCHMARK(BM_ReadMeshText_100000Faces)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
