/*
 * Exercises the merger that lays bitmaps end to end, either side by side or stacked, and blends a
 * seam of `joint` pixels wherever two neighbours meet. Test bitmaps come from TheManager and are
 * held in BitmapPtr, which releases them with DeleteThis. V8 and Blended8 repeat the 8-to-16-bit
 * scaling and the truncating blend, so each expected value is worked out apart from the merger.
 * The tests cover strip lengths and seam weights for each JointMode in both directions, inputs of
 * unequal size, strips shorter than the joint and refused input, and MergeImageFiles on files in a
 * per-test temporary folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "engines/image_merge.h"

using namespace bvn;

namespace fs = std::filesystem;
using bvn::JointMode;
using bvn::MergeOptions;

namespace {

// Bitmaps made by TheManager are released with DeleteThis, not delete; the null check lets a
// failed Create or Load pass through a BitmapPtr.
struct BitmapDeleter {
  void operator()(Bitmap* bm) const {
    if (bm) bm->DeleteThis();
  }
};
using BitmapPtr = std::unique_ptr<Bitmap, BitmapDeleter>;

// Scales an 8-bit sample to 16 bits by 257, so 255 gives 65535 and 100 gives 25700.
WORD V8(int v) { return static_cast<WORD>(v * 257); }
BMM_Color_64 Flat(int v) { return BMM_Color_64(V8(v), V8(v), V8(v), V8(255)); }

BitmapPtr FlatBitmap(int w, int h, int v) {
  BitmapInfo bi;
  bi.SetSize(w, h);
  bi.SetType(BMM_TRUE_32);
  bi.SetFlags(MAP_HAS_ALPHA);
  BitmapPtr bm(TheManager->Create(&bi));
  // Every pixel, alpha included, gets the same grey, so any pixel away from a seam must read back
  // as exactly `v`.
  bm->Fill(Flat(v));
  return bm;
}

BMM_Color_64 PixelAt(const Bitmap& bm, int x, int y) {
  BMM_Color_64 c;
  // GetLinearPixels returns the number of pixels it read; a read outside the bitmap fails here and
  // names the coordinates.
  EXPECT_EQ(bm.GetLinearPixels(x, y, 1, &c), 1) << x << "," << y;
  return c;
}

// The value an 8-bit result holds after blending own with neighbour at weight w.
int Blended8(int own, int neighbour, float w) {
  // The float blend is truncated to a WORD, then rounded to the nearest 8-bit step: own 0 and
  // neighbour 200 at w 0.28125 give 14456, and (14456 + 128) / 257 is 56.
  const WORD v = static_cast<WORD>(V8(own) * (1.0f - w) + V8(neighbour) * w);
  return (v + 128) / 257;
}

// Start weight at pixel k is (1 - k/J)^2 / 2 and end weight is (k/J)^2 / 2; with J 10 the start
// seam falls from 0.5 to 0.005 and the end seam rises from 0 to 0.405.
TEST(ImageMergeWeights, SeamEndsAsTheFormulaGives) {
  for (int J : {1, 4, 10}) {
    EXPECT_FLOAT_EQ(bvn::StartSeamWeight(0, J), 0.5f);
    EXPECT_FLOAT_EQ(bvn::StartSeamWeight(J - 1, J), (1.0f / J) * (1.0f / J) / 2.0f);
    EXPECT_FLOAT_EQ(bvn::EndSeamWeight(0, J), 0.0f);
    EXPECT_FLOAT_EQ(bvn::EndSeamWeight(J - 1, J), (J - 1.0f) / J * ((J - 1.0f) / J) / 2.0f);
  }
}

struct JointCase {
  const char* label;
  JointMode mode;
  bool vertical;
  std::vector<int> strips;
  // Expected strip length of each of the three images along the join; `along` is their sum.
  int along;
};

class ImageMergeJoint : public ::testing::TestWithParam<JointCase> {};

// Three images 100 along × 50 across of grey 0, 100 and 200 with joint 10.
TEST_P(ImageMergeJoint, StripsAndSeams) {
  const JointCase& c = GetParam();
  std::vector<BitmapPtr> owned;
  std::vector<Bitmap*> images;
  const int grey[3] = {0, 100, 200};
  for (int g : grey) {
    owned.push_back(c.vertical ? FlatBitmap(50, 100, g) : FlatBitmap(100, 50, g));
    images.push_back(owned.back().get());
  }
  MergeOptions o;
  o.vertical = c.vertical;
  o.joint = 10;
  o.mode = c.mode;
  std::string error;
  BitmapPtr out(bvn::MergeBitmaps(images, o, &error));
  ASSERT_TRUE(out) << error;
  EXPECT_EQ(out->Type(), BMM_TRUE_32);
  EXPECT_TRUE(out->HasAlpha());
  // With joint 10 on images 100 long, Normal cuts 10 only at inner ends (90 + 80 + 90 = 260),
  // while Trim and Loop cut 10 at both ends of every image (3 × 80 = 240).
  EXPECT_EQ(c.vertical ? out->Height() : out->Width(), c.along);
  EXPECT_EQ(c.vertical ? out->Width() : out->Height(), 50);

  auto at = [&](int along, int across) {
    const BMM_Color_64 p = c.vertical ? PixelAt(*out, across, along) : PixelAt(*out, along, across);
    EXPECT_EQ(p.a, V8(255));
    return (p.r + 128) / 257;
  };
  int start = 0;
  for (int i = 0; i < 3; ++i) {
    const int len = c.strips[i];
    // Loop also seams the outer ends, so the first strip blends with the last image and the last
    // strip with the first; in Normal and Trim those ends keep their own grey.
    const bool startSeam = c.mode == JointMode::Loop || i > 0;
    const bool endSeam = c.mode == JointMode::Loop || i < 2;
    // The indices wrap, so for strip 0 the previous grey is 200 and for strip 2 the next is 0.
    const int prev = grey[(i + 2) % 3], next = grey[(i + 1) % 3];
    // Rows 0 and 49 are the two edges across, so a seam applied to only part of the width would
    // show.
    for (int across : {0, 49}) {
      EXPECT_EQ(at(start, across), startSeam ? Blended8(grey[i], prev, 0.5f) : grey[i]) << "strip " << i;
      EXPECT_EQ(at(start + 9, across), startSeam ? Blended8(grey[i], prev, 0.005f) : grey[i]) << "strip " << i;
      // Offsets 10 through len - 11 lie outside both 10-pixel seams and must hold the image's own
      // grey unchanged.
      EXPECT_EQ(at(start + 10, across), grey[i]) << "strip " << i;
      EXPECT_EQ(at(start + len - 11, across), grey[i]) << "strip " << i;
      // The last pixel of a strip is k = 9 in its end seam: (9/10)^2 / 2 = 0.405.
      EXPECT_EQ(at(start + len - 1, across), endSeam ? Blended8(grey[i], next, 0.405f) : grey[i]) << "strip " << i;
    }
    start += len;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ImageMergeJoint,
    ::testing::Values(JointCase{"normal_side", JointMode::Normal, false, {90, 80, 90}, 260},
                      JointCase{"trim_side", JointMode::Trim, false, {80, 80, 80}, 240},
                      JointCase{"loop_side", JointMode::Loop, false, {80, 80, 80}, 240},
                      JointCase{"normal_stacked", JointMode::Normal, true, {90, 80, 90}, 260},
                      JointCase{"trim_stacked", JointMode::Trim, true, {80, 80, 80}, 240},
                      JointCase{"loop_stacked", JointMode::Loop, true, {80, 80, 80}, 240}),
    [](const auto& info) { return std::string(info.param.label); });

// The joint is left at its default, and the result is expected to be the two images copied side by
// side with no blending. Side by side the widths add (3 + 2) and the height is the larger one (4);
// stacked the heights add (2 + 4) and the width is the larger one (3).
TEST(ImageMerge, NoJointCopiesExactly) {
  BitmapPtr a = FlatBitmap(3, 2, 10), b = FlatBitmap(2, 4, 20);
  std::string error;
  for (bool vertical : {false, true}) {
    MergeOptions o;
    o.vertical = vertical;
    BitmapPtr out(bvn::MergeBitmaps({a.get(), b.get()}, o, &error));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->Width(), vertical ? 3 : 5);
    EXPECT_EQ(out->Height(), vertical ? 6 : 4);
    EXPECT_EQ(PixelAt(*out, 0, 0), Flat(10));
    EXPECT_EQ(vertical ? PixelAt(*out, 1, 5) : PixelAt(*out, 4, 3), Flat(20));
    // Where the smaller image does not reach, the result stays transparent black.
    EXPECT_EQ(vertical ? PixelAt(*out, 2, 5) : PixelAt(*out, 0, 3), BMM_Color_64());
  }
}

// Joint 4 on images 40 long: the tall strip is expected to end at 35 and the low one to start at
// 36. Pixel 35 is k = 3 of the end seam, weight (3/4)^2 / 2 = 0.28125, and pixel 36 is the start
// seam at 0.5. The low image covers only offsets 0 to 29 across.
TEST(ImageMerge, NeighboursOfDifferentSizeBlendOnlyWhereBothHavePixels) {
  // Side by side: heights 50 and 30; stacked: widths 50 and 30.
  for (bool vertical : {false, true}) {
    BitmapPtr tall = vertical ? FlatBitmap(50, 40, 0) : FlatBitmap(40, 50, 0);
    BitmapPtr low = vertical ? FlatBitmap(30, 40, 200) : FlatBitmap(40, 30, 200);
    MergeOptions o;
    o.vertical = vertical;
    o.joint = 4;
    std::string error;
    BitmapPtr out(bvn::MergeBitmaps({tall.get(), low.get()}, o, &error));
    ASSERT_TRUE(out) << error;
    auto at = [&](int along, int across) { return vertical ? PixelAt(*out, across, along) : PixelAt(*out, along, across); };
    // The tall image's end seam: blended across the low image's extent, untouched beyond it.
    EXPECT_EQ((at(35, 10).r + 128) / 257, Blended8(0, 200, bvn::EndSeamWeight(3, 4)));
    EXPECT_EQ(at(35, 40), Flat(0));
    EXPECT_EQ((at(36, 29).r + 128) / 257, Blended8(200, 0, 0.5f));
    EXPECT_EQ(at(36, 30), BMM_Color_64());
  }
}

TEST(ImageMerge, StripsShorterThanTheJointClipTheirSeams) {
  // Trim, 25 wide, joint 10: strips of 5, seams longer than the strip. Every pixel k of a
  // strip lies in both seams, cut to the strip: the image before weighs (1 - k/10)^2 / 2,
  // then the one after ((k + 5)/10)^2 / 2; the outer ends have no neighbour.
  const int grey[3] = {0, 100, 200};
  // Trim on images 25 wide with joint 10 leaves 25 - 2 × 10 = 5 per strip, so the three strips
  // total 15.
  BitmapPtr a = FlatBitmap(25, 2, grey[0]), b = FlatBitmap(25, 2, grey[1]), c = FlatBitmap(25, 2, grey[2]);
  MergeOptions o;
  o.joint = 10;
  o.mode = JointMode::Trim;
  std::string error;
  BitmapPtr out(bvn::MergeBitmaps({a.get(), b.get(), c.get()}, o, &error));
  ASSERT_TRUE(out) << error;
  ASSERT_EQ(out->Width(), 15);
  // Takes the running 16-bit value rather than re-scaling it, so the start seam is applied first
  // and the end seam blends its result. For strip 1, k = 0: 25700 at 0.5 with 0 gives 12850, then
  // at 0.125 with 51400 gives 17668, which is 69 in 8 bits.
  auto mix = [](WORD own, int other, float w) {
    return static_cast<WORD>(static_cast<float>(own) * (1.0f - w) + static_cast<float>(V8(other)) * w);
  };
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 5; ++k) {
      WORD want = V8(grey[i]);
      if (i > 0) {
        const float t = 1.0f - k / 10.0f;
        want = mix(want, grey[i - 1], t * t / 2.0f);
      }
      if (i < 2) {
        // The end seam starts 10 pixels before the strip's end, which is 5 pixels before a 5-pixel
        // strip, so strip pixel k sits at k + 5 in that seam.
        const float t = (k + 5) / 10.0f;
        want = mix(want, grey[i + 1], t * t / 2.0f);
      }
      for (int y : {0, 1}) EXPECT_EQ((PixelAt(*out, 5 * i + k, y).r + 128) / 257, (want + 128) / 257) << i << "," << k;
    }
}

TEST(ImageMerge, RefusesWhatItCannotJoin) {
  BitmapPtr a = FlatBitmap(100, 5, 0), b = FlatBitmap(100, 5, 0);
  struct Case {
    const char* label;
    std::vector<Bitmap*> images;
    int joint;
    JointMode mode;
    const char* says;
  };
  // Images are 100 long. Trim at 50 leaves 100 - 2 × 50 = 0. In Normal both images of a pair are
  // outer ends and lose the joint only once, so only a joint of 100 leaves nothing.
  const Case cases[] = {
      {"no images", {}, 0, JointMode::Normal, "no images"},
      {"negative joint", {a.get(), b.get()}, -1, JointMode::Normal, "joint: -1 is negative"},
      {"trim leaves nothing", {a.get(), b.get()}, 50, JointMode::Trim, "joint: 50 leaves no strip of image 1"},
      {"normal leaves nothing", {a.get(), b.get()}, 100, JointMode::Normal, "joint: 100 leaves no strip"},
  };
  for (const Case& c : cases) {
    MergeOptions o;
    o.joint = c.joint;
    o.mode = c.mode;
    std::string error;
    EXPECT_EQ(bvn::MergeBitmaps(c.images, o, &error), nullptr) << c.label;
    // Only a substring of the error is required, so extra context in the message does not break
    // the check.
    EXPECT_NE(error.find(c.says), std::string::npos) << c.label << ": " << error;
  }
}

class ImageMergeFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array; each test
    // gets its own folder.
    char pattern[] = "/tmp/bvn_merge_XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  // Removes the folder with everything written into it, including outputs of failed cases.
  void TearDown() override { fs::remove_all(dir_); }
  std::wstring File(const std::string& name) const { return (dir_ / name).wstring(); }

  std::wstring WriteFlat(const std::string& name, int w, int h, int v) {
    BitmapPtr bm = FlatBitmap(w, h, v);
    // The file name given to BitmapInfo is where Write stores the image.
    BitmapInfo bi(File(name).c_str());
    EXPECT_EQ(bm->OpenOutput(&bi), BMMRES_SUCCESS);
    EXPECT_EQ(bm->Write(&bi), BMMRES_SUCCESS);
    bm->Close(&bi);
    return File(name);
  }

  BitmapPtr Load(const std::wstring& file) {
    BitmapInfo bi(file.c_str());
    // TheManager->Load returns null when the file cannot be read, so callers check the pointer
    // before using it.
    return BitmapPtr(TheManager->Load(&bi));
  }

  fs::path dir_;
};

TEST_F(ImageMergeFiles, OutSizeEqualToTheMergedSizeWritesTheMergeItself) {
  std::vector<std::wstring> inputs = {WriteFlat("a.png", 100, 50, 0), WriteFlat("b.tif", 100, 50, 100),
                                      WriteFlat("c.tga", 100, 50, 200)};
  MergeOptions o;
  o.joint = 10;
  // Merged size with joint 10 in the default mode is 260 × 50, the same as the Normal case above.
  ASSERT_TRUE(bvn::MergeImageFiles(inputs, File("plain.png"), o).ok());
  o.outWidth = 260;
  o.outHeight = 50;
  ASSERT_TRUE(bvn::MergeImageFiles(inputs, File("same.png"), o).ok());
  BitmapPtr plain = Load(File("plain.png")), same = Load(File("same.png"));
  ASSERT_TRUE(plain && same);
  ASSERT_EQ(same->Width(), 260);
  // Asking for exactly the merged size must not alter a pixel: every column of row 7 matches the
  // plain merge.
  for (int x = 0; x < 260; ++x) ASSERT_EQ(PixelAt(*plain, x, 7), PixelAt(*same, x, 7)) << x;

  o.outWidth = 130;
  o.outHeight = 20;
  ASSERT_TRUE(bvn::MergeImageFiles(inputs, File("half.png"), o).ok());
  BitmapPtr half = Load(File("half.png"));
  ASSERT_TRUE(half);
  EXPECT_EQ(half->Width(), 130);
  EXPECT_EQ(half->Height(), 20);
  // Column 65 of 130 maps to 130 of 260. That is the middle strip (90 to 169), clear of its seams
  // at 90 to 99 and 160 to 169, so grey 100 is expected within one 8-bit step (257).
  EXPECT_NEAR(PixelAt(*half, 65, 10).r, V8(100), 257);
}

TEST_F(ImageMergeFiles, FailuresNameTheCulpritAndWriteNothing) {
  const std::wstring a = WriteFlat("a.png", 30, 10, 0);
  const std::wstring b = WriteFlat("b.png", 30, 10, 50);
  struct Case {
    const char* label;
    std::vector<std::wstring> inputs;
    int joint;
    std::string says;
  };
  const Case cases[] = {
      {"no inputs", {}, 0, "no input images"},
      {"missing input", {a, File("missing.png"), b}, 0, "missing.png"},
      {"joint too wide", {a, b}, 30, "joint: 30 leaves no strip of \"" + (dir_ / "a.png").string() + "\""},
  };
  for (const Case& c : cases) {
    MergeOptions o;
    o.joint = c.joint;
    const bvn::Status r = bvn::MergeImageFiles(c.inputs, File("out.png"), o);
    EXPECT_FALSE(r.ok()) << c.label;
    EXPECT_NE(r.detail.find(c.says), std::string::npos) << c.label << ": " << r.detail;
    // No case may leave a partly written output behind.
    EXPECT_FALSE(fs::exists(dir_ / "out.png")) << c.label;
  }
  // The output's parent folders do not exist, so the write fails and the status says so.
  const bvn::Status r = bvn::MergeImageFiles({a, b}, File("no/folder/out.png"), MergeOptions{});
  EXPECT_FALSE(r.ok());
  EXPECT_NE(r.detail.find("cannot write"), std::string::npos) << r.detail;
}

}  // namespace
