// Host bitmaps. Pixels live here; file reads, writes and the filtered resize go through
// the image library (imageio_library.h), which is opened on the first of them.
#include "bitmap.h"
#include "hostutf8.h"
#include "imageio_library.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <new>

// Samples() hands the pixel vector to the image library as a flat run of uint16_t. That needs each
// colour to be exactly four samples with no padding.
static_assert(sizeof(BMM_Color_64) == 4 * sizeof(uint16_t), "colours cross to the image library as 4 samples");

namespace {

// Bitmaps beyond a gigapixel are refused rather than risk a failed allocation mid-way.
constexpr long long kMaxPixels = 1LL << 30;
// A file's samples are read whole before they become colours; as many as a gigapixel of
// RGBA, so a header claiming thousands of channels cannot ask for terabytes.
constexpr long long kMaxFileSamples = 4 * kMaxPixels;
// Full-scale alpha, given to pixels of files without an alpha channel.
constexpr WORD kOpaque = 65535;

BitmapManager theManagerObject;
// Each thread keeps its own text, so LastError on one thread is not overwritten by a failing load
// on another.
thread_local std::string lastErrorOfThread;

std::string WideToUtf8(const std::wstring& w) { return HostWideToUtf8(w); }

// The product is taken in long long, so 65536 by 65536 (2^32) is refused instead of overflowing. A
// zero or negative side fails too.
bool SizeIsSane(long long w, long long h) { return w > 0 && h > 0 && w * h <= kMaxPixels; }

// The image library, or null with the reason as the thread's last error.
const BvnImageIoTable* ImageIo() {
  std::string whyNot;
  const BvnImageIoTable* io = ImageIoLibrary(&whyNot);
  // The error is set only on failure; a success leaves the thread's previous text alone.
  if (!io) lastErrorOfThread = whyNot;
  return io;
}

// The storage type a loaded file reports: 8-bit files 6 or 8, 16-bit ones 7, float ones 17.
int TypeForFile(const BvnImageHeader& header) {
  if (header.sampleKind == BVN_SAMPLES_FLOAT) return BMM_FLOAT_RGBA_32;
  if (header.sampleKind == BVN_SAMPLES_16BIT) return BMM_TRUE_64;
  return header.alphaChannel >= 0 ? BMM_TRUE_32 : BMM_TRUE_24;
}

// Spreads interleaved 16-bit samples of any channel count into RGBA colours.
void SpreadChannels(const uint16_t* samples, int nchannels, int alphaChannel, BMM_Color_64* pixels,
                    size_t count) {
  // With one or two channels the first sample becomes r, g and b alike. A gray-plus-alpha file
  // still takes its alpha from alphaChannel.
  const bool gray = nchannels < 3;
  for (size_t i = 0; i < count; ++i) {
    const uint16_t* s = samples + i * static_cast<size_t>(nchannels);
    BMM_Color_64& p = pixels[i];
    p.r = s[0];
    p.g = gray ? s[0] : s[1];
    p.b = gray ? s[0] : s[2];
    p.a = alphaChannel >= 0 ? s[alphaChannel] : kOpaque;
  }
}

int FileSampleKindForType(int type) {
  // The write depth follows BitsOfType: 16 gives 16-bit samples, 32 gives float, and every other
  // value gives 8-bit.
  switch (BitsOfType(type)) {
    case 16: return BVN_SAMPLES_16BIT;
    case 32: return BVN_SAMPLES_FLOAT;
    default: return BVN_SAMPLES_8BIT;
  }
}

const uint16_t* Samples(const BMM_Color_64* c) { return reinterpret_cast<const uint16_t*>(c); }
uint16_t* Samples(BMM_Color_64* c) { return reinterpret_cast<uint16_t*>(c); }

}  // namespace

BitmapManager* TheManager = &theManagerObject;

int BitsOfType(int type) {
  // Groups storage types by the sample depth a file of that type is written at. The paletted, gray
  // and 16/64-bit types count as 16, the 32-bit packed and float types as 32, and anything
  // unlisted as 8.
  switch (type) {
    case BMM_PALETTED:
    case BMM_GRAY_8:
    case BMM_GRAY_16:
    case BMM_TRUE_16:
    case BMM_TRUE_64:
      return 16;
    case BMM_LOGLUV_32:
    case BMM_REALPIX_32:
    case BMM_FLOAT_RGBA_32:
      return 32;
    default:
      return 8;
  }
}

// ---------------------------------------------------------------------------------------------
// Bitmap

