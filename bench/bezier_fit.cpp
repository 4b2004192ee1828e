// bvn.bezier's fitting on long smooth lines: 20,000 and 100,000 points of a wavy
// line at tolerance 0.1. The time should grow linearly.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engines/bezier_fit.h"

using namespace bvn;

namespace {

void BM_FitSpline_WavyLine(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<Point3> points;
  for (int i = 0; i < n; ++i) {
    const float t = 100.0f * static_cast<float>(i) / static_cast<float>(n);
    points.push_back(Point3(t, 10.0f * std::sin(t * 0.2f), 0.0f));
  }
  bvn::BezierParams p;
  p.tolerance = 0.1f;
  int knots = 0;
  for (auto _ : state) {
    Spline3D s = bvn::FitSpline(points, false, p);
    knots = s.KnotCount();
    benchmark::DoNotOptimize(knots);
  }
  state.counters["knots"] = knots;
  state.SetComplexityN(n);
}

}  // namespace

BENCHMARK(BM_FitSpline_WavyLine)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

BENCHMARK_MAIN();
