// The section box from scripts: made by keywords or by a drag, bound with bindSpaceWarp,
// and seen by the renderer as "Affect Rendering" says.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "../host_run.h"

namespace fs = std::filesystem;

namespace {

class SectionScript : public HostScriptTest {
 protected:
  // Reads a file from the test folder whole. A file that is absent reads as an empty string.
  std::string Bytes(const char* name) {
    std::ifstream in(dir / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
};

// The cube is 200 tall at z = -100, so it spans -100 to 100 in z. The section box spans ±50 in x
// and y and 0 to 100 in z. Their overlap is [-50,-50,0] to [50,50,100].
const char* kScene =
    "c = box length:200 width:200 height:200 pos:[0, 0, -100] name:\"Cube\"\n"
    "s = K_SectionBoxObject width:100 length:100 height:100 pos:[0, 0, 0]\n";

// Binding a second time answers false and adds no second modifier. Narrowing the section to width
// 50 puts c.max.x at 25. Unbinding returns the cube's top corner to [100,100,100] and leaves no
// modifiers.
TEST_F(SectionScript, BindingCutsAndUnbindingRestores) {
  HostRun r = Script(std::string(kScene) +
                     "format \"bound:%|%|%\\n\" (bindSpaceWarp c s) c.min c.max\n"
                     "format \"again:%|%\\n\" (bindSpaceWarp c s) c.modifiers.count\n"
                     "s.width = 50\n"
                     "format \"narrow:%\\n\" c.max.x\n"
                     "unbindSpaceWarp c s\n"
                     "format \"free:%|%\\n\" c.max c.modifiers.count\n");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("bound:true|[-50,-50,0]|[50,50,100]"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("again:false|1"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("narrow:25.0"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("free:[100,100,100]|0"), std::string::npos) << r.out;
}

TEST_F(SectionScript, DraggedOutWithItsHeight) {
  // Dragging from [0,0] to [40,20] gives width 40, length 20, and a centre of [20,10,0]. The
  // follow-up drag from y 20 to 35 gives a height of 15. A drag that does not move makes nothing,
  // and that prints as undefined.
  HostRun r = Script(
      "s = mouseCreate K_SectionBoxObject #([0, 0], [40, 20]) after:#([40, 20], [40, 35])\n"
      "format \"%|%|%|%\\n\" s.width s.length s.height s.pos\n"
      "format \"%\\n\" (mouseCreate K_SectionBoxObject #([3, 3], [3, 3]) after:#([3, 9]))\n");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("40.0|20.0|15.0|[20,10,0]"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("undefined"), std::string::npos) << r.out;
}

// With "Affect Rendering" off the picture is the one of the unbound scene, while the
// viewport (c.max) keeps the section.
TEST_F(SectionScript, RenderingSeesWhatAffectRenderingSays) {
  // An unbound block beside the cube keeps the picture's framing the same.
  HostRun r = Script(std::string(kScene) + "box length:20 width:20 height:20 pos:[300, 0, 0]\n" +
                     "render outputFile:\"uncut.png\" outputWidth:160 outputHeight:120\n"
                     "bindSpaceWarp c s\n"
                     "render outputFile:\"cut.png\" outputWidth:160 outputHeight:120\n"
                     "s.affectRend = false\n"
                     "render outputFile:\"off.png\" outputWidth:160 outputHeight:120\n"
                     "format \"after:%\\n\" c.max\n");
  // The cube stays cut in the viewport even with affectRend off: its max is still the section's
  // [50,50,100].
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("after:[50,50,100]"), std::string::npos) << r.out;
  ASSERT_FALSE(Bytes("uncut.png").empty());
  // A whole-file byte comparison: a rendered picture that differs at all shows the section reached
  // the renderer.
  EXPECT_TRUE(Bytes("cut.png") != Bytes("uncut.png")) << "the renderer sees the section";
  // With "Affect Rendering" off, the picture must be byte-identical to the one rendered before
  // binding.
  EXPECT_TRUE(Bytes("off.png") == Bytes("uncut.png")) << "the renderer sees the uncut cube";
}

TEST_F(SectionScript, BadCallsSayWhy) {
  struct Case {
    const char* script;
    const char* says;
  };
  const Case cases[] = {
      {"c = box length:2 width:2 height:2\nd = box length:2 width:2 height:2\nbindSpaceWarp c d", "not a space warp"},
      {"s = K_SectionBoxObject width:10 length:10 height:10\nbindSpaceWarp s s", "cannot be bound to itself"},
      {"render()", "render needs outputFile:"},
      {"render outputFile:\"x.png\" outputWidth:4", "outputWidth"},
      {"bindSpaceWarp 1", "wanted 2, got 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    HostRun r = Script(c.script);
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
  }
  // The four-pixel-wide render is refused before any image is written.
  EXPECT_FALSE(fs::exists(dir / "x.png"));
}

}  // namespace
