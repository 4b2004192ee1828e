/*
 * Turns host bitmaps into layers of a psd::Document. Each bitmap's 64-bit pixels are split into
 * red, green, blue and alpha planes of the document's sample type and handed over as one layer.
 * For 8 and 16 bits, the layer is also alpha-blended over the 16-bit flattened image kept in
 * composite_. Write then passes that image to the document, narrowed to bytes for 8 bits, and
 * writes the file. For this reason, all layers must be added before Write, from the bottom layer
 * up.
 */
#include "psd/psd_document.h"

#include "util/utf8.h"
#include "util/wide_path.h"
#include "util/bands.h"

#include <algorithm>
#include <functional>
#include <thread>

namespace bvn {

namespace {

// Planar samples of one layer in the document's sample type.
template <typename T>
struct LayerPlanes {
  std::array<std::vector<T>, 4> planes;
  // The byte views borrow the vectors, so they are valid only while this LayerPlanes lives, which
  // here is until document_.AddLayer returns.
  std::array<std::span<const std::byte>, 4> Spans() const {
    std::array<std::span<const std::byte>, 4> s;
    for (size_t c = 0; c < 4; ++c) s[c] = std::as_bytes(std::span<const T>(planes[c]));
    return s;
  }
};

// Splits the bitmap's 64-bit colours into planes, each value through toSample.
template <typename T, typename ToSample>
LayerPlanes<T> SplitChannels(Bitmap& bitmap, ToSample toSample) {
  const size_t w = static_cast<size_t>(bitmap.Width());
  LayerPlanes<T> out;
  for (auto& p : out.planes) p.resize(w * static_cast<size_t>(bitmap.Height()));
  // Each band gets its own row buffer and writes only its own rows of the planes, which were sized
  // beforehand.
  ForBands(bitmap.Height(), [&](int y0, int y1) {
    std::vector<BMM_Color_64> row(w);
    for (int y = y0; y < y1; ++y) {
      if (w > 0) bitmap.GetLinearPixels(0, y, static_cast<int>(w), row.data());
      const size_t base = static_cast<size_t>(y) * w;
      for (size_t x = 0; x < w; ++x) {
        out.planes[0][base + x] = toSample(row[x].r);
        out.planes[1][base + x] = toSample(row[x].g);
        out.planes[2][base + x] = toSample(row[x].b);
        out.planes[3][base + x] = toSample(row[x].a);
      }
    }
  });
  return out;
}

}  // namespace

uint32_t PsdBitsOfBitmap(const Bitmap& bitmap) { return static_cast<uint32_t>(bitmap.MaxRGBLevel()); }

// The system code page of this host is UTF-8.
std::string PsdDocument::CodePageName(const std::wstring& name) { return WideToUtf8(name); }

std::u16string PsdDocument::Utf16Name(const std::wstring& name) {
  std::u16string out;
  for (size_t i = 0; i < name.size();) {
    const uint32_t c = NextCodePoint(name, i);
    // Code points above U+FFFF become a surrogate pair. For example, U+1F600 minus 0x10000 is
    // 0xF600: its top ten bits, 0x3D, give 0xD83D, and its low ten bits, 0x200, give 0xDE00.
    if (c < 0x10000) {
      out += static_cast<char16_t>(c);
    } else {
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return out;
}

PsdDocument::PsdDocument(std::wstring fileName, uint32_t width, uint32_t height, uint32_t bits, int zipLevel)
    : fileName_(std::move(fileName)), width_(width), height_(height), bits_(bits),
      document_(width, height, static_cast<int>(bits), zipLevel) {
  // Only 8 and 16 bits keep a composite. It starts zero-filled, and the first layer blends over
  // it. For 32 bits composite_ stays empty.
  if (bits == 8 || bits == 16) {
    for (auto& plane : composite_) plane.assign(size_t{width} * height, 0);
  }
  document_.AddXmpProperty("Creater", "Brivane");
}

psd::Status PsdDocument::AddLayer(Bitmap& bitmap, const std::wstring& name) {
  psd::LayerInput layer;
  layer.codePageName = CodePageName(name);
  layer.unicodeName = Utf16Name(name);
  // The bounds span the bitmap's own size from the origin, even when the bitmap is larger than the
  // canvas.
  layer.bounds = {0, 0, bitmap.Width(), bitmap.Height()};

  if (bits_ == 32) {
    const auto planes = SplitChannels<float>(bitmap, [](WORD c) { return static_cast<float>(c / 65535.0); });
    layer.planes = planes.Spans();
    return document_.AddLayer(layer);
  }
  if (bits_ == 16) {
    const auto planes = SplitChannels<uint16_t>(bitmap, [](WORD c) { return c; });
    CompositeOver(planes.planes, bitmap.Width(), bitmap.Height(), 65535.0f);
    layer.planes = planes.Spans();
    return document_.AddLayer(layer);
  }
  // The high byte for every source: an 8-bit bitmap keeps its value in both bytes,
  // while one the depth table calls 8 bits may hold 16 (48-bit bitmaps), whose low
  // byte is noise.
  const auto planes = SplitChannels<uint8_t>(bitmap, [](WORD c) { return static_cast<uint8_t>(c >> 8); });
  CompositeOver(planes.planes, bitmap.Width(), bitmap.Height(), 255.0f);
  layer.planes = planes.Spans();
  return document_.AddLayer(layer);
}

template <typename T>
void PsdDocument::CompositeOver(const std::array<std::vector<T>, 4>& planes, int w, int h, float alphaMax) {
  // Only the overlap of layer and canvas is blended; for example, a 300 × 200 layer on a 256 × 256
  // canvas blends 256 × 200 pixels. Rows are read at the layer's stride w and written at the
  // canvas's stride.
  const int cw = std::min<int64_t>(w, width_);
  const int ch = std::min<int64_t>(h, height_);
  ForBands(ch, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      const size_t src = static_cast<size_t>(y) * static_cast<size_t>(w);
      const size_t dst = static_cast<size_t>(y) * width_;
      for (int x = 0; x < cw; ++x) {
        // Alpha is scaled to 0..1. For example, an 8-bit alpha of 128 gives about 0.5, so a sample
        // of 200 blended over 100 yields about 150.
        const float a = planes[3][src + x] / alphaMax;
        for (size_t c = 0; c < 3; ++c) {
          uint16_t& out = composite_[c][dst + x];
          out = static_cast<uint16_t>(out * (1.0f - a) + planes[c][src + x] * a);
        }
      }
    }
  });
}

psd::Status PsdDocument::Write() {
  if (bits_ == 16) {
    psd::Status st = document_.SetComposite({std::as_bytes(std::span<const uint16_t>(composite_[0])),
                                             std::as_bytes(std::span<const uint16_t>(composite_[1])),
                                             std::as_bytes(std::span<const uint16_t>(composite_[2]))});
    if (!st) return st;
  } else if (bits_ == 8) {
    std::array<std::vector<uint8_t>, 3> narrow;
    // Each 16-bit value holds an 8-bit result in its low byte, so assigning it to a byte narrows
    // it without loss.
    for (size_t c = 0; c < 3; ++c) narrow[c].assign(composite_[c].begin(), composite_[c].end());
    psd::Status st = document_.SetComposite({std::as_bytes(std::span<const uint8_t>(narrow[0])),
                                             std::as_bytes(std::span<const uint8_t>(narrow[1])),
                                             std::as_bytes(std::span<const uint8_t>(narrow[2]))});
    if (!st) return st;
  }
  // A 32-bit document reaches this point with no composite, so its flattened image is written as
  // zeros.
  return document_.Write(PathFromWide(fileName_));
}

}  // namespace bvn
