// The host's image library over OpenImageIO: file reads and writes and the filtered resize.
// It is a library of its own because mapping OpenImageIO and everything it links costs a
// program about 200 ms at start; host_geom opens it on the first image call instead.
// Nothing thrown may leave through the C table, so every entry catches.
#include "imageio_api.h"

#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imagebufalgo.h>
#include <OpenImageIO/imageio.h>

#include <exception>
#include <memory>
#include <string>

using OIIO::ImageBuf;
using OIIO::ImageInput;
using OIIO::ImageOutput;
using OIIO::ImageSpec;
using OIIO::TypeDesc;

struct BvnImageReader {
  std::unique_ptr<ImageInput> input;
  ImageSpec spec;
};

namespace {

thread_local std::string lastErrorOfThread;

int Fail(std::string text) {
  lastErrorOfThread = std::move(text);
  return 0;
}

// Catches whatever the body throws and turns it into the thread's error and `onError`.
template <typename Result, typename Body>
Result Guarded(Result onError, Body body) {
  try {
    return body();
  } catch (const std::exception& e) {
    lastErrorOfThread = e.what();
  } catch (...) {
    lastErrorOfThread = "unknown error in the image library";
  }
  return onError;
}

int SampleKindOf(TypeDesc t) {
  switch (t.basetype) {
    case TypeDesc::HALF:
    case TypeDesc::FLOAT:
    case TypeDesc::DOUBLE:
      return BVN_SAMPLES_FLOAT;
    case TypeDesc::UINT16:
    case TypeDesc::INT16:
    case TypeDesc::UINT32:
    case TypeDesc::INT32:
      return BVN_SAMPLES_16BIT;
    default:
      return BVN_SAMPLES_8BIT;
  }
}

TypeDesc FileFormatOf(int sampleKind) {
  switch (sampleKind) {
    case BVN_SAMPLES_16BIT: return TypeDesc::UINT16;
    case BVN_SAMPLES_FLOAT: return TypeDesc::HALF;
    default: return TypeDesc::UINT8;
  }
}

// Files that name no alpha channel still carry one in the usual places.
int AlphaChannelOf(const ImageSpec& spec) {
  if (spec.alpha_channel >= 0 && spec.alpha_channel < spec.nchannels) return spec.alpha_channel;
  if (spec.nchannels == 2) return 1;
  if (spec.nchannels >= 4) return 3;
  return -1;
}

const char* LastError() { return lastErrorOfThread.c_str(); }

BvnImageReader* OpenReader(const char* path, BvnImageHeader* header) {
  return Guarded<BvnImageReader*>(nullptr, [&]() -> BvnImageReader* {
    if (!path || !header) return Fail("no file name"), nullptr;
    ImageSpec config;
    config.attribute("oiio:UnassociatedAlpha", 1);
    auto input = ImageInput::open(path, &config);
    if (!input) return Fail(OIIO::geterror()), nullptr;
    auto reader = std::make_unique<BvnImageReader>();
    reader->spec = input->spec();
    reader->input = std::move(input);
    const ImageSpec& spec = reader->spec;
    *header = BvnImageHeader{spec.width, spec.height, spec.nchannels, AlphaChannelOf(spec), SampleKindOf(spec.format)};
    return reader.release();
  });
}

int ReadSamples16(BvnImageReader* reader, uint16_t* samples, size_t sampleCount) {
  return Guarded(0, [&] {
    if (!reader || !samples) return Fail("no reader or no buffer");
    const ImageSpec& spec = reader->spec;
    if (spec.width <= 0 || spec.height <= 0 || spec.nchannels <= 0 ||
        sampleCount / static_cast<size_t>(spec.nchannels) / static_cast<size_t>(spec.width) !=
            static_cast<size_t>(spec.height) ||
        sampleCount % (static_cast<size_t>(spec.nchannels) * static_cast<size_t>(spec.width)) != 0) {
      return Fail("the buffer does not fit the image");
    }
    if (!reader->input->read_image(0, 0, 0, spec.nchannels, TypeDesc::UINT16, samples)) {
      return Fail(reader->input->geterror());
    }
    return 1;
  });
}

void CloseReader(BvnImageReader* reader) { delete reader; }

int HasWriter(const char* path) {
  return Guarded(0, [&] {
    if (!path || !ImageOutput::create(path)) return Fail(OIIO::geterror());
    return 1;
  });
}

int WriteRgba16(const char* path, const uint16_t* rgba, int width, int height, int withAlpha, int sampleKind) {
  return Guarded(static_cast<int>(BVN_WRITE_IO_ERROR), [&]() -> int {
    if (!path || !rgba || width <= 0 || height <= 0) return Fail("nothing to write"), BVN_WRITE_IO_ERROR;
    auto out = ImageOutput::create(path);
    if (!out) return Fail("no image writer for \"" + std::string(path) + "\""), BVN_WRITE_NO_WRITER;
    const bool writeAlpha = withAlpha && out->supports("alpha");
    ImageSpec spec(width, height, writeAlpha ? 4 : 3, FileFormatOf(sampleKind));
    if (writeAlpha) spec.alpha_channel = 3;
    spec.attribute("oiio:UnassociatedAlpha", 1);
    // The fastest zlib settings lose little size on rendered images and save most of the time.
    spec.attribute("png:compressionLevel", 1);
    spec.attribute("tiff:zipquality", 1);
    if (!out->open(path, spec)) return Fail(out->geterror()), BVN_WRITE_IO_ERROR;
    // The source stays RGBA whatever the file keeps; the stride skips alpha when it is dropped.
    const bool written = out->write_image(TypeDesc::UINT16, rgba, 4 * sizeof(uint16_t));
    const bool closed = out->close();
    if (!written || !closed) return Fail(out->geterror()), BVN_WRITE_IO_ERROR;
    return BVN_WRITE_OK;
  });
}

int ResizeRgba16(const uint16_t* source, int sourceWidth, int sourceHeight, uint16_t* target, int targetWidth,
                 int targetHeight) {
  return Guarded(0, [&] {
    if (!source || !target || sourceWidth <= 0 || sourceHeight <= 0 || targetWidth <= 0 || targetHeight <= 0) {
      return Fail("nothing to resize");
    }
    ImageSpec sourceSpec(sourceWidth, sourceHeight, 4, TypeDesc::UINT16);
    ImageSpec targetSpec(targetWidth, targetHeight, 4, TypeDesc::UINT16);
    sourceSpec.alpha_channel = targetSpec.alpha_channel = 3;
    const ImageBuf from(sourceSpec, const_cast<uint16_t*>(source));
    ImageBuf to(targetSpec, target);
    if (!OIIO::ImageBufAlgo::resize(to, from)) return Fail(to.geterror());
    return 1;
  });
}

constexpr BvnImageIoTable kTable = {
    BVN_IMAGEIO_ABI_VERSION, LastError, OpenReader, ReadSamples16, CloseReader, HasWriter, WriteRgba16, ResizeRgba16,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const BvnImageIoTable* BvnGetImageIoTable() { return &kTable; }
