// K_Slice with large counts. A flat 100 x 100 plane cut 100 and 1,000 times across
// its thickness: every cut meets nothing and is skipped, so the time stays that of
// the clean-up. A box cut N x N x N (N = 25 and 50): every cut meets the mesh and
// walks all of it, so the time grows with cuts x mesh size (about N^3).
#include <benchmark/benchmark.h>

#include "engines/slice_grid.h"
#include "hostprims.h"

using namespace bvn;

namespace {

MNMesh FromObject(PolyObject* obj) {
  MNMesh mm = obj->mm;
  obj->DeleteMe();
  return mm;
}

void BM_Slice_FlatPlane_CutsAcrossItsThickness(benchmark::State& state) {
  const MNMesh source = FromObject(MakePlaneObject(100.0f, 100.0f, 100, 100));
  const int cuts = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    MNMesh mm = source;
    state.ResumeTiming();
    SliceGrid(mm, Matrix3(), mm.getBoundingBox(), SliceParams{1, 1, cuts});
    benchmark::DoNotOptimize(mm.numf);
  }
  state.counters["faces"] = source.numf;
}
BENCHMARK(BM_Slice_FlatPlane_CutsAcrossItsThickness)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_Slice_Box_NCubed(benchmark::State& state) {
  const MNMesh source = FromObject(MakeBoxObject(10.0f, 10.0f, 10.0f));
  const int n = static_cast<int>(state.range(0));
  int faces = 0;
  for (auto _ : state) {
    state.PauseTiming();
    MNMesh mm = source;
    state.ResumeTiming();
    SliceGrid(mm, Matrix3(), mm.getBoundingBox(), SliceParams{n, n, n});
    faces = mm.numf;
    benchmark::DoNotOptimize(faces);
  }
  state.counters["faces_out"] = faces;
}
BENCHMARK(BM_Slice_Box_NCubed)->Arg(25)->Arg(50)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
