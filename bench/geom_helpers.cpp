// Costs of the plug-in's poly-mesh helpers on grids of 10,000 and 100,000 faces:
// splitting a mesh into elements (one element, and one element per 100 faces),
// turning many runs of edges into splines, and extruding every other grid line
// into ridges (10,000 and 100,000 edges). Each should grow linearly.
#include <benchmark/benchmark.h>

#include "util/geom_helpers.h"

namespace {

// Strips of 100 quads in a row; with gaps the strips are separate elements.
MNMesh MakeStrips(int faces, bool separate) {
  const int perRow = 100;
  int rows = faces / perRow;
  MNMesh m;
  for (int j = 0; j < rows; ++j) {
    float y = separate ? 2.0f * j : float(j);
    // Joined strips share the previous strip's top row as their bottom row.
    if (separate || j == 0)
      for (int i = 0; i <= perRow; ++i) m.NewVert(Point3(float(i), y, 0.0f));
    int bottom = m.numv - (perRow + 1);
    for (int i = 0; i <= perRow; ++i) m.NewVert(Point3(float(i), y + 1.0f, 0.0f));
    for (int i = 0; i < perRow; ++i) {
      int a = bottom + i, d = bottom + perRow + 1 + i;
      m.NewQuad(a, a + 1, d + 1, d);
    }
  }
  m.FillInMesh();
  return m;
}

void BM_ElementFaceSets_OneElement(benchmark::State& state) {
  MNMesh m = MakeStrips(static_cast<int>(state.range(0)), false);
  for (auto _ : state) benchmark::DoNotOptimize(ElementFaceSets(m));
  state.SetComplexityN(state.range(0));
}

// The result holds one full-size face set per element, so this one grows with
// elements x faces by definition; it is here to show that cost next to the other.
void BM_ElementFaceSets_StripsOf100(benchmark::State& state) {
  MNMesh m = MakeStrips(static_cast<int>(state.range(0)), true);
  for (auto _ : state) benchmark::DoNotOptimize(ElementFaceSets(m));
  state.SetComplexityN(state.range(0));
}

// Every horizontal grid line: one open run of 100 edges per row.
void BM_EdgesToBezierShape_RowRuns(benchmark::State& state) {
  MNMesh m = MakeStrips(static_cast<int>(state.range(0)), false);
  BitArray run(m.nume);
  for (int e = 0; e < m.nume; ++e)
    if (m.P(m.e[e].v1).y == m.P(m.e[e].v2).y) run.Set(e);
  for (auto _ : state) {
    BezierShape shape;
    EdgesToBezierShape(m, run, shape);
    benchmark::DoNotOptimize(shape.splineCount);
  }
  state.SetComplexityN(state.range(0));
}

// Every other horizontal grid line raised into a ridge, as grooves over a whole
// wall are; the argument is the number of edges extruded.
void BM_ExtrudeEdgeSet_EveryOtherRow(benchmark::State& state) {
  int faces = static_cast<int>(state.range(0)) * 2;
  MNMesh grid = MakeStrips(faces, false);
  BitArray lines(grid.nume);
  for (int e = 0; e < grid.nume; ++e) {
    Point3 a = grid.P(grid.e[e].v1), b = grid.P(grid.e[e].v2);
    if (a.y == b.y && static_cast<int>(a.y) % 2 == 1) lines.Set(e);
  }
  for (auto _ : state) {
    state.PauseTiming();
    MNMesh m = grid;
    state.ResumeTiming();
    benchmark::DoNotOptimize(ExtrudeEdgeSet(m, lines, 0.1f, 0.2f));
  }
  state.counters["edges"] = static_cast<double>(lines.NumberSet());
  state.SetComplexityN(state.range(0));
}

}  // namespace

BENCHMARK(BM_ExtrudeEdgeSet_EveryOtherRow)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_ElementFaceSets_OneElement)->Arg(10000)->Arg(100000)->Arg(300000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_ElementFaceSets_StripsOf100)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EdgesToBezierShape_RowRuns)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

BENCHMARK_MAIN();
