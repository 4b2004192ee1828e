// Host bitmaps: image descriptions, in-memory bitmaps of 64-bit colours and the
// bitmap manager that loads, creates, resizes and writes them.
//
// Pixels are kept as 16 bits per channel whatever the file held; 8-bit files
// widen by c * 257 so that the low byte and the high byte both give back the
// 8-bit value. Float files are clamped to 0..1 on load.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "maxtypes.h"
#include "strclass.h"

typedef int BMMRES;

// Results of the bitmap manager.
#define BMMRES_SUCCESS 0
#define BMMRES_ERRORTAKENCARE 1
#define BMMRES_FILENOTFOUND 2
#define BMMRES_IOERROR 5
#define BMMRES_INVALIDFORMAT 6
#define BMMRES_BADFILEHEADER 13
#define BMMRES_NODRIVER 4
#define BMMRES_NOSUCHFRAME 11
#define BMMRES_MEMORYERROR 3
#define BMMRES_BADARGUMENT 18

// Storage type codes; the bits a code stands for decide the depth of written files.
#define BMM_NO_TYPE 0
#define BMM_LINE_ART 1
#define BMM_PALETTED 2
#define BMM_GRAY_8 3
#define BMM_GRAY_16 4
#define BMM_TRUE_16 5
#define BMM_TRUE_32 6
#define BMM_TRUE_64 7
#define BMM_TRUE_24 8
#define BMM_TRUE_48 9
#define BMM_YUV_422 10
#define BMM_BMP_4 11
#define BMM_PAD_24 12
#define BMM_LOGLUV_32 13
#define BMM_LOGLUV_24 14
#define BMM_LOGLUV_24A 15
#define BMM_REALPIX_32 16
#define BMM_FLOAT_RGBA_32 17

// Bitmap flags.
#define MAP_NOFLAGS 0
#define MAP_HAS_ALPHA 2
#define MAP_ALPHA_PREMULTIPLIED 4

// Frame number for files that hold a single image.
#define BMM_SINGLEFRAME (-2000000)

// Operations of Bitmap::CopyImage.
#define COPY_IMAGE_CROP 0
#define COPY_IMAGE_RESIZE_LO_QUALITY 1
#define COPY_IMAGE_RESIZE_HI_QUALITY 2
#define COPY_IMAGE_USE_CUSTOM 3

