// What the exporter writes is what the host shows: every triangle of every example,
// curved and tilted meshes whole, hidden nodes hidden.
#include <nlohmann/json.hpp>

#include "../host_run.h"

namespace {

namespace fs = std::filesystem;

// Filled by CountGlb from a GLB's JSON alone. The binary buffers are never read.
struct GlbCounts {
  int triangles = 0;      // over the nodes, so a shared mesh counts once per instance
  int mixedMeshes = 0;    // meshes with faces and loose lines both
  int depth = 0;          // nodes on the longest path from a scene's root
  // True only when the file began like a GLB and its JSON chunk was parsed.
  bool read = false;
};

// The JSON chunk of a GLB file, or null.
nlohmann::json GlbJson(const fs::path& file) {
  std::ifstream f(file, std::ios::binary);
  std::string b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // A GLB starts with a 12-byte header. The first chunk follows it: its length at offset 12, its
  // type at 16, and its data from 20. Fewer than 20 bytes, or no "glTF" magic, means there is no
  // JSON to read.
  if (b.size() < 20 || b.compare(0, 4, "glTF") != 0) return nullptr;
  // Assembles the little-endian chunk length. For example, the bytes 10 02 00 00 (hex) give 528.
  uint32_t n = static_cast<uint8_t>(b[12]) | static_cast<uint8_t>(b[13]) << 8 | static_cast<uint8_t>(b[14]) << 16 |
               static_cast<uint32_t>(static_cast<uint8_t>(b[15])) << 24;
  return nlohmann::json::parse(b.substr(20, n));
}

GlbCounts CountGlb(const fs::path& file) {
  GlbCounts counts;
  nlohmann::json doc = GlbJson(file);
  if (doc.is_null()) return counts;
  std::vector<int> meshTriangles;
  for (const auto& mesh : doc.value("meshes", nlohmann::json::array())) {
    int triangles = 0, lines = 0;
    for (const auto& p : mesh["primitives"]) {
      // Counts indices, not vertices, so every primitive must be indexed. Mode 4 (the default) is
      // triangles at 3 indices each, and mode 1 is lines at 2 each.
      int count = doc["accessors"][p["indices"].get<int>()]["count"];
      if (p.value("mode", 4) == 4) triangles += count / 3;
      if (p.value("mode", 4) == 1) lines += count / 2;
    }
    meshTriangles.push_back(triangles);
    if (triangles && lines) ++counts.mixedMeshes;
  }
  // Sums per node, so a mesh used by three instances counts three times. Nodes without a mesh add
  // nothing.
  for (const auto& node : doc.value("nodes", nlohmann::json::array()))
    if (node.contains("mesh")) counts.triangles += meshTriangles[node["mesh"].get<size_t>()];
  std::vector<std::pair<int, int>> open;  // node, its depth
  // Roots of the first scene start at depth 1, and each child is one deeper. The deepest node
  // reached gives "depth".
  for (int root : doc["scenes"][0]["nodes"]) open.push_back({root, 1});
  while (!open.empty()) {
    auto [node, depth] = open.back();
    open.pop_back();
    counts.depth = std::max(counts.depth, depth);
    for (int child : doc["nodes"][node].value("children", std::vector<int>{})) open.push_back({child, depth + 1});
  }
  counts.read = true;
  return counts;
}

// The scene written both ways: the host's own GLB, and the model file read back as GLB.
const char* kBothWays = R"(
exportFile "host.glb" #noPrompt
exportFile "model.skp" #noPrompt using:K_SuExport
skp2glb "model.skp" "model.glb"
)";

class SkpFaces : public HostScriptTest {
 protected:
  // Fails if either file is missing or unreadable. A count above zero keeps two empty files from
  // passing as equal.
  void ExpectSameTriangles(const HostRun& r) {
    ASSERT_EQ(r.code, 0) << r.out;
    GlbCounts host = CountGlb(dir / "host.glb"), model = CountGlb(dir / "model.glb");
    ASSERT_TRUE(host.read && model.read) << r.out;
    EXPECT_GT(host.triangles, 0);
    EXPECT_EQ(model.triangles, host.triangles);
    EXPECT_EQ(model.mixedMeshes, 0) << "a mesh definition holds no loose edges";
  }
};

