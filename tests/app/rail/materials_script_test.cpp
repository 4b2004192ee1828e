// Multi-materials and face material ids from scripts, as the railing scripts build them.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "../host_run.h"

namespace {

// Fixture only: Script and dir come from HostScriptTest, and each Script call starts from its own
// run.
class MaterialScripts : public HostScriptTest {};

TEST_F(MaterialScripts, MultiMaterialSlotsAndFaceIdsReachTheExport) {
  HostRun r = Script(
      "mm = multiMaterial numsubs:3 name:\"Set\"\n"
      "mm.materialList[2] = standardMaterial name:\"Glass\" diffuse:[0,0,255]\n"
      "b = box length:2 width:2 height:2 material:mm\n"
      "polyop.setFaceMatID b #{1..3} 2\n"
      "polyop.setFaceMatID b 6 3\n"
      "format \"%|%|%|%|%|%\\n\" mm.numsubs (classOf mm) mm.materialList[2].name (polyop.getFaceMatID b 1) "
      "(polyop.getFaceMatID b 4) mm.materialList.count\n"
      "mm.numsubs = 2\n"
      "format \"%|%\\n\" mm.numsubs b.material.materialList[2].diffuse\n"
      "exportFile \"m.glb\"\n");
  // A nonzero code means the script failed; its output is printed so the error can be read.
  ASSERT_EQ(r.code, 0) << r.out;
  // Faces 1 to 3 were set to id 2 and face 4 was not set, for which the test expects 1; the list
  // count matches the three slots asked for.
  EXPECT_NE(r.out.find("3|Multimaterial|Glass|2|1|3\n"), std::string::npos) << r.out;
  // After the slot count drops from 3 to 2, slot 2 still holds the Glass material with its blue
  // diffuse.
  EXPECT_NE(r.out.find("2|[0,0,255]"), std::string::npos) << r.out;
  // Faces with id 3 wrap round to the first slot once the list has two: the export has
  // one mesh per slot shown, under the slot's material.
  std::ifstream glb(dir / "m.glb", std::ios::binary);
  // Reads the whole exported file as raw bytes; the checks below only look for names appearing
  // anywhere in it.
  std::string bytes((std::istreambuf_iterator<char>(glb)), std::istreambuf_iterator<char>());
  EXPECT_NE(bytes.find("Glass"), std::string::npos);
  // Each of these names must appear once the mesh is split by material slot.
  EXPECT_NE(bytes.find("Box001_1"), std::string::npos);
  EXPECT_NE(bytes.find("Box001_2"), std::string::npos);
}

TEST_F(MaterialScripts, BadMaterialAndFaceArgumentsAreRefused) {
  const struct {
    const char* script;
    const char* expected;
  } cases[] = {
      {"multiMaterial numsubs:0", "numsubs must be between 1 and 1000"},
      {"mm = multiMaterial numsubs:2\nmm.materialList[3] = standardMaterial()", "out of bounds"},
      {"mm = multiMaterial numsubs:2\nmm.materialList[1] = 5", "Type error"},
      {"b = box()\npolyop.setFaceMatID b 7 1", "Face index out of range"},
      {"b = box()\npolyop.setFaceMatID b 1 0", "Material ID must be between"},
      {"s = rectangle()\npolyop.setFaceMatID s 1 1", "needs an Editable_Poly"},
      {"b = box()\npolyop.getFaceMatID b", "Argument count error"},
  };
  // Each case is a separate script run, and SCOPED_TRACE puts the script into any failure message.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    HostRun r = Script(c.script);
    EXPECT_NE(r.code, 0);
    // Only a fragment of each error message is matched, so the rest of its wording can change.
    EXPECT_NE(r.out.find(c.expected), std::string::npos) << r.out;
  }
}

}  // namespace
