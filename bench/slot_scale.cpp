// K_Slot's grooves on a tiled wall and K_Scale's stretch on a large mapped mesh, at the
// sizes a user edits interactively.
#include <benchmark/benchmark.h>

#include "engines/slot_grooves.h"
#include "engines/stretch_scale.h"
#include "hostprims.h"
#include "util/groove_ops.h"

namespace {

// A wall 6000 wide, 3000 high and 20 thick (millimetres), standing on the origin.
MNMesh Wall() {
  PolyObject* obj = MakeBoxObject(20.0f, 6000.0f, 3000.0f);
  MNMesh mm = obj->mm;
  obj->DeleteMe();
  mm.FillInMesh();
  return mm;
}

// Slot mode, 100 x 100 tiles: 1,800 tiles a face, grooves 3 wide and 3 deep.
void BM_SlotWall_6x3m_100mmTiles(benchmark::State& state) {
  const MNMesh source = Wall();
  bvn::SlotParams p;
  p.type = static_cast<int>(state.range(0));
  p.mode = bvn::kSlotGrooves;
  p.horiDist = p.vertDist = 100.0f;
  p.gapWidth = p.gapDepth = 3.0f;
  const bvn::GrooveOps ops = HelperGrooveOps();
  int faces = 0;
  for (auto _ : state) {
    state.PauseTiming();
    MNMesh mm = source;
    state.ResumeTiming();
    bvn::SlotGrooves(mm, Matrix3(), mm.getBoundingBox(), p, ops);
    faces = mm.numf;
    state.PauseTiming();
    mm.ClearAndFree();
    state.ResumeTiming();
  }
  state.counters["faces"] = faces;
}
BENCHMARK(BM_SlotWall_6x3m_100mmTiles)->ArgName("profile")->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// A 447 x 447 segment plane: 200,704 vertices, with texture coordinates on channel 1.
void BM_Stretch_200kVerts_PreservedUV(benchmark::State& state) {
  PolyObject* obj = MakePlaneObject(1000.0f, 1000.0f, 447, 447);
  MNMesh source = obj->mm;
  obj->DeleteMe();
  source.SetMapNum(2);
  source.InitMap(1);
  bvn::ScaleParams p;
  p.max.x = 1.5f;
  p.preserveUv = state.range(0) != 0;
  const Box3 box = source.getBoundingBox();
  for (auto _ : state) {
    state.PauseTiming();
    MNMesh mm = source;
    state.ResumeTiming();
    bvn::StretchScale(mm, Matrix3(), box, p);
    benchmark::DoNotOptimize(mm.P(0));
  }
  state.counters["verts"] = source.numv;
}
BENCHMARK(BM_Stretch_200kVerts_PreservedUV)->ArgName("uv")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
