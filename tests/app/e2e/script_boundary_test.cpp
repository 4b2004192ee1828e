// What a careless script hands the module at the boundary: numbers that are not
// finite, nodes deleted under a parameter, relative output names.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../host_run.h"

namespace fs = std::filesystem;

namespace {

class ScriptBoundary : public HostScriptTest {};

TEST_F(ScriptBoundary, ParametersRefuseNumbersThatAreNotFinite) {
  struct Row {
    const char* script;
    const char* says;
  };
  const Row rows[] = {
      {"m = K_Array gapx:(1e39 - 1e39)", "Parameter gapx needs a finite number"},
      {"m = K_Array(); m.gapx = 1e39", "Parameter gapx needs a finite number"},
      {"m = K_Moutain width:(1e39 - 1e39)", "Parameter width needs a finite number"},
      {"m = K_Slice(); m.segx = 3; m.segx", ""},  // whole numbers are untouched
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.script);
    HostRun r = Expr(row.script);
    if (*row.says == '\0') {
      EXPECT_EQ(r.code, 0) << r.out;
      continue;
    }
    EXPECT_NE(r.code, 0) << r.out;
    EXPECT_NE(r.out.find(row.says), std::string::npos) << r.out;
  }
  // The refused value leaves the parameter as it was, and the export has no NaN.
  HostRun r = Script(
      "b = box length:2 width:4 height:1\n"
      "m = K_Array numx:2\n"
      "addModifier b m\n"
      "try (m.gapx = 1e39 - 1e39) catch ()\n"
      "format \"gap %\\n\" m.gapx\n");
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("gap 0.0\n"), std::string::npos) << r.out;
}

TEST_F(ScriptBoundary, ANodeParameterWhoseNodeWasDeletedReadsUndefined) {
  HostRun r = Script(
      "b = box()\n"
      "p = splineShape()\n"
      "m = K_PathDeform()\n"
      "addModifier b m\n"
      "m.path = p\n"
      "delete p\n"
      "format \"path %\\n\" m.path\n");
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("path undefined\n"), std::string::npos) << r.out;
}

TEST_F(ScriptBoundary, RelativeImageOutputsGoUnderTheOutputFolder) {
  HostRun r = Script(
      "a = bitmap 4 3 color:[10, 20, 30] filename:\"a.png\"\n"
      "save a\n"
      "bvn.mergeImgs #(\"a.png\", \"a.png\") \"joined.png\" false\n"
      "bvn.mergePsd \"layers.psd\" #(a) #(\"a\")\n"
      "format \"done\\n\"\n");
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("done"), std::string::npos) << r.out;
  EXPECT_TRUE(fs::exists(dir / "joined.png")) << r.out;
  EXPECT_TRUE(fs::exists(dir / "layers.psd")) << r.out;
  EXPECT_FALSE(fs::exists("joined.png"));
  EXPECT_FALSE(fs::exists("layers.psd"));
}

}  // namespace
