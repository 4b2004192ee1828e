// The PSD file layout, one function per section of the format:
//   header · colour mode data · image resources · layer and mask information · image data
// All numbers are big-endian. Each section reports failures under its own name.
#include "psd/psd_writer.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace bvn::psd {
namespace {

constexpr uint16_t kColourModeRgb = 3;
constexpr uint16_t kCompressionRaw = 0;
constexpr uint16_t kCompressionZip = 2;
constexpr uint16_t kXmpResourceId = 1060;
constexpr int16_t kChannelIds[4] = {0, 1, 2, -1};  // red, green, blue, transparency

// --- byte order ------------------------------------------------------------------------------

// Copies samples of `bytesPerSample` bytes into big-endian order.
std::vector<uint8_t> ToBigEndian(std::span<const std::byte> samples, int bytesPerSample) {
  std::vector<uint8_t> out(samples.size());
  const auto* in = reinterpret_cast<const uint8_t*>(samples.data());
  if (bytesPerSample == 1 || std::endian::native == std::endian::big) {
    std::memcpy(out.data(), in, samples.size());
  } else if (bytesPerSample == 2) {
    for (size_t i = 0; i + 1 < samples.size(); i += 2) {
      out[i] = in[i + 1];
      out[i + 1] = in[i];
    }
  } else {
    for (size_t i = 0; i + 3 < samples.size(); i += 4) {
      out[i] = in[i + 3];
      out[i + 1] = in[i + 2];
      out[i + 2] = in[i + 1];
      out[i + 3] = in[i];
    }
  }
  return out;
}

// Appends big-endian numbers and raw bytes to a growing buffer.
class BigEndianBuffer {
 public:
  void U8(uint8_t v) { bytes_.push_back(v); }
  void U16(uint16_t v) { U8(uint8_t(v >> 8)); U8(uint8_t(v)); }
  void I16(int16_t v) { U16(static_cast<uint16_t>(v)); }
  void U32(uint32_t v) { U16(uint16_t(v >> 16)); U16(uint16_t(v)); }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void F32(float v) { U32(std::bit_cast<uint32_t>(v)); }
  void Tag(const char (&four)[5]) { Bytes(four, 4); }
  void Bytes(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    bytes_.insert(bytes_.end(), b, b + n);
  }
  void Bytes(const std::vector<uint8_t>& v) { bytes_.insert(bytes_.end(), v.begin(), v.end()); }
  void PadTo(size_t multiple, size_t from = 0) {
    while ((bytes_.size() - from) % multiple) U8(0);
  }
  size_t Size() const { return bytes_.size(); }
  const std::vector<uint8_t>& Data() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

size_t PaddedTo(size_t n, size_t multiple) { return (n + multiple - 1) / multiple * multiple; }

// --- compression -----------------------------------------------------------------------------

// Deep samples are run-length coded: their low bytes are mostly noise in renders, where
// string matching costs three times the time of run-length coding for under 1% of size
// (measured on 4096 x 4096 channels); 8-bit samples gain a fifth from matching.
int StrategyForSampleSize(int bytesPerSample) { return bytesPerSample == 1 ? Z_DEFAULT_STRATEGY : Z_RLE; }

std::vector<uint8_t> Deflate(const uint8_t* data, size_t size, int level, int strategy) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, 15, 8, strategy) != Z_OK) return {};
  std::vector<uint8_t> out(deflateBound(&z, static_cast<uLong>(size)));
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&z, Z_FINISH);
  const size_t written = z.total_out;
  deflateEnd(&z);
  if (result != Z_STREAM_END) return {};
  out.resize(written);
  out.shrink_to_fit();
  return out;
}

// One zlib stream per channel; channels run on their own threads, since a single
// stream cannot be split and a layer has four of them.
std::array<std::vector<uint8_t>, 4> CompressChannels(const std::array<std::span<const std::byte>, 4>& planes,
                                                     int bytesPerSample, int level) {
  std::array<std::vector<uint8_t>, 4> out;
  const int strategy = StrategyForSampleSize(bytesPerSample);
  auto compressOne = [&](size_t c) {
    if (bytesPerSample == 1 || std::endian::native == std::endian::big) {
      out[c] = Deflate(reinterpret_cast<const uint8_t*>(planes[c].data()), planes[c].size(), level, strategy);
    } else {
      const std::vector<uint8_t> be = ToBigEndian(planes[c], bytesPerSample);
      out[c] = Deflate(be.data(), be.size(), level, strategy);
    }
  };
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
  std::atomic<size_t> next{0};
  // What a thread throws (an allocation failing, say) would end the process from
  // that thread: each one keeps the first failure for the caller instead.
  std::exception_ptr failure;
  std::mutex failureLock;
  auto worker = [&] {
    try {
      for (size_t c = next++; c < 4; c = next++) compressOne(c);
    } catch (...) {
      std::lock_guard<std::mutex> hold(failureLock);
      if (!failure) failure = std::current_exception();
      next = 4;  // the others stop after their channel
    }
  };
  std::vector<std::thread> pool;
  try {
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(worker);
  } catch (const std::system_error&) {
    // No more threads to be had: the ones started and this one share the channels.
  }
  worker();
  for (auto& t : pool) t.join();
  if (failure) std::rethrow_exception(failure);
  return out;
}