TEST_F(SkpFaces, CurvedTiltedAndHiddenMeshesKeepEveryFace) {
  // The cases are a finely divided sphere, a plane under a tilted, skewed matrix, a segmented slab
  // far from the origin, and a box beside a hidden sphere.
  const char* scenes[] = {
      "sphere radius:50 segs:32",
      "p = plane length:40 width:40 lengthsegs:4 widthsegs:4\n"
      "p.transform = (matrix3 [0.866,0.5,0] [-0.45,0.78,0.43] [0.21,-0.37,0.9] [10,20,30])",
      "b = box length:1000 width:1000 height:5 lengthsegs:20 widthsegs:20\nb.pos = [1e5, -2e5, 3e4]",
      "a = box length:10 width:10 height:10\nh = sphere radius:5\nh.pos = [0,0,50]\nh.isHidden = true",
  };
  for (const char* scene : scenes) {
    SCOPED_TRACE(scene);
    ExpectSameTriangles(Script(std::string(scene) + kBothWays));
  }
}

TEST_F(SkpFaces, EveryExampleKeepsEveryTriangle) {
  for (const char* example : {"demo", "export", "panels", "railing", "section", "terrain", "tiles"}) {
    SCOPED_TRACE(example);
    std::ifstream in(fs::path(BVN_SOURCE_DIR) / "examples" / (std::string(example) + ".ms"));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::path file = dir / "script.ms";
    // The example's own text, followed by the export steps, becomes one script in the test folder.
    std::ofstream(file) << text << "\n" << kBothWays;
    // Examples are run from the project's folder, as the README runs them.
    ExpectSameTriangles(Exec("cd " + Quote(std::string(BVN_SOURCE_DIR)) + " && " + BVN_BIN_DIR +
                             "/bvnhost --quiet " + Quote(file.string()) + " --out " + Quote(dir.string())));
    // Clears the outputs, so the next example cannot pass on files left by this one.
    for (const char* name : {"host.glb", "model.skp", "model.glb"}) fs::remove(dir / name);
  }
}

}  // namespace