namespace {
// A 48-bit bitmap holds 16 bits a channel in memory although the depth table
// writes it at 8; only the true 8-bit types round their samples.
bool HoldsEightBitSamples(int type) { return type != BMM_TRUE_48 && BitsOfType(type) == 8; }
}  // namespace

// eightBit_ is fixed here from the type and decides whether every later write is rounded. pixels_
// holds width*height colours, computed in size_t.
Bitmap::Bitmap(int width, int height, int type, DWORD flags)
    : width_(width), height_(height), type_(type), eightBit_(HoldsEightBitSamples(type)), flags_(flags),
      pixels_(static_cast<size_t>(width) * static_cast<size_t>(height)) {}

const BMM_Color_64* Bitmap::Row(int y) const {
  // Rows outside the bitmap give null. The pixel methods check bounds before calling, so they
  // never see it.
  if (y < 0 || y >= height_) return nullptr;
  return pixels_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_);
}

BMM_Color_64* Bitmap::MutableRow(int y) {
  if (y < 0 || y >= height_) return nullptr;
  return pixels_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_);
}

namespace {
// Rounds to the nearest multiple of 257, which is what an 8-bit sample v widens to as v*257. For
// example, 1000 gives 1128/257 = 4, so 1028, and 65535 stays 65535.
inline WORD RoundTo8Bits(WORD v) { return static_cast<WORD>((v + 128u) / 257u * 257u); }
inline BMM_Color_64 RoundTo8Bits(const BMM_Color_64& c) {
  return BMM_Color_64(RoundTo8Bits(c.r), RoundTo8Bits(c.g), RoundTo8Bits(c.b), RoundTo8Bits(c.a));
}
}  // namespace

void Bitmap::QuantizeIfEightBit() {
  if (!eightBit_) return;
  for (BMM_Color_64& c : pixels_) c = RoundTo8Bits(c);
}

int Bitmap::GetLinearPixels(int x, int y, int pixels, BMM_Color_64* ptr) const {
  // Writing the test as x > width_ - pixels avoids overflowing x + pixels. A span running past the
  // row end returns 0 and copies nothing.
  if (!ptr || pixels < 0 || x < 0 || y < 0 || y >= height_ || x > width_ - pixels) return 0;
  std::copy_n(Row(y) + x, pixels, ptr);
  return 1;
}

int Bitmap::PutPixels(int x, int y, int pixels, const BMM_Color_64* ptr) {
  if (!ptr || pixels < 0 || x < 0 || y < 0 || y >= height_ || x > width_ - pixels) return 0;
  BMM_Color_64* row = MutableRow(y) + x;
  // Rounding on the way in means reads return what an 8-bit file of this type would hold.
  if (eightBit_) {
    for (int i = 0; i < pixels; ++i) row[i] = RoundTo8Bits(ptr[i]);
  } else {
    std::copy_n(ptr, pixels, row);
  }
  return 1;
}

int Bitmap::GetLinearPixels(int x, int y, int pixels, BMM_Color_fl* ptr) const {
  if (!ptr || pixels < 0 || x < 0 || y < 0 || y >= height_ || x > width_ - pixels) return 0;
  const BMM_Color_64* row = Row(y) + x;
  for (int i = 0; i < pixels; ++i) {
    ptr[i] = BMM_Color_fl(row[i].r / 65535.0f, row[i].g / 65535.0f, row[i].b / 65535.0f, row[i].a / 65535.0f);
  }
  return 1;
}

int Bitmap::PutPixels(int x, int y, int pixels, const BMM_Color_fl* ptr) {
  if (!ptr || pixels < 0 || x < 0 || y < 0 || y >= height_ || x > width_ - pixels) return 0;
  auto word = [](float v) {
    // NaN fails v > 0, so it becomes 0 along with negatives.
    if (!(v > 0.0f)) return WORD(0);  // also catches NaN
    // Values at or above 1 clamp to 65535. Otherwise the value is scaled and rounded, so 0.5 gives
    // lround(32767.5) = 32768.
    return v >= 1.0f ? WORD(65535) : static_cast<WORD>(std::lround(v * 65535.0f));
  };
  BMM_Color_64* row = MutableRow(y) + x;
  for (int i = 0; i < pixels; ++i) {
    const BMM_Color_64 c(word(ptr[i].r), word(ptr[i].g), word(ptr[i].b), word(ptr[i].a));
    row[i] = eightBit_ ? RoundTo8Bits(c) : c;
  }
  return 1;
}

