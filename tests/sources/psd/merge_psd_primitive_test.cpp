/*
 * Tests for the bvn.mergePsd script primitive, which writes an array of bitmaps, with an array of
 * layer names, into a PSD file. Each test gets a fresh temporary folder, and the bitmaps made for
 * arguments are owned by the fixture and released through DeleteThis when it ends. Written files
 * are read back with two readers to check depth, size, layer names and pixels. Argument errors are
 * caught as script exceptions and compared by the start of their message.
 */
#include <gtest/gtest.h>

#include <memory>

#include <bitmap.h>

#include "maxscript/maxscript.h"
#include "psd_readers.h"
#include "script/merge_primitives.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Bitmaps from the manager are released with DeleteThis rather than delete.
struct BitmapDeleter {
  void operator()(Bitmap* bm) const { bm->DeleteThis(); }
};
using BitmapPtr = std::unique_ptr<Bitmap, BitmapDeleter>;

// Runs the primitive and returns the script exception's message, or "<no error>" when it returns
// normally.
std::wstring ErrorOf(Value** args, int count) {
  try {
    mergePsd_cf(args, count);
  } catch (const MAXScriptException& e) {
    return e.message();
  }
  return L"<no error>";
}

class MergePsdPrimitive : public ::testing::Test {
 protected:
  // mkdtemp replaces the X's with a unique suffix, so each test writes into a folder of its own.
  void SetUp() override {
    char pattern[] = "/tmp/bvn_mergepsd_XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::wstring File(const std::string& name) const { return (dir_ / name).wstring(); }

  // Creates a bitmap with alpha, fills it with one grey at full alpha and wraps it as a script
  // value. The fixture keeps the bitmap, so it outlives the wrapper's use in the call.
  Value* NewBitmapValue(int w, int h, int type, WORD grey) {
    BitmapInfo bi;
    bi.SetSize(w, h);
    bi.SetType(type);
    bi.SetFlags(MAP_HAS_ALPHA);
    owned_.emplace_back(TheManager->Create(&bi));
    owned_.back()->Fill(BMM_Color_64(grey, grey, grey, 65535));
    return new MAXBitMap(owned_.back().get());
  }

  static Array* ArrayOf(std::initializer_list<Value*> items) {
    auto* a = new Array();
    for (Value* v : items) a->append(v);
    return a;
  }

  fs::path dir_;
  std::vector<BitmapPtr> owned_;
};

TEST_F(MergePsdPrimitive, IsRegisteredInStructBvn) { EXPECT_NE(Primitive::find(L"bvn", L"mergePsd"), nullptr); }

// The one 64-bit bitmap raises the file to 16 bits, so the 8-bit grey 100 is widened by 257 to
// 25700. The canvas takes the first bitmap's 6x4 size, and the 8x8 layer keeps its own box. Layers
// past the one given name are called "Layer". The second reader lists four images, with the layers
// from index 1.
TEST_F(MergePsdPrimitive, DeepestBitmapSetsTheDepthAndShortNamesFallBackToLayer) {
  SKIP_WITHOUT_PSD_READERS();
  const std::wstring file = File("lift.psd");
  Value* args[] = {new String(file),
                   ArrayOf({NewBitmapValue(6, 4, BMM_TRUE_32, 100 * 257), NewBitmapValue(6, 4, BMM_TRUE_64, 40000),
                            NewBitmapValue(8, 8, BMM_TRUE_32, 7 * 257)}),
                   ArrayOf({new String(L"底图")})};
  ASSERT_EQ(mergePsd_cf(args, 3), &ok);

  const json psd = psd_readers::ReadWithPsdTools(fs::path(file));
  ASSERT_FALSE(psd.is_null());
  EXPECT_EQ(psd["depth"], 16);
  EXPECT_EQ(psd["width"], 6);  // the first bitmap's size
  EXPECT_EQ(psd["height"], 4);
  ASSERT_EQ(psd["layers"].size(), 3u);
  EXPECT_EQ(psd["layers"][0]["name"], "底图");
  EXPECT_EQ(psd["layers"][1]["name"], "Layer");
  EXPECT_EQ(psd["layers"][2]["name"], "Layer");
  EXPECT_EQ(psd["layers"][0]["pixels"][0], 100 * 257);  // an 8-bit layer widened into 16 bits
  EXPECT_EQ(psd["layers"][2]["bbox"], json({0, 0, 8, 8}));
  EXPECT_EQ(psd["composite"][0], 7 * 257);

  const auto images = psd_readers::ReadWithIdentify(fs::path(file));
  ASSERT_EQ(images.size(), 4u);
  for (size_t i = 1; i < images.size(); ++i) EXPECT_EQ(images[i].depth, 16) << i;
  EXPECT_EQ(images[1].label, "底图");
  EXPECT_EQ(images[3].width, 8);
}

TEST_F(MergePsdPrimitive, BadArgumentsRaiseScriptErrors) {
  Value* bitmap = NewBitmapValue(2, 2, BMM_TRUE_32, 0);
  const std::wstring file = File("x.psd");
  Value* two[] = {new String(file), ArrayOf({bitmap})};
  EXPECT_EQ(ErrorOf(two, 2), L"-- Argument count error: bvn.mergePsd wanted 3, got 2");

  struct Case {
    const char* label;
    Value* bitmaps;
    Value* names;
    const wchar_t* starts;
  };
  const Case cases[] = {
      {"bitmaps not an array", bitmap, new Array(), L"-- Type error: bvn.mergePsd requires Array"},
      {"names not an array", ArrayOf({bitmap}), new String(L"a"), L"-- Type error: bvn.mergePsd requires Array"},
      {"element not a bitmap", ArrayOf({bitmap, new Integer(3)}), new Array(),
       L"-- Type error: bvn.mergePsd requires BitMap"},
      {"no bitmaps", new Array(), new Array(), L"-- Runtime error: bvn.mergePsd: no bitmaps to write"},
  };
  for (const Case& c : cases) {
    Value* args[] = {new String(file), c.bitmaps, c.names};
    const std::wstring error = ErrorOf(args, 3);
    // rfind at position 0 checks that the message starts with the expected text.
    EXPECT_EQ(error.rfind(c.starts, 0), 0u) << c.label << ": " << std::string(error.begin(), error.end());
  }
  // No rejected call may leave a file behind.
  EXPECT_FALSE(fs::exists(dir_ / "x.psd"));
}

TEST_F(MergePsdPrimitive, UnwritableFileIsAnErrorNotOk) {
  Value* args[] = {new String(File("missing/folder/x.psd")), ArrayOf({NewBitmapValue(2, 2, BMM_TRUE_32, 0)}),
                   new Array()};
  testing::internal::CaptureStdout();
  const std::wstring error = ErrorOf(args, 3);
  const std::string printed = testing::internal::GetCapturedStdout();
  // A folder that does not exist must raise a script error, while the native file layer prints its
  // own message to standard output.
  EXPECT_EQ(error.rfind(L"-- Runtime error: bvn.mergePsd: cannot write", 0), 0u);
  EXPECT_NE(printed.find("***ERROR*** [NativeFile] Cannot obtain handle for file"), std::string::npos);
}

}  // namespace