// --- file ------------------------------------------------------------------------------------

// Windows names files in UTF-16: the wide call reaches every name, whatever the code page.
FILE* OpenForWriting(const std::filesystem::path& path) {
#ifdef _WIN32
  return _wfopen(path.c_str(), L"wb");
#else
  return std::fopen(path.c_str(), "wb");
#endif
}

// A path for a message: UTF-8 whatever the platform (a narrow path on Windows would go
// through the code page, and fail for a name outside it).
std::string DisplayName(const std::filesystem::path& path) {
  const std::u8string name = path.u8string();
  return std::string(name.begin(), name.end());
}

// The output file. Its failures are printed as the host's file layer prints them and
// remembered, so a caller can still report the section that failed.
class NativeFile {
 public:
  explicit NativeFile(const std::filesystem::path& target) : target_(target) {
    temp_ = target;
    temp_ += ".partial";
    // Never over a folder, a device or anything else that is not a file.
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(target, ec);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
      std::printf("***ERROR*** [NativeFile] \"%s\" exists and is not a file.\n", DisplayName(target).c_str());
      std::fflush(stdout);
      return;
    }
    file_ = OpenForWriting(temp_);
    if (!file_) {
      std::printf("***ERROR*** [NativeFile] Cannot obtain handle for file \"%s\".\n", DisplayName(target).c_str());
      std::fflush(stdout);
      return;
    }
    std::setvbuf(file_, nullptr, _IOFBF, 1 << 20);
  }
  ~NativeFile() {
    if (file_) std::fclose(file_);
    if (!committed_) {
      std::error_code ec;
      std::filesystem::remove(temp_, ec);
    }
  }
  bool IsOpen() const { return file_ != nullptr; }

  bool Write(const void* data, size_t size) {
    if (!file_) return false;
    if (size && std::fwrite(data, 1, size, file_) != size) {
      std::printf("***ERROR*** [NativeFile] Cannot write %u bytes at file position %llu asynchronously.\n",
                  static_cast<unsigned>(size), static_cast<unsigned long long>(position_));
      std::fflush(stdout);
      return false;
    }
    position_ += size;
    return true;
  }
  bool Write(const std::vector<uint8_t>& v) { return Write(v.data(), v.size()); }
  bool Write(const BigEndianBuffer& b) { return Write(b.Data()); }
  bool WriteZeros(uint64_t count) {
    static const std::vector<uint8_t> zeros(1 << 16, 0);
    while (count) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(count, zeros.size()));
      if (!Write(zeros.data(), n)) return false;
      count -= n;
    }
    return true;
  }
  uint64_t Position() const { return position_; }

  // Closes the file and puts it in place of the target; the target is untouched on failure.
  bool Commit() {
    if (!file_) return false;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!closed) {
      std::printf("***ERROR*** [NativeFile] Cannot close handle.\n");
      std::fflush(stdout);
      return false;
    }
    std::error_code ec;
    std::filesystem::rename(temp_, target_, ec);
    if (ec) {
      std::printf("***ERROR*** [NativeFile] Cannot obtain handle for file \"%s\".\n", DisplayName(target_).c_str());
      std::fflush(stdout);
      return false;
    }
    committed_ = true;
    return true;
  }

 private:
  std::filesystem::path target_, temp_;
  std::FILE* file_ = nullptr;
  uint64_t position_ = 0;
  bool committed_ = false;
};

std::string XmlEscaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// The Pascal name holds at most 255 bytes; cut on a character boundary of the code page.
std::string PascalName(const std::string& name) {
  if (name.size() <= 255) return name;
  size_t n = 255;
  while (n > 0 && (static_cast<uint8_t>(name[n]) & 0xC0) == 0x80) --n;
  return name.substr(0, n);
}

}  // namespace

bool IsSupportedDepth(int bits) { return bits == 8 || bits == 16 || bits == 32; }

// --- document --------------------------------------------------------------------------------

Document::Document(uint32_t width, uint32_t height, int bits, int zipLevel)
    : width_(width), height_(height), bits_(bits), zipLevel_(std::clamp(zipLevel, 0, 9)),
      valid_(width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide && IsSupportedDepth(bits)) {}

void Document::AddXmpProperty(std::string name, std::string value) {
  xmp_.emplace_back(std::move(name), std::move(value));
}

