// K_Moutain's height map named as openBitmap names files: found in the working folder or
// under --out, refused when no image has that name, and said on the prompt line when it
// cannot be read at "Update" rather than leaving a pyramid (five vertices) as if computed.
#include "../host_run.h"

namespace {

namespace fs = std::filesystem;

class HeightMap : public HostScriptTest {};

TEST_F(HeightMap, FoundAsOpenBitmapFindsItOrSaidWhyNot) {
  const std::string makeMap =
      "bm = bitmap 8 8 color:(color 200 200 200)\nbm.filename = \"map.png\"\nsave bm\nclose bm\n";
  struct Case {
    const char* name;
    std::string steps;
    std::string expected;
  } cases[] = {
      {"under --out", makeMap + "h = K_Moutain width:100 length:100 height:10 bumpMap:\"map.png\"\n"
                                "pressButton h \"Update\"\nformat \"verts %\\n\" (h.numVerts != 5)\n",
       "verts true"},
      {"no such file", "h = K_Moutain bumpMap:\"nowhere.png\"\n", "No image file of that name"},
      {"gone before Update", makeMap + "h = K_Moutain width:100 length:100 height:10 bumpMap:\"map.png\"\n"
                                       "deleteFile \"map.png\"\npressButton h \"Update\"\n"
                                       "format \"verts %\\n\" h.numVerts\n",
       "the height map cannot be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dir / "map.png");
    fs::path file = dir / "script.ms";
    std::ofstream(file) << c.steps;
    // Run from another folder than --out, as a user's shell is.
    HostRun r = Exec("cd / && " + std::string(BVN_BIN_DIR) + "/bvnhost " + Quote(file.string()) + " --out " +
                     Quote(dir.string()));
    EXPECT_NE(r.out.find(c.expected), std::string::npos) << r.out;
  }
}

}  // namespace
