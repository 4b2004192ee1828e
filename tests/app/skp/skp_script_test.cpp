// The SketchUp export from scripts: exportFile through the exporter class, instances
// sharing a definition, groups, the selection only, LowVer, the GLB converter, and the
// example's model checked by the glTF validator.
#include <nlohmann/json.hpp>

#include "../host_run.h"

namespace {

class SkpScript : public HostScriptTest {
 protected:
  // Returns the JSON chunk of a binary glTF (GLB) file in dir. It returns a null value when the
  // file is missing, is shorter than the 12-byte header plus the 8-byte chunk header, or lacks the
  // "glTF" magic. Bytes 12 to 15 hold the first chunk's length, little-endian, and its data starts
  // at byte 20. For example, length bytes 10 02 00 00 give n = 528, so bytes 20 to 547 are parsed.
  nlohmann::json GlbJson(const std::string& name) {
    std::ifstream f(dir / name, std::ios::binary);
    std::string b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (b.size() < 20 || b.compare(0, 4, "glTF") != 0) return nullptr;
    // The last byte is widened to 32 bits before the shift by 24, because a byte of 0x80 or more
    // shifted as an int would not fit.
    uint32_t n = static_cast<uint8_t>(b[12]) | static_cast<uint8_t>(b[13]) << 8 | static_cast<uint8_t>(b[14]) << 16 |
                 static_cast<uint32_t>(static_cast<uint8_t>(b[15])) << 24;
    return nlohmann::json::parse(b.substr(20, n));
  }
  // Node names under the model root, each with its mesh index (-1 for none) and children.
  static const nlohmann::json* Child(const nlohmann::json& doc, const nlohmann::json& node, const std::string& name) {
    // Only direct children are searched and the first child with the name wins. A node without
    // "children" gives an empty list and so nullptr.
    for (int c : node.value("children", std::vector<int>{}))
      if (doc["nodes"][c]["name"] == name) return &doc["nodes"][c];
    return nullptr;
  }
};

// b2 is an instance of b and so shares its definition, while c is a separate copy. The group takes
// b and b2 only, so the copy and the sphere stay directly under the root.
const char* kScene = R"(
b = box length:10 width:10 height:10 name:"Box001"
b2 = instance b
b2.pos = [30, 0, 0]
c = copy b
c.pos = [60, 0, 0]
s = sphere radius:5 name:"Ball"
s.pos = [0, 40, 0]
g = group #(b, b2) name:"Pair"
)";

TEST_F(SkpScript, InstancesShareOneMeshAndGroupsParentTheirMembers) {
  HostRun r = Script(std::string(kScene) + R"(
format "%\n" (exportFile "scene.skp" #noPrompt using:K_SuExport)
format "%\n" (skp2glb "scene.skp" "scene.glb")
)");
  ASSERT_EQ(r.code, 0) << r.out;
  // exportFile and skp2glb each print their result, so both must report true in that order.
  EXPECT_NE(r.out.find("true\ntrue"), std::string::npos) << r.out;
  nlohmann::json doc = GlbJson("scene.glb");
  ASSERT_FALSE(doc.is_null());
  // The model root is the first node of the first scene, and every lookup below starts from it.
  const nlohmann::json& root = doc["nodes"][doc["scenes"][0]["nodes"][0].get<int>()];
  const nlohmann::json* pair = Child(doc, root, "Pair");
  ASSERT_NE(pair, nullptr);
  const nlohmann::json* b = Child(doc, *pair, "Box001");
  const nlohmann::json* b2 = Child(doc, *pair, "Box002");
  const nlohmann::json* copy = Child(doc, root, "Box003");
  ASSERT_TRUE(b && b2 && copy && Child(doc, root, "Ball"));
  EXPECT_EQ((*b)["mesh"], (*b2)["mesh"]);
  EXPECT_NE((*b)["mesh"], (*copy)["mesh"]);
  // There are three meshes: one for the box definition shared by Box001 and Box002, one for the
  // copy Box003, and one for Ball.
  EXPECT_EQ(doc["meshes"].size(), 3u);
}

TEST_F(SkpScript, TheExampleWritesValidGltfWithItsInstancesAndGroup) {
  HostRun r = Exec(std::string(BVN_BIN_DIR) + "/bvnhost --quiet " + Quote(std::string(BVN_SOURCE_DIR) + "/examples/export.ms") +
                   " --out " + Quote(dir.string()));
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("LowVer: true"), std::string::npos) << r.out;
  nlohmann::json doc = GlbJson("export.glb");
  ASSERT_FALSE(doc.is_null());
  // The seven columns are one definition: one mesh under the group, shared by all.
  const nlohmann::json& root = doc["nodes"][doc["scenes"][0]["nodes"][0].get<int>()];
  const nlohmann::json* building = Child(doc, root, "Building");
  ASSERT_NE(building, nullptr);
  const nlohmann::json* first = Child(doc, *building, "Column001");
  ASSERT_NE(first, nullptr);
  for (int i = 2; i <= 7; ++i) {
    // Appending the digit to "Column00" names Column002 to Column007, which works only while the
    // count stays below ten.
    const nlohmann::json* column = Child(doc, *building, "Column00" + std::to_string(i));
    ASSERT_NE(column, nullptr) << i;
    EXPECT_EQ((*column)["mesh"], (*first)["mesh"]);
  }
  EXPECT_TRUE(Child(doc, *building, "Wall") && Child(doc, root, "Floor") && Child(doc, root, "RoofEdge"));
  EXPECT_EQ(doc["meshes"].size(), 4u);

  std::filesystem::path modules = std::filesystem::path(BVN_SOURCE_DIR) / "build" / "npm" / "node_modules";
  // The mesh checks above have already run; only the validator step is skipped when the package is
  // absent.
  if (!std::filesystem::exists(modules / "gltf-validator")) GTEST_SKIP() << "gltf-validator is not installed (./run test installs it)";
  HostRun v = Exec("node " + Quote(std::string(BVN_SOURCE_DIR) + "/tools/validate_gltf.js") + " " +
                   Quote((dir / "export.glb").string()) + " " + Quote(modules.string()));
  EXPECT_EQ(v.code, 0) << v.out;
  EXPECT_NE(v.out.find("0 errors"), std::string::npos) << v.out;
}

