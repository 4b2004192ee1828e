// bvn_boost itself, run as the module runs it: terrain, mountain and bounding
// results, and refusal of bad command lines and bad sections.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "win/process.h"
#include "worker/run_worker.h"
#include "worker/worker_channel.h"

namespace {

// Gives each test its own pid, so concurrent runs and different tests never share section names.
// The process id modulo one million is multiplied by ten and n is added: getpid 12345 with n 3
// gives 720000000 + 123450 + 3 = 720123453.
DWORD TestPid(int n) { return 720000000u + static_cast<DWORD>(getpid() % 1000000) * 10 + n; }

// Runs the worker with the given arguments and returns its exit code.
DWORD RunBoost(const std::string& arguments) {
  // The worker path is quoted so a build directory with spaces stays one argument. The rest of the
  // line is passed as given, which lets tests hand the worker malformed argument lists.
  std::string line = "\"" + std::string(BVN_BIN_DIR) + "/bvn_boost\" " + arguments;
  // Widens byte by byte, which keeps ASCII intact. CreateProcessW may write into its command line,
  // so it gets data() of a local string.
  std::wstring wide(line.begin(), line.end());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // A launch failure returns the same 0xFFFFFFFF as an unread exit code; no test expects that
  // value, so the comparison fails instead of passing.
  if (!CreateProcessW(nullptr, wide.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
    return 0xFFFFFFFF;
  // Waits without a time limit, so a hung worker hangs the test. Both handles are closed
  // afterwards so repeated runs do not pile them up.
  WaitForSingleObject(info.hProcess, INFINITE);
  DWORD code = 0xFFFFFFFF;
  GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hProcess);
  CloseHandle(info.hThread);
  return code;
}

// Builds pid, kind, input MiB and output MiB in that order, so a run through RunBoost addresses
// exactly the sections this channel created.
std::string Args(const WorkerChannel& c) {
  return std::to_string(c.pid) + " " + std::to_string(c.kind) + " " + std::to_string(c.inMiB) + " " +
         std::to_string(c.outMiB);
}

struct Mesh {
  std::vector<WorkerPoint> verts;
  std::vector<WorkerTriangle> tris;
};

// Places count points evenly on a circle of the given radius at height z, starting on the positive
// x axis and going counter-clockwise.
std::vector<WorkerPoint> Ring(double radius, double z, int count) {
  std::vector<WorkerPoint> ring;
  for (int i = 0; i < count; ++i) {
    double a = 2 * M_PI * i / count;
    ring.push_back({radius * std::cos(a), radius * std::sin(a), z});
  }
  return ring;
}

// Valley contours: V shapes opening down the valley, tips pointing up it, the
// tips further apart than the points along a line (where terraces appear).
std::vector<WorkerPoint> Valley() {
  // Three levels of 21 points each, with t running from -50 to 50 in steps of 5. Level L lies at
  // height 10L with its tip at (0, 30L), so tips are 30 apart while neighbours on a line are about
  // 7 apart.
  std::vector<WorkerPoint> points;
  for (int level = 0; level < 3; ++level)
    for (int t = -50; t <= 50; t += 5)
      points.push_back({double(t), 30.0 * level - std::abs(t), 10.0 * level});
  return points;
}

bool RunTerrain(const std::vector<WorkerPoint>& points, int iteration, Mesh& mesh, int pidSlot) {
  // Each point takes 24 bytes, plus one spare MiB for the header. The 63 valley points need 1512
  // bytes, so ceil gives 1 and the input section is 2 MiB.
  int inMiB = static_cast<int>(std::ceil(24.0f * points.size() / 1048576.0f) + 1);
  // Kind 0 is terrain. The output gets 10 MiB per iteration, and at least 10 so iteration 0 still
  // has room; the last argument creates the sections instead of opening them.
  WorkerChannel channel(TestPid(pidSlot), 0, inMiB, 10 * std::max(iteration, 1), true);
  if (!channel.ok || !channel.WriteTerrainInput(points, iteration)) return false;
  // Runs the worker in this process on the created channel; the result is then read back from slot
  // 2, the terrain output.
  if (!RunWorker(&channel, false)) return false;
  return channel.ReadMeshBlock(2, mesh.verts, mesh.tris);
}

// Counts triangles whose three heights are exactly equal. When level is given, it is raised to the
// highest such height, so the caller must seed it below every expected level.
int FlatTriangles(const Mesh& mesh, double* level = nullptr) {
  int flat = 0;
  for (const WorkerTriangle& t : mesh.tris) {
    double z = mesh.verts[t.a].z;
    if (mesh.verts[t.b].z == z && mesh.verts[t.c].z == z) {
      ++flat;
      if (level) *level = std::max(*level, z);
    }
  }
  return flat;
}

void ExpectMeshIsSound(const Mesh& mesh) {
  for (const WorkerTriangle& t : mesh.tris) {
    for (int32_t i : {t.a, t.b, t.c}) {
      ASSERT_GE(i, 0);
      ASSERT_LT(static_cast<size_t>(i), mesh.verts.size());
    }
    const WorkerPoint &a = mesh.verts[t.a], &b = mesh.verts[t.b], &c = mesh.verts[t.c];
    // The z component of the edge cross product is twice the signed plan area; requiring it to be
    // positive also rejects zero-area triangles.
    double cross = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    EXPECT_GT(cross, 0) << "counter-clockwise seen from above";
  }
}

bool ContainsPoint(const Mesh& mesh, const WorkerPoint& p) {
  for (const WorkerPoint& v : mesh.verts)
    if (v.x == p.x && v.y == p.y && v.z == p.z) return true;
  return false;
}

TEST(BoostTerrain, KeepsEveryContourPointAndLiftsFlatTriangles) {
  std::vector<WorkerPoint> points = Valley();
  Mesh plain, improved;
  // Iteration 0 gives the raw triangulation to compare against. Distinct pid slots keep the two
  // runs' sections apart.
  ASSERT_TRUE(RunTerrain(points, 0, plain, 1));
  ASSERT_TRUE(RunTerrain(points, 10, improved, 2));
  ExpectMeshIsSound(improved);
  for (const WorkerPoint& p : points) EXPECT_TRUE(ContainsPoint(improved, p)) << p.x << " " << p.y;
  double plainLevel = -1;
  EXPECT_GT(FlatTriangles(plain, &plainLevel), 0);
  // Flat triangles above height 0 come from joining points of a single contour line at level 10 or
  // 20.
  EXPECT_GT(plainLevel, 0) << "the raw triangulation terraces the upper contours";
  EXPECT_EQ(FlatTriangles(improved), 0);
  // Beyond the lowest and highest lines the slope goes on, by less than an interval.
  for (const WorkerPoint& v : improved.verts) {
    // The contours span 0 to 20 at intervals of 10, so a height outside (-10, 30) would overshoot
    // by a full interval.
    EXPECT_GT(v.z, -10.0);
    EXPECT_LT(v.z, 30.0);
  }
}

TEST(BoostTerrain, HillRingsBecomeAClosedSurface) {
  std::vector<WorkerPoint> points;
  for (int level = 0; level < 3; ++level) {
    // Radii 30, 20 and 10 at heights 0, 10 and 20, with 24 points each, so the hill has 72
    // distinct points.
    auto ring = Ring(30 - 10 * level, 10.0 * level, 24);
    points.insert(points.end(), ring.begin(), ring.end());
  }
  points.push_back(points.front());  // a duplicate, merged
  Mesh mesh;
  ASSERT_TRUE(RunTerrain(points, 10, mesh, 3));
  ExpectMeshIsSound(mesh);
  for (const WorkerPoint& p : points) EXPECT_TRUE(ContainsPoint(mesh, p));
  // Even the summit inside the top ring rises instead of staying flat.
  EXPECT_EQ(FlatTriangles(mesh), 0);
  double top = 0;
  // top starts at 0, the lowest ring's height, so it ends as the highest vertex.
  for (const WorkerPoint& v : mesh.verts) top = std::max(top, v.z);
  // The summit must rise above the top ring at 20 but must not reach a further interval at 30.
  EXPECT_GT(top, 20.0);
  EXPECT_LT(top, 30.0);
  // The plan area is the outer ring's polygon.
  double area = 0;
  for (const WorkerTriangle& t : mesh.tris) {
    const WorkerPoint &a = mesh.verts[t.a], &b = mesh.verts[t.b], &c = mesh.verts[t.c];
    area += 0.5 * ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
  }
  // The hull of the points is the outer ring's regular 24-gon of radius 30, whose area is n r^2
  // sin(2 pi / n) / 2. The summed signed triangle areas must match it to within 1e-6.
  EXPECT_NEAR(area, 0.5 * 24 * 900 * std::sin(2 * M_PI / 24), 1e-6);
}

TEST(BoostTerrain, EmptyAndDegenerateInputGiveNoTriangles) {
  Mesh mesh;
  ASSERT_TRUE(RunTerrain({}, 10, mesh, 4));
  EXPECT_TRUE(mesh.tris.empty());
  // Three points on the line y = x span no area, so even with distinct heights no triangle can be
  // formed.
  ASSERT_TRUE(RunTerrain({{0, 0, 0}, {1, 1, 0}, {2, 2, 5}}, 10, mesh, 5));
  EXPECT_TRUE(mesh.tris.empty()) << "collinear points";
}

// A Gaussian with peak 10 centred on the grid. u and v run from -0.5 to just under 0.5, so the
// edges fall to about 10 exp(-5), near 0.07, and sample (columns/2, rows/2) is exactly 10.
std::vector<HeightRow> Bump(int columns, int rows) {
  std::vector<HeightRow> grid(rows, HeightRow(columns));
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < columns; ++x) {
      double u = (x - columns / 2.0) / columns, v = (y - rows / 2.0) / rows;
      grid[y][x] = 10 * std::exp(-20 * (u * u + v * v));
    }
  return grid;
}

bool RunMountain(const std::vector<HeightRow>& rows, double width, double length, int iteration,
                 int resolution, bool quad, Mesh& mesh, int pidSlot) {
  // Samples are 8-byte doubles, plus one spare MiB. A 256 by 256 grid takes 524288 bytes, so ceil
  // gives 1 and inMiB is 2.
  int inMiB = static_cast<int>(std::ceil(rows.size() * rows[0].size() * 8.0f / 1048576.0f) + 1);
  // Kind 1 is the mountain. A quad mesh sizes its output by resolution (50 MiB for 100), and the
  // adaptive mesh sizes it by iteration.
  WorkerChannel channel(TestPid(pidSlot), 1, inMiB, quad ? resolution / 2 : 10 * iteration, true);
  if (!channel.ok || !channel.WriteMountainInput(rows, width, length, iteration, resolution, quad))
    return false;
  if (!RunWorker(&channel, false)) return false;
  return channel.ReadMeshBlock(4, mesh.verts, mesh.tris);
}

// Sums signed plan areas, so a triangle wound clockwise would reduce the total instead of adding
// to it.
double PlanArea(const Mesh& mesh) {
  double area = 0;
  for (const WorkerTriangle& t : mesh.tris) {
    const WorkerPoint &a = mesh.verts[t.a], &b = mesh.verts[t.b], &c = mesh.verts[t.c];
    area += 0.5 * ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
  }
  return area;
}

TEST(BoostMountain, QuadGridOfTrianglePairsSharingTheirThirdEdge) {
  Mesh mesh;
  ASSERT_TRUE(RunMountain(Bump(256, 256), 200, 100, 5, 100, true, mesh, 6));
  // Resolution 100 across a width of 200 gives cells of size 2. The length of 100 then takes 50
  // cells, giving 101 by 51 vertices.
  EXPECT_EQ(mesh.verts.size(), 101u * 51u);
  // Two triangles per cell: 2 x 100 x 50 = 10000.
  ASSERT_EQ(mesh.tris.size(), 2u * 100 * 50);
  ExpectMeshIsSound(mesh);
  EXPECT_NEAR(PlanArea(mesh), 200.0 * 100.0, 1e-6);
  // Triangles come in pairs from one cell, so stepping by two visits each cell once. The ASSERT on
  // the count keeps i + 1 in range.
  for (size_t i = 0; i < mesh.tris.size(); i += 2) {
    const WorkerTriangle &first = mesh.tris[i], &second = mesh.tris[i + 1];
    // The hidden edge, c back to a, is the same diagonal in both.
    EXPECT_EQ(std::set<int32_t>({first.a, first.c}), std::set<int32_t>({second.a, second.c}));
  }
  // The first grid row lies at +length/2, first sample at -width/2.
  EXPECT_EQ(mesh.verts[0].x, -100.0);
  EXPECT_EQ(mesh.verts[0].y, 50.0);
}

TEST(BoostMountain, AdaptiveMeshGetsFinerWithIterations) {
  std::vector<HeightRow> grid = Bump(256, 256);
  Mesh coarse, fine;
  // Runs the same grid at iteration 1 and at iteration 8. Both meshes must cover the full 200 by
  // 100 plan, and the finer one must use more triangles.
  ASSERT_TRUE(RunMountain(grid, 200, 100, 1, 100, false, coarse, 7));
  ASSERT_TRUE(RunMountain(grid, 200, 100, 8, 100, false, fine, 8));
  ExpectMeshIsSound(fine);
  EXPECT_LT(coarse.tris.size(), fine.tris.size());
  EXPECT_NEAR(PlanArea(coarse), 200.0 * 100.0, 1e-6);
  EXPECT_NEAR(PlanArea(fine), 200.0 * 100.0, 1e-6);
  double top = 0;
  for (const WorkerPoint& v : fine.verts) {
    EXPECT_LE(std::fabs(v.x), 100.0);
    EXPECT_LE(std::fabs(v.y), 50.0);
    top = std::max(top, v.z);
  }
  // The peak sample is exactly 10, so the finer mesh must come within 0.1 of it.
  EXPECT_NEAR(top, 10.0, 0.1);
}

TEST(BoostBounding, RotatedBoxGivesItsEightCornersInOrder) {
  // A 4 x 2 x 1 box turned 30 degrees about z and moved.
  double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
  // Rotates by 30 degrees about z, then moves by (5, -3, 1).
  auto place = [&](double x, double y, double z) {
    return WorkerPoint{x * c - y * s + 5, x * s + y * c - 3, z + 1};
  };
  std::vector<WorkerPoint> verts;
  // Bit 0 of i picks x = ±2, bit 1 picks y = ±1 and bit 2 picks z = ±0.5, so vertices 0 to 3 form
  // the bottom face and 4 to 7 the top face.
  for (int i = 0; i < 8; ++i) verts.push_back(place((i & 1) ? 2 : -2, (i & 2) ? 1 : -1, (i & 4) ? 0.5 : -0.5));
  // Two triangles each for the bottom and top faces; every vertex is used.
  std::vector<WorkerTriangle> tris = {{0, 1, 3}, {0, 3, 2}, {4, 5, 7}, {4, 7, 6}};
  // Kind 2 is bounding: the mesh goes into slot 5 and the corners come back from slot 6.
  WorkerChannel channel(TestPid(9), 2, 1, 1, true);
  ASSERT_TRUE(channel.WriteMeshBlock(5, verts, tris));
  ASSERT_TRUE(RunWorker(&channel, false));
  std::vector<WorkerPoint> corners;
  ASSERT_TRUE(channel.ReadPointBlock(6, corners));
  ASSERT_EQ(corners.size(), 8u);
  // The expected order goes counter-clockwise round the bottom face starting at (-2, -1), then
  // round the top face in the same order. This differs from the bit order used for verts.
  const WorkerPoint expected[8] = {place(-2, -1, -0.5), place(2, -1, -0.5), place(2, 1, -0.5), place(-2, 1, -0.5),
                                   place(-2, -1, 0.5),  place(2, -1, 0.5),  place(2, 1, 0.5),  place(-2, 1, 0.5)};
  // The box's long side may point either way along its axis; the order is fixed
  // up to that half turn about the vertical.
  auto near = [](const WorkerPoint& a, const WorkerPoint& b) {
    return std::fabs(a.x - b.x) < 1e-3 && std::fabs(a.y - b.y) < 1e-3 && std::fabs(a.z - b.z) < 1e-3;
  };
  // If corner 0 is not the expected first corner, the box is taken as turned by a half turn, which
  // moves each face's index round by two.
  int shift = near(corners[0], expected[0]) ? 0 : 2;
  for (int i = 0; i < 8; ++i) {
    // Keeps the face (i / 4) and offsets the position on it. With shift 2, corner 1 is compared
    // with expected 3, which is place(-2, 1, -0.5).
    int j = (i / 4) * 4 + (i % 4 + shift) % 4;
    EXPECT_TRUE(near(corners[i], expected[j])) << i << ": " << corners[i].x << " " << corners[i].y << " " << corners[i].z;
  }
}

TEST(BoostBounding, FlatAndTinyMeshes) {
  // Pairs vertices with the expected corner count: none for an empty mesh, and 8 even when the box
  // is flat or a single point.
  struct Case {
    std::vector<WorkerPoint> verts;
    size_t corners;
  } cases[] = {
      {{}, 0},
      {{{1, 2, 3}}, 8},
      {{{0, 0, 0}, {4, 0, 0}, {4, 2, 0}, {0, 2, 0}, {2, 1, 0}}, 8},
  };
  int slot = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.verts.size());
    // Adding 100 per case keeps each channel's pid apart from the other cases and from TestPid(10)
    // itself.
    WorkerChannel channel(TestPid(10) + 100 * ++slot, 2, 1, 1, true);
    ASSERT_TRUE(channel.WriteMeshBlock(5, c.verts, {}));
    ASSERT_TRUE(RunWorker(&channel, false));
    std::vector<WorkerPoint> corners;
    ASSERT_TRUE(channel.ReadPointBlock(6, corners));
    EXPECT_EQ(corners.size(), c.corners);
    // Flat and point-like boxes must still give finite coordinates.
    for (const WorkerPoint& p : corners) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
  }
}

