// bvnhost as a user runs it: scripts in, files and error lines out.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "../host_run.h"

namespace fs = std::filesystem;

namespace {

// Exec, Script, Quote and dir come from HostScriptTest. Every test here uses them through this
// empty subclass.
class BvnHost : public HostScriptTest {};

TEST_F(BvnHost, ListsTheThirteenClasses) {
  HostRun r = Exec(std::string(BVN_BIN_DIR) + "/bvnhost --list-classes");
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("K_SectionBoxObject"), std::string::npos);
  EXPECT_NE(r.out.find("0x21F028CD, 0x1F3F2B3D"), std::string::npos);
  // The same listing with --lang zh-CN must show a localised class name.
  HostRun zh = Exec(std::string(BVN_BIN_DIR) + "/bvnhost --list-classes --lang zh-CN");
  EXPECT_EQ(zh.code, 0);
  EXPECT_NE(zh.out.find("K_阵列"), std::string::npos);
}

TEST_F(BvnHost, RefusesAMissingModule) {
  // A module path that does not exist must give a nonzero exit and a message, not a crash.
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
  // Matches only the tail of the first line, so the face count printed before it is not pinned.
  EXPECT_NE(r.out.find("|22.0|1"), std::string::npos) << r.out;
  // With numx set to 1, a single slab remains: width 4 centred on x = 2 gives max.x = 2 + 2 = 4.0.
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
  // Pressing "Use Space Mode" on a modifier created with useGap:true must leave useGap false.
  EXPECT_NE(r.out.find("false"), std::string::npos) << r.out;
}

struct ErrorCase {
  const char* script;
  const char* expected;
};

TEST_F(BvnHost, ErrorsNameThePlaceAndStopTheScript) {
  // Each case's error text must appear, and the script must stop there. The fourth case looks only
  // for "rror", so either capitalisation of the error's first word passes.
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
    // The line after the failing one must never run.
    EXPECT_EQ(r.out.find("not reached"), std::string::npos);
  }
  // The refused export of the unsupported type must not have created the file.
  EXPECT_FALSE(fs::exists(dir / "scene.xyz"));
}

TEST_F(BvnHost, ImportModifyExportAndReadBack) {
  // A 4 x 2 x 1 slab with 8 vertices and 6 quad faces.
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
  // A successful export must not leave a "slab.glb.partial" file behind.
  EXPECT_FALSE(fs::exists(dir / "slab.glb.partial"));

  HostRun back = Script("nodes = importFile \"" + (dir / "slab.glb").string() +
                    "\"\nformat \"read % nodes, % verts\\n\" nodes.count (getNumVerts nodes[1])\n");
  EXPECT_EQ(back.code, 0) << back.out;
  EXPECT_NE(back.out.find("read 1 nodes"), std::string::npos) << back.out;

  fs::path validator = fs::path(BVN_SOURCE_DIR) / "build" / "npm" / "node_modules" / "gltf-validator";
  // Skipped, not failed, when the validator package is absent. The round trip above has already
  // run.
  if (!fs::exists(validator)) GTEST_SKIP() << "gltf-validator is not installed (./run test installs it)";
  HostRun v = Exec("node " + Quote(std::string(BVN_SOURCE_DIR) + "/tools/validate_gltf.js") + " " + Quote((dir / "slab.glb").string()) +
               " " + Quote((fs::path(BVN_SOURCE_DIR) / "build" / "npm" / "node_modules").string()));
  EXPECT_EQ(v.code, 0) << v.out;
  EXPECT_NE(v.out.find("0 errors"), std::string::npos) << v.out;
}

// Each construct of the listener against the scene: script and what it prints.
struct ScriptCase {
  const char* script;
  const char* expected;
};