namespace {

TEST_F(SkpFaces, GroupsNestedDeeperThanAFileHoldsGiveTheirMembersToTheDeepest) {
  // At step i the group holds a new box and the previous group. That makes 40 boxes nested 40
  // deep, which is more than a model keeps.
  HostRun r = Script(R"(
prev = undefined
for i = 1 to 40 do (
  b = box length:1 width:1 height:1
  b.pos = [i, 0, 0]
  prev = group (if prev == undefined then #(b) else #(b, prev))
)
)" + std::string(kBothWays));
  ExpectSameTriangles(r);
  // The model's root, 32 groups and the box's instance.
  EXPECT_EQ(CountGlb(dir / "model.glb").depth, 34);
}

TEST_F(SkpFaces, ModelFilesNamedInAnyScriptAndFoldersThatAreNot) {
  // A folder whose name ends in .skp, used to check that it is refused and left as it was.
  fs::create_directories(dir / "folder.skp");
  HostRun r = Script(R"(
b = box length:10 width:10 height:10
format "export %\n" (exportFile "模型.skp" #noPrompt using:K_SuExport)
format "lowver %\n" (KSuExportInterface.LowVer "模型.skp")
format "glb %\n" (skp2glb "模型.skp" "模型.glb")
format "folder lowver %\n" (KSuExportInterface.LowVer "folder.skp")
skp2glb "folder.skp" "folder.glb"
)");
  EXPECT_NE(r.out.find("export true\nlowver true\nglb true\nfolder lowver false\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("skp2glb: cannot read the file: "), std::string::npos) << r.out;
  // u8 keeps the name in UTF-8, the same bytes the script used.
  EXPECT_TRUE(CountGlb(dir / fs::path(u8"模型.glb")).read);
  EXPECT_TRUE(fs::is_directory(dir / "folder.skp")) << "the folder is left as it was";
}

TEST_F(SkpFaces, TheStyleBesideTheLibraryIsTheModelsStyle) {
  fs::path library = dir / "lib";
  // A copy of the host programs in "lib", with a SketchUp style beside it. Running this copy makes
  // that style the one beside the library.
  CopyHostPrograms(library, false);
  fs::create_directories(library / "SketchUp");
  std::ofstream(library / "SketchUp" / "Style.style") << "bvn style marker";
  fs::path script = dir / "script.ms";
  std::ofstream(script) << "b = box length:10 width:10 height:10\n" << kBothWays;
  HostRun r = Exec(Quote((library / "bvnhost").string()) + " --quiet " + Quote(script.string()) + " --out " +
                   Quote(dir.string()));
  ASSERT_EQ(r.code, 0) << r.out;
  std::ifstream in(dir / "model.skp", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The marker text from the style file must appear among the model's bytes.
  EXPECT_NE(bytes.find("bvn style marker"), std::string::npos) << "the style file's content is in the model";
}

TEST_F(SkpFaces, AnInstanceWithAMaterialOfItsOwnShowsIt) {
  // A and C share red. B is an instance of A but carries blue of its own.
  HostRun r = Script(R"(
red = standardMaterial name:"Red" diffuse:(color 200 0 0)
blue = standardMaterial name:"Blue" diffuse:(color 0 0 200)
b = box length:10 width:10 height:10 name:"A"
b.material = red
b2 = instance b
b2.name = "B"
b2.material = blue
b3 = instance b
b3.name = "C"
)" + std::string(kBothWays));
  ExpectSameTriangles(r);
  nlohmann::json doc = GlbJson(dir / "model.glb");
  std::map<std::string, int> meshOf;
  for (const auto& node : doc["nodes"])
    if (node.contains("mesh")) meshOf[node["name"]] = node["mesh"];
  EXPECT_EQ(meshOf["A"], meshOf["C"]) << "instances of one material still share";
  EXPECT_NE(meshOf["A"], meshOf["B"]);
  auto materialOf = [&](const std::string& name) {
    // Takes the material of the node's first primitive and returns that material's name.
    int index = doc["meshes"][meshOf[name]]["primitives"][0]["material"];
    return doc["materials"][index]["name"].get<std::string>();
  };
  EXPECT_EQ(materialOf("A"), "Red");
  EXPECT_EQ(materialOf("B"), "Blue");
}

TEST_F(SkpFaces, AFaceThroughOneVertexTwiceIsSkippedAndTheRestWritten) {
  HostRun r = Script(R"(
m = mesh vertices:#([0,0,0],[10,0,0],[0,10,0],[10,10,0]) faces:#([1,2,3],[2,4,4],[2,4,3])
format "%\n" (exportFile "model.skp" #noPrompt using:K_SuExport)
format "%\n" (skp2glb "model.skp" "model.glb")
)");
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("true\ntrue\n"), std::string::npos) << r.out;
  GlbCounts model = CountGlb(dir / "model.glb");
  ASSERT_TRUE(model.read);
  EXPECT_EQ(model.triangles, 2);
}

}  // namespace

#include <OpenImageIO/imagebuf.h>
#include <SketchUpAPI/sketchup.h>

namespace {

TEST_F(SkpFaces, ARelativeTextureIsFoundWhereOpenBitmapFindsIt) {
  // The image is written under --out, as a script writes its own; the map names it
  // relative, and the working folder is elsewhere.
  HostRun r = Script(R"(
bm = bitmap 16 8 color:(color 200 30 30)
bm.filename = "tex.png"
save bm
close bm
b = box length:10 width:10 height:10
b.material = standardMaterial name:"Tex" diffuseMap:(bitmapTexture filename:"tex.png" uTiling:3 vTiling:2)
format "%\n" (exportFile "model.skp" #noPrompt using:K_SuExport)
)");
  ASSERT_EQ(r.code, 0) << r.out;
  // Each SUInitialize here is matched by the SUTerminate at the end of its block.
  SUInitialize();
  SUModelRef model = SU_INVALID;
  ASSERT_EQ(SUModelCreateFromFile(&model, (dir / "model.skp").string().c_str()), SU_ERROR_NONE);
  size_t count = 0;
  SUModelGetNumMaterials(model, &count);
  std::vector<SUMaterialRef> materials(count);
  // The second call fills the array and sets count to how many were written.
  SUModelGetMaterials(model, count, materials.data(), &count);
  ASSERT_EQ(count, 1u);
  SUTextureRef texture = SU_INVALID;
  ASSERT_EQ(SUMaterialGetTexture(materials[0], &texture), SU_ERROR_NONE);
  // The image itself, not the grey a missing file renders as.
  ASSERT_EQ(SUTextureWriteToFile(texture, (dir / "texture.jpg").string().c_str()), SU_ERROR_NONE);
  OIIO::ImageBuf image((dir / "texture.jpg").string());
  float pixel[3] = {0, 0, 0};
  // The centre pixel of the exported texture. The bitmap was colour 200,30,30, about 0.78 red and
  // 0.12 green, hence the limits of above 0.6 and below 0.3.
  image.getpixel(image.spec().width / 2, image.spec().height / 2, pixel, 3);
  EXPECT_GT(pixel[0], 0.6f);
  EXPECT_LT(pixel[1], 0.3f);
  SUModelRelease(&model);
  SUTerminate();
}

}  // namespace

namespace {

TEST_F(SkpFaces, CoordinatesBeyondFloatsAreRefusedBothWays) {
  // The exporter: an object too far out for a model says so, and nothing is written.
  HostRun r = Script(R"(
units.SystemType = #kilometers
b = box length:10 width:10 height:10
b.pos = [1e37, 0, 0]
format "%\n" (exportFile "far.skp" #noPrompt using:K_SuExport)
)");
  EXPECT_NE(r.out.find("Box001: lies beyond the coordinates a SketchUp model holds\nfalse\n"), std::string::npos)
      << r.out;
  EXPECT_FALSE(fs::exists(dir / "far.skp"));

  // The converter: a model whose points glTF's floats cannot hold (a file another
  // program may write) is refused, with no GLB left behind.
  SUInitialize();
  SUModelRef model = SU_INVALID;
  SUModelCreate(&model);
  SUEntitiesRef ents = SU_INVALID;
  SUModelGetEntities(model, &ents);
  // 1e300 fits in the model's doubles but is far beyond the largest float, about 3.4e38, which
  // glTF's positions must fit in.
  SUPoint3D a{0, 0, 0}, b{1e300, 0, 0};
  SUEdgeRef edge = SU_INVALID;
  ASSERT_EQ(SUEdgeCreate(&edge, &a, &b), SU_ERROR_NONE);
  SUCurveRef curve = SU_INVALID;
  // The edge is wrapped in a curve and added to the model's entities, so the point reaches the
  // saved file.
  ASSERT_EQ(SUCurveCreateWithEdges(&curve, &edge, 1), SU_ERROR_NONE);
  ASSERT_EQ(SUEntitiesAddCurves(ents, 1, &curve), SU_ERROR_NONE);
  ASSERT_EQ(SUModelSaveToFile(model, (dir / "far.skp").string().c_str()), SU_ERROR_NONE);
  SUModelRelease(&model);
  SUTerminate();
  // The converter is run directly from the command line, not from a script.
  r = Exec(std::string(BVN_BIN_DIR) + "/bvnhost --skp2glb " + Quote((dir / "far.skp").string()) + " " +
           Quote((dir / "far.glb").string()));
  EXPECT_NE(r.code, 0);
  EXPECT_NE(r.out.find("beyond the range of glTF's 32-bit floats"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(dir / "far.glb"));
}

}  // namespace
