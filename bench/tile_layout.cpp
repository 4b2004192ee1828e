// The roof tile layout on an L-shaped hip roof of about 200 square metres (slope area) with
// a 0.2 m tile: about 5,000 tiles, the ones along the borders cut by the slopes' solids,
// and the conversion to triangles that the modifier hands up the stack.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>

#include "engines/tile_layout.h"
#include "mesh.h"
#include "mnmesh.h"

namespace {

// Plan: a 16 x 8 m wing along x (y 0..8) and an 8 x 6 m wing along y (x 0..8, y -6..0);
// every slope rises 1 in 2. The roof's height is the pitch times the distance to the
// outline measured as the half side of the largest square around the point.
float RoofHeight(float x, float y) {
  float toOutline = std::min({x + 8.0f, 8.0f - x, y + 6.0f, 8.0f - y});
  float dx = std::max({0.0f, x, -8.0f - x}), dy = std::max({0.0f, y, -6.0f - y});
  float toNotch = std::max(dx, dy);
  return 0.5f * std::min(toOutline, toNotch);
}

bool InPlan(float x, float y) { return x >= -8 && x <= 8 && y >= -6 && y <= 8 && !(x < 0 && y < 0); }

// A 1 m grid over the plan, each square split along the diagonal its crease follows, so the
// triangles lie exactly on the slopes.
MNMesh LHipRoof() {
  MNMesh m;
  auto index = [](int i, int j) { return (j + 6) * 17 + (i + 8); };
  for (int j = -6; j <= 8; ++j)
    for (int i = -8; i <= 8; ++i) m.NewVert(Point3(float(i), float(j), RoofHeight(float(i), float(j))));
  for (int j = -6; j < 8; ++j)
    for (int i = -8; i < 8; ++i) {
      if (!InPlan(i + 0.5f, j + 0.5f)) continue;
      int a = index(i, j), b = index(i + 1, j), c = index(i + 1, j + 1), d = index(i, j + 1);
      float centre = RoofHeight(i + 0.5f, j + 0.5f);
      if (std::fabs(centre - (m.P(a).z + m.P(c).z) / 2) < 1e-5f) {
        m.NewTri(a, b, c);
        m.NewTri(a, c, d);
      } else {
        m.NewTri(a, b, d);
        m.NewTri(b, c, d);
      }
    }
  m.FillInMesh();
  m.CollapseDeadStructs();
  return m;
}

// A barrel tile 0.2 wide and 0.2 long: a half-octagon profile swept along y, closed.
MNMesh BarrelTile() {
  MNMesh m;
  const int sides = 4;
  for (int end = 0; end < 2; ++end)
    for (int k = 0; k <= sides; ++k) {
      float a = 3.14159265f * float(k) / float(sides);
      m.NewVert(Point3(0.1f * std::cos(a), 0.2f * float(end), 0.06f * std::sin(a)));
    }
  const int n = sides + 1;
  for (int k = 0; k < sides; ++k) m.NewQuad(k, k + n, k + 1 + n, k + 1);
  m.NewQuad(0, sides, sides + n, n);  // the flat underside
  std::vector<int> front, back;
  for (int k = 0; k <= sides; ++k) front.push_back(k), back.push_back(n + sides - k);
  m.NewFace(-1, n, front.data());
  m.NewFace(-1, n, back.data());
  m.FillInMesh();
  return m;
}

long PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

void BM_TileLayout_LHipRoof200m2_Tile0_2m(benchmark::State& state) {
  const MNMesh roof = LHipRoof(), tile = BarrelTile();
  bvn::TileMeshes tiles;
  tiles.cap = &tile;
  tiles.ridge = &tile;
  bvn::TileReport report;
  for (auto _ : state) {
    MNMesh work = roof;
    bvn::Status status = bvn::BuildTiles(work, tiles, bvn::TileParams{}, {}, &report);
    if (!status.ok()) state.SkipWithError(status.detail.c_str());
    Mesh triangles;
    work.OutToTri(triangles);
    benchmark::DoNotOptimize(triangles.getNumFaces());
  }
  state.counters["slopes"] = report.slopes;
  state.counters["whole_tiles"] = report.tiles;
  state.counters["cut_tiles"] = report.clippedTiles;
  state.counters["dropped"] = report.droppedTiles;
  state.counters["uncut"] = report.unclippedTiles;
  state.counters["ridge_tiles"] = report.ridgeTiles;
  state.counters["peak_MB"] = double(PeakMegabytes());
}
BENCHMARK(BM_TileLayout_LHipRoof200m2_Tile0_2m)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
