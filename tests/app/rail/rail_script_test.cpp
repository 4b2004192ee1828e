// Railings and path bending driven from scripts, as a user builds them in the listener.
#include <gtest/gtest.h>

#include "../host_run.h"

namespace {

class RailScripts : public HostScriptTest {};

// The module: a bar three long, 0.1 deep and one high, centred on its pivot in x.
const char* kBar = "bar = box length:0.1 width:3 height:1 name:\"Bar\"\nbar.pos = [0, 0, 50]\n";

// An open curve of three smooth knots from [0,0,0] through [5,3,0] to [10,0,0].
const char* kCurve =
    "s = splineShape name:\"Edge\"\naddNewSpline s\n"
    "addKnot s 1 #smooth #curve [0,0,0]\naddKnot s 1 #smooth #curve [5,3,0]\naddKnot s 1 #smooth #curve [10,0,0]\n"
    "updateShape s\n";

TEST_F(RailScripts, RailingsAlongAClosedRectangleAndAnOpenCurve) {
  struct Case {
    const char* name;
    const char* shape;
    const char* column;
    // Only the part after the face count is matched, since the count varies; the bounds are a 10
    // by 6 rectangle grown by the module, e.g. mitred bars add 0.05, half the bar's 0.1 depth, to
    // reach ±5.05 and ±3.05, while 0.2-wide posts add 0.1 to reach ±5.1 and ±3.1 and raise the top
    // to the post's 1.2 height.
    const char* expected;  // faces|min|max of the railing
  } cases[] = {
      {"rectangle, mitred", "s = rectangle length:6 width:10 name:\"Edge\"\n", "",
       "|[-5.05,-3.05,0]|[5.05,3.05,1]"},
      {"rectangle with posts", "s = rectangle length:6 width:10 name:\"Edge\"\n", "m.column = $Post\n",
       "|[-5.1,-3.1,0]|[5.1,3.1,1.2]"},
      {"curve", kCurve, "", "|[-0.0"},
      {"curve with posts", kCurve, "m.column = $Post\n", "|[-0.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The script builds the bar, the post and the shape, applies K_Rail and sets the bar as rail
    // before the optional column line, then prints and exports.
    HostRun r = Script(std::string(kBar) + "post = box length:0.2 width:0.2 height:1.2 name:\"Post\"\n" + c.shape +
                       "m = K_Rail segs:4\naddModifier s m\nm.rail = $Bar\n" + c.column +
                       "format \"%|%|%\\n\" s.numFaces s.min s.max\n"
                       "exportFile \"railing.glb\"\n");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find(c.expected), std::string::npos) << r.out;
    EXPECT_NE(r.out.substr(0, 2), "0|") << r.out;  // never an empty railing
    EXPECT_TRUE(std::filesystem::exists(dir / "railing.glb"));
  }
}

// A bar using slots 3 and 7 of a ten-slot multi-material, a post without material, and
// K_Rail m on curve s, nothing picked yet.
std::string MaterialRailScene() {
  // Only slots 3 and 7 get materials and the bar's six faces are split between them, so the
  // railing's combined material should keep just those two plus one for the post.
  return std::string("mm = multiMaterial numsubs:10\n"
                     "mm.materialList[3] = standardMaterial name:\"Steel\"\n"
                     "mm.materialList[7] = standardMaterial name:\"Wood\"\n") +
         kBar +
         "bar.material = mm\n"
         "polyop.setFaceMatID bar #{1..3} 3\npolyop.setFaceMatID bar #{4..6} 7\n"
         "post = box length:0.2 width:0.2 height:1.2 name:\"Post\"\n" + kCurve +
         "m = K_Rail segs:4\naddModifier s m\n";
}

TEST_F(RailScripts, PickedMaterialsCombineAndDeleteColumnUndoes) {
  // The two pickNode calls set the module and the column; the test below expects the same result
  // from assigning m.rail and m.column.
  HostRun r = Script(MaterialRailScene() +
                     "pickNode m 1030 $Bar\npickNode m 1031 $Post\n"
                     "names = s.material.materialList\n"
                     "format \"mat %|%|%|%\\n\" s.material.numsubs names[1].name names[2].name names[3].name\n"
                     "n = s.numFaces\n"
                     "m.DelColumn()\n"
                     "format \"deleted %|%\\n\" (s.numFaces < n) s.material.numsubs\n"
                     "undo()\n"
                     "format \"undone %\\n\" (s.numFaces == n)\n"
                     "m.Suspend()\nm.gap = 1\n"
                     "format \"suspended %\\n\" s.numFaces\n"
                     "m.Resume()\n"
                     "format \"resumed %\\n\" (s.numFaces != n)\n");
  ASSERT_EQ(r.code, 0) << r.out;
  // The module uses two of the ten slots; the post without material gets its own.
  EXPECT_NE(r.out.find("mat 3|Steel|Wood|Column Mat\n"), std::string::npos) << r.out;
  // Deleting the column removes faces and drops the combined material to the bar's two slots.
  EXPECT_NE(r.out.find("deleted true|2\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("undone true\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("suspended 0\n"), std::string::npos) << r.out;  // the shape passes through
  // After Resume the railing is rebuilt; with gap now 1 the face count no longer equals the
  // earlier n.
  EXPECT_NE(r.out.find("resumed true\n"), std::string::npos) << r.out;
}

TEST_F(RailScripts, SlotsSetAsPropertiesGiveWhatPickingGives) {
  // Both ways of filling the slots must produce the same three-slot material.
  for (const char* take : {"pickNode m 1030 $Bar\npickNode m 1031 $Post\n", "m.rail = $Bar\nm.column = $Post\n"}) {
    SCOPED_TRACE(take);
    HostRun r = Script(MaterialRailScene() + take +
                       "names = s.material.materialList\n"
                       "format \"mat %|%|%|%\\n\" s.material.numsubs names[1].name names[2].name names[3].name\n");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("mat 3|Steel|Wood|Column Mat\n"), std::string::npos) << r.out;
  }
}

TEST_F(RailScripts, RailRefusesAShapeAsModule) {
  HostRun r = Script(std::string(kCurve) + "m = K_Rail()\naddModifier s m\nc = circle radius:2\nm.rail = c\n");
  EXPECT_NE(r.code, 0);
  // "rror" matches both "Error" and "error", so either casing of the message passes.
  EXPECT_NE(r.out.find("rror"), std::string::npos) << r.out;
}

TEST_F(RailScripts, PathDeformBendsAlongAPickedLine) {
  // A straight path 20 long on the x axis, from [0,0,0] to [20,0,0].
  const char* line =
      "p = splineShape name:\"Line01\"\naddNewSpline p\n"
      "addKnot p 1 #corner #line [0,0,0]\naddKnot p 1 #corner #line [20,0,0]\nupdateShape p\n";
  struct Case {
    const char* settings;
    const char* expected;
  } cases[] = {
      {"", ",-0.5,0]|[10,0.5,1]"},  // starts at x = 0 (within float noise)
      {"m.match = true\n", ",-0.5,0]|[20,0.5,1]"},
      {"m.offset = 0.5\n", "[10,-0.5,0]|[20,0.5,1]"},
      {"m.reverse = true\n", "[10,-0.5,0]|[20,0.5,1]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    HostRun r = Script(std::string(line) +
                       "b = box length:1 width:10 height:1\nm = K_PathDeform segs:4\naddModifier b m\n"
                       "m.path = $Line01\n" + c.settings + "format \"%|%\\n\" b.min b.max\n");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find(c.expected), std::string::npos) << r.out;
  }
  // Picking the path with the button brings the object onto it.
  HostRun picked = Script(std::string(line) +
                          "p.pos = [3, 4, 0]\nb = box length:1 width:10 height:1\nm = K_PathDeform()\n"
                          "addModifier b m\npickNode m 1019 $Line01\nformat \"%\\n\" b.pos\n");
  ASSERT_EQ(picked.code, 0) << picked.out;
  // The expected box position equals the path's own position [3,4,0].
  EXPECT_NE(picked.out.find("[3,4,0]"), std::string::npos) << picked.out;
}

}  // namespace