TEST_F(SkpScript, SelectedOnlyWritesTheSelection) {
  HostRun r = Script(std::string(kScene) + R"(
select s
exportFile "sel.skp" #noPrompt using:K_SuExport selectedOnly:true
skp2glb "sel.skp" "sel.glb"
)");
  ASSERT_EQ(r.code, 0) << r.out;
  nlohmann::json doc = GlbJson("sel.glb");
  const nlohmann::json& root = doc["nodes"][doc["scenes"][0]["nodes"][0].get<int>()];
  // With selectedOnly, only the selected sphere reaches the file, so the root has exactly one
  // child and neither the group nor the boxes appear.
  ASSERT_EQ(root["children"].size(), 1u);
  EXPECT_EQ(doc["nodes"][root["children"][0].get<int>()]["name"], "Ball");
}

TEST_F(SkpScript, BadFilesAndArgumentsAreClearErrors) {
  // A text file with the .skp extension must be refused by its content, not its name, and must
  // leave no output file behind.
  std::ofstream(dir / "text.skp") << "not a model";
  HostRun r = Expr("skp2glb \"text.skp\" \"x.glb\"");
  EXPECT_NE(r.code, 0);
  EXPECT_NE(r.out.find("not a model file"), std::string::npos) << r.out;
  EXPECT_FALSE(std::filesystem::exists(dir / "x.glb"));
  r = Exec(std::string(BVN_BIN_DIR) + "/bvnhost --skp2glb " + Quote((dir / "text.skp").string()) + " " +
           Quote((dir / "y.glb").string()));
  // The command-line converter must report the same failure as exit code 1 exactly.
  EXPECT_EQ(r.code, 1);
  // box is a geometry class, not an exporter, so using: must reject it.
  r = Expr("exportFile \"x.skp\" using:box");
  EXPECT_NE(r.code, 0);
  EXPECT_NE(r.out.find("exporter class"), std::string::npos) << r.out;
  r = Expr("instance 5");
  EXPECT_NE(r.code, 0);
}

TEST_F(SkpScript, LowVerFindsRelativeNamesWhereExportFileWroteThem) {
  // A relative name means the same file to exportFile and to LowVer: under --out, not in
  // the folder bvnhost was started from.
  HostRun r = Script(R"(
b = box length:10 width:10 height:10
exportFile "m.skp" #noPrompt
format "%\n" (KSuExportInterface.LowVer "m.skp")
format "%\n" (KSuExportInterface.LowVer ")" + (dir / "m.skp").string() + R"(")
format "%\n" (KSuExportInterface.LowVer "missing.skp"))");
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("true\ntrue\nfalse"), std::string::npos) << r.out;
  EXPECT_FALSE(std::filesystem::exists(dir / "missing.skp"));
}

}  // namespace
