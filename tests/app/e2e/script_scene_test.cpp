// The scene functions scripts written for the host use, case by case: what each
// prints, and the host's error line (and a non-zero exit) for each misuse.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "../host_run.h"

namespace {

// Uses HostScriptTest only for its per-test folder in dir; the rows below go through Exec directly
// rather than Script or Expr, so the host's standard error can be caught apart from its standard
// output.
class ScriptScene : public HostScriptTest {};

// One row of the table: a script given to bvnhost with -e, the exact text expected back, and the
// exit status expected.
struct SceneCase {
  const char* script;
  // Standard output comes first and the error file's text after it, whatever order the host wrote
  // them in, because the loop joins them in that order.
  const char* printed;  // standard output and the error line
  // Expected exit status: 0 when the script ends normally, 1 after the host reports an error. A
  // run ended by a signal gives -1 and so matches neither.
  int code;
};

TEST_F(ScriptScene, TableOfCases) {
  // All rows share one folder, which is removed only after the whole test. A file one row writes,
  // such as a.obj, is therefore still there for later rows, though each row starts its own bvnhost
  // process.
  const SceneCase cases[] = {
      {"b = box(); exportFile \"a.obj\" #noPrompt; print (doesFileExist \"a.obj\")", "true\n", 0},
      {"box(); exportFile \"a.obj\" #noPrompt #bogus", "-e:1: -- Runtime error: exportFile: unknown flag #bogus\n", 1},
      {"a = box(); b = box pos:[50,0,0]; select b; exportFile \"s.obj\" #noPrompt selectedOnly:true\n"
       "resetMaxFile #noPrompt; print (importFile \"s.obj\" #noPrompt).count; print a",
       "1\n<Deleted scene node>\n", 0},
      {"box(); exportFile \"i.obj\"; resetMaxFile #noPrompt; importFile \"i.obj\" #noPrompt #select; print selection.count",
       "1\n", 0},
      {"box(); circle(); print objects.count; print geometry.count; print shapes.count; print helpers.count",
       "2\n1\n1\n0\n", 0},
      {"objects = 5", "-e:1: -- Runtime error: Cannot assign to read-only global: objects\n", 1},
      {"b = box(); addModifier b (K_Array()); print b.modifiers[#k_array].numx; print b.modifiers[#K_Slice]",
       "5.0\nundefined\n", 0},
      {"b = box(); b.modifiers[#K_Array].numx = 2", "-e:1: -- Unknown property: \"numx\" in undefined\n", 1},
      {"modPanel.addModToSelection (K_Array())", "-e:1: -- Runtime error: modPanel.addModToSelection: nothing is selected\n", 1},
      {"select (box()); modPanel.addModToSelection 5",
       "-e:1: -- Type error: modPanel.addModToSelection needs a modifier, got: 5\n", 1},
      {"print (classOf (K_Slice()) == K_Slice); print (isKindOf (K_Slice()) modifier)", "true\ntrue\n", 0},
      {"m = K_Moutain name:\"Hill\" pos:[1,2,3]; print m.name; print m.pos", "\"Hill\"\n[1,2,3]\n", 0},
      {"K_Array frobnicate:1", "-e:1: -- Runtime error: Unknown parameter: #frobnicate\n", 1},
      {"print (getProperty (K_Array()) #nope)", "-e:1: -- Runtime error: Unknown property: #nope\n", 1},
      {"print (hasProperty (box()) \"pos\"); print (hasProperty (box()) \"nope\")", "true\nfalse\n", 0},
      {"c = circle(); c.steps = 3; print c.steps; c.steps = -1", "3\n-e:1: -- Runtime error: steps must be 0 to 100, got: -1\n", 1},
      {"b = box(); convertToSplineShape b", "-e:1: -- Runtime error: convertToSplineShape: cannot convert $Box001\n", 1},
      {"p = convertToPoly (box()); polyop.getVert p 9", "-e:1: -- Runtime error: Vertex index out of range: 9\n", 1},
      {"p = convertToPoly (box()); polyop.setVert p 1 [0,0,0] 2", "-e:1: -- Argument count error: polyop.setVert wanted 3, got 4\n", 1},
      {"m = convertToMesh (box()); polyop.getNumVerts m",
       "-e:1: -- Runtime error: polyop needs an Editable_Poly, got $Box001\n", 1},
      {"p = convertToPoly (box()); meshop.getNumFaces p",
       "-e:1: -- Runtime error: meshop needs an Editable_mesh, got $Box001\n", 1},
      {"keyboard.escPressed = true; print keyboard.escPressed; keyboard.escPressed = false", "true\n", 0},
      {"keyboard.nope", "-e:1: -- Unknown property: \"nope\" in <Interface:keyboard>\n", 1},
      // Primitives keep their creation sizes: read, changed (the mesh and the stack over it
      // follow), copied, refused out of range, and gone once the object is collapsed.
      {"b = box length:10 width:20 height:30; print b.height; b.height = 50; print b.max.z", "30.0\n50.0\n", 0},
      {"s = sphere radius:5 segs:8; n = s.numFaces; s.segs = 16; print (s.numFaces > n); print s.segs", "true\n16\n", 0},
      {"b = box(); addModifier b (K_Array numx:2); b.lengthsegs = 2; print b.numFaces", "20\n", 0},
      {"c = copy (cylinder sides:7 height:3); print c.sides; print c.height", "7\n3.0\n", 0},
      {"p = plane(); p.lengthsegs = 0", "-e:1: -- Runtime error: lengthsegs must be 1 to 200, got: 0\n", 1},
      {"b = box height:2; b.height = 1e39 - 1e39; print b.height",
       "-e:1: -- Runtime error: height must be a finite size, got: nan\n", 1},
      {"b = box(); b.length = 1e30; print (b.max.y > 4e29); b.width = 1e31",
       "true\n-e:1: -- Runtime error: width must be a finite size, got: 1e+31\n", 1},
      {"b = box(); print b.radius", "-e:1: -- Runtime error: Unknown property: #radius\n", 1},
      {"p = convertToPoly (box height:4); p.height = 1", "-e:1: -- Runtime error: Unknown property: #height\n", 1},
      {"s = sphere(); print (classOf s); print (classOf s == Sphere); print (isKindOf s Box); print (getPropNames (plane())).count",
       "Sphere\ntrue\nfalse\n22\n", 0},
  };
  for (const SceneCase& c : cases) {
    // The parentheses run the host in a subshell whose standard error goes to err.txt. Exec's own
    // 2>&1 then applies to the subshell, so run.out holds only standard output. The 2> redirection
    // truncates err.txt, so no error text from the row before is carried over.
    HostRun run = Exec("(" + std::string(BVN_BIN_DIR) + "/bvnhost --quiet -e " + Quote(c.script) + " --out " +
                       Quote(dir.string()) + " 2>" + Quote((dir / "err.txt").string()) + ")");
    std::ifstream err(dir / "err.txt");
    // Reads the whole error file into one string. It is empty when the host wrote nothing to
    // standard error.
    std::string errors((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
    // The script is named on failure because one test covers every row, and otherwise the broken
    // row could not be told apart.
    EXPECT_EQ(run.out + errors, c.printed) << c.script;
    EXPECT_EQ(run.code, c.code) << c.script;
  }
}

}  // namespace