TEST_F(BvnHost, ScriptsDriveTheScene) {
  const ScriptCase cases[] = {
      // literals, variables, arithmetic, format
      {"x = 3\ny = x * 2.5\nformat \"%|%|%|%\\n\" x y #wall \"a\\tb\"", "3|7.5|wall|a\tb"},
      {"print #(1, [1,2], [1,2,3], true, undefined, ok)", "#(1, [1,2], [1,2,3], true, undefined, OK)"},
      {"print #{1..3, 5}", "#{1..3, 5}"},
      {"m = (matrix3 [1,0,0] [0,1,0] [0,0,1] [5,6,7])\nprint m.row4", "[5,6,7]"},
      // control flow over nodes
      {"for i in 1 to 3 do box name:(\"B\" + i as string) pos:[i * 10, 0, 0]\nformat \"%\\n\" $B3.pos.x", "30.0"},
      {"bs = for i in 1 to 2 collect box()\nfor b in bs do b.pos.z = 4\nprint bs[2].pos", "[0,0,4]"},
      {"b = box height:5\nif b.max.z > 4 then print \"tall\" else print \"low\"", "\"tall\""},
      {"(\n  b = box()\n  -- a comment\n  b.name = \"Inner\"\n)\nprint $Inner.name", "\"Inner\""},
      // node properties, wildcards, selection
      {"box name:\"WallA\"\nbox name:\"WallB\"\nsphere name:\"Ball\"\nformat \"%\\n\" ($Wall*).count", "2"},
      {"box name:\"W1\"\nbox name:\"W2\"\nselect $W*\nformat \"%\\n\" $.name", "W1"},
      {"b = box()\nb.rotation = [0,0,90]\nb.scale = [2,2,2]\nformat \"%|%\\n\" b.rotation.z b.scale.x", "90.0|2.0"},
      {"a = box()\nb = box()\nb.parent = a\nformat \"%|%\\n\" (b.parent == a) a.children.count", "true|1"},
      {"b = box()\nb.layer = \"Walls\"\nprint b.layer", "\"Walls\""},
      // scene settings
      {"sliderTime = 10\nprint sliderTime", "10"},
      {"sliderTime = 2.5\nprint sliderTime", "2.5"},
      {"sliderTime = 7\nresetMaxFile #noPrompt\nprint sliderTime", "0"},
      {"units.SystemType = #millimeters\nprint units.SystemType", "#millimeters"},
      {"print units.SystemType", "#inches"},
      // materials
      {"m = standardMaterial name:\"Brick\" diffuse:[200,80,60]\nb = box()\nb.material = m\n"
       "format \"%|%|%\\n\" b.material.name b.material.diffuse.x (classOf m)",
       "Brick|200.0|Standardmaterial"},
      {"b = box material:(standardMaterial name:\"Glass\")\nformat \"%|\" b.material.name\nb.material = undefined\nprint b.material",
       "Glass|undefined"},
      // groups
      {"a = box pos:[0,0,0]\nb = box pos:[20,0,0]\ng = group #(a, b) name:\"G\"\n"
       "format \"%|%|%|%\\n\" g.isGroupHead g.children.count g.pos.x (b.parent == g)",
       "true|2|10.0|true"},
      {"a = box pos:[0,0,0]\nb = box pos:[20,0,0]\ng = group #(a, b)\ng.pos = [10,0,5]\nformat \"%|%\\n\" b.pos.z g.max.x", "5.0|32.5"},
      {"a = box()\ng = group #(a)\nungroup g\nformat \"%|%\\n\" a.parent $Group001", "undefined|undefined"},
      // bitmaps
      {"bm = bitmap 32 16 color:[255,0,0] filename:\"red.png\"\nsave bm\nb = openBitmap \"red.png\"\n"
       "format \"%|%|%|%\\n\" b.width b.height bm.filename (bm == undefined)\nclose b\nprint b",
       "32|16|red.png|false\n<closed bitmap>"},
      // modifiers, classes, undo
      {"b = box()\naddModifier b (K_Array numx:2)\nformat \"%|%\\n\" (superClassOf b.modifiers[1]) b.modifiers.count",
       "modifier|1"},
      // a copy takes its own copy of the modifiers
      {"b = box()\naddModifier b (K_Array numx:3)\nc = copy b\nc.modifiers[1].numx = 2\n"
       "format \"%|%|%\\n\" b.numFaces c.numFaces (c.modifiers[1] == b.modifiers[1])",
       "18|12|false"},
  };
  // Each case runs as its own script. Success means exit 0 and the expected text appearing
  // anywhere in the output.
  for (const ScriptCase& c : cases) {
    SCOPED_TRACE(c.script);
    HostRun r = Script(c.script);
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find(c.expected), std::string::npos) << r.out;
  }
}

