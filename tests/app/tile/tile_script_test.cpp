// K_Tile driven from scripts as a user would: gable, hip and L-shaped roofs tiled with all
// five tiles and kept within their slopes, the stored result left alone by later edits,
// undo and redo of "Update", "Clear" on the cap tile, and the example scene.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>

#include "../host_run.h"

namespace {

// Tiles modelled as in the example, and a K_Tile with all five picked, as `m`.
const char* kTiles = R"(units.SystemType = #meters
capTile = cylinder radius:0.07 height:0.28 sides:8 name:"CapTile"
capTile.rotation = [-90, 0, 0]
panTile = box length:0.28 width:0.2 height:0.03 name:"PanTile"
eaveTile = cylinder radius:0.08 height:0.3 sides:8 name:"EaveTile"
eaveTile.rotation = [-90, 0, 0]
dripTile = box length:0.3 width:0.22 height:0.05 name:"DripTile"
ridgeTile = cylinder radius:0.12 height:0.3 sides:10 name:"RidgeTile"
ridgeTile.rotation = [-90, 0, 0]
m = K_Tile embedH:10 embedV:15 capOfs:40
m.capTile = capTile
m.panTile = panTile
m.eaveTile = eaveTile
m.dripTile = dripTile
m.ridgeTile = ridgeTile
)";

struct RoofCase {
  const char* name;
  const char* mesh;
};

const RoofCase kRoofs[] = {
    {"gable", "roof = mesh vertices:#([-4,-3,3], [4,-3,3], [4,0,5], [-4,0,5], [4,3,3], [-4,3,3]) "
              "faces:#([1,2,3], [1,3,4], [5,6,4], [5,4,3])"},
    {"hip", "roof = mesh vertices:#([-3,-3,2.6], [3,-3,2.6], [3,3,2.6], [-3,3,2.6], [-1,0,4.6], [1,0,4.6]) "
            "faces:#([1,2,6], [1,6,5], [2,3,6], [3,4,5], [3,5,6], [4,1,5])"},
    {"L-shaped with a valley",
     "roof = mesh vertices:#([-6,-3,3], [-3,-3,3], [0,0,5], [-6,0,5], [3,-3,3], [6,-3,3], [6,0,5], [6,3,3], "
     "[-6,3,3], [-3,-10,3], [0,-10,5], [3,-10,3]) faces:#([1,2,3], [1,3,4], [5,6,7], [5,7,3], [8,9,4], [8,4,3], "
     "[8,3,7], [10,11,3], [10,3,2], [11,12,5], [11,5,3])"},
};

std::vector<float> Numbers(const std::string& line) {
  std::vector<float> out;
  std::regex number(R"(-?\d+(\.\d+)?(e-?\d+)?)");
  for (auto it = std::sregex_iterator(line.begin(), line.end(), number); it != std::sregex_iterator(); ++it)
    out.push_back(std::stof(it->str()));
  return out;
}

std::string LineAfter(const std::string& out, const std::string& tag) {
  size_t at = out.find(tag);
  if (at == std::string::npos) return "";
  size_t end = out.find('\n', at);
  return out.substr(at + tag.size(), end - at - tag.size());
}

class TileScript : public HostScriptTest {
 protected:
  std::string WriteScript(const std::string& text) {
    std::filesystem::path file = dir / "steps.ms";
    std::ofstream(file) << text;
    return file.string();
  }
};

