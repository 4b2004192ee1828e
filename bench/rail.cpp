// Path bending of grids of 100,000 and 1,000,000 quads along a smooth curve (compare
// with bench/blender_curve.py, which bends the same grid along the same curve with the
// peer's Curve modifier), and a railing of 200 modules with posts along a curved edge.
//
// Release build, the shared two-core machine under a load of about 18, run in the same
// minutes as the peer (Blender 3.4.1, medians of two rounds, wall clock):
//   grid 100k quads      4.5 ms CPU, 14-22 ms wall    peer 40-76 ms    ratio 0.3-0.35
//   grid 1M quads         55 ms CPU, 261-267 ms wall  peer 704-1742 ms ratio 0.15-0.38
//   jittered 100k        4.6 ms CPU, 21-25 ms wall    peer 81-84 ms    ratio 0.27-0.30
//   jittered 1M           52 ms CPU, 235-291 ms wall  peer 1151-1480 ms ratio 0.16-0.25
//   railing, 200 modules with posts along a wave (24,006 faces): 7.8 ms CPU, 35 ms wall.
#include <benchmark/benchmark.h>

#include <cmath>

#include "engines/path_bend.h"
#include "engines/rail_layout.h"

using namespace bvn;

namespace {

// Shifts along x of at most a ten-thousandth, so that no two vertices share their x
// (the peer script shifts the same vertices by the same amounts).
float Jitter(int i, int j) { return 1e-4f * static_cast<float>((j * 7919 + i) % 97) / 97.0f; }

// A grid of nx by ny quads over x in [0, 20], y in [-1, 1], z = 0; jittered: every
// vertex at its own x, as in a mesh without straight cross-sections.
MNMesh Grid(int nx, int ny, bool jittered) {
  MNMesh mesh;
  mesh.setNumVerts((nx + 1) * (ny + 1));
  for (int j = 0; j <= ny; ++j)
    for (int i = 0; i <= nx; ++i)
      mesh.P(j * (nx + 1) + i) = Point3(20.0f * i / nx + (jittered ? Jitter(i, j) : 0.0f), -1.0f + 2.0f * j / ny, 0.0f);
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      int a = j * (nx + 1) + i;
      mesh.NewQuad(a, a + 1, a + nx + 2, a + nx + 1);
    }
  mesh.FillInMesh();
  return mesh;
}

// Three Bezier knots: (0,0) -> (15,10) -> (30,0), the peer script's curve point for point.
Spline3D Arch() {
  Spline3D s;
  s.AddKnot(SplineKnot(KTYPE_BEZIER, LTYPE_CURVE, Point3(0, 0, 0), Point3(-5, -5, 0), Point3(5, 5, 0)));
  s.AddKnot(SplineKnot(KTYPE_BEZIER, LTYPE_CURVE, Point3(15, 10, 0), Point3(10, 10, 0), Point3(20, 10, 0)));
  s.AddKnot(SplineKnot(KTYPE_BEZIER, LTYPE_CURVE, Point3(30, 0, 0), Point3(25, 5, 0), Point3(35, -5, 0)));
  return s;
}

void BM_PathBend_Grid(benchmark::State& state) {
  const int nx = static_cast<int>(state.range(0)), ny = static_cast<int>(state.range(1));
  const MNMesh grid = Grid(nx, ny, state.range(2) != 0);
  Spline3D arch = Arch();
  const Box3 box = grid.getBoundingBox();
  bvn::PathBendParams p;  // keeps its own length, no cuts: what the peer's modifier does
  for (auto _ : state) {
    state.PauseTiming();
    MNMesh mesh = grid;
    state.ResumeTiming();
    bvn::Status st = bvn::BendMeshAlongPath(mesh, Matrix3(), box, arch, p);
    benchmark::DoNotOptimize(st);
  }
  state.counters["faces"] = grid.numf;
}

// A bar one unit long with five balusters, and a post 0.1 wide.
MNMesh Module() {
  MNMesh m;
  auto box = [&m](Point3 lo, Point3 hi) {
    int base = m.numv;
    for (int i = 0; i < 8; ++i) m.NewVert(Point3(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z));
    const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& q : quads) m.NewQuad(base + q[0], base + q[1], base + q[2], base + q[3]);
  };
  box(Point3(0.0f, -0.03f, 0.95f), Point3(1.0f, 0.03f, 1.0f));
  box(Point3(0.0f, -0.03f, 0.05f), Point3(1.0f, 0.03f, 0.1f));
  for (int i = 0; i < 5; ++i) box(Point3(0.08f + 0.2f * i, -0.01f, 0.1f), Point3(0.12f + 0.2f * i, 0.01f, 0.95f));
  m.FillInMesh();
  return m;
}

// A gentle wave about 220 long: 200 modules of 1.1 with their posts.
BezierShape Wave() {
  BezierShape shape;
  Spline3D* s = shape.NewSpline();
  for (int k = 0; k <= 20; ++k) {
    Point3 p(10.5f * k, 8.0f * std::sin(k * 0.6f), 0.0f);
    s->AddKnot(SplineKnot(KTYPE_AUTO, LTYPE_CURVE, p, p, p));
  }
  shape.UpdateSels();
  return shape;
}

void BM_Rail_200ModulesWithPostsAlongAWave(benchmark::State& state) {
  const MNMesh module = Module();
  MNMesh post;
  {
    for (int i = 0; i < 8; ++i)
      post.NewVert(Point3(i & 1 ? 0.05f : -0.05f, i & 2 ? 0.05f : -0.05f, i & 4 ? 1.1f : 0.0f));
    const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& q : quads) post.NewQuad(q[0], q[1], q[2], q[3]);
    post.FillInMesh();
  }
  bvn::RailParams p;
  p.integer = true;
  int faces = 0;
  float modules = 0;
  for (auto _ : state) {
    BezierShape wave = Wave();
    modules = wave.GetSpline(0)->SplineLength() / 1.1f;
    MNMesh out;
    bvn::Status st = bvn::BuildRail(wave, module, &post, p, out);
    faces = out.numf;
    benchmark::DoNotOptimize(st);
  }
  state.counters["modules"] = modules;
  state.counters["faces"] = faces;
}

}  // namespace

// Arguments: quads along x, quads along y, jittered.
BENCHMARK(BM_PathBend_Grid)
    ->Args({1000, 100, 0})
    ->Args({2000, 500, 0})
    ->Args({1000, 100, 1})
    ->Args({2000, 500, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Rail_200ModulesWithPostsAlongAWave)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
