// The host's image library (libhost_imageio.so) as seen by the bitmap manager: one C table
// of functions, so that only plain data crosses between the two libraries and the table can
// be looked up with a single dlsym.
//
// Pixels cross as 16-bit samples. Texts cross as UTF-8 paths in and, on failure, a message
// of the calling thread that stays valid until that thread's next call into the table.
#pragma once
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Raised whenever a function's meaning or the table's layout changes.
#define BVN_IMAGEIO_ABI_VERSION 1
#define BVN_IMAGEIO_ENTRY_POINT "BvnGetImageIoTable"
#define BVN_IMAGEIO_LIBRARY_NAME "libhost_imageio.so"

// What a file stores per sample.
enum BvnSampleKind { BVN_SAMPLES_8BIT = 0, BVN_SAMPLES_16BIT = 1, BVN_SAMPLES_FLOAT = 2 };

// Results of writeRgba16.
enum BvnWriteResult { BVN_WRITE_OK = 0, BVN_WRITE_NO_WRITER = 1, BVN_WRITE_IO_ERROR = 2 };

typedef struct BvnImageReader BvnImageReader;

typedef struct BvnImageHeader {
  int width;
  int height;
  int channels;
  int alphaChannel;  // -1 when the file has none
  int sampleKind;    // a BvnSampleKind
} BvnImageHeader;

typedef struct BvnImageIoTable {
  int abiVersion;
  // The calling thread's message for its last failed call.
  const char* (*lastError)(void);

  // Opens a file and reads its header; alpha stays straight (never premultiplied).
  // Null on failure. The reader must be closed.
  BvnImageReader* (*openReader)(const char* path, BvnImageHeader* header);
  // Reads the whole image as interleaved 16-bit samples: exactly
  // width * height * channels of them, or 0 is returned and nothing is promised.
  int (*readSamples16)(BvnImageReader* reader, uint16_t* samples, size_t sampleCount);
  void (*closeReader)(BvnImageReader* reader);

  // Whether a writer exists for the file name (chosen by its extension).
  int (*hasWriter)(const char* path);
  // Writes rows of RGBA 16-bit colours (4 samples per pixel, no padding) to a file with
  // 8-bit, 16-bit or half-float samples (a BvnSampleKind). Alpha is written when asked
  // and the format can carry it. Returns a BvnWriteResult.
  int (*writeRgba16)(const char* path, const uint16_t* rgba, int width, int height, int withAlpha,
                     int sampleKind);

  // Filtered resize of RGBA 16-bit colours, alpha in the fourth sample. 1 on success.
  int (*resizeRgba16)(const uint16_t* source, int sourceWidth, int sourceHeight, uint16_t* target,
                      int targetWidth, int targetHeight);
} BvnImageIoTable;

// The library's single export, looked up by BVN_IMAGEIO_ENTRY_POINT.
const BvnImageIoTable* BvnGetImageIoTable(void);
typedef const BvnImageIoTable* (*BvnGetImageIoTableFn)(void);

#ifdef __cplusplus
}
#endif