TEST(BoostRobustness, BadCommandLinesExitWithTwo) {
  // Each line breaks the form pid kind inMiB outMiB. The lines have too few or too many fields,
  // non-numeric, signed or trailing text, a kind outside 0 to 2, a zero pid or zero input size, an
  // output of 4096 MiB, a number too large to parse, or an empty quoted field.
  const char* lines[] = {"", "1 0 1", "1 0 1 1 9", "x 0 1 1", "1 3 1 1", "1 -1 1 1", "1 0 0 1",
                         "1 0 1 4096", "0 0 1 1", "1 0 1x 1", "+1 0 1 1", "1 0 1 99999999999",
                         "1 0 \"\" 1"};
  for (const char* line : lines) EXPECT_EQ(RunBoost(line), 2u) << "[" << line << "]";
}

TEST(BoostRobustness, MissingOrSmallerSectionsExitWithThree) {
  // Creates only the terrain sections for pid slot 11, each 1 MiB, and keeps them alive for all
  // three runs.
  WorkerChannel channel(TestPid(11), 0, 1, 1, true);
  // Slot 12 has no sections at all. Slot 11 is then asked for a 2 MiB input it does not have, and
  // for mountain sections where only terrain ones exist; each run must exit with 3.
  EXPECT_EQ(RunBoost(std::to_string(TestPid(12)) + " 0 1 1"), 3u) << "no sections of that pid";
  EXPECT_EQ(RunBoost(std::to_string(TestPid(11)) + " 0 2 1"), 3u) << "input smaller than claimed";
  EXPECT_EQ(RunBoost(std::to_string(TestPid(11)) + " 1 1 1"), 3u) << "sections of another kind";
}

