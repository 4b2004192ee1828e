// Hostile texts for the readers: every truncation of valid texts, random byte
// flips, insertions and deletions, and the kept fixtures of earlier finds. A
// reader must either reject the text or give geometry whose indices are all in
// range. Run under the sanitizer build with BVN_FUZZ_SECONDS=60 for a long run.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "engines/mesh_text.h"
#include "mesh_text_fixtures.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

using namespace bvn;

// The text being read, so that a sanitizer abort can leave it behind as a fixture.
std::string& CurrentText() {
  static std::string text;
  return text;
}

void KeepFixture(const std::string& name) {
  std::ofstream(std::string(BVN_TEST_DATA) + "/mesh_text/" + name, std::ios::binary) << CurrentText();
}

#if defined(__SANITIZE_ADDRESS__)
const bool kDeathCallback = [] {
  __sanitizer_set_death_callback([] { KeepFixture("crash-" + std::to_string(std::hash<std::string>()(CurrentText())) + ".txt"); });
  return true;
}();
#endif

double FuzzSeconds() {
  const char* env = std::getenv("BVN_FUZZ_SECONDS");
  return env ? std::atof(env) : 1.0;
}

void CheckMesh(const Mesh& m) {
  ASSERT_EQ(m.verts.size(), static_cast<size_t>(m.numVerts));
  ASSERT_EQ(m.faces.size(), static_cast<size_t>(m.numFaces));
  for (const Face& f : m.faces)
    for (DWORD v : f.v) ASSERT_LT(v, static_cast<DWORD>(m.numVerts));
  for (int mp = 0; mp < m.getNumMaps(); ++mp) {
    if (!m.mapSupport(mp)) continue;
    const MeshMap& map = m.Map(mp);
    ASSERT_EQ(map.fnum, m.numFaces) << "channel " << mp;
    ASSERT_EQ(map.tf.size(), static_cast<size_t>(map.fnum));
    ASSERT_EQ(map.tv.size(), static_cast<size_t>(map.vnum));
    for (const TVFace& f : map.tf)
      for (DWORD t : f.t) ASSERT_LT(t, static_cast<DWORD>(map.vnum)) << "channel " << mp;
  }
}

void CheckShape(const BezierShape& s) {
  ASSERT_GE(s.SplineCount(), 0);
  for (int i = 0; i < s.SplineCount(); ++i) ASSERT_NE(s.GetSpline(i), nullptr);
}

// Runs one text through both readers (a mesh text given to the shape reader is
// hostile input too).
void Feed(const std::string& text) {
  CurrentText() = text;
  Mesh m;
  std::string error;
  if (ReadMeshText(text, 0.1f, m, error)) {
    CheckMesh(m);
  } else {
    ASSERT_FALSE(error.empty());
  }
  BezierShape s;
  if (ReadShapeText(text, 0.1f, s, error)) {
    CheckShape(s);
  } else {
    ASSERT_FALSE(error.empty());
  }
  SplitArray(text);
}

std::vector<std::string> Seeds() {
  return {
      WriteMeshText(fixtures::Triangle(), Matrix3(), 1.0f, true),
      WriteMeshText(fixtures::Box(3.0f), Matrix3(), 1.0f, true),
      WriteMeshText(fixtures::Grid(3, 2), Matrix3(), 1.0f, true),
      WriteShapeText(fixtures::MixedShape(), 6, Matrix3(), 1.0f),
      WriteShapeText(fixtures::CircleShape(4.0f), 6, Matrix3(), 1.0f),
  };
}

TEST(MeshTextFuzz, EveryTruncation) {
  for (const std::string& seed : Seeds())
    for (size_t n = 0; n <= seed.size(); ++n) {
      Feed(seed.substr(0, n));
      Feed(seed.substr(n));
      if (HasFatalFailure()) FAIL() << "text: " << seed.substr(0, n);
    }
}

std::string Mutate(std::string text, std::mt19937& rng) {
  static const std::string kSyntax = "#()[]{},-+.0123456789eEtruefalsx \t\n";
  const int edits = 1 + static_cast<int>(rng() % 4);
  for (int e = 0; e < edits && !text.empty(); ++e) {
    const size_t at = rng() % text.size();
    switch (rng() % 5) {
      case 0: text[at] = kSyntax[rng() % kSyntax.size()]; break;
      case 1: text[at] = static_cast<char>(rng() % 256); break;
      case 2: text.erase(at, 1 + rng() % 8); break;
      case 3: text.insert(at, 1, kSyntax[rng() % kSyntax.size()]); break;
      default: {  // repeat a chunk, which shifts counts and nesting
        const size_t len = std::min<size_t>(1 + rng() % 24, text.size() - at);
        text.insert(rng() % text.size(), text.substr(at, len));
        break;
      }
    }
  }
  return text;
}

TEST(MeshTextFuzz, RandomByteFlips) {
  const std::vector<std::string> seeds = Seeds();
  std::mt19937 rng(12345);
  const auto stop = std::chrono::steady_clock::now() + std::chrono::duration<double>(FuzzSeconds());
  long runs = 0;
  while (std::chrono::steady_clock::now() < stop) {
    for (int i = 0; i < 200; ++i, ++runs) {
      const std::string text = Mutate(seeds[rng() % seeds.size()], rng);
      Feed(text);
      if (HasFatalFailure()) {
        KeepFixture("found-" + std::to_string(runs) + ".txt");  // replayed by KeptFixtures
        FAIL() << "text: " << text;
      }
    }
  }
  RecordProperty("runs", static_cast<int>(runs));
}

TEST(MeshTextFuzz, KeptFixtures) {
  const std::filesystem::path dir = std::filesystem::path(BVN_TEST_DATA) / "mesh_text";
  ASSERT_TRUE(std::filesystem::is_directory(dir));
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    SCOPED_TRACE(entry.path().filename().string());
    Feed(text.str());
    ++count;
  }
  EXPECT_GT(count, 0);
}

}  // namespace
