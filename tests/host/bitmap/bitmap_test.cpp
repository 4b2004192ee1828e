/*
 * Tests the host bitmap layer through TheManager. Bitmaps are created from a BitmapInfo and
 * painted one pixel at a time. They are written with the OpenOutput, Write, Close sequence, then
 * loaded back and compared channel by channel. Other cases check load status codes for missing,
 * malformed, truncated and oversized files, and pixel-run bounds. They also cover 8-bit and float
 * conversion, resizing, cropping and PBBitmap's load-once behaviour. Each test that touches files
 * gets its own temporary folder, removed on scope exit, and every Bitmap is owned by a BitmapPtr
 * that releases it through DeleteThis.
 */
#include <gtest/gtest.h>

#include <bitmap.h>
#include <hostimageio.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

// libpng's error jump skips a string OpenImageIO's PNG reader holds, on truncated files only.
// The suppression needs whole stacks, which the fast unwinder does not give through libstdc++.
extern "C" const char* __lsan_default_suppressions() { return "leak:PngReadCallback\n"; }
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

namespace {

struct BitmapDeleter {
  // unique_ptr never calls its deleter for a null pointer, so a failed Create wrapped in BitmapPtr
  // never reaches DeleteThis.
  void operator()(Bitmap* bm) const { bm->DeleteThis(); }
};
using BitmapPtr = std::unique_ptr<Bitmap, BitmapDeleter>;

class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/bvn_bitmap_XXXXXX";
    // mkdtemp replaces the trailing X characters inside the local buffer and creates the folder;
    // path_ copies the name before the buffer goes out of scope.
    path_ = mkdtemp(pattern);
  }
  // Removing the whole tree here cleans up every file a test wrote, even when an ASSERT returns
  // early.
  ~TempDir() { fs::remove_all(path_); }
  // Returned as a wide string because BitmapInfo is built from its c_str().
  std::wstring File(const std::string& name) const { return (path_ / name).wstring(); }

 private:
  fs::path path_;
};

BitmapPtr MakeBitmap(int w, int h, int type, DWORD flags) {
  BitmapInfo bi;
  bi.SetSize(w, h);
  bi.SetType(type);
  bi.SetFlags(flags);
  // Create hands back a raw pointer, or null for refused sizes, as CreateRefusesEmptyOrHugeSizes
  // shows; ownership passes to the BitmapPtr.
  return BitmapPtr(TheManager->Create(&bi));
}

// A gradient whose 16-bit values are exact 8-bit values widened (v * 257), so 8-bit files keep them.
BMM_Color_64 GradientPixel(int x, int y) {
  // Example: x = 6 gives v(240) = 240 * 257 = 61680; y = 4 gives v(280) = (280 % 256) * 257 = 24 *
  // 257 = 6168; alpha at x = 6 is v(135) = 34695.
  auto v = [](int n) { return static_cast<WORD>((n % 256) * 257); };
  return BMM_Color_64(v(x * 40), v(y * 70), v(x * 13 + y * 29), v(255 - x * 20));
}

void PaintGradient(Bitmap& bm) {
  for (int y = 0; y < bm.Height(); ++y) {
    for (int x = 0; x < bm.Width(); ++x) {
      BMM_Color_64 c = GradientPixel(x, y);
      bm.PutPixels(x, y, 1, &c);
    }
  }
}

// OpenOutput failure returns before Close; otherwise Close runs even when Write fails, and Write's
// result, not Close's, is returned.
BMMRES WriteFile(Bitmap& bm, const std::wstring& path) {
  BitmapInfo out(path.c_str());
  BMMRES r = bm.OpenOutput(&out);
  if (r != BMMRES_SUCCESS) return r;
  r = bm.Write(&out, static_cast<DWORD>(BMM_SINGLEFRAME));
  bm.Close(&out);
  return r;
}

struct FormatCase {
  const char* file;
  int writtenType;
  // Can differ from writtenType: a JPEG written from a BMM_TRUE_32 bitmap loads back as
  // BMM_TRUE_24.
  int loadedType;  // what the loaded file reports
  bool keepsAlpha;
  int tolerance;  // per channel, in 16-bit units
};

