// Layered PSD writer: planar channels in, one RGB document out.
//
// Layers are compressed as they are added (ZIP, no prediction, one zlib stream
// per channel, the four channels in parallel), so only compressed data is held
// until the file is written. Samples are given in host byte order and written
// big-endian as the format requires.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "engines/status.h"

namespace bvn::psd {

// Bits per channel a document can hold: 8 (uint8_t samples), 16 (uint16_t) or 32 (float).
bool IsSupportedDepth(int bits);

// The format caps documents, and each layer, at this many pixels a side.
constexpr int64_t kMaxSide = 30000;

// Failures name the part of the file or the call that failed in the status's detail.
using bvn::Status;
using bvn::StatusCode;
inline Status Failure(const std::string& section, const std::string& message,
                      StatusCode code = StatusCode::Failed) {
  return Status::Fail(code, section + ": " + message);
}

struct LayerBounds {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int64_t Width() const { return int64_t{right} - left; }
  int64_t Height() const { return int64_t{bottom} - top; }
};

// One layer: its names and four planes red, green, blue, alpha, each Width() × Height()
// samples of the document's depth, rows top to bottom.
struct LayerInput {
  std::string codePageName;   // the Pascal name, in the system code page
  std::u16string unicodeName; // written as well, so non-ASCII names survive in every reader
  LayerBounds bounds;
  std::array<std::span<const std::byte>, 4> planes;
};

// zlib level used for channels unless the caller chooses; picked by measurement on
// 4096 x 4096 render-like layers (bench/images.cpp): levels 3 and 6 took 1.4x and 2x the
// time of level 1 for files within 3% of its size. 16- and 32-bit channels are also
// run-length coded (see psd_writer.cpp).
constexpr int kDefaultZipLevel = 1;

class Document {
 public:
  // width, height > 0; bits as IsSupportedDepth. Invalid values make every later call fail.
  Document(uint32_t width, uint32_t height, int bits, int zipLevel = kDefaultZipLevel);

  uint32_t Width() const { return width_; }
  uint32_t Height() const { return height_; }
  int Bits() const { return bits_; }

  // Adds a property in the xmp namespace to the document's metadata.
  void AddXmpProperty(std::string name, std::string value);
  // Compresses the layer's channels at once; the planes are not kept.
  Status AddLayer(const LayerInput& layer);
  // The flattened red, green and blue planes, Width() × Height() samples each; zeros if never set.
  Status SetComposite(const std::array<std::span<const std::byte>, 3>& planes);

  Status Write(const std::filesystem::path& file) const;
  size_t LayerCount() const { return layers_.size(); }

 private:
  struct CompressedLayer {
    std::string codePageName;
    std::u16string unicodeName;
    LayerBounds bounds;
    std::array<std::vector<uint8_t>, 4> channels;  // zlib streams
  };
  friend class Sections;

  uint32_t width_, height_;
  int bits_;
  int zipLevel_;
  bool valid_;
  std::vector<std::pair<std::string, std::string>> xmp_;
  std::vector<CompressedLayer> layers_;
  std::array<std::vector<uint8_t>, 3> composite_;  // already big-endian
};

}  // namespace bvn::psd
