// Chunk streams (nesting, bounds, strings), poly meshes saved and loaded through them, and
// the whole-file calls.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "../geom/fixtures.h"
#include "chunkstream.h"
#include "mnmesh.h"

namespace {

namespace fs = std::filesystem;

// A data chunk holding the int's four raw bytes in host byte order.
void WriteInt(ISave& s, unsigned short id, int v) {
  s.BeginChunk(id);
  s.Write(&v, sizeof v, nullptr);
  s.EndChunk();
}

int ReadInt(ILoad& l) {
  // Starts at -1 so a failed read shows up as -1 as well as through the expectation.
  int v = -1;
  EXPECT_EQ(l.Read(&v, sizeof v, nullptr), IO_OK);
  return v;
}

TEST(ChunkStream, NestedChunksComeBackInOrderAndCloseSkipsWhatWasNotRead) {
  MemorySave s;
  // Written layout: container 0x10 holds data 0x11 (42), container 0x12 (data 0x13 and 0x14) and
  // string chunk 0x15; data 0x20 follows at the top level.
  s.BeginChunk(0x10);
  WriteInt(s, 0x11, 42);
  s.BeginChunk(0x12);
  WriteInt(s, 0x13, 7);
  WriteInt(s, 0x14, 8);
  s.EndChunk();
  s.BeginChunk(0x15);
  // CJK characters and a character beyond the Basic Multilingual Plane test that wide strings
  // survive the round trip.
  s.WriteWString(L"Dach \u5c4b\u9876 \U0001F3E0");
  s.EndChunk();
  s.EndChunk();
  WriteInt(s, 0x20, 99);
  ASSERT_TRUE(s.Ok());
  EXPECT_EQ(s.CurChunkDepth(), 0);

  MemoryLoad l(s.Bytes());
  EXPECT_EQ(l.PeekNextChunkID(), 0x10);
  ASSERT_EQ(l.OpenChunk(), IO_OK);
  EXPECT_EQ(l.CurChunkID(), 0x10);
  // A chunk's kind follows from what it holds: one holding chunks is a container, one holding
  // bytes is data.
  EXPECT_EQ(l.CurChunkType(), CONTAINER_CHUNK);
  ASSERT_EQ(l.OpenChunk(), IO_OK);
  EXPECT_EQ(l.CurChunkType(), DATA_CHUNK);
  // The length counts only the payload, four bytes of int, not the header.
  EXPECT_EQ(l.CurChunkLength(), 4u);
  EXPECT_EQ(ReadInt(l), 42);
  l.CloseChunk();
  ASSERT_EQ(l.OpenChunk(), IO_OK);  // 0x12: left unread
  EXPECT_EQ(l.CurChunkID(), 0x12);
  EXPECT_EQ(l.CurChunkDepth(), 2);
  // Closing 0x12 without opening 0x13 or 0x14 skips them, so the next open lands on 0x15.
  l.CloseChunk();
  ASSERT_EQ(l.OpenChunk(), IO_OK);
  EXPECT_EQ(l.CurChunkID(), 0x15);
  MSTR text;
  ASSERT_EQ(l.ReadWStringChunk(text), IO_OK);
  EXPECT_EQ(text.str(), L"Dach \u5c4b\u9876 \U0001F3E0");
  l.CloseChunk();
  // IO_END marks the end of 0x10's children; the CloseChunk after it closes 0x10 itself.
  EXPECT_EQ(l.OpenChunk(), IO_END);
  l.CloseChunk();
  ASSERT_EQ(l.OpenChunk(), IO_OK);
  EXPECT_EQ(l.CurChunkID(), 0x20);
  EXPECT_EQ(ReadInt(l), 99);
  l.CloseChunk();
  EXPECT_EQ(l.OpenChunk(), IO_END);
  // With no chunk open, closing is an error.
  EXPECT_EQ(l.CloseChunk(), IO_ERROR);
}

// A chunk holds either data or child chunks, never both, and every EndChunk needs a matching
// BeginChunk; each violation must leave the writer not Ok.
TEST(ChunkStream, WriterRefusesDataBesideChunksAndUnbalancedEnds) {
  struct Case {
    const char* what;
    void (*run)(MemorySave&);
  };
  const Case cases[] = {
      {"data outside a chunk", [](MemorySave& s) { int v = 1; EXPECT_EQ(s.Write(&v, 4, nullptr), IO_ERROR); }},
      {"end without a chunk", [](MemorySave& s) { s.EndChunk(); }},
      {"data after a nested chunk",
       [](MemorySave& s) {
         s.BeginChunk(1);
         WriteInt(s, 2, 0);
         int v = 1;
         EXPECT_EQ(s.Write(&v, 4, nullptr), IO_ERROR);
         s.EndChunk();
       }},
      {"a chunk after data",
       [](MemorySave& s) {
         s.BeginChunk(1);
         int v = 1;
         s.Write(&v, 4, nullptr);
         WriteInt(s, 2, 0);
         s.EndChunk();
       }},
  };
  for (const Case& c : cases) {
    MemorySave s;
    c.run(s);
    EXPECT_FALSE(s.Ok()) << c.what;
  }
}

TEST(ChunkStream, ReaderStaysInsideEveryChunk) {
  MemorySave s;
  s.BeginChunk(1);
  WriteInt(s, 2, 5);
  s.EndChunk();
  // TakeBytes moves the buffer out, so s is not used afterwards.
  std::vector<uint8_t> bytes = s.TakeBytes();

  {  // reading past the data reads what is there and says so
    MemoryLoad l(bytes);
    l.OpenChunk();
    int v[2] = {0, 0};
    EXPECT_EQ(l.Read(v, 4, nullptr), IO_ERROR);  // a container holds no data
    l.OpenChunk();
    EXPECT_EQ(l.OpenChunk(), IO_ERROR);  // nor does data hold chunks
    ULONG got = 0;
    // Asking for 8 bytes from a 4-byte chunk still delivers the 4 bytes and reports them in got,
    // but the call fails.
    EXPECT_EQ(l.Read(v, 8, &got), IO_ERROR);
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(v[0], 5);
  }
  {  // an inner chunk claiming more than its container holds
    std::vector<uint8_t> bad = bytes;
    bad[kChunkHeaderSize + 3] = 5;  // inner length 4 -> 5
    MemoryLoad l(bad);
    ASSERT_EQ(l.OpenChunk(), IO_OK);
    EXPECT_EQ(l.OpenChunk(), IO_ERROR);
  }
  {  // an unknown chunk kind
    std::vector<uint8_t> bad = bytes;
    bad[2] = 7;
    MemoryLoad l(bad);
    EXPECT_EQ(l.OpenChunk(), IO_ERROR);
  }
  {  // a header cut short
    // One byte short of a full header.
    MemoryLoad l(bytes.data(), kChunkHeaderSize - 1);
    EXPECT_EQ(l.OpenChunk(), IO_ERROR);
  }
  {  // nesting deeper than any file of ours is refused, not followed
    MemorySave deep;
    for (int i = 0; i < kMaxChunkDepth + 1; ++i) deep.BeginChunk(1);
    for (int i = 0; i < kMaxChunkDepth + 1; ++i) deep.EndChunk();
    MemoryLoad l(deep.Bytes());
    IOResult r = IO_OK;
    int opened = 0;
    while ((r = l.OpenChunk()) == IO_OK) ++opened;
    EXPECT_EQ(r, IO_ERROR);
    EXPECT_EQ(opened, kMaxChunkDepth);
  }
}

TEST(ChunkStream, MalformedUtf8IsRefused) {
  // Each entry is written as a C string and must be refused when read back as wide text.
  const std::vector<std::string> bad = {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xFF", "a\x80"};
  for (const std::string& text : bad) {
    MemorySave s;
    s.BeginChunk(1);
    s.WriteCString(text.c_str());
    s.EndChunk();
    MemoryLoad l(s.Bytes());
    l.OpenChunk();
    wchar_t* out = nullptr;
    EXPECT_EQ(l.ReadWStringChunk(&out), IO_ERROR) << text;
  }
}

// --- poly meshes ---

// A box with a map channel, a dead face, material ids, smoothing groups and flags.
MNMesh MakeDetailedBox() {
  MNMesh m = geomtest::MakeBox(Point3(1, 2, 3));
  // Two map channels are allocated and only channel 1 is initialised, so ExpectSameMesh also sees
  // a channel that is not live.
  m.SetMapNum(2);
  m.InitMap(1);
  for (int i = 0; i < m.numf; ++i) {
    m.F(i)->material = static_cast<MtlID>(i * 3);
    // Each face gets its own smoothing bit and a material id of three times its index, so a
    // swapped or shifted face shows.
    m.F(i)->smGroup = 1u << i;
  }
  m.F(2)->SetFlag(MN_SEL);
  m.V(5)->SetFlag(MN_SEL);
  m.E(3)->SetFlag(MN_EDGE_INVIS);
  int extra[3] = {0, 1, 2};
  // The extra triangle is appended and marked dead, so saving must keep dead faces and their
  // flags.
  int f = m.NewFace(-1, 3, extra);
  m.F(f)->SetFlag(MN_DEAD);
  return m;
}

// Wraps the mesh in container 0x100 so LoadMesh can check the id before handing the stream to
// MNMesh::Load.
std::vector<uint8_t> SaveMesh(const MNMesh& m) {
  MemorySave s;
  s.BeginChunk(0x100);
  EXPECT_EQ(m.Save(&s), IO_OK);
  s.EndChunk();
  EXPECT_TRUE(s.Ok());
  return s.TakeBytes();
}

IOResult LoadMesh(const uint8_t* data, size_t size, MNMesh& m) {
  MemoryLoad l(data, size);
  // A wrong first chunk returns IO_ERROR without calling Load, leaving m untouched.
  if (l.OpenChunk() != IO_OK || l.CurChunkID() != 0x100) return IO_ERROR;
  IOResult r = m.Load(&l);
  l.CloseChunk();
  return r;
}

void ExpectSameMesh(const MNMesh& a, const MNMesh& b) {
  // Counts are asserted first so the index loops below stay in range for both meshes.
  ASSERT_EQ(a.numv, b.numv);
  ASSERT_EQ(a.nume, b.nume);
  ASSERT_EQ(a.numf, b.numf);
  EXPECT_EQ(a.ExportFlags(), b.ExportFlags());
  for (int i = 0; i < a.numv; ++i) {
    EXPECT_EQ(a.P(i), b.P(i)) << "vertex " << i;
    EXPECT_EQ(a.V(i)->ExportFlags(), b.V(i)->ExportFlags());
  }
  for (int i = 0; i < a.nume; ++i) {
    const MNEdge &x = *a.E(i), &y = *b.E(i);
    EXPECT_TRUE(x.v1 == y.v1 && x.v2 == y.v2 && x.f1 == y.f1 && x.f2 == y.f2 && x.track == y.track &&
                x.ExportFlags() == y.ExportFlags())
        << "edge " << i;
  }
  for (int i = 0; i < a.numf; ++i) {
    const MNFace &x = *a.F(i), &y = *b.F(i);
    EXPECT_TRUE(x.deg == y.deg && x.vtx == y.vtx && x.edg == y.edg && x.smGroup == y.smGroup &&
                x.material == y.material && x.ExportFlags() == y.ExportFlags())
        << "face " << i;
  }
  ASSERT_EQ(a.MNum(), b.MNum());
  // Channels start at -NUM_HIDDENMAPS so the hidden channels are compared too.
  for (int mp = -NUM_HIDDENMAPS; mp < a.MNum(); ++mp) {
    ASSERT_EQ(a.MapLive(mp), b.MapLive(mp)) << "map " << mp;
    if (!a.MapLive(mp)) continue;
    const MNMap &x = *a.M(mp), &y = *b.M(mp);
    ASSERT_EQ(x.numv, y.numv);
    ASSERT_EQ(x.numf, y.numf);
    for (int i = 0; i < x.numv; ++i) EXPECT_EQ(x.v[i], y.v[i]);
    for (int i = 0; i < x.numf; ++i) EXPECT_TRUE(x.f[i].deg == y.f[i].deg && x.f[i].tv == y.f[i].tv);
  }
}

// What every loaded mesh must give its users, whatever the file held: indices in range.
::testing::AssertionResult IndicesInRange(const MNMesh& m) {
  // Arrays may be longer than the counts but never shorter.
  if (int(m.v.size()) < m.numv || int(m.e.size()) < m.nume || int(m.f.size()) < m.numf)
    return ::testing::AssertionFailure() << "arrays shorter than counts";
  for (int i = 0; i < m.numf; ++i) {
    const MNFace& f = m.f[i];
    if (int(f.vtx.size()) != f.deg || int(f.edg.size()) != f.deg) return ::testing::AssertionFailure() << "face " << i;
    // A dead face's index lists must match its degree, but its indices are not checked.
    if (f.GetFlag(MN_DEAD)) continue;
    for (int x : f.vtx)
      if (x < 0 || x >= m.numv) return ::testing::AssertionFailure() << "face " << i << " vertex " << x;
    for (int x : f.edg)
      if (x < -1 || x >= m.nume) return ::testing::AssertionFailure() << "face " << i << " edge " << x;
  }
  for (int mp = -NUM_HIDDENMAPS; mp < m.MNum(); ++mp)
    if (m.MapLive(mp) && m.M(mp)->numf != m.numf) return ::testing::AssertionFailure() << "map " << mp;
  // The filled-in flag is only allowed when the edge list agrees with the faces.
  if (m.GetFlag(MN_MESH_FILLED_IN) && m.numf > 0 && !m.EdgesMatchFaces())
    return ::testing::AssertionFailure() << "filled-in flag on edges that do not match";
  return ::testing::AssertionSuccess();
}

TEST(MNMeshSave, EveryFieldComesBack) {
  const MNMesh cases[] = {MakeDetailedBox(), geomtest::MakeGrid(3, 2), MNMesh()};
  for (const MNMesh& original : cases) {
    std::vector<uint8_t> bytes = SaveMesh(original);
    // Loading into a non-empty grid checks that Load replaces the mesh rather than adding to it.
    MNMesh loaded = geomtest::MakeGrid(1, 1);  // something to overwrite
    ASSERT_EQ(LoadMesh(bytes.data(), bytes.size(), loaded), IO_OK);
    ExpectSameMesh(original, loaded);
  }
}

TEST(MNMeshSave, EdgesThatDoNotMatchTheFacesAreRebuilt) {
  MNMesh m = geomtest::MakeBox();
  // Both ends stay valid vertex indices, so only a check of edges against faces can catch this.
  std::swap(m.E(0)->v1, m.E(0)->v2);  // still in range, no longer the face's edge
  std::vector<uint8_t> bytes = SaveMesh(m);
  MNMesh loaded;
  ASSERT_EQ(LoadMesh(bytes.data(), bytes.size(), loaded), IO_OK);
  EXPECT_TRUE(geomtest::LinksConsistent(loaded));
  // The loader rebuilds the edges, leaving 12 live edges with consistent links.
  EXPECT_EQ(geomtest::LiveEdges(loaded), 12);
}

TEST(MNMeshSave, TruncatedOrFlippedDataNeverLoadsABrokenMesh) {
  const std::vector<uint8_t> bytes = SaveMesh(MakeDetailedBox());
  const MNMesh before = geomtest::MakeGrid(2, 1);
  // Every truncation: the mesh is refused and the target left as it was.
  for (size_t n = 0; n < bytes.size(); ++n) {
    MNMesh target = before;
    ASSERT_EQ(LoadMesh(bytes.data(), n, target), IO_ERROR) << "cut at " << n;
    ExpectSameMesh(before, target);
  }
  // Byte flips: refused with the target untouched, or loaded with every index in range.
  std::mt19937 rng(20);
  int refused = 0;
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> bad = bytes;
    int flips = 1 + static_cast<int>(rng() % 3);
    // Each XOR value lies in 1..255, so a chosen byte always changes; one to three bytes are hit
    // per round.
    for (int k = 0; k < flips; ++k) bad[rng() % bad.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
    MNMesh target = before;
    if (LoadMesh(bad.data(), bad.size(), target) == IO_OK) {
      ASSERT_TRUE(IndicesInRange(target)) << "round " << round;
    } else {
      ++refused;
      ExpectSameMesh(before, target);
    }
  }
  // Makes sure the corruptions reach the refusal path at least once.
  EXPECT_GT(refused, 0);
}

// --- files ---

class ChunkFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps concurrent test processes from sharing a folder.
    dir_ = fs::temp_directory_path() / ("chunkfiles_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(ChunkFiles, ReplacingWriteLeavesOldFileWhenItFailsAndNoTemporaryBehind) {
  std::string path = (dir_ / "a.bin").string(), error;
  ASSERT_TRUE(HostWriteFileReplacing(path, {1, 2, 3}, error)) << error;
  ASSERT_TRUE(HostWriteFileReplacing(path, {4, 5}, error)) << error;
  std::vector<uint8_t> got;
  ASSERT_TRUE(HostReadWholeFile(path, 100, got, error));
  EXPECT_EQ(got, (std::vector<uint8_t>{4, 5}));

  // A read-only folder: the write fails, says why, and the old content stays.
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
  bool wrote = HostWriteFileReplacing(path, {9, 9, 9}, error);
  // Permissions are restored before any ASSERT can return, so TearDown can still remove the
  // folder.
  fs::permissions(dir_, fs::perms::owner_all);
  if (::geteuid() != 0) {  // root writes anywhere
    EXPECT_FALSE(wrote);
    // The error message must name the file it failed on.
    EXPECT_NE(error.find(path), std::string::npos);
    ASSERT_TRUE(HostReadWholeFile(path, 100, got, error));
    EXPECT_EQ(got, (std::vector<uint8_t>{4, 5}));
  }
  EXPECT_FALSE(HostWriteFileReplacing(dir_.string(), {1}, error));  // a folder is not replaced
  int entries = 0;
  // A bool adds as 0 or 1, so this counts leftover .tmp files, which must be none after either
  // failure.
  for (const auto& e : fs::directory_iterator(dir_)) entries += e.path().extension() == ".tmp";
  EXPECT_EQ(entries, 0);
}

TEST_F(ChunkFiles, WholeFileReadIsBounded) {
  std::string path = (dir_ / "b.bin").string(), error;
  ASSERT_TRUE(HostWriteFileReplacing(path, std::vector<uint8_t>(64, 7), error));
  std::vector<uint8_t> got;
  EXPECT_TRUE(HostReadWholeFile(path, 64, got, error));
  // The limit is inclusive: a 64-byte file passes a limit of 64 but not 63, and the refusal leaves
  // got empty.
  EXPECT_FALSE(HostReadWholeFile(path, 63, got, error));
  EXPECT_TRUE(got.empty());
  EXPECT_FALSE(HostReadWholeFile((dir_ / "missing").string(), 64, got, error));
  // Both a missing path and a folder fail.
  EXPECT_FALSE(HostReadWholeFile(dir_.string(), 64, got, error));
}

}  // namespace
