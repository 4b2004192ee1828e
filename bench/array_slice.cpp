// K_Array and K_Slice at interactive and heavy sizes.
#include <benchmark/benchmark.h>

#include <memory>

#include "engines/array.h"
#include "engines/slice_grid.h"
#include "hostprims.h"
#include "mesh.h"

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

// A triangle mesh of n copies of one triangle (as a mesh text of duplicated faces reads)
// turned into a poly mesh and arrayed twice: 40,000 and 400,000 copies, growing linearly.
void BM_Array_CopiesOfOneTriangle(benchmark::State& state) {
  Mesh tri;
  tri.setNumVerts(3);
  tri.setVert(0, 0.0f, 0.0f, 0.0f);
  tri.setVert(1, 1.0f, 0.0f, 0.0f);
  tri.setVert(2, 0.0f, 1.0f, 0.0f);
  const int n = static_cast<int>(state.range(0));
  tri.setNumFaces(n);
  for (int f = 0; f < n; ++f) tri.faces[f].setVerts(0, 1, 2);
  bvn::ArrayParams p;
  p.numx = 2.0f;
  int faces = 0;
  for (auto _ : state) {
    auto mm = std::make_unique<MNMesh>();
    mm->SetFromTri(tri);
    bvn::ArrayMesh(*mm, Matrix3(), mm->getBoundingBox(), p);
    faces = mm->numf;
    benchmark::DoNotOptimize(faces);
  }
  state.counters["faces_out"] = faces;
  state.SetComplexityN(n);
}
BENCHMARK(BM_Array_CopiesOfOneTriangle)->Arg(40000)->Arg(400000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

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