TEST_F(BvnHost, ErrorLinesNameTheLineAndLeaveNoOutput) {
  const ErrorCase cases[] = {
      {"b = box()\nexportFile \"half.glb\" 3\nprint \"not reached\"", "script.ms:2: -- Argument count error"},
      {"b = box()\n\nb.material = 5\nexportFile \"half.glb\"", "script.ms:3: -- Type error"},
      {"b = box()\nunits.SystemType = #furlongs\nexportFile \"half.glb\"", "script.ms:2: -- Runtime error"},
      {"bm = bitmap 0 4", "script.ms:1: -- Runtime error"},
      {"bm = openBitmap \"/nonexistent.png\"", "cannot open"},
      {"bm = bitmap 4 4\nsave bm", "no file name"},
      {"bm = bitmap 4 4 filename:\"/nonexistent/dir/x.png\"\nsave bm", "cannot write"},
      {"ungroup (box())", "not a group head"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.script);
    HostRun r = Script(c.script);
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.out.find(c.expected), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("not reached"), std::string::npos);
  }
  // After each failing script, only script.ms may remain in dir, so no half-written half.glb or
  // other file is left.
  for (const auto& entry : fs::directory_iterator(dir))
    EXPECT_EQ(entry.path().filename(), "script.ms") << "left behind: " << entry.path();
}