TEST_F(TileScript, RoofsAreTiledWithinTheirSlopes) {
  for (const RoofCase& roof : kRoofs) {
    SCOPED_TRACE(roof.name);
    std::ostringstream script;
    script << kTiles << roof.mesh << "\n"
           << "format \"plain: % % %\\n\" roof.numFaces roof.min roof.max\n"
           << "addModifier roof m\nm.Update()\n"
           << "format \"tiled: % % %\\n\" roof.numFaces roof.min roof.max\n";
    HostRun run = Script(script.str());
    ASSERT_EQ(run.code, 0) << run.out;
    std::vector<float> plain = Numbers(LineAfter(run.out, "plain: "));
    std::vector<float> tiled = Numbers(LineAfter(run.out, "tiled: "));
    ASSERT_EQ(plain.size(), 7u) << run.out;
    ASSERT_EQ(tiled.size(), 7u) << run.out;
    EXPECT_GT(tiled[0], 50 * plain[0]);
    // Sideways and along the slopes within the roof, give or take an eave tile's overhang
    // and a ridge tile running on past a ridge's end; above only by a tile's height.
    const float overhang = 0.35f;
    for (int k = 0; k < 2; ++k) {
      EXPECT_GE(tiled[1 + k], plain[1 + k] - overhang) << k;
      EXPECT_LE(tiled[4 + k], plain[4 + k] + overhang) << k;
    }
    EXPECT_LE(tiled[6], plain[6] + 0.3f);
    EXPECT_GE(tiled[3], plain[3] - 0.3f);
  }
}

TEST_F(TileScript, StoredResultUndoRedoAndClear) {
  std::ostringstream script;
  script << kTiles << kRoofs[0].mesh << "\n"
         << "n = K_Tile()\naddModifier roof n\n"
         << "format \"fresh: %\\n\" roof.numFaces\n"
         << "deleteModifier roof 1\n"
         << "addModifier roof m\nm.Update()\n"
         << "format \"tiled: %\\n\" roof.numFaces\n"
         << "undo()\n"
         << "format \"undone: %\\n\" roof.numFaces\n"
         << "redo()\n"
         << "format \"redone: %\\n\" roof.numFaces\n"
         << "m.embedH = 50\n"
         << "format \"edited: %\\n\" roof.numFaces\n"
         << "m.Update()\n"
         << "format \"wider: %\\n\" roof.numFaces\n"
         << "delete capTile\n"
         << "format \"cap deleted: % %\\n\" roof.numFaces m.embedH\n"
         << "rightClickButton m \"Pick Cap Tile  (1)\" 1\nm.Update()\n"
         << "format \"cleared: %\\n\" roof.numFaces\n";
  HostRun run = Script(script.str());
  ASSERT_EQ(run.code, 0) << run.out;
  auto count = [&](const char* tag) {
    std::vector<float> n = Numbers(LineAfter(run.out, tag));
    return n.empty() ? -1 : int(n[0]);
  };
  const int plain = 4;
  EXPECT_EQ(count("fresh: "), plain) << run.out;
  EXPECT_GT(count("tiled: "), plain);
  EXPECT_EQ(count("edited: "), count("tiled: ")) << "parameters wait for the next Update";
  EXPECT_EQ(count("undone: "), plain) << run.out;
  EXPECT_EQ(count("redone: "), count("tiled: "));
  EXPECT_GT(count("wider: "), count("tiled: ")) << "columns overlapping by half: more of them";
  // The picked node's deletion leaves the stored tiles and the parameters alone.
  EXPECT_EQ(Numbers(LineAfter(run.out, "cap deleted: ")), (std::vector<float>{float(count("wider: ")), 50.0f}))
      << run.out;
  EXPECT_EQ(count("cleared: "), plain) << run.out;
}

// The stored tiles travel in the scene file: the reloaded roof shows them although the cap
// tile was deleted before saving, so they cannot have been laid anew.
TEST_F(TileScript, SavedSceneShowsTheStoredTiles) {
  std::ostringstream script;
  script << kTiles << kRoofs[1].mesh << " name:\"Roof\"\n"
         << "addModifier roof m\nm.Update()\n"
         << "format \"saved: %\\n\" roof.numFaces\n"
         << "delete capTile\n"
         << "saveMaxFile \"tiled\"\n";
  HostRun saved = Script(script.str());
  ASSERT_EQ(saved.code, 0) << saved.out;
  HostRun loaded = Exec(std::string(BVN_BIN_DIR) + "/bvnhost --quiet " + Quote((dir / "tiled.bvnscene").string()) +
                        " -e " + Quote("format \"loaded: %\\n\" $Roof.numFaces") + " --out " + Quote(dir.string()));
  ASSERT_EQ(loaded.code, 0) << loaded.out;
  std::vector<float> before = Numbers(LineAfter(saved.out, "saved: "));
  std::vector<float> after = Numbers(LineAfter(loaded.out, "loaded: "));
  ASSERT_EQ(before.size(), 1u) << saved.out;
  EXPECT_GT(before[0], 100.0f);
  EXPECT_EQ(after, before) << loaded.out;
}

