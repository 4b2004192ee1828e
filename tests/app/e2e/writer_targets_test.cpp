// Writers never replace what is not a file of theirs: a folder or a named pipe standing at
// the target name is left as it was, with a clear error, and nothing of the write stays
// behind; a model is never converted over itself.
#include <sys/stat.h>

#include "../host_run.h"

namespace {

namespace fs = std::filesystem;

class WriterTargets : public HostScriptTest {};

TEST_F(WriterTargets, NothingIsWrittenOverWhatIsNotAFile) {
  struct Case {
    const char* target;
    const char* write;  // a script line writing "target"
  } cases[] = {
      {"scene.glb", "exportFile \"scene.glb\""},
      {"scene.gltf", "exportFile \"scene.gltf\""},
      {"scene.obj", "exportFile \"scene.obj\""},
      {"scene.skp", "format \"%\\n\" (exportFile \"scene.skp\" #noPrompt using:K_SuExport)"},
      {"scene.bvnscene", "saveMaxFile \"scene.bvnscene\""},
      {"picture.png", "bm = bitmap 4 4\nbm.filename = \"picture.png\"\nsave bm"},
      {"view.png", "render outputfile:\"view.png\""},
      {"layers.psd", "bm = bitmap 4 4\nbm.filename = \"layer.png\"\nsave bm\n"
                     "format \"%\\n\" (bvn.mergePsd \"layers.psd\" #(bm) #(\"Layer\"))"},
  };
  for (const Case& c : cases) {
    for (bool pipe : {false, true}) {
      SCOPED_TRACE(std::string(c.target) + (pipe ? " (a named pipe)" : " (a folder)"));
      fs::path target = dir / c.target;
      if (pipe) ASSERT_EQ(mkfifo(target.c_str(), 0600), 0);
      else fs::create_directories(target);
      HostRun r = Script(std::string("b = box length:10 width:10 height:10\n") + c.write + "\n");
      EXPECT_TRUE(r.code != 0 || r.out.find("false") != std::string::npos) << r.out;
      EXPECT_EQ(pipe ? fs::is_fifo(target) : fs::is_directory(target), true) << r.out;
      for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename().string().find("partial"), std::string::npos) << entry.path();
      fs::remove_all(target);
    }
  }
}

TEST_F(WriterTargets, AModelIsNotConvertedOverItself) {
  HostRun r = Script(R"(
b = box length:10 width:10 height:10
exportFile "good.skp" #noPrompt using:K_SuExport
skp2glb "good.skp" "good.skp"
)");
  EXPECT_NE(r.code, 0);
  EXPECT_NE(r.out.find("would replace the model it is made from"), std::string::npos) << r.out;
  std::ifstream in(dir / "good.skp", std::ios::binary);
  char magic[6] = {};
  in.read(magic, 6);
  EXPECT_EQ(std::string(magic, 6), "BVNSKP") << "the model is still a model";
}

}  // namespace
