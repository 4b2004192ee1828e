// Scene files from scripts and the command line: save, reset, load, hold and fetch, the
// current file's name and folder, and refusals that leave the scene as it was.
#include <gtest/gtest.h>

#include <fstream>

#include "../host_run.h"

namespace {

// Shares state between SaveRoom and the tests: faces_ holds the face count of the saved wall, as
// printed.
class SceneFileCommands : public HostScriptTest {
 protected:
  // BVN_BIN_DIR is fixed at build time. The trailing space lets callers append arguments directly.
  std::string Bvnhost() const { return std::string(BVN_BIN_DIR) + "/bvnhost --quiet "; }
  // A wall with a modifier and a material, saved as room.bvnscene in the test folder.
  void SaveRoom() {
    // The first printed line is the wall's face count after the array modifier, and the second is
    // the result of the save.
    HostRun r = Expr(
        "b = box length:10 width:40 height:5 name:\"Wall\"; addModifier b (K_Array numx:2.5);"
        "b.material = standardMaterial name:\"Brick\"; print b.numFaces; print (saveMaxFile \"room\")");
    ASSERT_EQ(r.code, 0) << r.out;
    ASSERT_NE(r.out.find("true"), std::string::npos) << r.out;
    // Keeps the count exactly as printed, so later runs can compare it as text without the test
    // knowing the number.
    faces_ = r.out.substr(0, r.out.find('\n'));
  }
  std::string faces_;
};

TEST_F(SceneFileCommands, SavedSceneLoadsBackAndNamesItsFile) {
  SaveRoom();
  std::string file = (dir / "room.bvnscene").string();
  // The expected output runs in order: an empty name before any load, then true, the face count,
  // "Brick", the file's name, and its folder with a trailing slash. After the reset the name is
  // empty again.
  HostRun r = Script(
      "print maxFileName\n"
      "print (loadMaxFile \"" + file + "\" #noPrompt quiet:true)\n"
      "print $Wall.numFaces\n"
      "print $Wall.material.name\n"
      "print maxFileName\n"
      "print maxFilePath\n"
      "resetMaxFile #noPrompt\n"
      "print maxFileName\n"
      "print (getNumFaces $Wall)\n");
  EXPECT_NE(r.code, 0) << "the last line has no node left to ask about";
  EXPECT_NE(r.out.find("\"\"\ntrue\n" + faces_ + "\n\"Brick\"\n\"room.bvnscene\"\n\"" + dir.string() + "/\"\n\"\"\n"),
            std::string::npos)
      << r.out;
}

TEST_F(SceneFileCommands, ASceneFileOnTheCommandLineIsOpened) {
  SaveRoom();
  // A scene file given as the first argument is opened before the -e expression runs, so the
  // expression sees Wall and the file's name.
  HostRun r = Exec(Bvnhost() + Quote((dir / "room.bvnscene").string()) + " -e 'print $Wall.numFaces; print maxFileName'");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out, faces_ + "\n\"room.bvnscene\"\n");
}

TEST_F(SceneFileCommands, HoldAndFetchBringTheSceneBack) {
  // The first fetch has nothing to fetch, and with quiet:true it only answers false. After hold
  // and delete, the second fetch brings "Kept" back.
  HostRun r = Expr(
      "print (fetchMaxFile quiet:true); b = box name:\"Kept\"; holdMaxFile(); delete b;"
      "print (fetchMaxFile #noPrompt); print $Kept.name");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out, "false\ntrue\n\"Kept\"\n");
  // This separate run holds nothing, and without quiet the fetch fails with a message.
  r = Expr("fetchMaxFile()");
  EXPECT_NE(r.code, 0);
  EXPECT_NE(r.out.find("nothing is held"), std::string::npos) << r.out;
}

TEST_F(SceneFileCommands, DamagedFilesAreRefusedAndTheSceneStays) {
  SaveRoom();
  std::string good = (dir / "room.bvnscene").string(), bad = (dir / "bad.bvnscene").string();
  {
    std::ifstream in(good, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Cuts the last 7 bytes off the saved room, so the file is valid up to the point where it ends
    // early.
    bytes.resize(bytes.size() - 7);
    std::ofstream(bad, std::ios::binary) << bytes;
  }
  // "Here" exists before the loads. The quiet load answers false and "Here" survives it. The plain
  // load then fails and names the truncation.
  HostRun r = Expr("box name:\"Here\"; print (loadMaxFile \"" + bad + "\" quiet:true); print $Here.name; loadMaxFile \"" +
                   bad + "\"");
  EXPECT_NE(r.code, 0);
  EXPECT_NE(r.out.find("false\n\"Here\"\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("truncated"), std::string::npos) << r.out;

  // Given on the command line, the damaged file stops the host with exit code 2, whatever -e
  // holds.
  r = Exec(Bvnhost() + Quote(bad) + " -e 'print 1'");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.out.find("truncated"), std::string::npos) << r.out;

  // A missing file answers false when quiet. An unknown flag is refused, and the refusal names the
  // flag.
  r = Expr("print (loadMaxFile \"missing\" quiet:true); loadMaxFile \"missing\" #noPrompt #sideways");
  EXPECT_NE(r.out.find("false\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("#sideways"), std::string::npos) << r.out;  // named as what it refuses
}

TEST_F(SceneFileCommands, AFailedSaveSaysWhyAndQuietOnlyAnswersFalse) {
  // The quiet save answers false. The plain save fails and says it cannot create the file.
  HostRun r = Expr("box(); print (saveMaxFile \"no/such/folder/x\" quiet:true); saveMaxFile \"no/such/folder/x\"");
  EXPECT_NE(r.code, 0);
  EXPECT_NE(r.out.find("false\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("saveMaxFile: cannot create"), std::string::npos) << r.out;
}

}  // namespace
