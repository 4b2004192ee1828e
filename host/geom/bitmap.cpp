// Host bitmaps over OpenImageIO: every file read, write and filtered resize of the
// host goes through here, so OpenImageIO stays out of every other translation unit.
#include "bitmap.h"
#include "hostutf8.h"

#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imagebufalgo.h>
#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

using OIIO::ImageBuf;
using OIIO::ImageInput;
using OIIO::ImageOutput;
using OIIO::ImageSpec;
using OIIO::TypeDesc;

namespace {

// Bitmaps beyond a gigapixel are refused rather than risk a failed allocation mid-way.
constexpr long long kMaxPixels = 1LL << 30;
constexpr WORD kOpaque = 65535;

BitmapManager theManagerObject;
thread_local std::string lastErrorOfThread;

std::string WideToUtf8(const std::wstring& w) { return HostWideToUtf8(w); }

bool SizeIsSane(long long w, long long h) { return w > 0 && h > 0 && w * h <= kMaxPixels; }

bool IsFloatFormat(TypeDesc t) {
  return t.basetype == TypeDesc::HALF || t.basetype == TypeDesc::FLOAT || t.basetype == TypeDesc::DOUBLE;
}

bool IsWideIntFormat(TypeDesc t) {
  return t.basetype == TypeDesc::UINT16 || t.basetype == TypeDesc::INT16 || t.basetype == TypeDesc::UINT32 ||
         t.basetype == TypeDesc::INT32;
}

// The storage type a loaded file reports: 8-bit files 6 or 8, 16-bit ones 7, float ones 17.
int TypeForFile(const ImageSpec& spec, bool hasAlpha) {
  if (IsFloatFormat(spec.format)) return BMM_FLOAT_RGBA_32;
  if (IsWideIntFormat(spec.format)) return BMM_TRUE_64;
  return hasAlpha ? BMM_TRUE_32 : BMM_TRUE_24;
}

int AlphaChannelOf(const ImageSpec& spec) {
  if (spec.alpha_channel >= 0 && spec.alpha_channel < spec.nchannels) return spec.alpha_channel;
  if (spec.nchannels == 2) return 1;
  if (spec.nchannels >= 4) return 3;
  return -1;
}

// Spreads interleaved 16-bit samples of any channel count into RGBA colours.
void SpreadChannels(const uint16_t* samples, int nchannels, int alphaChannel, BMM_Color_64* pixels,
                    size_t count) {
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

TypeDesc FileFormatForType(int type) {
  switch (BitsOfType(type)) {
    case 16: return TypeDesc::UINT16;
    case 32: return TypeDesc::HALF;
    default: return TypeDesc::UINT8;
  }
}

}  // namespace

BitmapManager* TheManager = &theManagerObject;

int BitsOfType(int type) {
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

Bitmap::Bitmap(int width, int height, int type, DWORD flags)
    : width_(width), height_(height), type_(type), eightBit_(BitsOfType(type) == 8), flags_(flags),
      pixels_(static_cast<size_t>(width) * static_cast<size_t>(height)) {}

const BMM_Color_64* Bitmap::Row(int y) const {
  if (y < 0 || y >= height_) return nullptr;
  return pixels_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_);
}

BMM_Color_64* Bitmap::MutableRow(int y) {
  if (y < 0 || y >= height_) return nullptr;
  return pixels_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_);
}

namespace {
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
  if (!ptr || pixels < 0 || x < 0 || y < 0 || y >= height_ || x > width_ - pixels) return 0;
  std::copy_n(Row(y) + x, pixels, ptr);
  return 1;
}

int Bitmap::PutPixels(int x, int y, int pixels, const BMM_Color_64* ptr) {
  if (!ptr || pixels < 0 || x < 0 || y < 0 || y >= height_ || x > width_ - pixels) return 0;
  BMM_Color_64* row = MutableRow(y) + x;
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
    if (!(v > 0.0f)) return WORD(0);  // also catches NaN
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
      const BMM_Color_64* src = from->Row(static_cast<int>(static_cast<long long>(y) * from->height_ / height_));
      BMM_Color_64* dst = MutableRow(y);
      for (int x = 0; x < width_; ++x) dst[x] = src[static_cast<long long>(x) * from->width_ / width_];
    }
    QuantizeIfEightBit();
    return TRUE;
  }
  if (operation == COPY_IMAGE_RESIZE_HI_QUALITY) {
    ImageSpec srcSpec(from->width_, from->height_, 4, TypeDesc::UINT16);
    ImageSpec dstSpec(width_, height_, 4, TypeDesc::UINT16);
    srcSpec.alpha_channel = dstSpec.alpha_channel = 3;
    const ImageBuf src(srcSpec, const_cast<BMM_Color_64*>(from->pixels_.data()));
    ImageBuf dst(dstSpec, pixels_.data());
    if (!OIIO::ImageBufAlgo::resize(dst, src)) return FALSE;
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
  if (!bi || std::wstring(bi->Name()).empty()) return BMMRES_BADARGUMENT;
  const std::string path = WideToUtf8(bi->Name());
  auto out = ImageOutput::create(path);
  if (!out) {
    TheManager->SetLastError("no image writer for \"" + path + "\"");
    return BMMRES_NODRIVER;
  }
  openOutputs_.emplace_back(bi->Name());
  return BMMRES_SUCCESS;
}