// Input sections whose counts or values do not hold together: the worker exits
// with a failure code and leaves its output section as it was.
TEST(BoostRobustness, BadInputIsRefusedAndOutputLeftAlone) {
  struct Case {
    const char* what;
    int kind;
    std::function<void(WorkerChannel&)> fill;
    DWORD code;
  };
  // Overwrites an 8-byte count in place at a byte offset of a slot's view, leaving the rest of the
  // section as the fill wrote it.
  auto setCount = [](WorkerChannel& ch, int slot, uint64_t offset, uint64_t count) {
    std::memcpy(static_cast<char*>(ch.View(slot)) + offset, &count, 8);
  };
  std::vector<WorkerPoint> square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  // Code 4 marks inconsistent input and 5 a result too large. 43691 points of 24 bytes need
  // 1048584 bytes, which is past a 1 MiB section; UINT64_MAX / 24 + 1 points times 24 bytes wraps
  // past 2^64 to a small size.
  Case cases[] = {
      {"terrain count past the section", 0, [&](WorkerChannel& ch) { setCount(ch, 1, 0, 43691); }, 4},
      {"terrain count wraps", 0, [&](WorkerChannel& ch) { setCount(ch, 1, 0, UINT64_MAX / 24 + 1); }, 4},
      {"terrain coordinate not a number", 0,
       [&](WorkerChannel& ch) { ch.WriteTerrainInput({{0, 0, 0}, {NAN, 1, 0}, {1, 1, 1}}, 1); }, 4},
      {"terrain result too large", 0,
       [&](WorkerChannel& ch) {
         std::vector<WorkerPoint> many;
         // 40000 points on a 200 by 200 grid fit the 1 MiB input (960012 bytes), so refusal with 5
         // must come from the result, not the input.
         for (int i = 0; i < 40000; ++i) many.push_back({double(i % 200), double(i / 200), double(i % 7)});
         ch.WriteTerrainInput(many, 1);
       }, 5},
      {"mountain rows past the section", 1, [&](WorkerChannel& ch) { setCount(ch, 3, 0, 1u << 20); }, 4},
      {"mountain row length past the section", 1,
       [&](WorkerChannel& ch) {
         ch.WriteMountainInput({{1, 2}, {3, 4}}, 10, 10, 1, 10, false);
         // Offset 8 holds the first row's length, right after the 8-byte row count.
         setCount(ch, 3, 8, 1u << 30);
       }, 4},
      {"mountain ragged rows", 1, [&](WorkerChannel& ch) { ch.WriteMountainInput({{1, 2}, {3}}, 10, 10, 1, 10, false); }, 4},
      {"mountain no width", 1, [&](WorkerChannel& ch) { ch.WriteMountainInput({{1, 2}, {3, 4}}, 0, 10, 1, 10, true); }, 4},
      {"mountain no rows", 1, [&](WorkerChannel& ch) { ch.WriteMountainInput({}, 10, 10, 1, 10, true); }, 4},
      {"mountain grid too fine", 1, [&](WorkerChannel& ch) { ch.WriteMountainInput({{1, 2}, {3, 4}}, 10, 10, 1, 2000, true); }, 5},
      {"bounding triangle count past the section", 2,
       [&](WorkerChannel& ch) {
         ch.WriteMeshBlock(5, square, {});
         // Offset 8 + 4 x 24 is the triangle count, which follows the vertex count and four
         // 24-byte vertices.
         setCount(ch, 5, 8 + 4 * 24, 1ull << 40);
       }, 4},
      {"bounding index out of range", 2, [&](WorkerChannel& ch) { ch.WriteMeshBlock(5, square, {{0, 1, 4}}); }, 4},
      {"bounding negative index", 2, [&](WorkerChannel& ch) { ch.WriteMeshBlock(5, square, {{0, -1, 2}}); }, 4},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorkerChannel channel(TestPid(13) + 100 * ++n, c.kind, 1, 1, true);
    ASSERT_TRUE(channel.ok);
    c.fill(channel);
    // The output slots are 2, 4 and 6 for kinds 0, 1 and 2.
    int outSlot = 2 + 2 * c.kind;
    // Fills the head of the output with a marker, so any write by a refusing worker shows up in
    // the comparison below.
    std::memset(channel.View(outSlot), 0x77, 64);
    EXPECT_EQ(RunBoost(Args(channel)), c.code);
    unsigned char head[64];
    std::memset(head, 0x77, 64);
    EXPECT_EQ(std::memcmp(channel.View(outSlot), head, 64), 0) << "output untouched";
  }
}

}  // namespace

