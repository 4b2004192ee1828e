// Bounds of meshes too large to search on their whole hull: the box found on the
// reduced hull still holds every vertex and matches the shape's own box.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <vector>

#include "worker/run_worker.h"
#include "worker/worker_channel.h"

namespace {

DWORD LargePid(int n) { return 740000000u + static_cast<DWORD>(getpid() % 1000000) * 10 + n; }

std::vector<WorkerPoint> RunBound(const std::vector<WorkerPoint>& verts, int slot) {
  int inMiB = static_cast<int>(std::ceil(24.0 * verts.size() / 1048576.0) + 1);
  WorkerChannel channel(LargePid(slot), 2, inMiB, 1, true);
  std::vector<WorkerPoint> corners;
  if (!channel.ok || !channel.WriteMeshBlock(5, verts, {}) || !RunWorker(&channel, false)) return corners;
  channel.ReadPointBlock(6, corners);
  return corners;
}

double Dot(const WorkerPoint& a, double x, double y, double z) { return a.x * x + a.y * y + a.z * z; }

TEST(BoostBoundingLarge, DenselySampledTurnedBoxGivesItsOwnBox) {
  // The faces of a 4 x 2 x 1 box sampled on a 60 x 60 grid each (21,600 points),
  // turned 30 degrees about z and 10 about x.
  const double cz = std::cos(M_PI / 6), sz = std::sin(M_PI / 6), cx = std::cos(M_PI / 18), sx = std::sin(M_PI / 18);
  auto place = [&](double x, double y, double z) {
    double x1 = x * cz - y * sz, y1 = x * sz + y * cz;
    return WorkerPoint{x1 + 5, y1 * cx - z * sx - 3, y1 * sx + z * cx + 1};
  };
  const double half[3] = {2, 1, 0.5};
  std::vector<WorkerPoint> verts;
  const int n = 60;
  for (int axis = 0; axis < 3; ++axis)
    for (int side : {-1, 1})
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
          double c[3];
          c[axis] = side * half[axis];
          c[(axis + 1) % 3] = half[(axis + 1) % 3] * (2.0 * i / (n - 1) - 1);
          c[(axis + 2) % 3] = half[(axis + 2) % 3] * (2.0 * j / (n - 1) - 1);
          verts.push_back(place(c[0], c[1], c[2]));
        }
  std::vector<WorkerPoint> corners = RunBound(verts, 1);
  ASSERT_EQ(corners.size(), 8u);
  // Each corner of the box is a corner found, within the optimiser's tolerance.
  for (int k = 0; k < 8; ++k) {
    WorkerPoint want = place((k & 1) ? 2 : -2, (k & 2) ? 1 : -1, (k & 4) ? 0.5 : -0.5);
    double best = INFINITY;
    for (const WorkerPoint& c : corners)
      best = std::min(best, std::hypot(c.x - want.x, c.y - want.y, c.z - want.z));
    EXPECT_LT(best, 0.02) << "corner " << k;
  }
}

TEST(BoostBoundingLarge, EveryVertexOfALargeSphereIsInsideTheBox) {
  std::vector<WorkerPoint> verts;
  for (int r = 1; r < 100; ++r)
    for (int k = 0; k < 100; ++k) {
      double polar = M_PI * r / 100, a = 2 * M_PI * k / 100;
      verts.push_back({3 * std::sin(polar) * std::cos(a), 3 * std::sin(polar) * std::sin(a), 3 * std::cos(polar)});
    }
  std::vector<WorkerPoint> corners = RunBound(verts, 2);
  ASSERT_EQ(corners.size(), 8u);
  // Box axes from the corner order: 0-1 along u, 0-3 along v, 0-4 along w.
  const WorkerPoint o = corners[0];
  const WorkerPoint edges[3] = {corners[1], corners[3], corners[4]};
  double volume = 1;
  for (const WorkerPoint& e : edges) {
    double x = e.x - o.x, y = e.y - o.y, z = e.z - o.z, len = std::sqrt(x * x + y * y + z * z);
    ASSERT_GT(len, 0);
    volume *= len;
    for (const WorkerPoint& p : verts) {
      double along = Dot(p, x / len, y / len, z / len) - Dot(o, x / len, y / len, z / len);
      EXPECT_GE(along, -1e-6);
      EXPECT_LE(along, len + 1e-6);
    }
  }
  EXPECT_LT(volume, 6.0 * 6.0 * 6.0 * 1.01) << "no bigger than the sphere's axis box";
}

}  // namespace