void Bitmap::Fill(const BMM_Color_64& c) {
  std::fill(pixels_.begin(), pixels_.end(), eightBit_ ? RoundTo8Bits(c) : c);
}

BOOL Bitmap::CopyImage(const Bitmap* from, int operation, const BMM_Color_64& fillcolor, BitmapInfo*) {
  if (!from || from == this) return FALSE;
  if (operation == COPY_IMAGE_RESIZE_LO_QUALITY) {
    for (int y = 0; y < height_; ++y) {
      // Nearest-neighbour scaling truncates y*srcH/dstH. For example, source height 100 into 40
      // rows maps y = 39 to row 97. long long keeps the product from overflowing.
      const BMM_Color_64* src = from->Row(static_cast<int>(static_cast<long long>(y) * from->height_ / height_));
      BMM_Color_64* dst = MutableRow(y);
      for (int x = 0; x < width_; ++x) dst[x] = src[static_cast<long long>(x) * from->width_ / width_];
    }
    QuantizeIfEightBit();
    return TRUE;
  }
  if (operation == COPY_IMAGE_RESIZE_HI_QUALITY) {
    const BvnImageIoTable* io = ImageIo();
    if (!io) return FALSE;
    // Both buffers cross as 16-bit RGBA samples. The library fills this bitmap's pixels at its own
    // size, so its values still need rounding for 8-bit types.
    if (!io->resizeRgba16(Samples(from->pixels_.data()), from->width_, from->height_, Samples(pixels_.data()), width_,
                          height_)) {
      lastErrorOfThread = io->lastError();
      return FALSE;
    }
    QuantizeIfEightBit();
    return TRUE;
  }
  // Crop: the overlap is copied, the rest takes the fill colour.
  Fill(fillcolor);
  const int w = std::min(width_, from->width_);
  const int h = std::min(height_, from->height_);
  for (int y = 0; y < h; ++y) std::copy_n(from->Row(y), w, MutableRow(y));
  QuantizeIfEightBit();
  return TRUE;
}

BMMRES Bitmap::OpenOutput(BitmapInfo* bi) {
  // Only checks that the library has a writer for this path and records the name. Nothing is
  // written until Write.
  if (!bi || std::wstring(bi->Name()).empty()) return BMMRES_BADARGUMENT;
  const std::string path = WideToUtf8(bi->Name());
  const BvnImageIoTable* io = ImageIo();
  if (!io) return BMMRES_NODRIVER;
  if (!io->hasWriter(path.c_str())) {
    lastErrorOfThread = "no image writer for \"" + path + "\"";
    return BMMRES_NODRIVER;
  }
  openOutputs_.emplace_back(bi->Name());
  return BMMRES_SUCCESS;
}

BMMRES Bitmap::Write(BitmapInfo* bi, DWORD) {
  // Write accepts only names recorded by OpenOutput, matched as exact wide strings.
  if (!bi || std::find(openOutputs_.begin(), openOutputs_.end(), bi->Name()) == openOutputs_.end()) {
    lastErrorOfThread = "bitmap output was not opened";
    return BMMRES_BADARGUMENT;
  }
  const BvnImageIoTable* io = ImageIo();
  if (!io) return BMMRES_NODRIVER;
  const std::string path = WideToUtf8(bi->Name());
  // Writes the 16-bit pixels with the depth the storage type calls for. Whether alpha is kept
  // follows HasAlpha.
  switch (io->writeRgba16(path.c_str(), Samples(pixels_.data()), width_, height_, HasAlpha(),
                          FileSampleKindForType(type_))) {
    case BVN_WRITE_OK:
      return BMMRES_SUCCESS;
    case BVN_WRITE_NO_WRITER:
      lastErrorOfThread = io->lastError();
      return BMMRES_NODRIVER;
    default:
      lastErrorOfThread = io->lastError();
      return BMMRES_IOERROR;
  }
}

BMMRES Bitmap::Close(BitmapInfo* bi, int) {
  if (!bi) return BMMRES_BADARGUMENT;
  // std::erase removes every matching entry, so a name opened twice is closed by one call.
  std::erase(openOutputs_, std::wstring(bi->Name()));
  return BMMRES_SUCCESS;
}

// ---------------------------------------------------------------------------------------------
// BitmapManager

const std::string& BitmapManager::LastError() const { return lastErrorOfThread; }
void BitmapManager::SetLastError(std::string text) { lastErrorOfThread = std::move(text); }

namespace {
// Deleter for the reader, so every return path in Load closes it through the same table.
struct ReaderCloser {
  const BvnImageIoTable* io;
  void operator()(BvnImageReader* reader) const { io->closeReader(reader); }
};
}  // namespace