class BitmapRoundTrip : public ::testing::TestWithParam<FormatCase> {};

TEST_P(BitmapRoundTrip, LoadsWhatWasWritten) {
  const FormatCase& c = GetParam();
  TempDir dir;
  // The odd 7 x 5 size and MAP_HAS_ALPHA make every format store a non-square image with an alpha
  // channel when it can.
  BitmapPtr src = MakeBitmap(7, 5, c.writtenType, MAP_HAS_ALPHA);
  ASSERT_TRUE(src);
  PaintGradient(*src);
  ASSERT_EQ(WriteFile(*src, dir.File(c.file)), BMMRES_SUCCESS) << TheManager->LastError();

  BitmapInfo bi(dir.File(c.file).c_str());
  // Starting at -1 rather than BMMRES_SUCCESS proves that Load actually wrote the status.
  BMMRES status = -1;
  BitmapPtr loaded(TheManager->Load(&bi, &status));
  ASSERT_TRUE(loaded) << TheManager->LastError();
  EXPECT_EQ(status, BMMRES_SUCCESS);
  EXPECT_EQ(bi.Width(), 7);
  EXPECT_EQ(bi.Height(), 5);
  EXPECT_EQ(bi.Type(), c.loadedType);
  EXPECT_EQ(loaded->Type(), c.loadedType);
  EXPECT_EQ(loaded->HasAlpha(), c.keepsAlpha);
  // Load fills bi as well as the bitmap, so both the bitmap's alpha and the info's MAP_HAS_ALPHA
  // flag must agree with the case.
  EXPECT_EQ(bi.TestFlags(MAP_HAS_ALPHA), c.keepsAlpha);

  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 7; ++x) {
      BMM_Color_64 got, want = GradientPixel(x, y);
      ASSERT_EQ(loaded->GetLinearPixels(x, y, 1, &got), 1);
      EXPECT_NEAR(got.r, want.r, c.tolerance) << c.file << " at " << x << "," << y;
      EXPECT_NEAR(got.g, want.g, c.tolerance);
      EXPECT_NEAR(got.b, want.b, c.tolerance);
      // A format that drops alpha must read back fully opaque, 65535, not the written alpha.
      EXPECT_NEAR(got.a, c.keepsAlpha ? want.a : 65535, c.tolerance);
    }
  }
}

// JPEG is lossy and has no alpha; EXR is stored as half floats.
INSTANTIATE_TEST_SUITE_P(
    Formats, BitmapRoundTrip,
    ::testing::Values(FormatCase{"a8.png", BMM_TRUE_32, BMM_TRUE_32, true, 0},
                      FormatCase{"a16.png", BMM_TRUE_64, BMM_TRUE_64, true, 0},
                      FormatCase{"a8.tif", BMM_TRUE_32, BMM_TRUE_32, true, 0},
                      FormatCase{"a16.tif", BMM_TRUE_64, BMM_TRUE_64, true, 0},
                      FormatCase{"a.tga", BMM_TRUE_32, BMM_TRUE_32, true, 0},
                      FormatCase{"a.jpg", BMM_TRUE_32, BMM_TRUE_24, false, 64 * 257},
                      FormatCase{"a.exr", BMM_FLOAT_RGBA_32, BMM_FLOAT_RGBA_32, true, 40}),
    [](const auto& info) {
      // Parameter names may not contain '.', so "a8.png" becomes the test name suffix "a8_png".
      // The JPEG tolerance of 64 * 257 = 16448 allows 64 eight-bit steps of loss.
      std::string n = info.param.file;
      for (char& ch : n) if (ch == '.') ch = '_';
      return n;
    });

