// Scripts written the way users write them (tests/app/corpus/*.ms), each run
// unchanged by bvnhost; what it prints (standard output, then the error line on
// standard error) must match its .expected file exactly, and it must exit
// non-zero exactly when it ends in an error.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../host_run.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

std::vector<fs::path> CorpusScripts() {
  std::vector<fs::path> scripts;
  for (const auto& e : fs::directory_iterator(fs::path(BVN_SOURCE_DIR) / "tests" / "app" / "corpus"))
    if (e.path().extension() == ".ms") scripts.push_back(e.path());
  std::sort(scripts.begin(), scripts.end());
  return scripts;
}

class Corpus : public HostScriptTest {};

TEST_F(Corpus, EveryScriptPrintsExactlyWhatItsUserExpects) {
  std::vector<fs::path> scripts = CorpusScripts();
  ASSERT_GE(scripts.size(), 30u);
  for (const fs::path& script : scripts) {
    fs::path out = dir / script.stem();
    fs::create_directories(out);
    fs::path err = out / "stderr.txt";
    // Run from the corpus folder so error lines name the script as a user typed it.
    HostRun r = Exec("(cd " + Quote(script.parent_path().string()) + " && " + std::string(BVN_BIN_DIR) +
                     "/bvnhost --quiet " + Quote(script.filename().string()) + " --out " + Quote(out.string()) +
                     " 2>" + Quote(err.string()) + ")");
    std::string errors = ReadAll(err);
    std::string expected_path = script.string().substr(0, script.string().size() - 3) + ".expected";
    EXPECT_EQ(r.out + errors, ReadAll(expected_path)) << script.filename();
    EXPECT_EQ(r.code, errors.empty() ? 0 : 1) << script.filename() << ": " << errors;
  }
}

}  // namespace
