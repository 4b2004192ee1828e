// K_DashLine's pattern on circles with dash and space 0.01: radius 100 gives about
// 31,000 dashes, radius 1000 about 314,000. The time should grow linearly.
#include <benchmark/benchmark.h>

#include "engines/dash_pattern.h"

using namespace bvn;

namespace {

BezierShape Circle(float radius) {
  // Handles of 0.5522847 times the radius make each cubic quarter fit a circle closely; radius 100
  // gives handles about 55.2 long.
  const float h = radius * 0.5522847f;
  const Point3 c[4] = {Point3(radius, 0.0f, 0.0f), Point3(0.0f, radius, 0.0f), Point3(-radius, 0.0f, 0.0f),
                       Point3(0.0f, -radius, 0.0f)};
  const Point3 t[4] = {Point3(0.0f, h, 0.0f), Point3(-h, 0.0f, 0.0f), Point3(0.0f, -h, 0.0f), Point3(h, 0.0f, 0.0f)};
  Spline3D s;
  // Each knot's in-handle sits at c - t and its out-handle at c + t, so the spline runs
  // counter-clockwise, e.g. (100, 0) with handles (100, -55.2) and (100, 55.2).
  for (int i = 0; i < 4; ++i) s.AddKnot(SplineKnot(KTYPE_BEZIER, LTYPE_CURVE, c[i], c[i] - t[i], c[i] + t[i]));
  s.SetClosed();
  BezierShape shape;
  shape.AddSpline(&s);
  return shape;
}

void BM_DashCircle_FineDashes(benchmark::State& state) {
  BezierShape circle = Circle(static_cast<float>(state.range(0)));
  DashLineParams p;
  p.dash = p.space = 0.01f;
  int dashes = 0;
  for (auto _ : state) {
    BezierShape out = DashedShape(circle, p);
    dashes = out.SplineCount();
    benchmark::DoNotOptimize(dashes);
  }
  state.counters["dashes"] = dashes;
  // Complexity is fitted against the dashes made, not the radius, so linear growth is judged by
  // the output's size.
  state.SetComplexityN(dashes);
}

}  // namespace

BENCHMARK(BM_DashCircle_FineDashes)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

BENCHMARK_MAIN();
