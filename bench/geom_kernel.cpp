// Poly mesh kernel costs on grids of 10,000 and 100,000 faces: edge building, compaction of
// dead elements, and triangulation into a triangle mesh (convex quads, and concave L-shaped
// hexagons that go through the constrained triangulation). Each should grow linearly.
// Edge building also where faces crowd a few vertices (200,000 and 2,000,000 copies of one
// triangle; fans of 100,000 and 1,000,000 triangles).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "mesh.h"
#include "mnmesh.h"

namespace {

// A grid of about `faces` unit quads with a UV channel; concave makes every face an L-shaped
// hexagon (two extra corners inside the quad's top-right quarter).
MNMesh MakeGrid(int faces, bool concave) {
  int nx = 100;
  while (nx * nx < faces) nx += 10;
  int ny = faces / nx;
  MNMesh m;
  for (int j = 0; j <= ny; ++j)
    for (int i = 0; i <= nx; ++i) m.NewVert(Point3(float(i), float(j), 0.0f));
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      int a = j * (nx + 1) + i, b = a + 1, c = a + nx + 2, d = a + nx + 1;
      if (!concave) {
        int quad[4] = {a, b, c, d};
        m.NewFace(-1, 4, quad);
        continue;
      }
      // The notch corners sit inside the cell, so neighbours stay unaffected.
      int n1 = m.NewVert(Point3(i + 0.5f, j + 0.5f, 0.0f));
      int n2 = m.NewVert(Point3(i + 0.9f, j + 0.9f, 0.0f));
      int hex[6] = {a, b, n2, n1, c, d};
      m.NewFace(-1, 6, hex);
    }
  m.SetMapNum(2);
  m.InitMap(1);
  m.FillInMesh();
  return m;
}

void BM_FillInMesh(benchmark::State& state) {
  MNMesh m = MakeGrid(int(state.range(0)), false);
  for (auto _ : state) {
    m.InvalidateTopoCache(true);
    m.FillInMesh();
    benchmark::DoNotOptimize(m.nume);
  }
  state.SetComplexityN(m.numf);
  state.counters["faces"] = m.numf;
}

// Edge building where the faces crowd a few vertices: copies of one triangle (every copy on
// the same three edges, as a model file of duplicated faces gives) and a fan of triangles
// round one vertex. Both should grow linearly, as on the grid.
// Drops the mesh's edges and builds them again, once per iteration.
void RebuildEdgesEachIteration(benchmark::State& state, MNMesh& m) {
  for (auto _ : state) {
    m.InvalidateTopoCache(true);
    m.e.clear();
    m.nume = 0;
    m.FillInMesh();
    benchmark::DoNotOptimize(m.nume);
  }
  state.SetComplexityN(m.numf);
  state.counters["edges"] = m.nume;
}

void BM_FillInMesh_CopiesOfOneTriangle(benchmark::State& state) {
  MNMesh m;
  for (int i = 0; i < 3; ++i) m.NewVert(Point3(float(i), float(i * i), 0.0f));
  const int tri[3] = {0, 1, 2};
  for (int64_t i = 0; i < state.range(0); ++i) m.NewFace(-1, 3, tri);
  RebuildEdgesEachIteration(state, m);
}

void BM_FillInMesh_FanRoundOneVertex(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  MNMesh m;
  m.NewVert(Point3(0.0f, 0.0f, 0.0f));
  for (int i = 0; i < n; ++i) m.NewVert(Point3(std::cos(i * 6.2831853f / n), std::sin(i * 6.2831853f / n), 0.0f));
  for (int i = 0; i < n; ++i) {
    const int tri[3] = {0, 1 + i, 1 + (i + 1) % n};
    m.NewFace(-1, 3, tri);
  }
  RebuildEdgesEachIteration(state, m);
}

// Every seventh face, and every eleventh edge and vertex that no live face needs, are dead.
void BM_CollapseDeadStructs(benchmark::State& state) {
  const MNMesh source = MakeGrid(int(state.range(0)), false);
  for (auto _ : state) {
    state.PauseTiming();
    MNMesh m = source;
    for (int f = 0; f < m.numf; f += 7) m.f[f].SetFlag(MN_DEAD);
    m.DeleteFlaggedFaces(MN_DEAD);
    state.ResumeTiming();
    m.CollapseDeadStructs();
    benchmark::DoNotOptimize(m.numf);
  }
  state.SetComplexityN(source.numf);
  state.counters["faces"] = source.numf;
}

void OutToTri(benchmark::State& state, bool concave) {
  MNMesh m = MakeGrid(int(state.range(0)), concave);
  Mesh tri;
  for (auto _ : state) {
    m.OutToTri(tri);
    benchmark::DoNotOptimize(tri.numFaces);
  }
  state.SetComplexityN(m.numf);
  state.counters["faces"] = m.numf;
  state.counters["triangles"] = tri.numFaces;
}

void BM_OutToTri_Quads(benchmark::State& state) { OutToTri(state, false); }
void BM_OutToTri_ConcaveHexagons(benchmark::State& state) { OutToTri(state, true); }

}  // namespace

BENCHMARK(BM_FillInMesh)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_FillInMesh_CopiesOfOneTriangle)->Arg(200000)->Arg(2000000)->Arg(4000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_FillInMesh_FanRoundOneVertex)->Arg(100000)->Arg(1000000)->Arg(2000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_CollapseDeadStructs)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_OutToTri_Quads)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_OutToTri_ConcaveHexagons)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

BENCHMARK_MAIN();