struct BMM_Color_64 {
  WORD r = 0, g = 0, b = 0, a = 0;
  BMM_Color_64() = default;
  BMM_Color_64(WORD r_, WORD g_, WORD b_, WORD a_) : r(r_), g(g_), b(b_), a(a_) {}
  bool operator==(const BMM_Color_64& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

struct BMM_Color_fl {
  float r = 0, g = 0, b = 0, a = 0;
  BMM_Color_fl() = default;
  BMM_Color_fl(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}
};

// Description of an image: its file name, size, storage type, flags and gamma.
class BitmapInfo {
 public:
  BitmapInfo() = default;
  explicit BitmapInfo(const MCHAR* name) { SetName(name); }

  const MCHAR* Name() const { return name_.data(); }
  void SetName(const MCHAR* name) { name_ = name; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  WORD SetWidth(WORD w) { width_ = w; return w; }
  WORD SetHeight(WORD h) { height_ = h; return h; }
  // Sizes beyond 65535 are real on this host; the WORD setters stay for source compatibility.
  void SetSize(int w, int h) { width_ = w; height_ = h; }
  int Type() const { return type_; }
  int SetType(int t) { type_ = t; return t; }
  DWORD Flags() const { return flags_; }
  DWORD SetFlags(DWORD f) { flags_ |= f; return flags_; }
  DWORD ResetFlags(DWORD f) { flags_ &= ~f; return flags_; }
  bool TestFlags(DWORD f) const { return (flags_ & f) != 0; }
  float Gamma() const { return gamma_; }
  float SetGamma(float g) { gamma_ = g; return g; }

 private:
  WStr name_;
  int width_ = 0;
  int height_ = 0;
  int type_ = BMM_TRUE_32;
  DWORD flags_ = MAP_NOFLAGS;
  float gamma_ = 1.0f;
};

// An image in memory. Made by the bitmap manager; freed with DeleteThis.
// Storage follows the type code: a bitmap of an 8-bit type holds 8-bit values
// (stored widened, v * 257), so colours put into it are rounded to 8 bits.
// Bits per channel a storage type code stands for: 8, 16 or 32 (float).
int BitsOfType(int type);

class Bitmap {
 public:
  Bitmap(int width, int height, int type, DWORD flags);
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;

  int Width() const { return width_; }
  int Height() const { return height_; }
  int Type() const { return type_; }
  // Bits of each colour component: 8, 16, or 32 for floating-point storage.
  int MaxRGBLevel() const { return BitsOfType(type_); }
  DWORD Flags() const { return flags_; }
  bool HasAlpha() const { return (flags_ & MAP_HAS_ALPHA) != 0; }

  // Read or write `pixels` colours of row y from column x. Return 0 when the run
  // does not lie inside the bitmap (nothing is copied then), else 1.
  int GetLinearPixels(int x, int y, int pixels, BMM_Color_64* ptr) const;
  int PutPixels(int x, int y, int pixels, const BMM_Color_64* ptr);
  int GetPixels(int x, int y, int pixels, BMM_Color_64* ptr) const { return GetLinearPixels(x, y, pixels, ptr); }
  int GetLinearPixels(int x, int y, int pixels, BMM_Color_fl* ptr) const;
  int PutPixels(int x, int y, int pixels, const BMM_Color_fl* ptr);
  // Direct read access for engines that walk whole rows; nullptr outside the bitmap.
  const BMM_Color_64* Row(int y) const;
  void Fill(const BMM_Color_64& c);

  // Copy `from` into this bitmap: crop (0), resize (1 nearest, 2 filtered), or crop (3).
  BOOL CopyImage(const Bitmap* from, int operation, const BMM_Color_64& fillcolor, BitmapInfo* bi = nullptr);

  // Output: open for the file named by bi, write one frame, close.
  BMMRES OpenOutput(BitmapInfo* bi);
  BMMRES Write(BitmapInfo* bi, DWORD frame = static_cast<DWORD>(BMM_SINGLEFRAME));
  BMMRES Close(BitmapInfo* bi, int flag = 0);

  void DeleteThis() { delete this; }

 private:
  friend class BitmapManager;
  BMM_Color_64* MutableRow(int y);
  void QuantizeIfEightBit();
  int width_, height_, type_;
  bool eightBit_;
  DWORD flags_;
  std::vector<BMM_Color_64> pixels_;
  std::vector<std::wstring> openOutputs_;
};

// Loads and creates bitmaps; loads may run on several threads at once.
class BitmapManager {
 public:
  // Loads the file named by bi; fills bi's size, type, flags and gamma.
  Bitmap* Load(BitmapInfo* bi, BMMRES* status = nullptr);
  Bitmap* Load(BitmapInfo& bi, BMMRES* status = nullptr) { return Load(&bi, status); }
  // A new black, transparent bitmap of bi's size, type and flags.
  Bitmap* Create(BitmapInfo* bi);
  Bitmap* Create(BitmapInfo& bi) { return Create(&bi); }
  // Why the calling thread's last load, create or write failed.
  const std::string& LastError() const;
  void SetLastError(std::string text);
};

extern BitmapManager* TheManager;


// A bitmap parameter: the description and, once loaded, the bitmap.
class PBBitmap {
 public:
  PBBitmap() = default;
  explicit PBBitmap(const BitmapInfo& info) : bi(info) {}
  ~PBBitmap() { Close(); }
  PBBitmap(const PBBitmap&) = delete;
  PBBitmap& operator=(const PBBitmap&) = delete;
  // Loads the file named by bi unless it is loaded already; bm stays null when it cannot be read.
  void Load();
  void Close();

  BitmapInfo bi;
  Bitmap* bm = nullptr;
};
