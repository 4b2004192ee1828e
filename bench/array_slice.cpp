// K_Array and K_Slice at interactive and heavy sizes.
#include <benchmark/benchmark.h>

#include <memory>

#include "engines/array.h"
#include "engines/slice_grid.h"
#include "hostprims.h"

using namespace bvn;

namespace {

// Bytes of the mesh's arrays (big polygons' heap corners aside): the size the array's
// memory peak and write speed are judged against.
double MeshMegabytes(const MNMesh& mm) {
  double bytes = double(mm.numv) * sizeof(MNVert) + double(mm.nume) * sizeof(MNEdge) + double(mm.numf) * sizeof(MNFace);
  for (int mp = -NUM_HIDDENMAPS; mp < mm.MNum(); ++mp)
    if (mm.MapLive(mp)) bytes += double(mm.M(mp)->numv) * sizeof(UVVert) + double(mm.M(mp)->numf) * sizeof(MNMapFace);
  return bytes / 1.0e6;
}

MNMesh Sphere(int segments) {
  PolyObject* obj = MakeSphereObject(10.0f, segments);
  MNMesh mm = obj->mm;
  obj->DeleteMe();
  return mm;
}

// 200 segments x 100 rings = 20,000 faces.
void BM_Array_Sphere20k(benchmark::State& state) {
  MNMesh source = Sphere(200);
  bvn::ArrayParams p;
  p.numx = static_cast<float>(state.range(0));
  p.numy = static_cast<float>(state.range(1));
  p.useGap = true;
  p.gapx = p.gapy = 1.0f;
  int faces = 0;
  double megabytes = 0.0;
  for (auto _ : state) {
    // Freeing gigabytes of result is the caller's business, not the array's: untimed.
    state.PauseTiming();
    auto mm = std::make_unique<MNMesh>(source);
    state.ResumeTiming();
    bvn::ArrayMesh(*mm, Matrix3(), mm->getBoundingBox(), p);
    faces = mm->numf;
    megabytes = MeshMegabytes(*mm);
    benchmark::DoNotOptimize(mm->numf);
    state.PauseTiming();
    mm.reset();
    state.ResumeTiming();
  }
  state.counters["faces_out"] = faces;
  state.counters["out_MB"] = megabytes;
}
BENCHMARK(BM_Array_Sphere20k)->Args({1000, 1})->Args({100, 10})->Args({10, 1})->Unit(benchmark::kMillisecond);

// A 1000 x 100 grid-like sphere of 100,000 faces cut 20 x 20 x 20.
void BM_Slice_Sphere100k_20cubed(benchmark::State& state) {
  MNMesh source = Sphere(448);  // 448 x 224 = 100,352 faces
  int faces = 0;
  double megabytes = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    MNMesh mm = source;
    state.ResumeTiming();
    bvn::SliceGrid(mm, Matrix3(), mm.getBoundingBox(), bvn::SliceParams{20, 20, 20});
    faces = mm.numf;
    megabytes = MeshMegabytes(mm);
    benchmark::DoNotOptimize(mm.numf);
    state.PauseTiming();
    mm.ClearAndFree();
    state.ResumeTiming();
  }
  state.counters["faces_in"] = source.numf;
  state.counters["faces_out"] = faces;
  state.counters["out_MB"] = megabytes;
}
BENCHMARK(BM_Slice_Sphere100k_20cubed)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