TEST(BitmapTypes, BitsFollowTheTypeCode) {
  const std::pair<int, int> table[] = {{2, 16}, {3, 16}, {4, 16}, {5, 16}, {6, 8},   {7, 16},
                                       {8, 8},  {9, 8},  {12, 8}, {13, 32}, {16, 32}, {17, 32}, {0, 8}};
  // Each pair is a type code and the bit depth BitsOfType must report for it; code 0 is expected
  // to give 8.
  for (auto [type, bits] : table) EXPECT_EQ(BitsOfType(type), bits) << "type " << type;
}

TEST(BitmapLoad, BadFilesFailWithStatus) {
  TempDir dir;
  {
    std::ofstream garbage(fs::path(dir.File("junk.png")), std::ios::binary);
    // The inner scope closes the stream, so the bytes are on disk before the loads below.
    garbage << "not an image at all";
  }
  // A valid PNG cut short must fail to load, not read past its end.
  BitmapPtr src = MakeBitmap(64, 64, BMM_TRUE_32, MAP_HAS_ALPHA);
  PaintGradient(*src);
  ASSERT_EQ(WriteFile(*src, dir.File("whole.png")), BMMRES_SUCCESS);
  fs::copy_file(fs::path(dir.File("whole.png")), fs::path(dir.File("cut.png")));
  // Halving the size keeps the PNG signature and start of the file, so the loader must detect the
  // cut mid-read.
  fs::resize_file(fs::path(dir.File("cut.png")), fs::file_size(fs::path(dir.File("whole.png"))) / 2);

  // Each kind of bad file maps to its own status, and every failure must also leave a non-empty
  // LastError.
  const std::pair<std::string, BMMRES> table[] = {
      {"missing.png", BMMRES_FILENOTFOUND}, {"junk.png", BMMRES_INVALIDFORMAT}, {"cut.png", BMMRES_IOERROR}};
  for (const auto& [name, expected] : table) {
    BitmapInfo bi(dir.File(name).c_str());
    BMMRES status = BMMRES_SUCCESS;
    EXPECT_EQ(TheManager->Load(&bi, &status), nullptr) << name;
    EXPECT_EQ(status, expected) << name;
    EXPECT_FALSE(TheManager->LastError().empty());
  }
}

