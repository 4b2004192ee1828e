// bvnhost as a user runs it: scripts in, files and error lines out.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct HostRun {
  int code;
  std::string out;
};

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

HostRun Exec(const std::string& cmd) {
  HostRun r{0, ""};
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return {-1, ""};
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

class BvnHost : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("bvnhost_test_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  HostRun Script(const std::string& text) {
    fs::path file = dir / "script.ms";
    std::ofstream(file) << text;
    return Exec(std::string(BVN_BIN_DIR) + "/bvnhost --quiet " + Quote(file.string()) + " --out " + Quote(dir.string()));
  }
  HostRun Expr(const std::string& text) {
    return Exec(std::string(BVN_BIN_DIR) + "/bvnhost --quiet -e " + Quote(text) + " --out " + Quote(dir.string()));
  }
  fs::path dir;
};

TEST_F(BvnHost, ListsTheThirteenClasses) {
  HostRun r = Exec(std::string(BVN_BIN_DIR) + "/bvnhost --list-classes");
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("K_SectionBoxObject"), std::string::npos);
  EXPECT_NE(r.out.find("0x21F028CD, 0x1F3F2B3D"), std::string::npos);
  HostRun zh = Exec(std::string(BVN_BIN_DIR) + "/bvnhost --list-classes --lang zh-CN");
  EXPECT_EQ(zh.code, 0);
  EXPECT_NE(zh.out.find("K_阵列"), std::string::npos);
}

TEST_F(BvnHost, RefusesAMissingModule) {
  HostRun r = Exec(std::string(BVN_BIN_DIR) + "/bvnhost --module /nonexistent/bvn_2024.dlm --list-classes");
  EXPECT_NE(r.code, 0);
  EXPECT_NE(r.out.find("cannot load plug-in module"), std::string::npos);
}

TEST_F(BvnHost, SceneFunctionsAndModifiers) {
  HostRun r = Script(
      "b = box length:2 width:4 height:1 name:\"Slab\"\n"
      "b.pos = [2, 1, 0]\n"
      "addModifier b (K_Array numx:2.5 useGap:false ofsx:10 human:true)\n"
      "format \"%|%|%\\n\" b.numFaces b.max.x $Slab.modifiers.count\n"
      "$Slab.modifiers[1].numx = 1\n"
      "format \"%\\n\" b.max.x\n"
      "deleteModifier b 1\n"
      "format \"%|%\\n\" b.modifiers.count (classOf b)\n");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("|22.0|1"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("4.0\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("0|Editable_Poly"), std::string::npos) << r.out;
}

TEST_F(BvnHost, PressesRolloutButtonsAndPicksNodes) {
  HostRun r = Script(
      "m = K_Array\n"
      "b = box()\n"
      "arr = K_Array useGap:true\n"
      "addModifier b arr\n"
      "pressButton arr \"Use Space Mode\"\n"
      "format \"%\\n\" arr.useGap\n");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("false"), std::string::npos) << r.out;
}

struct ErrorCase {
  const char* script;
  const char* expected;
};

TEST_F(BvnHost, ErrorsNameThePlaceAndStopTheScript) {
  const ErrorCase cases[] = {
      {"x = 1\naddModifier x\nprint \"not reached\"", "Argument count error"},
      {"b = box()\nb.nonsense = 3", "Runtime error"},
      {"addModifier (box()) 5", "Type error"},
      {"x = (1 + \n", "rror"},
      {"exportFile \"scene.xyz\"", "unsupported file type"},
      {"importFile \"/nonexistent.obj\"", "no such file"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.script);
    HostRun r = Script(c.script);
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.out.find(c.expected), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("not reached"), std::string::npos);
  }
  EXPECT_FALSE(fs::exists(dir / "scene.xyz"));
}

TEST_F(BvnHost, ImportModifyExportAndReadBack) {
  std::ofstream(dir / "slab.obj") << "o Slab\nv 0 0 0\nv 4 0 0\nv 4 2 0\nv 0 2 0\n"
                                     "v 0 0 1\nv 4 0 1\nv 4 2 1\nv 0 2 1\n"
                                     "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n";
  HostRun r = Script("nodes = importFile \"" + (dir / "slab.obj").string() +
                 "\"\n"
                 "s = nodes[1]\n"
                 "addModifier s (K_Array numx:3 useGap:true gapx:1)\n"
                 "addModifier s (K_Slice segx:2 segy:1 segz:1)\n"
                 "format \"faces %\\n\" s.numFaces\n"
                 "exportFile \"slab.glb\"\n");
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("faces 22"), std::string::npos) << r.out;
  ASSERT_TRUE(fs::exists(dir / "slab.glb"));
  EXPECT_FALSE(fs::exists(dir / "slab.glb.partial"));

  HostRun back = Script("nodes = importFile \"" + (dir / "slab.glb").string() +
                    "\"\nformat \"read % nodes, % verts\\n\" nodes.count (getNumVerts nodes[1])\n");
  EXPECT_EQ(back.code, 0) << back.out;
  EXPECT_NE(back.out.find("read 1 nodes"), std::string::npos) << back.out;

  fs::path validator = fs::path(BVN_SOURCE_DIR) / "build" / "npm" / "node_modules" / "gltf-validator";
  if (!fs::exists(validator)) GTEST_SKIP() << "gltf-validator is not installed (./run test installs it)";
  HostRun v = Exec("node " + Quote(std::string(BVN_SOURCE_DIR) + "/tools/validate_gltf.js") + " " + Quote((dir / "slab.glb").string()) +
               " " + Quote((fs::path(BVN_SOURCE_DIR) / "build" / "npm" / "node_modules").string()));
  EXPECT_EQ(v.code, 0) << v.out;
  EXPECT_NE(v.out.find("0 errors"), std::string::npos) << v.out;
}

}  // namespace
