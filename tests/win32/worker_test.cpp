// The real worker, started as the module starts it, from library folders named in
// scripts that the system code page may lack. With BVN_WORKER_RESULTS set, each
// case's output is written there, so the Windows and the Linux worker can be compared
// byte for byte.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "worker/worker_channel.h"
#include "worker/worker_process.h"
#include "win32_support.h"

namespace {

using win32test::ScratchFolder;
using win32test::U8;
namespace fs = std::filesystem;

DWORD TestPid(int n) { return 610000000u + (GetCurrentProcessId() % 100000u) * 100u + static_cast<DWORD>(n); }

// Inputs of exact binary values, so both platforms hand the worker the same bytes.
std::vector<WorkerPoint> Contours() {
  std::vector<WorkerPoint> points;
  auto square = [&](double half, double z) {
    for (int side = 0; side < 4; ++side)
      for (int k = 0; k < 4; ++k) {
        double t = -half + half * k / 2;
        double corners[4][2] = {{t, -half}, {half, t}, {-t, half}, {-half, -t}};
        points.push_back({corners[side][0], corners[side][1], z});
      }
  };
  square(20, 0);
  square(12, 4);
  square(5, 10);
  return points;
}

std::vector<HeightRow> HeightGrid() {
  std::vector<HeightRow> rows(24, HeightRow(32));
  for (size_t y = 0; y < rows.size(); ++y)
    for (size_t x = 0; x < rows[y].size(); ++x) rows[y][x] = static_cast<double>((x * 7 + y * 13) % 17) * 0.5;
  return rows;
}

// A box turned by the rational rotation (3/5, 4/5) about z and lifted.
void TurnedBox(std::vector<WorkerPoint>& verts, std::vector<WorkerTriangle>& tris) {
  for (int i = 0; i < 8; ++i) {
    double x = (i & 1) ? 4 : -4, y = (i & 2) ? 1.5 : -1.5, z = (i & 4) ? 3 : 0;
    verts.push_back({0.6 * x - 0.8 * y + 10, 0.8 * x + 0.6 * y - 5, z + 2});
  }
  tris = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
          {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
}

template <typename T>
void Append(std::string& bytes, const std::vector<T>& items) {
  bytes.append(reinterpret_cast<const char*>(items.data()), items.size() * sizeof(T));
}

void Record(const std::string& name, const std::string& bytes) {
  const char* folder = std::getenv("BVN_WORKER_RESULTS");
  if (!folder || !*folder) return;
  fs::create_directories(fs::path(folder));
  std::ofstream(fs::path(folder) / (name + ".bin"), std::ios::binary) << bytes;
}

// Library folders named in Chinese and in Korean: under code page 1252 neither
// converts, under 936 the Korean one does not.
const char* const kFolders[] = {"模型库", "모델"};

class WorkerFromFolder : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    folder_ = std::make_unique<ScratchFolder>(U8(kFolders[GetParam()]));
    worker_ = folder_->path() / win32test::WorkerProgram().filename();
    fs::copy_file(win32test::WorkerProgram(), worker_);
  }

  // Runs the worker on the channel as the module does; true when it exited with 0.
  bool Run(const WorkerChannel& channel) {
    std::wstring line =
        WorkerCommandLine(bvn::WideFromPath(worker_), channel.pid, channel.kind, channel.inMiB, channel.outMiB);
    EXPECT_FALSE(line.empty());
    return RunWorkerProcess(line, WorkerWatch(), 20) == WorkerOutcome::Succeeded;
  }

  // The results are recorded from the first folder only: every folder gives the same.
  bool Recording() const { return GetParam() == 0; }

  std::unique_ptr<ScratchFolder> folder_;
  fs::path worker_;
};

TEST_P(WorkerFromFolder, Terrain) {
  WorkerChannel channel(TestPid(1), kWorkerTerrain, 1, 16, true);
  ASSERT_TRUE(channel.ok);
  ASSERT_TRUE(channel.WriteTerrainInput(Contours(), 2));
  ASSERT_TRUE(Run(channel));
  std::vector<WorkerPoint> verts;
  std::vector<WorkerTriangle> tris;
  ASSERT_TRUE(channel.ReadMeshBlock(kSlotTerrainOutput, verts, tris));
  EXPECT_GE(verts.size(), Contours().size());
  EXPECT_GT(tris.size(), verts.size());
  std::string bytes;
  Append(bytes, verts);
  Append(bytes, tris);
  if (Recording()) Record("terrain", bytes);
}

TEST_P(WorkerFromFolder, Mountain) {
  for (bool quad : {false, true}) {
    SCOPED_TRACE(quad);
    WorkerChannel channel(TestPid(2 + quad), kWorkerMountain, 1, 16, true);
    ASSERT_TRUE(channel.ok);
    ASSERT_TRUE(channel.WriteMountainInput(HeightGrid(), 100, 80, 2, 20, quad));
    ASSERT_TRUE(Run(channel));
    std::vector<WorkerPoint> verts;
    std::vector<WorkerTriangle> tris;
    ASSERT_TRUE(channel.ReadMeshBlock(kSlotMountainOutput, verts, tris));
    EXPECT_GT(verts.size(), 3u);
    EXPECT_GT(tris.size(), 1u);
    std::string bytes;
    Append(bytes, verts);
    Append(bytes, tris);
    if (Recording()) Record(quad ? "mountain_quad" : "mountain", bytes);
  }
}

TEST_P(WorkerFromFolder, Bounds) {
  WorkerChannel channel(TestPid(4), kWorkerBounding, 1, 1, true);
  ASSERT_TRUE(channel.ok);
  std::vector<WorkerPoint> verts;
  std::vector<WorkerTriangle> tris;
  TurnedBox(verts, tris);
  ASSERT_TRUE(channel.WriteMeshBlock(kSlotBoundingInput, verts, tris));
  ASSERT_TRUE(Run(channel));
  std::vector<WorkerPoint> corners;
  ASSERT_TRUE(channel.ReadPointBlock(kSlotBoundingOutput, corners));
  ASSERT_EQ(corners.size(), 8u);
  std::string bytes;
  Append(bytes, corners);
  if (Recording()) Record("bounds", bytes);
}

TEST_P(WorkerFromFolder, BadRunsFail) {
  // An input the worker refuses: a quad-mesh mountain of resolution 0.
  WorkerChannel refused(TestPid(5), kWorkerMountain, 1, 1, true);
  ASSERT_TRUE(refused.ok);
  ASSERT_TRUE(refused.WriteMountainInput(HeightGrid(), 100, 80, 2, 0, true));
  EXPECT_FALSE(Run(refused));
  // No sections of that number exist at all.
  WorkerChannel absent(TestPid(6), kWorkerTerrain, 1, 1, false);
  EXPECT_FALSE(Run(absent));
  // A program that is not there does not start.
  EXPECT_EQ(RunWorkerProcess(WorkerCommandLine(bvn::WideFromPath(folder_->path() / "missing.exe"), 1, 0, 1, 1),
                             WorkerWatch(), 20),
            WorkerOutcome::NotStarted);
}

INSTANTIATE_TEST_SUITE_P(Folders, WorkerFromFolder, testing::Values(0, 1),
                         [](const testing::TestParamInfo<int>& info) {
                           return info.param == 0 ? std::string("Chinese") : std::string("Korean");
                         });

}  // namespace