// The header of an uncompressed 8-bit little-endian TIFF; its pixel data is left out.
void WriteTiffHeaderOnly(const fs::path& path, uint32_t width, uint32_t height, uint16_t samplesPerPixel) {
  // Laid out like a TIFF directory entry: 2-byte tag, 2-byte type, then 4-byte count and value
  // written below, 12 bytes each.
  struct Entry {
    uint16_t tag, type;
    uint32_t value;
  };
  const uint16_t kShort = 3, kLong = 4;
  // Entries are in rising tag order, as TIFF requires. The header is 8 + 2 + 10 * 12 + 4 = 134
  // bytes, so the pixel offset 4096 points past the end of the file.
  const Entry entries[] = {{256, kLong, width},         {257, kLong, height},          {258, kShort, 8},
                           {259, kShort, 1},            {262, kShort, 1},              {273, kLong, 4096},
                           {277, kShort, samplesPerPixel}, {278, kLong, height},        {279, kLong, 0xFFFFFFFF},
                           {284, kShort, 1}};
  std::ofstream f(path, std::ios::binary);
  auto put = [&f](uint32_t v, int bytes) {
    // Writes v low byte first: put(8, 4) emits 08 00 00 00.
    for (int i = 0; i < bytes; ++i) f.put(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  // "II" selects little-endian byte order and '*' is the value 42 that every TIFF header carries.
  f.write("II*\0", 4);
  // The first directory starts at offset 8, right after the 8-byte header.
  put(8, 4);
  put(sizeof entries / sizeof entries[0], 2);
  for (const Entry& e : entries) {
    put(e.tag, 2);
    put(e.type, 2);
    // Every entry holds a count of one value.
    put(1, 4);
    put(e.value, 4);  // a short value sits in the low half, little-endian
  }
  // A next-directory offset of zero ends the directory chain.
  put(0, 4);
}

TEST(BitmapLoad, HeadersAskingForTerabytesOfSamplesAreRefused) {
  // 16384 x 16384 pixels pass the size check; 17 channels of them would take 9 GB before a
  // single byte of pixel data is read (and there is none).
  TempDir dir;
  WriteTiffHeaderOnly(fs::path(dir.File("many.tif")), 16384, 16384, 17);
  BitmapInfo bi(dir.File("many.tif").c_str());
  BMMRES status = BMMRES_SUCCESS;
  EXPECT_EQ(TheManager->Load(&bi, &status), nullptr);
  // The refusal must come from the header alone, as BMMRES_BADFILEHEADER, before any pixel memory
  // is reserved.
  EXPECT_EQ(status, BMMRES_BADFILEHEADER) << TheManager->LastError();
}

// Every image call of a process whose image library cannot be used; what went wrong, or "".
std::string ProblemsWithoutImageLibrary(const std::string& libraryPath, const std::string& reason) {
  // Each unexpected result appends a phrase; an empty string means every call behaved as required.
  std::ostringstream problems;
  // The path must be set before any image call, since the library is looked up only once per
  // process.
  if (!HostSetImageLibraryPath(libraryPath)) problems << "the library path was not taken; ";
  TempDir dir;
  { std::ofstream(fs::path(dir.File("x.png"))) << "any file"; }
  BitmapInfo bi(dir.File("x.png").c_str());
  BMMRES status = BMMRES_SUCCESS;
  if (TheManager->Load(&bi, &status) || status != BMMRES_NODRIVER) problems << "load did not fail with no driver; ";
  if (TheManager->LastError().find(reason) == std::string::npos) {
    problems << "load said \"" << TheManager->LastError() << "\"; ";
  }
  BitmapPtr bm = MakeBitmap(4, 4, BMM_TRUE_32, 0);
  // Returns early because every later step needs bm.
  if (!bm) return problems.str() + "bitmaps cannot be created; ";
  BitmapInfo out(dir.File("y.png").c_str());
  if (bm->OpenOutput(&out) != BMMRES_NODRIVER) problems << "output opened; ";
  BitmapPtr small = MakeBitmap(2, 2, BMM_TRUE_32, 0);
  // The filtered resize needs the image library and must fail, while the plain resize below must
  // still work without it.
  if (small->CopyImage(bm.get(), COPY_IMAGE_RESIZE_HI_QUALITY, BMM_Color_64())) problems << "filtered resize ran; ";
  if (!small->CopyImage(bm.get(), COPY_IMAGE_RESIZE_LO_QUALITY, BMM_Color_64())) problems << "plain resize failed; ";
  // Once the library has been sought, a new path must be refused.
  if (HostSetImageLibraryPath("elsewhere")) problems << "the path changed after the library was sought; ";
  return problems.str();
}

struct UnusableLibraryCase {
  const char* name;
  const char* path;
  const char* reason;
};
// Lets gtest print the case by its name instead of its raw bytes.
void PrintTo(const UnusableLibraryCase& c, std::ostream* os) { *os << c.name; }

class BitmapWithoutImageLibrary : public ::testing::TestWithParam<UnusableLibraryCase> {};

// The library is sought once per process, so each case runs in a process of its own.
TEST_P(BitmapWithoutImageLibrary, EveryImageCallFailsCleanly) {
  // The "threadsafe" style runs the death test in a freshly started copy of the test binary, so
  // the child has not yet looked for the library.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child reports problems on stderr and exits with 0 only if there were none; _Exit skips
  // static destructors and atexit handlers. The empty matcher accepts any stderr, so the exit code
  // alone decides.
  EXPECT_EXIT(
      {
        const std::string problems = ProblemsWithoutImageLibrary(GetParam().path, GetParam().reason);
        std::fputs(problems.c_str(), stderr);
        std::_Exit(problems.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// The first case names a file that does not exist, the second a real shared library that is not
// the image one; each reason must appear in LastError.
INSTANTIATE_TEST_SUITE_P(
    Libraries, BitmapWithoutImageLibrary,
    ::testing::Values(
        UnusableLibraryCase{"Missing", BVN_BIN_DIR "/no_such_folder/libhost_imageio.so", "cannot open shared object"},
        UnusableLibraryCase{"NotTheImageLibrary", BVN_BIN_DIR "/libhost_core.so", "is not the host's image library"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BitmapPixels, RunsOutsideTheBitmapAreRefused) {
  BitmapPtr bm = MakeBitmap(4, 3, BMM_TRUE_32, 0);
  BMM_Color_64 buf[5];
  // A 4 x 3 bitmap: a run of 4 from x = 0 fills row 0 exactly, while a run of 4 from x = 1 would
  // end at x = 5 and is refused rather than wrapping into the next row.
  EXPECT_EQ(bm->GetLinearPixels(0, 0, 4, buf), 1);
  EXPECT_EQ(bm->GetLinearPixels(1, 0, 4, buf), 0);
  EXPECT_EQ(bm->GetLinearPixels(0, 3, 1, buf), 0);
  EXPECT_EQ(bm->GetLinearPixels(-1, 0, 1, buf), 0);
  EXPECT_EQ(bm->PutPixels(0, -1, 1, buf), 0);
  // From x = 2 a run of 3 would end past column 3 and is refused; a run of 2 ends at column 3 and
  // succeeds.
  EXPECT_EQ(bm->PutPixels(2, 2, 3, buf), 0);
  EXPECT_EQ(bm->PutPixels(2, 2, 2, buf), 1);
}

TEST(BitmapPixels, FloatColoursClampAndScale) {
  BitmapPtr bm = MakeBitmap(3, 1, BMM_TRUE_64, MAP_HAS_ALPHA);
  BMM_Color_fl in[3] = {{0.5f, 2.0f, -1.0f, 1.0f}, {0, 0, 0, 0}, {1, 1, 1, 1}};
  ASSERT_EQ(bm->PutPixels(0, 0, 3, in), 1);
  BMM_Color_64 out[3];
  bm->GetLinearPixels(0, 0, 3, out);
  // Float channels clamp to 0..1 and scale by 65535: 0.5 gives 32768, 2.0 clamps to 65535, -1.0
  // clamps to 0.
  EXPECT_EQ(out[0], BMM_Color_64(32768, 65535, 0, 65535));
  BMM_Color_fl back[3];
  bm->GetLinearPixels(0, 0, 3, back);
  // Reading 65535 back as a float gives exactly 1.0.
  EXPECT_FLOAT_EQ(back[2].r, 1.0f);
}

TEST(BitmapPixels, EightBitStorageRoundsToEightBits) {
  BitmapPtr bm8 = MakeBitmap(1, 1, BMM_TRUE_32, 0);
  BitmapPtr bm16 = MakeBitmap(1, 1, BMM_TRUE_64, 0);
  const BMM_Color_64 in(300, 128, 65535, 12345);
  bm8->PutPixels(0, 0, 1, &in);
  bm16->PutPixels(0, 0, 1, &in);
  BMM_Color_64 out8, out16;
  bm8->GetLinearPixels(0, 0, 1, &out8);
  bm16->GetLinearPixels(0, 0, 1, &out16);
  // 8-bit storage keeps the nearest 8-bit value widened by 257: 300 / 257 is about 1.17, giving
  // 257; 128 / 257 is about 0.50, giving 0; 12345 / 257 is about 48.03, giving 48 * 257.
  EXPECT_EQ(out8, BMM_Color_64(257, 0, 65535, 48 * 257));
  EXPECT_EQ(out16, in);
}

TEST(BitmapCopy, HighQualityResizeKeepsFlatColourAndSize) {
  BitmapPtr src = MakeBitmap(40, 20, BMM_TRUE_64, MAP_HAS_ALPHA);
  src->Fill(BMM_Color_64(1000, 30000, 65535, 65535));
  // Shrinking, doubling and same-size copies of one flat colour must all return that colour,
  // within 2 units for filter rounding.
  for (auto [w, h] : {std::pair{13, 7}, std::pair{80, 40}, std::pair{40, 20}}) {
    BitmapPtr dst = MakeBitmap(w, h, BMM_TRUE_64, MAP_HAS_ALPHA);
    ASSERT_TRUE(dst->CopyImage(src.get(), COPY_IMAGE_RESIZE_HI_QUALITY, BMM_Color_64()));
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        BMM_Color_64 c;
        dst->GetLinearPixels(x, y, 1, &c);
        ASSERT_NEAR(c.r, 1000, 2);
        ASSERT_NEAR(c.g, 30000, 2);
        ASSERT_NEAR(c.b, 65535, 2);
        ASSERT_NEAR(c.a, 65535, 2);
      }
    }
  }
}

TEST(BitmapCopy, CropFillsWhatTheSourceLacks) {
  BitmapPtr src = MakeBitmap(2, 2, BMM_TRUE_64, 0);
  src->Fill(BMM_Color_64(1, 2, 3, 4));
  BitmapPtr dst = MakeBitmap(3, 3, BMM_TRUE_64, 0);
  ASSERT_TRUE(dst->CopyImage(src.get(), COPY_IMAGE_CROP, BMM_Color_64(9, 9, 9, 9)));
  BMM_Color_64 row[3];
  dst->GetLinearPixels(0, 1, 3, row);
  EXPECT_EQ(row[1], BMM_Color_64(1, 2, 3, 4));
  // The 2 x 2 source covers x = 0 and 1 of row 1; x = 2 lies outside it and takes the fill colour.
  EXPECT_EQ(row[2], BMM_Color_64(9, 9, 9, 9));
}

TEST(BitmapOutput, WriteNeedsAnOpenOutputAndAKnownFormat) {
  TempDir dir;
  BitmapPtr bm = MakeBitmap(2, 2, BMM_TRUE_32, 0);
  BitmapInfo notOpened(dir.File("x.png").c_str());
  EXPECT_NE(bm->Write(&notOpened), BMMRES_SUCCESS);
  BitmapInfo unknown(dir.File("x.nosuchformat").c_str());
  EXPECT_EQ(bm->OpenOutput(&unknown), BMMRES_NODRIVER);
  BitmapInfo noFolder(dir.File("missing/dir/x.png").c_str());
  // OpenOutput succeeds for a folder that does not exist; the failure only shows up in Write, as
  // BMMRES_IOERROR.
  ASSERT_EQ(bm->OpenOutput(&noFolder), BMMRES_SUCCESS);
  EXPECT_EQ(bm->Write(&noFolder), BMMRES_IOERROR);
}

TEST(BitmapManager, CreateRefusesEmptyOrHugeSizes) {
  // Zero width, negative height and 2^20 x 2^20 = 2^40 pixels are all refused.
  for (auto [w, h] : {std::pair{0, 5}, std::pair{5, -1}, std::pair{1 << 20, 1 << 20}}) {
    BitmapInfo bi;
    bi.SetSize(w, h);
    EXPECT_EQ(TheManager->Create(&bi), nullptr) << w << "x" << h;
  }
}

TEST(PBBitmap, LoadsOnceAndCloses) {
  TempDir dir;
  BitmapPtr src = MakeBitmap(3, 2, BMM_TRUE_32, MAP_HAS_ALPHA);
  ASSERT_EQ(WriteFile(*src, dir.File("p.png")), BMMRES_SUCCESS);
  PBBitmap pb(BitmapInfo(dir.File("p.png").c_str()));
  pb.Load();
  Bitmap* first = pb.bm;
  ASSERT_NE(first, nullptr);
  pb.Load();
  // A second Load reuses the bitmap already held instead of loading again.
  EXPECT_EQ(pb.bm, first);
  // Load also fills pb.bi from the file, so its width is that of the written bitmap.
  EXPECT_EQ(pb.bi.Width(), 3);
  pb.Close();
  // Close releases the bitmap and clears the pointer, so a later Load would start again.
  EXPECT_EQ(pb.bm, nullptr);
}

}  // namespace
