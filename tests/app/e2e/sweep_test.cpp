// Every class parameter of the library and every bvn primitive fed what a careless or
// hostile script feeds them: zero, negatives, numbers past an int, past a float, below
// a float's precision, not finite, wrong types, deleted nodes, wrong argument counts,
// empty and huge inputs. Each ends in an answer or a clear error, never a signal, and
// nothing that is not a number reaches the scene or an exported file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../host_run.h"

namespace fs = std::filesystem;

namespace {

// What a careless script sets a parameter to; `gone` is a node deleted before.
const char* kValues[] = {"0",    "-1",    "2147483648", "-2147483648", "1e30",      "-1e30",
                         "1e-30", "1e39", "-1e39",      "(1e39 - 1e39)", "undefined", "gone"};

// The scene every script starts from.
const char* kScene =
    "b = box name:\"B\" length:10 width:10 height:4\n"
    "sh = rectangle name:\"S\" length:10 width:20\n"
    "gone = box name:\"Gone\"\n"
    "delete gone\n";

// How each class is put into the scene: `m` holds the parameters, `t` is the node evaluated.
const std::map<std::string, std::string> kSetUps = {
    {"K_Slice", "m = K_Slice(); addModifier b m; t = b"},
    {"K_Array", "m = K_Array(); addModifier b m; t = b"},
    {"K_Slot", "m = K_Slot horiDist:3 vertDist:2; addModifier b m; t = b"},
    {"K_Scale", "m = K_Scale(); addModifier b m; t = b"},
    {"K_PathDeform", "m = K_PathDeform(); addModifier b m; m.path = sh; t = b"},
    {"K_Rail", "r = box length:0.1 width:3 height:1; m = K_Rail(); addModifier sh m; m.rail = r; t = sh"},
    {"K_Tile",
     "t = mesh vertices:#([-4,-3,3], [4,-3,3], [4,0,5], [-4,0,5], [4,3,3], [-4,3,3]) "
     "faces:#([1,2,3], [1,3,4], [5,6,4], [5,4,3])\n"
     "cap = box length:3 width:2.4 height:0.2\n"
     "m = K_Tile capTile:cap; addModifier t m; m.Update()"},
    {"K_DashLine", "m = K_DashLine(); addModifier sh m; t = sh"},
    {"K_Terrain", "t = circle radius:10; m = K_Terrain(); addModifier t m"},
    {"K_Moutain", "m = K_Moutain width:10 length:10 height:5; t = m"},
    {"K_SectionBoxObject",
     "m = K_SectionBoxObject width:8 length:8 height:3; t = box length:10 width:10 height:10; bindSpaceWarp t m"},
};

// Exported files in folder holding a number that is not one.
std::vector<std::string> NonNumbersInExports(const fs::path& folder) {
  std::vector<std::string> bad;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() != ".obj") continue;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    if (std::regex_search(text.str(), std::regex("[ -](nan|inf)"))) bad.push_back(entry.path().filename().string());
  }
  return bad;
}

nlohmann::json ParamTables() {
  std::ifstream in(std::string(BVN_TEST_DATA) + "/param_tables.json");
  return nlohmann::json::parse(in);
}

// The end of a long output, for failure messages.
std::string Tail(const std::string& out) { return out.substr(out.size() > 4000 ? out.size() - 4000 : 0); }

// A value of the parameter's kind: points get it in every component.
std::string AsParamValue(const std::string& type, const std::string& value) {
  if (type == "TYPE_POINT3" && value != "undefined" && value != "gone")
    return "[" + value + ", " + value + ", " + value + "]";
  return value;
}

std::string ClassSweepScript(const std::string& cls, const nlohmann::json& params) {
  std::string s = std::string(kScene) + kSetUps.at(cls) + "\n";
  s += "fn probe i = (\n"
       "  format \"F % % % %\\n\" i t.numFaces t.min t.max\n"
       "  exportFile (\"sweep_\" + (i as string) + \".obj\") #noPrompt\n"
       ")\n"
       "probe 0\n";
  int step = 0;
  for (const auto& row : params) {
    const std::string name = row["name"], type = row["type"];
    for (const char* value : kValues) {
      const std::string i = std::to_string(++step);
      s += "saved = m." + name + "\n";
      s += "try (m." + name + " = " + AsParamValue(type, value) + ") catch (format \"E " + i + " " + name + " " +
           value + ": %\\n\" (getCurrentException()))\n";
      // Tiles are laid only on request; each request takes a tenth of a second of prompt,
      // so only a value the block took asks for one.
      if (cls == "K_Tile") s += "if m." + name + " != saved do m.Update()\n";
      s += "try (probe " + i + ") catch (format \"P " + i + ": %\\n\" (getCurrentException()))\n";
      s += "try (m." + name + " = saved) catch ()\n";
    }
  }
  return s + "format \"done %\\n\" " + std::to_string(step) + "\n";
}

class ClassSweep : public HostScriptTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(ClassSweep, ExtremeValuesGiveAnAnswerOrAClearError) {
  const std::string cls = GetParam();
  const nlohmann::json params = ParamTables().at(cls);
  HostRun r = Script(ClassSweepScript(cls, params));
  ASSERT_EQ(r.code, 0) << Tail(r.out);
  EXPECT_NE(r.out.find("done " + std::to_string(params.size() * std::size(kValues))), std::string::npos) << Tail(r.out);
  // Evaluation never fails, and never shows a number that is not one.
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_NE(line.rfind("P ", 0), 0u) << line;
    if (line.rfind("F ", 0) == 0) {
      EXPECT_FALSE(std::regex_search(line, std::regex("nan|inf"))) << line;
    }
  }
  EXPECT_EQ(NonNumbersInExports(dir), std::vector<std::string>{});
}