Status Document::AddLayer(const LayerInput& layer) {
  if (!valid_) return Failure("AddLayer", "invalid document size or depth");
  const LayerBounds& b = layer.bounds;
  if (b.Width() <= 0 || b.Height() <= 0 || b.Width() > kMaxSide || b.Height() > kMaxSide) {
    return Failure("AddLayer", "layer bounds out of range");
  }
  const size_t expected = static_cast<size_t>(b.Width() * b.Height()) * static_cast<size_t>(bits_ / 8);
  for (const auto& plane : layer.planes) {
    if (plane.size() != expected) return Failure("AddLayer", "channel plane size does not match the bounds");
  }
  try {
    CompressedLayer out{layer.codePageName, layer.unicodeName, b, CompressChannels(layer.planes, bits_ / 8, zipLevel_)};
    for (const auto& c : out.channels) {
      if (c.empty()) return Failure("AddLayer", "zlib compression failed");
    }
    layers_.push_back(std::move(out));
  } catch (const std::bad_alloc&) {
    return Failure("AddLayer", "out of memory while compressing the channels");
  }
  return {};
}

Status Document::SetComposite(const std::array<std::span<const std::byte>, 3>& planes) {
  if (!valid_) return Failure("SetComposite", "invalid document size or depth");
  const size_t expected = size_t{width_} * height_ * static_cast<size_t>(bits_ / 8);
  for (size_t c = 0; c < 3; ++c) {
    if (planes[c].size() != expected) return Failure("SetComposite", "plane size does not match the canvas");
  }
  for (size_t c = 0; c < 3; ++c) composite_[c] = ToBigEndian(planes[c], bits_ / 8);
  return {};
}

// The five sections of the file, in file order.
class Sections {
 public:
  Sections(const Document& doc, NativeFile& file) : doc_(doc), file_(file) {}

  Status WriteHeader() {
    BigEndianBuffer b;
    b.Tag("8BPS");
    b.U16(1);  // version: PSD, not PSB
    for (int i = 0; i < 6; ++i) b.U8(0);
    b.U16(3);  // the merged image holds red, green and blue
    b.U32(doc_.height_);
    b.U32(doc_.width_);
    b.U16(static_cast<uint16_t>(doc_.bits_));
    b.U16(kColourModeRgb);
    return Put("WriteHeader", b);
  }

  // RGB needs no colour table; 32-bit documents carry neutral HDR toning and alpha settings.
  Status WriteColourModeData() {
    BigEndianBuffer data;
    if (doc_.bits_ == 32) {
      data.Tag("hdrt");
      data.U32(13);
      data.U32(1);      // version
      data.F32(1.0f);   // gamma
      data.F32(0.0f);   // exposure
      data.U8(0);       // no highlight compression
      data.PadTo(2);
      data.Tag("hdra");
      data.U32(6);
      data.U32(1);  // version
      data.U16(0);  // alpha as stored
    }
    BigEndianBuffer b;
    b.U32(static_cast<uint32_t>(data.Size()));
    b.Bytes(data.Data());
    return Put("WriteColourModeData", b);
  }

  Status WriteImageResources() {
    const std::string xmp = XmpPacket();
    BigEndianBuffer block;
    block.Tag("8BIM");
    block.U16(kXmpResourceId);
    block.U16(0);  // empty Pascal name, padded to even
    block.U32(static_cast<uint32_t>(xmp.size()));
    block.Bytes(xmp.data(), xmp.size());
    block.PadTo(2);
    BigEndianBuffer b;
    b.U32(static_cast<uint32_t>(block.Size()));
    b.Bytes(block.Data());
    return Put("WriteImageResources", b);
  }

  // 8-bit layers go in the layer info; 16- and 32-bit ones in an "Lr16"/"Lr32" block
  // after an empty layer info, as the format prescribes for those depths.
  Status WriteLayerAndMaskInfo() {
    const char* section = "WriteLayerAndMaskInfo";
    std::vector<std::vector<uint8_t>> records;
    size_t layerInfoSize = 2;
    for (const auto& layer : doc_.layers_) {
      records.push_back(LayerRecord(layer));
      layerInfoSize += records.back().size();
      for (const auto& c : layer.channels) layerInfoSize += 2 + c.size();
    }
    const size_t padded = PaddedTo(layerInfoSize, 4);
    const bool deep = doc_.bits_ != 8;
    const uint64_t sectionSize = deep ? 4 + 4 + 12 + padded : 4 + padded + 4;
    if (sectionSize > UINT32_MAX) return Failure(section, "layer data exceeds the 4 GB a PSD file can hold");

    BigEndianBuffer head;
    head.U32(static_cast<uint32_t>(sectionSize));
    if (deep) {
      head.U32(0);  // empty layer info
      head.U32(0);  // no global layer mask
      head.Tag("8BIM");
      head.Tag(doc_.bits_ == 16 ? "Lr16" : "Lr32");
    }
    head.U32(static_cast<uint32_t>(padded));
    head.I16(static_cast<int16_t>(doc_.layers_.size()));
    for (const auto& r : records) head.Bytes(r);
    if (!file_.Write(head)) return Failure(section, "cannot write the layer records");

    for (const auto& layer : doc_.layers_) {
      for (const auto& c : layer.channels) {
        BigEndianBuffer code;
        code.U16(kCompressionZip);
        if (!file_.Write(code) || !file_.Write(c)) return Failure(section, "cannot write channel data");
      }
    }
    BigEndianBuffer tail;
    for (size_t i = layerInfoSize; i < padded; ++i) tail.U8(0);
    if (!deep) tail.U32(0);  // no global layer mask
    return Put(section, tail);
  }

