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

// Primitives of any size a float holds keep every face and a box whose max is not below
// its min; a size it cannot hold, or more segments than a mesh should carry, is refused.
TEST_F(ScriptBoundary, HugePrimitivesKeepTheirFacesAndUnrepresentableSizesAreRefused) {
  struct Row {
    const char* make;
    const char* says;  // the answer printed, or the error
  };
  const Row rows[] = {
      {"box length:1e20 width:1e20 height:1e20", "6 [-5e+19,-5e+19,0] [5e+19,5e+19,1e+20]"},
      {"box length:1e30 width:1 height:1", "6 [-0.5,-5e+29,0] [0.5,5e+29,1]"},
      {"sphere radius:1e20", "512 [-1e+20,-1e+20,-1e+20] [1e+20,1e+20,1e+20]"},
      {"cylinder radius:1e20 height:1e20 sides:16", "18 [-1e+20,-1e+20,0] [1e+20,1e+20,1e+20]"},
      {"plane length:1e30 width:1e30", "16 [-5e+29,-5e+29,0] [5e+29,5e+29,0]"},
      {"box length:1e39", "box: length must be a finite size up to 1e30, got: inf"},
      {"box width:(1e39 - 1e39)", "box: width must be a finite size up to 1e30, got: nan"},
      {"sphere radius:3e38", "sphere: radius must be a finite size up to 1e30, got: 3e+38"},
      {"rectangle length:-1e39", "rectangle: length must be a finite size up to 1e30, got: -inf"},
      {"box lengthsegs:100000", "box: lengthsegs can be at most 200, got: 100000"},
      {"sphere segs:2147483647", "sphere: segs can be at most 200, got: 2147483647"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.make);
    HostRun r = Expr(std::string("n = ") + row.make + "; format \"% % %\\n\" n.numFaces n.min n.max");
    EXPECT_NE(r.out.find(row.says), std::string::npos) << r.out;
    const bool refused = std::string(row.says).find(':') != std::string::npos;
    EXPECT_EQ(r.code != 0, refused);
  }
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
