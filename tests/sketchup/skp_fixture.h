// Small helpers for building models through the API in tests.
#pragma once
#include <SketchUpAPI/sketchup.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace skptest {

// A session per test: whatever the test leaves loose is freed at its end.
class SkpTest : public ::testing::Test {
 protected:
  // Starts a session for every test and gives it a folder named after the process id and the test
  // name, so concurrent runs and tests do not share files.
  void SetUp() override {
    SUInitialize();
    dir_ = std::filesystem::temp_directory_path() /
           ("skp_test_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  // Ending the session frees whatever the test left unreleased; the error_code form of remove_all
  // does not throw if the folder is already gone.
  void TearDown() override {
    SUTerminate();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  std::filesystem::path dir_;
};

// Gives the copy one byte more than the reported UTF-8 length, then cuts the string to the count
// the copy reports.
inline std::string Text(SUStringRef s) {
  size_t n = 0;
  SUStringGetUTF8Length(s, &n);
  std::string out(n + 1, '\0');
  size_t copied = 0;
  SUStringGetUTF8(s, out.size(), out.data(), &copied);
  out.resize(copied);
  return out;
}

// Works for any getter with the shape (Ref, SUStringRef*): it creates a string, lets the getter
// fill it, copies the text and releases the string.
template <class Ref, class Fn>
std::string NameOf(Ref r, Fn get) {
  SUStringRef s = SU_INVALID;
  SUStringCreate(&s);
  get(r, &s);
  std::string t = Text(s);
  SUStringRelease(&s);
  return t;
}

// Fills triangles (corner indices into pts) with the given soft flags per loop edge.
inline void FillTriangles(SUEntitiesRef ents, const std::vector<SUPoint3D>& pts, const std::vector<std::array<size_t, 3>>& tris,
                          const std::vector<std::array<bool, 3>>& soft = {}) {
  SUGeometryInputRef in = SU_INVALID;
  ASSERT_EQ(SUGeometryInputCreate(&in), SU_ERROR_NONE);
  for (const SUPoint3D& p : pts) ASSERT_EQ(SUGeometryInputAddVertex(in, &p), SU_ERROR_NONE);
  for (size_t t = 0; t < tris.size(); ++t) {
    SULoopInputRef loop = SU_INVALID;
    SULoopInputCreate(&loop);
    for (int k = 0; k < 3; ++k) {
      SULoopInputAddVertexIndex(loop, tris[t][static_cast<size_t>(k)]);
      // Soft flags apply only to triangles that have an entry in soft; with the default empty list
      // no edge is soft.
      if (t < soft.size() && soft[t][static_cast<size_t>(k)]) SULoopInputEdgeSetSoft(loop, static_cast<size_t>(k), true);
    }
    // Starts at 99 so that a call which never writes index fails the check that face t gets index
    // t.
    size_t index = 99;
    ASSERT_EQ(SUGeometryInputAddFace(in, &loop, &index), SU_ERROR_NONE);
    EXPECT_EQ(index, t);
  }
  ASSERT_EQ(SUEntitiesFill(ents, in, false), SU_ERROR_NONE);
  SUGeometryInputRelease(&in);
}

// Counts, fetches, then shrinks to the number actually returned; with zero faces the fetch is
// skipped.
inline std::vector<SUFaceRef> Faces(SUEntitiesRef ents) {
  size_t n = 0;
  SUEntitiesGetNumFaces(ents, &n);
  std::vector<SUFaceRef> out(n);
  if (n) SUEntitiesGetFaces(ents, n, out.data(), &n);
  out.resize(n);
  return out;
}

// standalone is passed through to both the count and the fetch, so the two agree on which edges
// they mean.
inline std::vector<SUEdgeRef> Edges(SUEntitiesRef ents, bool standalone = false) {
  size_t n = 0;
  SUEntitiesGetNumEdges(ents, standalone, &n);
  std::vector<SUEdgeRef> out(n);
  if (n) SUEntitiesGetEdges(ents, standalone, n, out.data(), &n);
  out.resize(n);
  return out;
}

// The smallest byte string that reads as a JPEG of the given size (markers only).
inline std::vector<unsigned char> TinyJpegHeader(int w, int h) {
  // Height and width each go in as two bytes, high byte first, height before width; the other
  // bytes are fixed.
  return {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x00, 0x00, 0xFF, 0xC0, 0x00, 0x0B, 0x08,
          static_cast<unsigned char>(h >> 8), static_cast<unsigned char>(h), static_cast<unsigned char>(w >> 8),
          static_cast<unsigned char>(w), 0x01, 0x01, 0x11, 0x00, 0xFF, 0xD9};
}

}  // namespace skptest
