// The library kept in a folder named in Chinese, as many users keep it: the module
// starts its worker from there, and says so on the prompt line when it cannot.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../host_run.h"

namespace fs = std::filesystem;

namespace {

class LibraryFolder : public HostScriptTest {
 protected:
  // The programs copied into dir/<folder>.
  fs::path CopyPrograms(bool withWorker, const char* folder = "模型库") {
    fs::path library = dir / fs::u8path(folder);
    CopyHostPrograms(library, withWorker);
    return library;
  }

  // codePage: the system code page the host runs under (BVNHOST_ACP), 0 for its default.
  HostRun RunThere(const fs::path& library, const std::string& script, bool quiet, int codePage = 0) {
    fs::path file = dir / "script.ms";
    std::ofstream(file) << script;
    std::string setting = codePage ? "BVNHOST_ACP=" + std::to_string(codePage) + " " : "";
    return Exec(setting + Quote((library / "bvnhost").string()) + (quiet ? " --quiet " : " ") + Quote(file.string()) +
                " --out " + Quote(dir.string()));
  }
};

const char* kBoundAndTerrain =
    "b = box length:2 width:4 height:1\n"
    "format \"corners %\\n\" (bvn.getBound b).count\n"
    "s = splineShape()\n"
    "addNewSpline s\n"
    "addKnot s 1 #corner #line [-20, -20, 0]\n"
    "addKnot s 1 #corner #line [20, -20, 0]\n"
    "addKnot s 1 #corner #line [20, 20, 0]\n"
    "addKnot s 1 #corner #line [-20, 20, 0]\n"
    "close s 1\n"
    "addNewSpline s\n"
    "addKnot s 2 #corner #line [-5, -5, 10]\n"
    "addKnot s 2 #corner #line [5, -5, 10]\n"
    "addKnot s 2 #corner #line [5, 5, 10]\n"
    "addKnot s 2 #corner #line [-5, 5, 10]\n"
    "close s 2\n"
    "updateShape s\n"
    "t = K_Terrain iteration:2\n"
    "addModifier s t\n"
    "pressButton t \"Update\"\n"
    "format \"terrain % %\\n\" (classOf s) (getNumFaces s)\n";

TEST_F(LibraryFolder, TheWorkerRunsFromAFolderWithANonAsciiName) {
  // Folder names the system code page lacks too: the worker is started by its wide name.
  struct Case {
    const char* folder;
    int codePage;
  } cases[] = {{"模型库", 0}, {"模型库", 1252}, {"모델", 936}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.folder) + " " + std::to_string(c.codePage));
    fs::path library = CopyPrograms(true, c.folder);
    HostRun r = RunThere(library, kBoundAndTerrain, true, c.codePage);
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("corners 8\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("terrain Editable_mesh"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("terrain Editable_mesh 0\n"), std::string::npos) << r.out;
  }
}

TEST_F(LibraryFolder, AWorkerThatCannotStartIsNamedOnThePromptLine) {
  fs::path library = CopyPrograms(false);
  HostRun r = RunThere(library, kBoundAndTerrain, false);
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("corners 0\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("bvn_boost could not be started"), std::string::npos) << r.out;
}

}  // namespace