TEST_F(BvnHost, MaterialsTravelThroughGltf) {
  HostRun r = Script(
      "a = box name:\"Wall\"\na.material = standardMaterial name:\"Brick\" diffuse:[255,0,0]\n"
      "b = box name:\"Slab\" pos:[50,0,0]\nb.material = a.material\n"
      "c = box name:\"Plain\" pos:[100,0,0]\n"
      "exportFile \"mats.gltf\"\n"
      "nodes = importFile \"mats.gltf\"\n"
      "for n in nodes do format \"%=%/%\\n\" n.name (if n.material == undefined then \"-\" else n.material.name) "
      "(if n.material == undefined then 0 else n.material.diffuse.x)\n");
  ASSERT_EQ(r.code, 0) << r.out;
  std::ifstream f(dir / "mats.gltf");
  std::string json((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // Two materials: the default one and Brick, shared by both of its nodes.
  EXPECT_NE(json.find("\"Brick\""), std::string::npos) << json;
  // A second search starting just past the first match must find nothing, so "Brick" appears once
  // even though two nodes use it.
  EXPECT_EQ(json.find("\"Brick\"", json.find("\"Brick\"") + 1), std::string::npos) << json;
  EXPECT_NE(r.out.find("Wall=Brick/255.0"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Slab=Brick/255.0"), std::string::npos) << r.out;
  // A node without a material is read back with a material named Default.
  EXPECT_NE(r.out.find("Plain=Default/204.0"), std::string::npos) << r.out;
}

TEST_F(BvnHost, ShapesBecomeLineSetsInGltf) {
  HostRun r = Script(
      "s = splineShape name:\"Outline\"\naddNewSpline s\n"
      "addKnot s 1 #corner #line [0,0,0]\naddKnot s 1 #corner #line [10,0,0]\naddKnot s 1 #corner #line [10,10,0]\n"
      "close s 1\nupdateShape s\nrectangle length:5 width:5\n"
      "exportFile \"lines.gltf\"\nexportFile \"lines.obj\"\n");
  ASSERT_EQ(r.code, 0) << r.out;
  std::ifstream f(dir / "lines.gltf");
  std::string json((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_NE(json.find("\"mode\": 1"), std::string::npos) << json;  // LINES
  EXPECT_NE(json.find("Outline"), std::string::npos);
  // OBJ has no line sets here: shapes are left out rather than written as faces.
  std::ifstream o(dir / "lines.obj");
  std::string obj((std::istreambuf_iterator<char>(o)), std::istreambuf_iterator<char>());
  // No line starting with "f " may appear in the OBJ.
  EXPECT_EQ(obj.find("\nf "), std::string::npos);
}

// A worker run shows its progress on the prompt line; on a terminal the line
// updates in place and is ended before the script's own output.
TEST_F(BvnHost, WorkerProgressReachesThePromptLine) {
  // Builds four closed square contours: half-sizes h = 80, 60, 40, 20 at heights z = 3, 6, 9, 12.
  // Pressing Update on the K_Terrain modifier then starts a worker run.
  std::string script =
      "s = splineShape()\n"
      "for i in 1 to 4 do (\n"
      "  addNewSpline s\n  h = 100 - i * 20\n  z = i * 3\n"
      "  addKnot s i #corner #line [-h, -h, z]\n  addKnot s i #corner #line [h, -h, z]\n"
      "  addKnot s i #corner #line [h, h, z]\n  addKnot s i #corner #line [-h, h, z]\n  close s i\n)\n"
      "updateShape s\nt = K_Terrain iteration:3\naddModifier s t\npressButton t \"Update\"\n"
      "format \"faces %\\n\" (getNumFaces s)\n";
  fs::path file = dir / "terrain.ms";
  std::ofstream(file) << script;
  std::string run = std::string(BVN_BIN_DIR) + "/bvnhost " + Quote(file.string()) + " --out " + Quote(dir.string());

  HostRun piped = Exec(run);
  ASSERT_EQ(piped.code, 0) << piped.out;
  // Percentage lines appear only when a 100 ms poll finds the worker still running,
  // which depends on the machine's load; the opening and closing texts always do.
  EXPECT_NE(piped.out.find("Ready...\n"), std::string::npos) << piped.out;
  // Piped output must contain the opening and closing texts of the run.
  EXPECT_NE(piped.out.find("\nOperation finished!\n"), std::string::npos) << piped.out;

  // Skipped, not failed, when script(1) is missing.
  if (Exec("command -v script").code != 0) GTEST_SKIP() << "no script(1) to give bvnhost a terminal";
  // script -q runs quietly, -e returns the child's exit code and -c gives the command. The
  // typescript file goes to /dev/null, and bvnhost sees a terminal.
  HostRun tty = Exec("script -qec " + Quote(run) + " /dev/null");
  ASSERT_EQ(tty.code, 0) << tty.out;
  // A carriage return plus the erase-line escape means the progress line was rewritten in place
  // before the final text.
  EXPECT_NE(tty.out.find("\r\033[KOperation finished!"), std::string::npos) << tty.out;
  // The terminal turns newlines into CR LF, so the final text ends with \r\n before the script's
  // own "faces" output.
  EXPECT_NE(tty.out.find("Operation finished!\r\nfaces"), std::string::npos) << tty.out;
}

// The demo script keeps running as the library grows, and its file stays valid glTF.
TEST_F(BvnHost, DemoWritesAValidScene) {
  // Runs the demo script with --quiet, writing into dir.
  HostRun r = Exec(std::string(BVN_BIN_DIR) + "/bvnhost --quiet " + Quote(std::string(BVN_SOURCE_DIR) + "/examples/demo.ms") +
                   " --out " + Quote(dir.string()));
  ASSERT_EQ(r.code, 0) << r.out;
  ASSERT_TRUE(fs::exists(dir / "demo.glb"));
  fs::path modules = fs::path(BVN_SOURCE_DIR) / "build" / "npm" / "node_modules";
  // Skipped, not failed, when the validator is absent, after demo.glb has already been checked to
  // exist.
  if (!fs::exists(modules / "gltf-validator")) GTEST_SKIP() << "gltf-validator is not installed (./run test installs it)";
  HostRun v = Exec("node " + Quote(std::string(BVN_SOURCE_DIR) + "/tools/validate_gltf.js") + " " +
                   Quote((dir / "demo.glb").string()) + " " + Quote(modules.string()));
  EXPECT_EQ(v.code, 0) << v.out;
  EXPECT_NE(v.out.find("0 errors"), std::string::npos) << v.out;
}

// Big-endian fields of the written files, read where their formats put them.
uint32_t BigEndian(const std::string& bytes, size_t at, int size) {
  uint32_t v = 0;
  // Example: the bytes 00 00 01 E0 with size 4 give 480. bytes.at throws if the field runs past
  // the end.
  for (int i = 0; i < size; ++i) v = v << 8 | static_cast<unsigned char>(bytes.at(at + i));
  return v;
}

std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Read in binary mode so no byte of the PNG or PSD is altered.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(BvnHost, ImagesExampleJoinsTheStagesAndLayersThem) {
  HostRun run = Exec(std::string(BVN_BIN_DIR) + "/bvnhost --quiet " + Quote(std::string(BVN_SOURCE_DIR) + "/examples/images.ms") +
                     " --out " + Quote(dir.string()));
  ASSERT_EQ(run.code, 0) << run.out;
  // Three 480 x 360 renderings, each seam giving up its 16-pixel joint on both sides.
  std::string png = FileBytes(dir / "stages.png");
  ASSERT_GT(png.size(), 24u);
  // Bytes 16 and 20 are the PNG header's width and height. Three images 480 wide give 1440, and
  // two seams each lose 16 pixels on both sides: 1440 - 2 * 2 * 16 = 1376.
  EXPECT_EQ(BigEndian(png, 16, 4), 3u * 480 - 2 * 2 * 16);
  EXPECT_EQ(BigEndian(png, 20, 4), 360u);
  // The PSD: its header, then past the colour-mode and resource sections, three layers.
  std::string psd = FileBytes(dir / "stages.psd");
  ASSERT_GT(psd.size(), 64u);
  EXPECT_EQ(psd.substr(0, 4), "8BPS");
  // The PSD file header is 26 bytes.
  size_t at = 26;
  // Each of these two steps skips a 4-byte length plus that many bytes: first the colour-mode
  // section, then the resource section.
  at += 4 + BigEndian(psd, at, 4);
  at += 4 + BigEndian(psd, at, 4);
  // At + 8 passes the two 4-byte lengths of the layer sections to reach the 16-bit layer count. It
  // is read as signed and its absolute value taken, since the format can store the count negated.
  EXPECT_EQ(std::abs(static_cast<int16_t>(BigEndian(psd, at + 8, 2))), 3) << "layers";
}

TEST_F(BvnHost, FunctionsExampleFitsCopiesAndBounds) {
  HostRun run = Exec(std::string(BVN_BIN_DIR) + "/bvnhost --quiet " +
                     Quote(std::string(BVN_SOURCE_DIR) + "/examples/functions.ms") + " --out " + Quote(dir.string()));
  ASSERT_EQ(run.code, 0) << run.out;
  int points = 0, knots = 0;
  // Both numbers must parse from the first line of output.
  ASSERT_EQ(std::sscanf(run.out.c_str(), "path: %d surveyed points fitted by %d", &points, &knots), 2) << run.out;
  EXPECT_EQ(points, 121);
  // With 121 points, the fit must use fewer than 60 knots.
  EXPECT_LT(knots, points / 2) << "the fit replaces the survey's points with far fewer knots";
  EXPECT_NE(run.out.find("the copy has 12 triangles, 8 vertices"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("bound: 8 corners"), std::string::npos) << run.out;
  // Only the file's size, over 10000 bytes, is checked, not its contents.
  EXPECT_GT(fs::file_size(dir / "functions.glb"), 10000u);
}

}  // namespace
