// Scripts that would tie the scene into a loop: a modifier picking the node it sits on,
// two nodes whose modifiers pick each other, a node made its own ancestor. Each gets
// an error naming the loop, the scene stays as it was and evaluates.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "../host_run.h"

namespace {

class ScriptLoops : public HostScriptTest {};

struct NodePick {
  const char* cls;
  const char* param;
};

const NodePick kNodePicks[] = {{"K_PathDeform", "path"}, {"K_Rail", "rail"},         {"K_Rail", "column"},
                               {"K_Tile", "capTile"},    {"K_Tile", "panTile"},      {"K_Tile", "ridgeTile"},
                               {"K_Tile", "eaveTile"},   {"K_Tile", "dripTile"}};

// After each refused pick, the parameter is still empty and the nodes still evaluate.
TEST_F(ScriptLoops, APickOfTheCarryingNodeOrOfANodeThatPicksItIsRefused) {
  for (const NodePick& pick : kNodePicks) {
    SCOPED_TRACE(std::string(pick.cls) + "." + pick.param);
    const std::string mod = pick.cls, param = pick.param;
    HostRun r = Script(
        "b = box name:\"B\"\n"
        "m = " + mod + "()\n"
        "addModifier b m\n"
        "try (m." + param + " = b) catch (format \"self: %\\n\" (getCurrentException()))\n"
        "format \"after: % %\\n\" m." + param + " b.numFaces\n"
        // Two nodes: A's modifier picks B, then B's would pick A.
        "a = box name:\"A\"\n"
        "addModifier a (" + mod + " " + param + ":b)\n"
        "n = " + mod + "()\n"
        "addModifier b n\n"
        "try (n." + param + " = a) catch (format \"pair: %\\n\" (getCurrentException()))\n"
        "format \"after: % % %\\n\" n." + param + " a.numFaces b.numFaces\n"
        // Picked before it is added: the modifier stays off B.
        "k = " + mod + " " + param + ":a\n"
        "try (addModifier b k) catch (format \"add: %\\n\" (getCurrentException()))\n"
        "format \"mods: %\\n\" b.modifiers.count\n");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("self: -- Runtime error: Parameter " + param +
                         " would close a dependency loop, left as it was: B -> " + mod + " -> B\n"),
              std::string::npos)
        << r.out;
    // K_Tile hands on triangles: 12 faces for the box.
    EXPECT_TRUE(std::regex_search(r.out, std::regex("after: undefined (6|12)\n"))) << r.out;
    EXPECT_NE(r.out.find("pair: -- Runtime error: Parameter " + param + " would close a dependency loop, left as it was: "
                         "A -> " + mod + " -> B -> " + mod + " -> A\n"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(std::regex_search(r.out, std::regex("after: undefined (6|12) (6|12)\n"))) << r.out;
    EXPECT_NE(r.out.find("add: -- Runtime error: addModifier would close a dependency loop"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("mods: 2\n"), std::string::npos) << r.out;
  }
}

TEST_F(ScriptLoops, TilesPickingEachOtherAndPickButtonsOfTheCarrier) {
  HostRun r = Script(
      "b = box name:\"B\"\n"
      "c = box name:\"C\"\n"
      "addModifier b (K_Tile capTile:c)\n"
      "try (addModifier c (K_Tile capTile:b)) catch (format \"%\\n\" (getCurrentException()))\n"
      "format \"c mods: %\\n\" c.modifiers.count\n"
      "m = K_PathDeform()\n"
      "s = rectangle name:\"S\"\n"
      "addModifier s m\n"
      "format \"pick: %\\n\" (pickNode m 1019 s)\n"
      "format \"path: %\\n\" m.path\n");
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("addModifier would close a dependency loop, left as it was: B -> K_Tile -> C -> K_Tile -> B\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("c mods: 0\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("pick: false\npath: undefined\n"), std::string::npos) << r.out;
}

TEST_F(ScriptLoops, ANodeCannotBecomeItsOwnAncestor) {
  HostRun r = Script(
      "a = box name:\"A\"\n"
      "b = box name:\"B\"\n"
      "c = box name:\"C\"\n"
      "a.parent = b\n"
      "b.parent = c\n"
      "for p in #(a, b) do try (c.parent = p) catch (format \"%\\n\" (getCurrentException()))\n"
      "try (a.parent = a) catch (format \"%\\n\" (getCurrentException()))\n"
      "c.pos = [5, 0, 0]\n"
      "format \"parents: % % %\\n\" a.parent b.parent c.parent\n"
      "format \"a at %\\n\" a.pos\n");
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("A node cannot be its own ancestor; parent left as it was: $A\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("A node cannot be its own ancestor; parent left as it was: $B\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("parents: $B $C undefined\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("a at [5,0,0]\n"), std::string::npos) << r.out;
}

}  // namespace