namespace {

// Valid inputs with random bytes of their headers and counts overwritten: the
// worker may succeed or refuse, but never crash (a signal shows as 128 + n).
TEST(BoostRobustness, CorruptedInputsNeverCrashTheWorker) {
  std::vector<WorkerPoint> square = {{0, 0, 0}, {4, 0, 1}, {4, 3, 2}, {0, 3, 3}, {2, 1, 0}};
  std::vector<HeightRow> grid = {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}};
  uint32_t seed = 12345;
  // A linear congruential generator with a fixed seed, so every run of the test flips the same
  // bytes.
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (int run = 0; run < 24; ++run) {
    // Cycles through the three kinds, eight runs each. For the mountain, even runs ask for a quad
    // mesh.
    int kind = run % 3;
    WorkerChannel channel(TestPid(8) + 100 * run, kind, 1, 1, true);
    ASSERT_TRUE(channel.ok);
    if (kind == 0) channel.WriteTerrainInput(square, 3);
    if (kind == 1) channel.WriteMountainInput(grid, 10, 10, 3, 10, run % 2 == 0);
    if (kind == 2) channel.WriteMeshBlock(5, square, {{0, 1, 2}, {0, 2, 3}});
    // The input slots are 1, 3 and 5 for kinds 0, 1 and 2.
    auto* bytes = static_cast<unsigned char*>(channel.View(1 + 2 * kind));
    // Gives random values to three bytes among the first 140 of the input. That range covers the
    // counts and the first entries of each block.
    for (int flips = 0; flips < 3; ++flips) bytes[next() % 140] = static_cast<unsigned char>(next() >> 24);
    DWORD code = RunBoost(Args(channel));
    // Any orderly exit code, whether success or refusal, is below 128.
    EXPECT_LT(code, 128u) << "run " << run;
  }
}

}  // namespace