Bitmap* BitmapManager::Load(BitmapInfo* bi, BMMRES* status) {
  // Every failure records its text for this thread, sets *status when given, and returns null.
  auto fail = [&](BMMRES code, std::string text) -> Bitmap* {
    lastErrorOfThread = std::move(text);
    if (status) *status = code;
    return nullptr;
  };
  if (!bi) return fail(BMMRES_BADARGUMENT, "no bitmap info");
  const std::string path = WideToUtf8(bi->Name());
  std::error_code ec;
  // The error_code form makes a missing or unreadable path return false instead of throwing.
  if (path.empty() || !std::filesystem::is_regular_file(path, ec)) {
    return fail(BMMRES_FILENOTFOUND, "file not found: \"" + path + "\"");
  }
  const BvnImageIoTable* io = ImageIo();
  // ImageIo has already stored the library's reason, so it is passed on as the text.
  if (!io) return fail(BMMRES_NODRIVER, lastErrorOfThread);
  BvnImageHeader header{};
  std::unique_ptr<BvnImageReader, ReaderCloser> reader(io->openReader(path.c_str(), &header), ReaderCloser{io});
  if (!reader) return fail(BMMRES_INVALIDFORMAT, "cannot read \"" + path + "\": " + io->lastError());
  // The size test runs first, so the three-way product stays within long long. For example, 1000
  // by 1000 with 5000 channels is 5e9 samples, above 4*2^30, and is refused.
  if (!SizeIsSane(header.width, header.height) || header.channels < 1 ||
      static_cast<long long>(header.width) * header.height * header.channels > kMaxFileSamples) {
    return fail(BMMRES_BADFILEHEADER, "unusable image size in \"" + path + "\"");
  }
  const size_t pixelCount = static_cast<size_t>(header.width) * static_cast<size_t>(header.height);
  std::vector<uint16_t> samples;
  std::unique_ptr<Bitmap> bm;
  // Both allocations are inside the try, so running out of memory becomes BMMRES_MEMORYERROR
  // instead of an exception.
  try {
    samples.resize(pixelCount * static_cast<size_t>(header.channels));
    const bool hasAlpha = header.alphaChannel >= 0;
    bm = std::make_unique<Bitmap>(header.width, header.height, TypeForFile(header), hasAlpha ? MAP_HAS_ALPHA : 0);
  } catch (const std::bad_alloc&) {
    return fail(BMMRES_MEMORYERROR, "not enough memory to load \"" + path + "\"");
  }
  // On a failed read, the unique_ptrs free the bitmap and close the reader.
  if (!io->readSamples16(reader.get(), samples.data(), samples.size())) {
    return fail(BMMRES_IOERROR, "cannot read \"" + path + "\": " + io->lastError());
  }
  SpreadChannels(samples.data(), header.channels, header.alphaChannel, bm->pixels_.data(), pixelCount);
  bi->SetSize(header.width, header.height);
  bi->SetType(bm->Type());
  // Clears every flag first, so bi carries only the flags of the loaded bitmap.
  bi->ResetFlags(~0u);
  bi->SetFlags(bm->Flags());
  // Float files are tagged linear (1.0); 8- and 16-bit files are tagged 2.2.
  bi->SetGamma(header.sampleKind == BVN_SAMPLES_FLOAT ? 1.0f : 2.2f);
  if (status) *status = BMMRES_SUCCESS;
  // The caller owns the bitmap. It is released only after every step has succeeded.
  return bm.release();
}

Bitmap* BitmapManager::Create(BitmapInfo* bi) {
  // Applies the same size limit as Load. The type in bi decides whether the new bitmap rounds to 8
  // bits, and the caller owns it.
  if (!bi || !SizeIsSane(bi->Width(), bi->Height())) {
    lastErrorOfThread = "bitmap size out of range";
    return nullptr;
  }
  return new Bitmap(bi->Width(), bi->Height(), bi->Type(), bi->Flags());
}

// ---------------------------------------------------------------------------------------------
// PBBitmap

void PBBitmap::Load() {
  // Does nothing while a bitmap is held. On failure bm stays null, status is dropped, and the
  // reason is left in TheManager's LastError.
  if (bm) return;
  BMMRES status = BMMRES_SUCCESS;
  bm = TheManager->Load(&bi, &status);
}

void PBBitmap::Close() {
  // Resetting to null makes a second Close harmless and lets Load read the file again.
  if (bm) bm->DeleteThis();
  bm = nullptr;
}
