// The shared-memory channel: section names and sizes, ownership, and the byte
// layouts read back safely whatever the other side wrote.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "worker/worker_channel.h"

namespace {

// A pid of our own making keeps runs of these tests apart from real runs.
DWORD TestPid(int n) { return 700000000u + static_cast<DWORD>(getpid() % 1000000) * 10 + n; }

// Sections appear as files under /dev/shm. The wide name is narrowed byte by byte, which holds for
// the ASCII names used here.
bool SectionExists(const std::wstring& name) {
  struct stat info {};
  return stat(("/dev/shm/" + std::string(name.begin(), name.end())).c_str(), &info) == 0;
}

TEST(WorkerChannel, SectionNamesAndSizesPerKind) {
  // Each case lists the slots a kind maps. Slot 0, the 8-byte progress, is always mapped; an input
  // and output pair is added only for kinds 0 to 2.
  struct Case {
    int kind;
    std::map<int, std::wstring> names;
    std::map<int, uint64_t> sizes;
  } cases[] = {
      {0, {{0, L"bvn.77.ips_progress"}, {1, L"bvn.77.terrain_input"}, {2, L"bvn.77.terrain_output"}},
       {{0, 8}, {1, 2097152}, {2, 31457280}}},
      {1, {{0, L"bvn.77.ips_progress"}, {3, L"bvn.77.moutain_input"}, {4, L"bvn.77.moutain_output"}},
       {{0, 8}, {3, 2097152}, {4, 31457280}}},
      {2, {{0, L"bvn.77.ips_progress"}, {5, L"bvn.77.bounding_input"}, {6, L"bvn.77.bounding_output"}},
       {{0, 8}, {5, 2097152}, {6, 31457280}}},
      {3, {{0, L"bvn.77.ips_progress"}}, {{0, 8}}},
      {-1, {{0, L"bvn.77.ips_progress"}}, {{0, 8}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // A 2 MiB input becomes 2097152 bytes and a 30 MiB output becomes 31457280. Kinds 3 and -1 get
    // only the progress section and still count as ok.
    WorkerChannel channel(77, c.kind, 2, 30, true);
    EXPECT_TRUE(channel.ok);
    EXPECT_EQ(channel.names, c.names);
    EXPECT_EQ(channel.sizes, c.sizes);
    EXPECT_EQ(channel.views.size(), c.names.size());
    EXPECT_EQ(channel.handles.size(), c.names.size());
    for (auto& [slot, name] : c.names) EXPECT_TRUE(SectionExists(name));
  }
  // Every section went with its channel.
  EXPECT_FALSE(SectionExists(L"bvn.77.terrain_input"));
  EXPECT_FALSE(SectionExists(L"bvn.77.ips_progress"));
}

TEST(WorkerChannel, TakenNameFailsWithoutHarmingTheOwner) {
  DWORD pid = TestPid(1);
  WorkerChannel owner(pid, 0, 1, 1, true);
  ASSERT_TRUE(owner.ok);
  // Marks the owner's input so any overwrite by the second channel would show.
  static_cast<char*>(owner.View(1))[0] = 'x';
  {
    WorkerChannel intruder(pid, 0, 1, 1, true);
    EXPECT_FALSE(intruder.ok);
    EXPECT_TRUE(intruder.views.empty());
    EXPECT_EQ(intruder.names.size(), 3u) << "every section is still tried";
    // A failed channel has no views, so writing through it must report failure.
    EXPECT_FALSE(intruder.WriteTerrainInput({{1, 2, 3}}, 1)) << "nothing is written through a failed channel";
  }
  // Destroying the intruder must not remove the owner's sections.
  EXPECT_TRUE(SectionExists(WorkerSectionName(pid, "terrain_input")));
  EXPECT_EQ(static_cast<char*>(owner.View(1))[0], 'x');
}

TEST(WorkerChannel, SizesThatCannotBeSectionsFail) {
  for (int mib : {0, -1, 4096}) {
    SCOPED_TRACE(mib);
    WorkerChannel channel(TestPid(2), 0, mib, 1, true);
    EXPECT_FALSE(channel.ok);
    EXPECT_EQ(channel.View(1), nullptr);
    // Only the input slot takes mib; the 1 MiB output still maps, so ok being false does not mean
    // every view is null.
    EXPECT_NE(channel.View(2), nullptr);
  }
}

TEST(WorkerChannel, OpenerSeesTheCreatorsDataAndLeavesItMapped) {
  DWORD pid = TestPid(3);
  WorkerChannel creator(pid, 2, 1, 1, true);
  ASSERT_TRUE(creator.ok);
  std::vector<WorkerPoint> verts = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  std::vector<WorkerTriangle> tris = {{0, 1, 2}};
  ASSERT_TRUE(creator.WriteMeshBlock(5, verts, tris));

  // Passing false opens the creator's sections instead of creating new ones. The channel is on the
  // heap so it can be destroyed midway through the test.
  auto* opener = new WorkerChannel(pid, 2, 1, 1, false);
  ASSERT_TRUE(opener->ok);
  std::vector<WorkerPoint> readVerts;
  std::vector<WorkerTriangle> readTris;
  ASSERT_TRUE(opener->ReadMeshBlock(5, readVerts, readTris));
  EXPECT_EQ(readVerts.size(), 3u);
  EXPECT_EQ(readTris.size(), 1u);
  // Progress is shared through slot 0, so what the opener writes the creator reads.
  opener->WriteProgress(0.25);
  EXPECT_DOUBLE_EQ(creator.ReadProgress(), 0.25);

  void* openerView = opener->View(6);
  delete opener;
  // Still mapped: the worker may go on writing until it exits.
  static_cast<double*>(openerView)[1] = 4.5;
  double seen = 0;
  std::memcpy(&seen, static_cast<char*>(creator.View(6)) + 8, 8);
  EXPECT_EQ(seen, 4.5);
}

TEST(WorkerChannel, OpeningMissingOrSmallerSectionsFails) {
  DWORD pid = TestPid(4);
  // Before the creator exists there is nothing to open.
  EXPECT_FALSE(WorkerChannel(pid, 1, 1, 1, false).ok);
  WorkerChannel creator(pid, 1, 1, 1, true);
  ASSERT_TRUE(creator.ok);
  EXPECT_TRUE(WorkerChannel(pid, 1, 1, 1, false).ok);
  // Same pid and kind, but claiming a 2 MiB input while the section is only 1 MiB.
  EXPECT_FALSE(WorkerChannel(pid, 1, 2, 1, false).ok) << "a view larger than the section";
}

TEST(SectionLayout, BlockSizes) {
  // A mesh block is two 8-byte counts, 24 bytes per vertex and 12 per triangle: 8 vertices and 12
  // triangles take 16 + 192 + 144 = 352 bytes.
  EXPECT_EQ(MeshBlockBytes(0, 0), 16u);
  EXPECT_EQ(MeshBlockBytes(8, 12), 16u + 24 * 8 + 12 * 12);
  // Terrain input is an 8-byte count, 24 bytes per point and a 4-byte iteration.
  EXPECT_EQ(TerrainInputBytes(0), 12u);
  EXPECT_EQ(TerrainInputBytes(10000), 12u + 240000);
  EXPECT_EQ(PointBlockBytes(8), 8u + 192);
  // An 8-byte row count comes first. Each row then takes an 8-byte length plus 8 bytes per sample,
  // and 25 bytes close the block: two rows of three give 8 + 64 + 25 = 97.
  EXPECT_EQ(MountainInputBytes({{1, 2, 3}, {4, 5, 6}}), 8u + 2 * (8 + 24) + 25);
  // Half of UINT64_MAX vertices times 24 overflows. The size saturates, so a bound check against
  // it fails instead of wrapping to a small size.
  EXPECT_EQ(MeshBlockBytes(UINT64_MAX / 2, 1), UINT64_MAX) << "huge counts saturate";
}

TEST(SectionLayout, EmptyMeshBlockIsSixteenZeroBytes) {
  std::vector<unsigned char> section(16, 0xAB);
  ASSERT_TRUE(WriteMeshBlockTo(section.data(), section.size(), {}, {}));
  EXPECT_EQ(section, std::vector<unsigned char>(16, 0));
  std::vector<WorkerPoint> verts{{1, 1, 1}};
  std::vector<WorkerTriangle> tris{{0, 0, 0}};
  // Reading replaces the vectors' earlier contents instead of appending to them.
  ASSERT_TRUE(ReadMeshBlockFrom(section.data(), section.size(), verts, tris));
  EXPECT_TRUE(verts.empty());
  EXPECT_TRUE(tris.empty());
}

TEST(SectionLayout, TerrainInputBytesAreLittleEndianAndPacked) {
  std::vector<unsigned char> section(12 + 24 * 2);
  ASSERT_TRUE(WriteTerrainInputTo(section.data(), section.size(), {{1, 2, 3}, {4, 5, 6}}, 10));
  uint64_t n = 0;
  std::memcpy(&n, section.data(), 8);
  EXPECT_EQ(n, 2u);
  double y1 = 0;
  // Offset 8 + 24 + 8 is the y of the second point: it comes after the count, the first point and
  // the second point's x.
  std::memcpy(&y1, section.data() + 8 + 24 + 8, 8);
  EXPECT_EQ(y1, 5.0);
  // The iteration follows the points at offset 56 as a 4-byte little-endian value, so its high
  // byte at offset 59 is 0.
  EXPECT_EQ(section[8 + 48], 10);
  EXPECT_EQ(section[8 + 48 + 3], 0);
  // A buffer one byte short of the needed 60 makes the write fail.
  EXPECT_FALSE(WriteTerrainInputTo(section.data(), section.size() - 1, {{1, 2, 3}, {4, 5, 6}}, 10));
}

TEST(SectionLayout, WritersStopAtTheSectionEnd) {
  std::vector<unsigned char> section(64 + 8, 0x5A);
  std::vector<WorkerPoint> verts(2);
  // 16 + 48 = 64 bytes fit; one triangle more does not, and nothing is written.
  EXPECT_FALSE(WriteMeshBlockTo(section.data(), 64, verts, {{0, 1, 0}}));
  // The failed write left byte 0 as filled, so nothing was written partway.
  EXPECT_EQ(section[0], 0x5A);
  EXPECT_TRUE(WriteMeshBlockTo(section.data(), 64, verts, {}));
  EXPECT_EQ(section[64], 0x5A) << "the byte after the section is untouched";
  // A null destination is refused even though an empty block is only 16 bytes.
  EXPECT_FALSE(WriteMeshBlockTo(nullptr, 64, {}, {}));
}

TEST(SectionLayout, MountainInputRoundTrip) {
  std::vector<HeightRow> rows = {{0, 0.5, 1}, {1, 2, 3}};
  MountainParams params;
  params.width = 200;
  params.length = 100;
  params.iteration = 5;
  params.resolution = 100;
  params.quadMesh = true;
  std::vector<unsigned char> section(MountainInputBytes(rows));
  ASSERT_TRUE(WriteMountainInputTo(section.data(), section.size(), rows, params));
  MountainInput back;
  ASSERT_TRUE(ReadMountainInputFrom(section.data(), section.size(), back));
  EXPECT_EQ(back.rows, rows);
  EXPECT_EQ(back.params.width, 200);
  EXPECT_EQ(back.params.length, 100);
  EXPECT_EQ(back.params.iteration, 5);
  EXPECT_EQ(back.params.resolution, 100);
  EXPECT_TRUE(back.params.quadMesh);
  // The last byte of the mountain input holds the quad flag, 1 for true.
  EXPECT_EQ(section.back(), 1);
}

// Every shorter prefix of a valid block, and blocks with counts beyond the data,
// are refused with empty results.
TEST(SectionLayout, ReadersRefuseTruncatedAndOverlongBlocks) {
  std::vector<WorkerPoint> verts = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  std::vector<WorkerTriangle> tris = {{0, 1, 2}};
  std::vector<unsigned char> mesh(MeshBlockBytes(3, 1));
  ASSERT_TRUE(WriteMeshBlockTo(mesh.data(), mesh.size(), verts, tris));
  std::vector<unsigned char> terrain(TerrainInputBytes(3));
  ASSERT_TRUE(WriteTerrainInputTo(terrain.data(), terrain.size(), verts, 4));
  std::vector<HeightRow> rows = {{1, 2}, {3, 4}};
  std::vector<unsigned char> mountain(MountainInputBytes(rows));
  ASSERT_TRUE(WriteMountainInputTo(mountain.data(), mountain.size(), rows, MountainParams()));

  // Every length shorter than the whole block must fail and leave the outputs empty.
  for (size_t cut = 0; cut < mesh.size(); ++cut) {
    std::vector<WorkerPoint> v;
    std::vector<WorkerTriangle> t;
    EXPECT_FALSE(ReadMeshBlockFrom(mesh.data(), cut, v, t)) << cut;
    EXPECT_TRUE(v.empty() && t.empty());
    std::vector<WorkerPoint> p;
    // The mesh block begins like a point block: a count of 3 and three 24-byte points end at 8 +
    // 72 = 80, so only shorter cuts must fail for the point reader.
    if (cut < 8 + 72) {
      EXPECT_FALSE(ReadPointBlockFrom(mesh.data(), cut, p)) << cut;
    }
  }
  for (size_t cut = 0; cut < terrain.size(); ++cut) {
    TerrainInput in;
    EXPECT_FALSE(ReadTerrainInputFrom(terrain.data(), cut, in)) << cut;
    EXPECT_TRUE(in.points.empty());
  }
  for (size_t cut = 0; cut < mountain.size(); ++cut) {
    MountainInput in;
    EXPECT_FALSE(ReadMountainInputFrom(mountain.data(), cut, in)) << cut;
    EXPECT_TRUE(in.rows.empty());
  }

  // The counts are one past the data, far past it, the maximum, and one that wraps to a small size
  // when multiplied by 24.
  const uint64_t hostile[] = {4, 1ull << 40, UINT64_MAX, UINT64_MAX / 24 + 1};
  for (uint64_t count : hostile) {
    SCOPED_TRACE(count);
    std::vector<unsigned char> bad = mesh;
    std::memcpy(bad.data(), &count, 8);
    std::vector<WorkerPoint> v;
    std::vector<WorkerTriangle> t;
    EXPECT_FALSE(ReadMeshBlockFrom(bad.data(), bad.size(), v, t));
    bad = mesh;
    // Offset 8 + 72 is the triangle count, after the three vertices.
    std::memcpy(bad.data() + 8 + 72, &count, 8);
    EXPECT_FALSE(ReadMeshBlockFrom(bad.data(), bad.size(), v, t));
    bad = mountain;
    std::memcpy(bad.data(), &count, 8);
    MountainInput in;
    EXPECT_FALSE(ReadMountainInputFrom(bad.data(), bad.size(), in));
    bad = mountain;
    // Offset 8 is the first row's length in the mountain input.
    std::memcpy(bad.data() + 8, &count, 8);
    EXPECT_FALSE(ReadMountainInputFrom(bad.data(), bad.size(), in));
  }
}

TEST(WorkerChannel, ReadingAnUnwrittenOutputGivesNothing) {
  WorkerChannel channel(TestPid(5), 0, 1, 1, true);
  ASSERT_TRUE(channel.ok);
  std::vector<WorkerPoint> verts;
  std::vector<WorkerTriangle> tris;
  // A freshly created output reads as an empty block, so the read succeeds with both vectors
  // empty.
  EXPECT_TRUE(channel.ReadMeshBlock(2, verts, tris));
  EXPECT_TRUE(verts.empty() && tris.empty());
  // Kind 0 maps no slot 4.
  EXPECT_FALSE(channel.ReadMeshBlock(4, verts, tris)) << "a slot this kind does not map";
  EXPECT_EQ(channel.ReadProgress(), 0.0);
}

}  // namespace