  // The flattened image, raw: red, green, blue planes; zeros where no composite was given.
  Status WriteImageData() {
    const char* section = "WriteImageData";
    BigEndianBuffer b;
    b.U16(kCompressionRaw);
    if (!file_.Write(b)) return Failure(section, "cannot write the compression code");
    const uint64_t planeBytes = uint64_t{doc_.width_} * doc_.height_ * static_cast<uint64_t>(doc_.bits_ / 8);
    for (const auto& plane : doc_.composite_) {
      const bool ok = plane.empty() ? file_.WriteZeros(planeBytes) : file_.Write(plane);
      if (!ok) return Failure(section, "cannot write the merged image");
    }
    return {};
  }

 private:
  Status Put(const char* section, const BigEndianBuffer& b) {
    if (!file_.Write(b)) return Failure(section, "cannot write " + std::to_string(b.Size()) + " bytes");
    return {};
  }

  std::string XmpPacket() const {
    std::string props;
    for (const auto& [name, value] : doc_.xmp_) {
      props += "   <xmp:" + name + ">" + XmlEscaped(value) + "</xmp:" + name + ">\n";
    }
    return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
           " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
           "  <rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n" +
           props +
           "  </rdf:Description>\n"
           " </rdf:RDF>\n"
           "</x:xmpmeta>\n"
           "<?xpacket end=\"w\"?>";
  }

  static std::vector<uint8_t> LayerRecord(const Document::CompressedLayer& layer) {
    BigEndianBuffer b;
    b.I32(layer.bounds.top);
    b.I32(layer.bounds.left);
    b.I32(layer.bounds.bottom);
    b.I32(layer.bounds.right);
    b.U16(4);
    for (size_t c = 0; c < 4; ++c) {
      b.I16(kChannelIds[c]);
      b.U32(static_cast<uint32_t>(2 + layer.channels[c].size()));
    }
    b.Tag("8BIM");
    b.Tag("norm");
    b.U8(255);  // opacity
    b.U8(0);    // base clipping
    b.U8(0);    // visible, unprotected
    b.U8(0);    // filler

    BigEndianBuffer extra;
    extra.U32(0);  // no layer mask
    extra.U32(0);  // no blending ranges
    const std::string name = PascalName(layer.codePageName);
    extra.U8(static_cast<uint8_t>(name.size()));
    extra.Bytes(name.data(), name.size());
    extra.PadTo(4);
    extra.Tag("8BIM");
    extra.Tag("luni");
    const size_t luniSize = PaddedTo(4 + 2 * layer.unicodeName.size(), 4);
    extra.U32(static_cast<uint32_t>(luniSize));
    const size_t luniStart = extra.Size();
    extra.U32(static_cast<uint32_t>(layer.unicodeName.size()));
    for (char16_t ch : layer.unicodeName) extra.U16(static_cast<uint16_t>(ch));
    extra.PadTo(4, luniStart);

    b.U32(static_cast<uint32_t>(extra.Size()));
    b.Bytes(extra.Data());
    return b.Data();
  }

  const Document& doc_;
  NativeFile& file_;
};

Status Document::Write(const std::filesystem::path& path) const {
  if (!valid_) return Failure("Write", "invalid document size or depth");
  NativeFile file(path);
  if (!file.IsOpen()) return Failure("Write", "cannot create \"" + path.string() + "\"", StatusCode::FileError);
  Sections s(*this, file);
  for (Status (Sections::*step)() : {&Sections::WriteHeader, &Sections::WriteColourModeData,
                                     &Sections::WriteImageResources, &Sections::WriteLayerAndMaskInfo,
                                     &Sections::WriteImageData}) {
    Status st = (s.*step)();
    if (!st) return st;
  }
  if (!file.Commit()) return Failure("Write", "cannot close \"" + path.string() + "\"", StatusCode::FileError);
  return {};
}

}  // namespace bvn::psd
