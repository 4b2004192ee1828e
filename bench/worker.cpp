// bvn_boost run as the module runs it (sections written, worker started and
// waited for, result read back): terrain from 100,000 contour points and a
// mountain from a 1024 x 1024 height map in both modes; the bounds of UV spheres of
// 250,000 and 1,000,000 vertices (nearly all of them on the hull).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <vector>

#include "worker/run_worker.h"
#include "worker/worker_channel.h"

namespace {

DWORD BenchPid(int n) { return 730000000u + static_cast<DWORD>(getpid() % 1000000) * 10 + n; }

// 100 wavy rings of 1,000 points around a hill, 1 unit of height apart; the
// waves make ridges and valleys that terrace without the flat-triangle rounds.
std::vector<WorkerPoint> ContourRings(int rings, int pointsPerRing) {
  std::vector<WorkerPoint> points;
  points.reserve(static_cast<size_t>(rings) * pointsPerRing);
  for (int k = 0; k < rings; ++k) {
    for (int i = 0; i < pointsPerRing; ++i) {
      double a = 2 * M_PI * i / pointsPerRing;
      double r = 10 + 5 * k + 2 * std::sin(5 * a + 0.3 * k);
      points.push_back({r * std::cos(a), r * std::sin(a), double(rings - k)});
    }
  }
  return points;
}

std::vector<HeightRow> HeightMap(int side) {
  std::vector<HeightRow> rows(side, HeightRow(side));
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      double u = double(x) / side - 0.5, v = double(y) / side - 0.5;
      rows[y][x] = 8 * std::exp(-8 * (u * u + v * v)) + 0.6 * std::sin(40 * u) * std::cos(33 * v) +
                   0.2 * std::sin(131 * u + 97 * v);
    }
  return rows;
}

void BM_Terrain100000Points(benchmark::State& state) {
  std::vector<WorkerPoint> points = ContourRings(100, 1000);
  const int iteration = 10;
  int inMiB = static_cast<int>(std::ceil(24.0f * points.size() / 1048576.0f) + 1);
  size_t triangles = 0, flat = 0;
  for (auto _ : state) {
    WorkerChannel channel(BenchPid(0), 0, inMiB, 10 * iteration, true);
    channel.WriteTerrainInput(points, iteration);
    if (!RunWorker(&channel, false)) state.SkipWithError("worker failed");
    std::vector<WorkerPoint> verts;
    std::vector<WorkerTriangle> tris;
    channel.ReadMeshBlock(2, verts, tris);
    triangles = tris.size();
    flat = 0;
    for (const WorkerTriangle& t : tris)
      flat += verts[t.a].z == verts[t.b].z && verts[t.b].z == verts[t.c].z;
  }
  state.counters["triangles"] = static_cast<double>(triangles);
  // What stays flat after the rounds: the summit and the ground beyond the last ring.
  state.counters["flat"] = static_cast<double>(flat);
}
BENCHMARK(BM_Terrain100000Points)->Unit(benchmark::kMillisecond)->Iterations(3);

void Mountain(benchmark::State& state, bool quad, int iteration, int resolution) {
  std::vector<HeightRow> rows = HeightMap(1024);
  int inMiB = static_cast<int>(std::ceil(1024.0f * 1024.0f * 8.0f / 1048576.0f) + 1);
  int outMiB = quad ? resolution / 2 : 10 * iteration;
  size_t triangles = 0;
  for (auto _ : state) {
    WorkerChannel channel(BenchPid(1), 1, inMiB, outMiB, true);
    channel.WriteMountainInput(rows, 1000, 1000, iteration, resolution, quad);
    if (!RunWorker(&channel, false)) state.SkipWithError("worker failed");
    std::vector<WorkerPoint> verts;
    std::vector<WorkerTriangle> tris;
    channel.ReadMeshBlock(4, verts, tris);
    triangles = tris.size();
  }
  state.counters["triangles"] = static_cast<double>(triangles);
}

void BM_Mountain1024x1024Adaptive(benchmark::State& state) {
  Mountain(state, false, static_cast<int>(state.range(0)), 100);
}
BENCHMARK(BM_Mountain1024x1024Adaptive)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Mountain1024x1024Quad(benchmark::State& state) {
  Mountain(state, true, 5, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_Mountain1024x1024Quad)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);

// A UV sphere of rings x segments vertices, turned off the axes.
std::vector<WorkerPoint> SpherePoints(int rings, int segments) {
  std::vector<WorkerPoint> points;
  points.reserve(static_cast<size_t>(rings) * segments);
  const double c = std::cos(0.4), s = std::sin(0.4);
  for (int r = 1; r <= rings; ++r) {
    double polar = M_PI * r / (rings + 1);
    for (int k = 0; k < segments; ++k) {
      double a = 2 * M_PI * k / segments;
      double x = 10 * std::sin(polar) * std::cos(a), y = 10 * std::sin(polar) * std::sin(a), z = 10 * std::cos(polar);
      points.push_back({x * c - z * s, y, x * s + z * c});
    }
  }
  return points;
}

void BM_GetBoundSphere(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  std::vector<WorkerPoint> points = SpherePoints(side / 2, side * 2);
  int inMiB = static_cast<int>(std::ceil(24.0 * points.size() / 1048576.0) + 1);
  for (auto _ : state) {
    WorkerChannel channel(BenchPid(2), 2, inMiB, 1, true);
    channel.WriteMeshBlock(5, points, {});
    if (!RunWorker(&channel, false)) state.SkipWithError("worker failed");
    std::vector<WorkerPoint> corners;
    channel.ReadPointBlock(6, corners);
    benchmark::DoNotOptimize(corners.size());
  }
  state.counters["vertices"] = static_cast<double>(points.size());
  state.SetComplexityN(static_cast<int64_t>(points.size()));
}
// 500 x 500 = 250,000 and 1000 x 1000 = 1,000,000 vertices.
BENCHMARK(BM_GetBoundSphere)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