std::vector<std::string> SweptClasses() {
  std::vector<std::string> names;
  for (const auto& entry : kSetUps) names.push_back(entry.first);
  return names;
}

INSTANTIATE_TEST_SUITE_P(EveryClass, ClassSweep, ::testing::ValuesIn(SweptClasses()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// A class that gains parameters is swept once it has a set-up here.
TEST(SweepCoverage, EveryClassWithParametersIsSwept) {
  const nlohmann::json tables = ParamTables();
  for (const auto& [cls, params] : tables.items()) {
    if (params.empty()) continue;
    EXPECT_EQ(kSetUps.count(cls), 1u) << cls << " has no set-up in the sweep";
  }
}

// The scene the primitives work on: a poly box, a shape, a bitmap saved as a file, and
// texts the primitives read back.
const char* kPrimitiveScene =
    "b = box name:\"B\" length:10 width:10 height:4\n"
    "p = box name:\"P\"\n"
    "convertToPoly p\n"
    "sh = rectangle name:\"S\" length:10 width:20\n"
    "gone = box name:\"Gone\"\n"
    "delete gone\n"
    "bm = bitmap 4 3 color:[10, 20, 30] filename:\"a.png\"\n"
    "save bm\n"
    "mt = bvn.mesh2str b\n"
    "st = bvn.spl2str sh\n";

struct PrimitiveCall {
  const char* name;
  std::vector<std::string> args;  // a call that works; each is replaced in turn
};

const PrimitiveCall kPrimitives[] = {
    {"bezier", {"sh", "0.1"}},
    {"getBound", {"b"}},
    {"getDoorsBd", {"#(b)", "b.transform"}},
    {"mergeImgs", {"#(\"a.png\", \"a.png\")", "\"joined.png\"", "false"}},
    {"mergePsd", {"\"layers.psd\"", "#(bm)", "#(\"a\")"}},
    {"mesh2str", {"b"}},
    {"polyline", {"sh"}},
    {"removeEdges", {"p", "#{1}"}},
    {"spl2str", {"sh"}},
    {"str2mesh", {"mt"}},
    {"str2spl", {"st"}},
};

void PrintTo(const PrimitiveCall& call, std::ostream* os) { *os << call.name; }

// What replaces an argument: wrong types, deleted nodes, empty and huge inputs.
std::vector<std::string> BadArguments() {
  std::vector<std::string> bad = {"undefined", "0", "-1", "2147483648", "1e30", "1e-30", "(1e39 - 1e39)", "1e39",
                                  "\"\"", "\"#(#(\"", "#()", "#(gone)", "gone", "b", "sh", "#{}", "#{1..100000}",
                                  "#(1, 2, 3)", "[1, 2, 3]", "bm"};
  // A text a megabyte long, and an array of a thousand nodes.
  bad.push_back("\"" + std::string(1 << 20, '9') + "\"");
  std::string nodes = "#(";
  for (int i = 0; i < 1000; ++i) nodes += i ? ", b" : "b";
  bad.push_back(nodes + ")");
  return bad;
}

std::string Call(const char* name, const std::vector<std::string>& args) {
  std::string call = std::string("bvn.") + name;
  if (args.empty()) return call + "()";
  for (const std::string& a : args) call += " " + (a.empty() ? std::string("()") : "(" + a + ")");
  return call;
}

class PrimitiveSweep : public HostScriptTest, public ::testing::WithParamInterface<PrimitiveCall> {};

TEST_P(PrimitiveSweep, BadArgumentsGiveAnAnswerOrAClearError) {
  const PrimitiveCall& prim = GetParam();
  const std::vector<std::string> bad = BadArguments();
  std::vector<std::string> calls;
  calls.push_back(Call(prim.name, {}));  // too few
  std::vector<std::string> tooMany = prim.args;
  tooMany.push_back("1");
  calls.push_back(Call(prim.name, tooMany));
  for (size_t at = 0; at < prim.args.size(); ++at)
    for (const std::string& value : bad) {
      std::vector<std::string> args = prim.args;
      args[at] = value;
      calls.push_back(Call(prim.name, args));
    }
  calls.push_back(Call(prim.name, prim.args));  // and once as meant, after all that
  std::string s = kPrimitiveScene;
  int i = 0;
  for (const std::string& call : calls)
    s += "try (" + call + ") catch (format \"E " + std::to_string(++i) + ": %\\n\" (substring (getCurrentException()) 1 300))\n";
  s += "format \"done %\\n\" " + std::to_string(i) + "\n";
  HostRun r = Script(s);
  ASSERT_EQ(r.code, 0) << Tail(r.out);
  EXPECT_NE(r.out.find("done " + std::to_string(i)), std::string::npos) << Tail(r.out);
  // The call as meant still works after the bad ones.
  EXPECT_EQ(r.out.find("E " + std::to_string(i) + ":"), std::string::npos) << Tail(r.out);
}

INSTANTIATE_TEST_SUITE_P(EveryPrimitive, PrimitiveSweep, ::testing::ValuesIn(kPrimitives),
                         [](const ::testing::TestParamInfo<PrimitiveCall>& info) { return std::string(info.param.name); });

}  // namespace
