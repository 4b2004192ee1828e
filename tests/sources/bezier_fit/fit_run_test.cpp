// Long runs: the fitted segments are those of checking every interior point at
// every step, on wavy and noisy lines at several tolerances.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engines/bezier_fit.h"

using namespace bvn;

namespace {

using bvn::Curve;

Point3 Unit(const Point3& v) {
  const float l = Length(v);
  return l > 0.0f ? v / l : v;
}

// Each segment from start to the first end (after minSpan) whose interior points
// are not all within maxError (XY) of the segment's reference point.
std::vector<size_t> DirectEnds(const std::vector<Point3>& run, int minSpan, float maxError) {
  auto tangent = [&](size_t k) {
    if (k == 0) return Unit(run[1] - run[0]);
    if (k == run.size() - 1) return Unit(run[k] - run[k - 1]);
    return Unit(run[k + 1] - run[k - 1]);
  };
  auto error = [&](size_t a, size_t b) {
    const float d = static_cast<float>(static_cast<double>(Length(run[b] - run[a])) / 3.0);
    const Point3 p1 = run[a] + tangent(a) * d, p2 = run[b] - tangent(b) * d;
    const Point3 ref = run[a] * 0.25f + p1 * 0.5f + p2 * 0.25f;
    float worst = 0.0f;
    for (size_t k = a + 1; k < b; ++k) {
      const float dx = run[k].x - ref.x, dy = run[k].y - ref.y;
      worst = std::max(worst, std::sqrt(dx * dx + dy * dy));
    }
    return worst;
  };
  std::vector<size_t> ends;
  const size_t last = run.size() - 1;
  for (size_t start = 0; start < last;) {
    size_t end = std::min(start + static_cast<size_t>(minSpan), last);
    while (end < last && error(start, end) < maxError) ++end;
    ends.push_back(end);
    start = end;
  }
  return ends;
}

TEST(BezierFitLongRuns, SegmentsMatchTheDirectCheck) {
  std::vector<std::vector<Point3>> lines(2);
  for (int i = 0; i < 3000; ++i) {
    const float t = static_cast<float>(i) * 0.01f;
    lines[0].push_back(Point3(t, std::sin(t) * 3.0f, 0.0f));                               // wavy
    lines[1].push_back(Point3(t, 0.05f * static_cast<float>((i * 7919) % 13), 0.0f));  // noisy
  }
  for (size_t l = 0; l < lines.size(); ++l)
    for (float maxError : {0.01f, 0.3f, 2.0f, 50.0f}) {
      SCOPED_TRACE(testing::Message() << "line " << l << " error " << maxError);
      const std::vector<Curve> fitted = bvn::FitRun(lines[l], 5, maxError);
      const std::vector<size_t> ends = DirectEnds(lines[l], 5, maxError);
      ASSERT_EQ(fitted.size(), ends.size());
      for (size_t s = 0; s < ends.size(); ++s) ASSERT_EQ(fitted[s].p3, lines[l][ends[s]]) << "segment " << s;
    }
}

}  // namespace
