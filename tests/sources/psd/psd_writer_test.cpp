/*
 * Writes PSD files through PsdDocument and reads them back with psd-tools and ImageMagick
 * identify, comparing size, depth, layer names, bounds, channel ids, compression, samples and the
 * composite against values worked out from the source bitmaps. Fixture tests each get a fresh
 * temporary folder in SetUp, which TearDown deletes. Bitmaps are filled pixel by pixel from a
 * colour function, and the depth tests run from a parameter table. Other tests read raw header
 * bytes, force write failures, and call psd::Document and PsdBitsOfBitmap directly, without either
 * reader.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>

#include "psd/psd_document.h"
#include "psd/psd_writer.h"
#include "psd_readers.h"

using namespace bvn;

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Bitmaps from TheManager->Create are released through DeleteThis, so BitmapPtr frees them even
// when an ASSERT returns early.
struct BitmapDeleter {
  void operator()(Bitmap* bm) const { bm->DeleteThis(); }
};
using BitmapPtr = std::unique_ptr<Bitmap, BitmapDeleter>;

class PsdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable array; each test
    // gets a folder of its own.
    char pattern[] = "/tmp/bvn_psd_XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  // Removes the folder and every file the test wrote in it.
  void TearDown() override { fs::remove_all(dir_); }
  fs::path File(const std::string& name) const { return dir_ / name; }

  // MAP_HAS_ALPHA is always set, so every layer carries an alpha plane; colours go in as 16 bits
  // per channel, one PutPixels call per pixel.
  static BitmapPtr MakeBitmap(int w, int h, int type, const std::function<BMM_Color_64(int, int)>& colour) {
    BitmapInfo bi;
    bi.SetSize(w, h);
    bi.SetType(type);
    bi.SetFlags(MAP_HAS_ALPHA);
    BitmapPtr bm(TheManager->Create(&bi));
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const BMM_Color_64 c = colour(x, y);
        bm->PutPixels(x, y, 1, &c);
      }
    }
    return bm;
  }

  fs::path dir_;
};

// Multiplying by 257 copies the byte into both halves of the 16-bit value: 200 becomes 51400,
// 0xC8C8.
BMM_Color_64 Grey8(int v, int a) { return BMM_Color_64(v * 257, v * 257, v * 257, a * 257); }

// 8-bit colours, a different one per pixel, alpha varying from clear to opaque.
BMM_Color_64 Varied8(int x, int y) {
  // Each channel stays within a byte; pixel (1, 0) gives r 61, g 13, b 207, a 85.
  const int r = (x * 61 + y * 17) % 256, g = (x * 13 + y * 101) % 256, b = (200 + x * 7) % 256;
  const int a = (x * 85 + y * 40) % 256;
  return BMM_Color_64(r * 257, g * 257, b * 257, a * 257);
}

// Keeps the low byte of each channel, row by row in r, g, b, a order, which matches the layer's
// "pixels" list; for values built as v * 257 the low byte is v.
std::vector<int> RgbaSamples8(const Bitmap& bm) {
  std::vector<int> out;
  for (int y = 0; y < bm.Height(); ++y) {
    for (int x = 0; x < bm.Width(); ++x) {
      BMM_Color_64 c;
      bm.GetLinearPixels(x, y, 1, &c);
      for (WORD v : {c.r, c.g, c.b, c.a}) out.push_back(v & 0xFF);
    }
  }
  return out;
}

TEST_F(PsdTest, OneLayerOfFourByTwo) {
  SKIP_WITHOUT_PSD_READERS();
  BitmapPtr bm = MakeBitmap(4, 2, BMM_TRUE_32, Varied8);
  bvn::PsdDocument doc(File("one.psd").wstring(), 4, 2, 8);
  ASSERT_TRUE(doc.AddLayer(*bm, L"Beauty").ok());
  ASSERT_TRUE(doc.Write().ok());

  const json psd = psd_readers::ReadWithPsdTools(File("one.psd"));
  ASSERT_FALSE(psd.is_null());
  EXPECT_EQ(psd["width"], 4);
  EXPECT_EQ(psd["height"], 2);
  EXPECT_EQ(psd["depth"], 8);
  EXPECT_EQ(psd["channels"], 3);
  EXPECT_NE(psd["xmp"].get<std::string>().find("<xmp:Creater>Brivane</xmp:Creater>"), std::string::npos);
  ASSERT_EQ(psd["layers"].size(), 1u);
  const json& layer = psd["layers"][0];
  EXPECT_EQ(layer["name"], "Beauty");
  EXPECT_EQ(layer["bbox"], json({0, 0, 4, 2}));
  // Channel id -1 is PSD's transparency plane, stored after red, green and blue.
  EXPECT_EQ(layer["channel_ids"], json({0, 1, 2, -1}));
  // Compression code 2 is PSD's ZIP without prediction, used for each of the four planes.
  EXPECT_EQ(layer["compression"], json({2, 2, 2, 2}));
  const std::vector<int> rgba = RgbaSamples8(*bm);
  EXPECT_EQ(layer["pixels"].get<std::vector<int>>(), rgba);

  // Over black, each colour is weighted by its alpha and truncated.
  std::vector<int> composite;
  // Worked case: sample 200 with alpha 85 gives 200 * 0.3333 = 66.67, truncated to 66.
  for (size_t i = 0; i < rgba.size(); i += 4) {
    const float a = rgba[i + 3] / 255.0f;
    for (size_t c = 0; c < 3; ++c) composite.push_back(static_cast<int>(rgba[i + c] * a));
  }
  EXPECT_EQ(psd["composite"].get<std::vector<int>>(), composite);

  const auto images = psd_readers::ReadWithIdentify(File("one.psd"));
  ASSERT_EQ(images.size(), 2u);  // the composite, then the layer
  EXPECT_EQ(images[1].label, "Beauty");
  EXPECT_EQ(images[1].width, 4);
  EXPECT_EQ(images[1].height, 2);
  EXPECT_EQ(images[1].depth, 8);
}

TEST_F(PsdTest, OpaqueTopLayerIsTheComposite) {
  SKIP_WITHOUT_PSD_READERS();
  BitmapPtr bottom = MakeBitmap(5, 3, BMM_TRUE_32, Varied8);
  // The top layer is opaque grey, so it hides the bottom layer completely; x * 50 + y peaks at
  // 202, which fits a byte.
  BitmapPtr top = MakeBitmap(5, 3, BMM_TRUE_32, [](int x, int y) { return Grey8(x * 50 + y, 255); });
  bvn::PsdDocument doc(File("two.psd").wstring(), 5, 3, 8);
  ASSERT_TRUE(doc.AddLayer(*bottom, L"bottom").ok());
  ASSERT_TRUE(doc.AddLayer(*top, L"top").ok());
  ASSERT_TRUE(doc.Write().ok());

  const json psd = psd_readers::ReadWithPsdTools(File("two.psd"));
  ASSERT_EQ(psd["layers"].size(), 2u);
  EXPECT_EQ(psd["layers"][0]["name"], "bottom");
  EXPECT_EQ(psd["layers"][1]["name"], "top");
  std::vector<int> expected;
  for (int y = 0; y < 3; ++y) {
    // Three equal samples per pixel, since the composite has no alpha.
    for (int x = 0; x < 5; ++x) expected.insert(expected.end(), 3, x * 50 + y);
  }
  EXPECT_EQ(psd["composite"].get<std::vector<int>>(), expected);
  // The composite plus two layers.
  EXPECT_EQ(psd_readers::ReadWithIdentify(File("two.psd")).size(), 3u);
}

// A depth case pairs a document depth with a bitmap type and one colour, plus the first pixel's
// expected layer samples and composite samples.
struct DepthCase {
  const char* label;
  uint32_t documentBits;
  int bitmapType;
  BMM_Color_64 colour;
  std::vector<double> layerSample;  // r, g, b, a as the document stores them
  std::vector<double> compositeSample;
};

class PsdDepth : public PsdTest, public ::testing::WithParamInterface<DepthCase> {};

TEST_P(PsdDepth, SamplesFollowTheDocumentDepth) {
  SKIP_WITHOUT_PSD_READERS();
  const DepthCase& c = GetParam();
  BitmapPtr bm = MakeBitmap(3, 2, c.bitmapType, [&](int, int) { return c.colour; });
  // A non-ASCII name; both readers are expected to report whatever CodePageName makes of it.
  const std::wstring name = L"渲染层 " + std::to_wstring(c.documentBits);
  bvn::PsdDocument doc(File("depth.psd").wstring(), 3, 2, c.documentBits);
  ASSERT_TRUE(doc.AddLayer(*bm, name).ok());
  ASSERT_TRUE(doc.Write().ok());

  const json psd = psd_readers::ReadWithPsdTools(File("depth.psd"));
  ASSERT_FALSE(psd.is_null());
  EXPECT_EQ(psd["depth"], c.documentBits);
  ASSERT_EQ(psd["layers"].size(), 1u);
  EXPECT_EQ(psd["layers"][0]["name"], bvn::PsdDocument::CodePageName(name));
  EXPECT_EQ(psd["layers"][0]["compression"], json({2, 2, 2, 2}));
  const auto pixels = psd["layers"][0]["pixels"].get<std::vector<double>>();
  const auto composite = psd["composite"].get<std::vector<double>>();
  // 3 x 2 pixels times 4 channels; every pixel has the same colour, so only the first is checked
  // below.
  ASSERT_EQ(pixels.size(), 24u);
  for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(pixels[i], c.layerSample[i], 1e-5) << "channel " << i;
  for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(composite[i], c.compositeSample[i], 1e-5) << "channel " << i;

  const auto images = psd_readers::ReadWithIdentify(File("depth.psd"));
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[1].label, bvn::PsdDocument::CodePageName(name));
  EXPECT_EQ(images[1].depth, static_cast<int>(c.documentBits));
}

// Composite worked values: in doc8_bitmap16 alpha is 0x80 = 128, so red is 0x12 = 18, times 128 /
// 255, which is 9.03, truncated to 9; in doc16_bitmap16 green is 40000 * 32768 / 65535 = 20000.3,
// giving 20000; doc16_bitmap8 gives 100 * 257 = 25700.
INSTANTIATE_TEST_SUITE_P(
    Table, PsdDepth,
    ::testing::Values(
        // An 8-bit bitmap gives its own byte; a 16-bit one its high byte.
        DepthCase{"doc8_bitmap8", 8, BMM_TRUE_32, Grey8(200, 255), {200, 200, 200, 255}, {200, 200, 200}},
        DepthCase{"doc8_bitmap16", 8, BMM_TRUE_64, BMM_Color_64(0x12FF, 0xAB00, 0xFFFF, 0x8080),
                  {0x12, 0xAB, 0xFF, 0x80}, {9, 85, 128}},
        // A 48-bit bitmap counts as 8 bits by the depth table but holds 16: its high byte.
        DepthCase{"doc8_bitmap48", 8, BMM_TRUE_48, BMM_Color_64(0x12FF, 0xAB00, 0xFFFF, 0xFF80),
                  {0x12, 0xAB, 0xFF, 0xFF}, {0x12, 0xAB, 0xFF}},
        DepthCase{"doc16_bitmap8", 16, BMM_TRUE_32, Grey8(100, 255), {25700, 25700, 25700, 65535}, {25700, 25700, 25700}},
        DepthCase{"doc16_bitmap16", 16, BMM_TRUE_64, BMM_Color_64(1, 40000, 65535, 32768),
                  {1, 40000, 65535, 32768}, {0, 20000, 32768}},
        // 32 bits: samples are c / 65535 and no composite is built.
        DepthCase{"doc32_bitmap16", 32, BMM_TRUE_64, BMM_Color_64(0, 32768, 65535, 65535),
                  {0, 32768 / 65535.0, 1, 1}, {0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.label); });

// The canvas is 2 x 2 but the second layer is 4 x 3; the layer keeps its full bounds, and the
// opaque grey-90 layer fills all 2 * 2 * 3 = 12 composite samples.
TEST_F(PsdTest, LayerLargerThanTheCanvasKeepsItsSize) {
  SKIP_WITHOUT_PSD_READERS();
  BitmapPtr small = MakeBitmap(2, 2, BMM_TRUE_32, [](int, int) { return Grey8(10, 255); });
  BitmapPtr large = MakeBitmap(4, 3, BMM_TRUE_32, [](int, int) { return Grey8(90, 255); });
  bvn::PsdDocument doc(File("large.psd").wstring(), 2, 2, 8);
  ASSERT_TRUE(doc.AddLayer(*small, L"canvas").ok());
  ASSERT_TRUE(doc.AddLayer(*large, L"large").ok());
  ASSERT_TRUE(doc.Write().ok());

  const json psd = psd_readers::ReadWithPsdTools(File("large.psd"));
  EXPECT_EQ(psd["width"], 2);
  EXPECT_EQ(psd["layers"][1]["bbox"], json({0, 0, 4, 3}));
  EXPECT_EQ(psd["composite"].get<std::vector<int>>(), std::vector<int>(12, 90));
  const auto images = psd_readers::ReadWithIdentify(File("large.psd"));
  ASSERT_EQ(images.size(), 3u);
  // images[2] is the second layer, after the composite and the first layer.
  EXPECT_EQ(images[2].width, 4);
  EXPECT_EQ(images[2].height, 3);
}

TEST_F(PsdTest, LongNamesKeepWholeCharactersInThePascalName) {
  SKIP_WITHOUT_PSD_READERS();
  // 300 characters of three bytes each: the Pascal name holds 255 bytes, the Unicode block all of it.
  const std::wstring name(300, L'中');
  BitmapPtr bm = MakeBitmap(1, 1, BMM_TRUE_32, [](int, int) { return Grey8(1, 255); });
  bvn::PsdDocument doc(File("long.psd").wstring(), 1, 1, 8);
  ASSERT_TRUE(doc.AddLayer(*bm, name).ok());
  ASSERT_TRUE(doc.Write().ok());
  const json psd = psd_readers::ReadWithPsdTools(File("long.psd"));
  EXPECT_EQ(psd["layers"][0]["name"], bvn::PsdDocument::CodePageName(name));
  const auto images = psd_readers::ReadWithIdentify(File("long.psd"));
  ASSERT_EQ(images.size(), 2u);
  const std::string full = bvn::PsdDocument::CodePageName(name);
  // identify's label must be a leading part of the full name; a length that is a multiple of three
  // shows that no character was cut in half.
  EXPECT_EQ(full.compare(0, images[1].label.size(), images[1].label), 0);
  EXPECT_EQ(images[1].label.size() % 3, 0u);
}

// PSD stores lengths big-endian: the bytes 00 00 01 02 read as 258.
uint32_t BigEndian32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// The section lengths must chain exactly to the end of the file, whatever a reader tolerates.
TEST_F(PsdTest, SectionLengthsChainToTheEndOfTheFile) {
  // No reader is needed, so this test does not skip.
  for (uint32_t bits : {8u, 16u, 32u}) {
    BitmapPtr bm = MakeBitmap(7, 5, BMM_TRUE_64, [](int x, int y) { return BMM_Color_64(x * 999, y * 777, 5, 60000); });
    const fs::path file = File("chain" + std::to_string(bits) + ".psd");
    bvn::PsdDocument doc(file.wstring(), 7, 5, bits);
    ASSERT_TRUE(doc.AddLayer(*bm, L"a").ok());
    ASSERT_TRUE(doc.AddLayer(*bm, L"bé").ok());
    ASSERT_TRUE(doc.Write().ok());

    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 26u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "8BPS");
    // The 26-byte header holds the depth in bytes 22 and 23.
    EXPECT_EQ(bytes[22] << 8 | bytes[23], static_cast<int>(bits));
    size_t at = 26;
    // Each section begins with a 4-byte length that does not count itself.
    for (int section = 0; section < 3; ++section) {  // colour mode data, resources, layers
      ASSERT_LE(at + 4, bytes.size());
      at += 4 + BigEndian32(bytes, at);
    }
    // What follows is a 2-byte compression field and three uncompressed planes of 7 x 5 samples;
    // at 16 bits that is 2 + 210 = 212 bytes.
    EXPECT_EQ(bytes.size() - at, 2 + 3 * 7 * 5 * bits / 8) << bits << " bits";
  }
}

TEST_F(PsdTest, UnwritableTargetFailsAndSaysWhy) {
  BitmapPtr bm = MakeBitmap(2, 2, BMM_TRUE_32, Varied8);
  // The folder chain does not exist, so opening the file fails.
  bvn::PsdDocument doc(File("no/such/folder/x.psd").wstring(), 2, 2, 8);
  ASSERT_TRUE(doc.AddLayer(*bm, L"x").ok());
  testing::internal::CaptureStdout();
  const bvn::psd::Status st = doc.Write();
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(st.ok());
  // rfind from position 0 checks only that the detail begins with "Write: ".
  EXPECT_EQ(st.detail.rfind("Write: ", 0), 0u) << st.detail;
  EXPECT_NE(printed.find("***ERROR*** [NativeFile] Cannot obtain handle for file"), std::string::npos);
}

TEST_F(PsdTest, FailedWriteLeavesTheOldFileAlone) {
  // A folder where the temporary file should go makes the write fail after the target exists.
  const fs::path target = File("keep.psd");
  std::ofstream(target) << "old contents";
  // A directory with the temporary file's name cannot be opened as a file.
  fs::create_directory(File("keep.psd.partial"));
  BitmapPtr bm = MakeBitmap(2, 2, BMM_TRUE_32, Varied8);
  bvn::PsdDocument doc(target.wstring(), 2, 2, 8);
  ASSERT_TRUE(doc.AddLayer(*bm, L"x").ok());
  testing::internal::CaptureStdout();
  EXPECT_FALSE(doc.Write().ok());
  // Ends the capture; the printed error is not checked here.
  testing::internal::GetCapturedStdout();
  std::ifstream in(target);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "old contents");
}

TEST(PsdWriter, RejectsInputThatDoesNotFit) {
  std::vector<uint8_t> plane6(6), plane5(5);
  // Builds a layer whose four planes all view the same bytes; the spans do not own them, so plane6
  // and plane5 must outlive the cases.
  auto layer = [](const std::vector<uint8_t>& p, bvn::psd::LayerBounds b) {
    bvn::psd::LayerInput in;
    in.bounds = b;
    for (auto& s : in.planes) s = std::as_bytes(std::span<const uint8_t>(p));
    return in;
  };
  struct Case {
    const char* what;
    int bits;
    bvn::psd::LayerInput input;
  };
  // Bounds of 3 x 2 need 6 bytes per plane at 8 bits and 12 at 16 bits; only the first case
  // satisfies depth, plane size and non-empty bounds at once.
  const Case cases[] = {
      {"fits", 8, layer(plane6, {0, 0, 3, 2})},
      {"depth 12", 12, layer(plane6, {0, 0, 3, 2})},
      {"short plane", 8, layer(plane5, {0, 0, 3, 2})},
      {"empty bounds", 8, layer(plane6, {0, 0, 0, 2})},
      {"16 bits need twice the bytes", 16, layer(plane6, {0, 0, 3, 2})},
  };
  for (const Case& c : cases) {
    bvn::psd::Document doc(3, 2, c.bits);
    EXPECT_EQ(doc.AddLayer(c.input).ok(), std::string(c.what) == "fits") << c.what;
  }
  bvn::psd::Document doc(3, 2, 8);
  const auto p = std::as_bytes(std::span<const uint8_t>(plane5));
  // A composite must also hold one byte per document pixel; 5 falls short of 6.
  EXPECT_FALSE(doc.SetComposite({p, p, p}).ok());
}

TEST(PsdWriter, BitsOfABitmapFollowItsType) {
  // A bitmap type's channel storage sets the bits: 8 for the 24- and 32-bit types, 16 for
  // BMM_TRUE_64 and BMM_GRAY_16, 32 for the float types.
  const std::pair<int, uint32_t> table[] = {{BMM_TRUE_32, 8}, {BMM_TRUE_24, 8}, {BMM_TRUE_64, 16},
                                            {BMM_GRAY_16, 16}, {BMM_FLOAT_RGBA_32, 32}, {BMM_REALPIX_32, 32}};
  for (auto [type, bits] : table) {
    BitmapInfo bi;
    bi.SetSize(1, 1);
    bi.SetType(type);
    BitmapPtr bm(TheManager->Create(&bi));
    EXPECT_EQ(bvn::PsdBitsOfBitmap(*bm), bits) << "type " << type;
  }
}

}  // namespace