// What users do around "Update": one modifier on two roofs, its objects deleted before or
// after, undo after that, no cap tile, a tile holding a NaN, saving before anything was
// shown. Each line tells the faces of the roofs (or what the prompt line said).
TEST_F(TileScript, UpdateReachesEveryRoofAndOutlivesItsObjects) {
  const std::string gable = kRoofs[0].mesh;
  struct Case {
    const char* name;
    std::string steps;
    std::vector<std::string> expected;  // texts that must appear in the output
    std::vector<std::string> absent = {};
  } cases[] = {
      {"two roofs", gable + "\nroof2 = copy roof\nroof2.pos = [20,0,0]\naddModifier roof m\naddModifier roof2 m\n"
                    "m.Update()\nformat \"faces % %\\n\" (roof.numFaces > 100) (roof2.numFaces > 100)\n",
       {"faces true true"}},
      {"modifier deleted", gable + "\naddModifier roof m\nm.Update()\nx = roof.numFaces\ndeleteModifier roof 1\n"
                           "m.Update()\nundo()\nredo()\nformat \"faces %\\n\" roof.numFaces\n",
       {"on no object any more", "faces 4"}},
      {"node deleted", gable + "\naddModifier roof m\nm.Update()\nx = roof.numFaces\ndelete roof\nundo()\n"
                       "m.Update()\nformat \"done\\n\"\n",
       {"done"}},
      {"no cap tile", gable + "\nn = K_Tile()\naddModifier roof n\nn.Update()\nformat \"faces %\\n\" roof.numFaces\n",
       {"pick the cap tile first", "faces 4"}},
      {"NaN in a tile", gable + "\nbad = mesh vertices:#([0,0,0], [0.2,0,0], [0,0.3,(1e300*1e300 - 1e300*1e300)]) faces:#([1,2,3])\n"
                            "n = K_Tile()\naddModifier roof n\nn.capTile = bad\nn.Update()\n"
                            "format \"faces %\\n\" roof.numFaces\n",
       {"not a finite number", "faces 4"}},
      {"saved before shown", gable + " name:\"Roof\"\naddModifier roof m\nm.Update()\nsaveMaxFile \"early\"\n"
                                 "resetMaxFile #noPrompt\nloadMaxFile \"early\"\n"
                                 "format \"faces %\\n\" ($Roof.numFaces > 100)\n",
       {"faces true"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostRun run = Exec(std::string(BVN_BIN_DIR) + "/bvnhost " + Quote(WriteScript(std::string(kTiles) + c.steps)) +
                       " --out " + Quote(dir.string()));
    EXPECT_EQ(run.code, 0) << run.out;
    for (const std::string& text : c.expected) EXPECT_NE(run.out.find(text), std::string::npos) << text << "\n" << run.out;
  }
}

TEST_F(TileScript, ExampleSceneExports) {
  HostRun run = Exec(std::string(BVN_BIN_DIR) + "/bvnhost --quiet " + Quote(std::string(BVN_SOURCE_DIR) + "/examples/tiles.ms") +
                     " --out " + Quote(dir.string()));
  ASSERT_EQ(run.code, 0) << run.out;
  EXPECT_NE(run.out.find("GableRoof:"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("HipRoof:"), std::string::npos) << run.out;
  EXPECT_GT(std::filesystem::file_size(dir / "tiles.glb"), 10000u);
}

}  // namespace
