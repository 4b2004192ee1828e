// Builds a layered PSD from host bitmaps: each bitmap becomes one layer (bottom
// first) and, for 8 and 16 bits per channel, is composited over the flattened
// image that readers without layer support show.
#pragma once
#include <bitmap.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "psd/psd_writer.h"

namespace bvn {

class PsdDocument {
 public:
  // bits: 8, 16 or 32 per channel; the canvas is width × height.
  PsdDocument(std::wstring fileName, uint32_t width, uint32_t height, uint32_t bits,
              int zipLevel = psd::kDefaultZipLevel);

  // The layer keeps the bitmap's full size; only the part inside the canvas is composited.
  psd::Status AddLayer(Bitmap& bitmap, const std::wstring& name);
  psd::Status Write();

  // The layer name as the system code page spells it, and as UTF-16 for the Unicode name block.
  static std::string CodePageName(const std::wstring& name);
  static std::u16string Utf16Name(const std::wstring& name);

 private:
  // Composites a layer's planes (w × h, alpha full at alphaMax) over the flattened image.
  template <typename T>
  void CompositeOver(const std::array<std::vector<T>, 4>& planes, int w, int h, float alphaMax);

  std::wstring fileName_;
  uint32_t width_, height_, bits_;
  // Flattened red, green, blue; 8-bit samples live in the low byte when bits is 8.
  std::array<std::vector<uint16_t>, 3> composite_;
  psd::Document document_;
};

// Bits per channel of a host bitmap for the document: 8, 16 or 32.
uint32_t PsdBitsOfBitmap(const Bitmap& bitmap);

}  // namespace bvn