BMMRES Bitmap::Write(BitmapInfo* bi, DWORD) {
  if (!bi || std::find(openOutputs_.begin(), openOutputs_.end(), bi->Name()) == openOutputs_.end()) {
    TheManager->SetLastError("bitmap output was not opened");
    return BMMRES_BADARGUMENT;
  }
  const std::string path = WideToUtf8(bi->Name());
  auto out = ImageOutput::create(path);
  if (!out) return BMMRES_NODRIVER;
  const bool writeAlpha = HasAlpha() && out->supports("alpha");
  ImageSpec spec(width_, height_, writeAlpha ? 4 : 3, FileFormatForType(type_));
  if (writeAlpha) spec.alpha_channel = 3;
  spec.attribute("oiio:UnassociatedAlpha", 1);
  // The fastest zlib settings lose little size on rendered images and save most of the time.
  spec.attribute("png:compressionLevel", 1);
  spec.attribute("tiff:zipquality", 1);
  if (!out->open(path, spec)) {
    TheManager->SetLastError(out->geterror());
    return BMMRES_IOERROR;
  }
  const bool written = out->write_image(TypeDesc::UINT16, pixels_.data(), sizeof(BMM_Color_64));
  const bool closed = out->close();
  if (!written || !closed) {
    TheManager->SetLastError(out->geterror());
    return BMMRES_IOERROR;
  }
  return BMMRES_SUCCESS;
}

BMMRES Bitmap::Close(BitmapInfo* bi, int) {
  if (!bi) return BMMRES_BADARGUMENT;
  std::erase(openOutputs_, std::wstring(bi->Name()));
  return BMMRES_SUCCESS;
}

// ---------------------------------------------------------------------------------------------
// BitmapManager

const std::string& BitmapManager::LastError() const { return lastErrorOfThread; }
void BitmapManager::SetLastError(std::string text) { lastErrorOfThread = std::move(text); }

Bitmap* BitmapManager::Load(BitmapInfo* bi, BMMRES* status) {
  auto fail = [&](BMMRES code, std::string text) -> Bitmap* {
    lastErrorOfThread = std::move(text);
    if (status) *status = code;
    return nullptr;
  };
  if (!bi) return fail(BMMRES_BADARGUMENT, "no bitmap info");
  const std::string path = WideToUtf8(bi->Name());
  std::error_code ec;
  if (path.empty() || !std::filesystem::is_regular_file(path, ec)) {
    return fail(BMMRES_FILENOTFOUND, "file not found: \"" + path + "\"");
  }
  // Host bitmaps keep straight alpha; the reader must not premultiply.
  ImageSpec config;
  config.attribute("oiio:UnassociatedAlpha", 1);
  auto in = ImageInput::open(path, &config);
  if (!in) return fail(BMMRES_INVALIDFORMAT, "cannot read \"" + path + "\": " + OIIO::geterror());
  const ImageSpec spec = in->spec();
  if (!SizeIsSane(spec.width, spec.height) || spec.nchannels < 1) {
    return fail(BMMRES_BADFILEHEADER, "unusable image size in \"" + path + "\"");
  }
  std::vector<uint16_t> samples(static_cast<size_t>(spec.width) * spec.height * spec.nchannels);
  if (!in->read_image(0, 0, 0, spec.nchannels, TypeDesc::UINT16, samples.data())) {
    return fail(BMMRES_IOERROR, "cannot read \"" + path + "\": " + in->geterror());
  }
  const int alphaChannel = AlphaChannelOf(spec);
  const bool hasAlpha = alphaChannel >= 0;
  auto* bm = new Bitmap(spec.width, spec.height, TypeForFile(spec, hasAlpha), hasAlpha ? MAP_HAS_ALPHA : 0);
  SpreadChannels(samples.data(), spec.nchannels, alphaChannel, bm->pixels_.data(),
                 static_cast<size_t>(spec.width) * static_cast<size_t>(spec.height));
  bi->SetSize(spec.width, spec.height);
  bi->SetType(bm->Type());
  bi->ResetFlags(~0u);
  bi->SetFlags(bm->Flags());
  bi->SetGamma(IsFloatFormat(spec.format) ? 1.0f : 2.2f);
  if (status) *status = BMMRES_SUCCESS;
  return bm;
}

Bitmap* BitmapManager::Create(BitmapInfo* bi) {
  if (!bi || !SizeIsSane(bi->Width(), bi->Height())) {
    lastErrorOfThread = "bitmap size out of range";
    return nullptr;
  }
  return new Bitmap(bi->Width(), bi->Height(), bi->Type(), bi->Flags());
}

// ---------------------------------------------------------------------------------------------
// PBBitmap

BMMRES PBBitmap::Load() {
  if (bm) return BMMRES_SUCCESS;
  BMMRES status = BMMRES_SUCCESS;
  bm = TheManager->Load(&bi, &status);
  return status;
}

void PBBitmap::Close() {
  if (bm) bm->DeleteThis();
  bm = nullptr;
}
