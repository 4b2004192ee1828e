/*
 * Joins bitmaps side by side or stacked, with neighbours overlapping by a joint that is
 * cross-faded. MergeImageFiles wraps MergeAndWrite, turning exceptions into failure statuses.
 * MergeAndWrite loads every file through ForBands, checks the joint against the loaded lengths,
 * calls MergeBitmaps, optionally resamples the result, and writes it. MergeBitmaps sizes the
 * result from JointShrink, gives each strip an offset, and fills it line by line through
 * StripMaker. StripMaker reads the kept part of an image and blends its seams with the pixels the
 * neighbour dropped, weighted by StartSeamWeight and EndSeamWeight. Bitmaps owned here are held in
 * BitmapPtr, so every early return releases them.
 */
#include "engines/image_merge.h"
#include "engines/bitmap_side.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <thread>

#include "util/utf8.h"
#include "util/bands.h"

namespace bvn {
namespace {

// Bitmaps from the manager are released with DeleteThis instead of delete; a null pointer is
// skipped.
struct BitmapDeleter {
  void operator()(Bitmap* bm) const {
    if (bm) bm->DeleteThis();
  }
};
using BitmapPtr = std::unique_ptr<Bitmap, BitmapDeleter>;

// Along is the extent in the joining direction; Across is the other side.
int Along(const Bitmap& bm, bool vertical) { return vertical ? bm.Height() : bm.Width(); }
int Across(const Bitmap& bm, bool vertical) { return vertical ? bm.Width() : bm.Height(); }

// This is a linear mix truncated to an integer. Example: own 1000, neighbour 3000, w 0.25 gives
// 750 + 750 = 1500.
inline WORD Mix(WORD own, WORD neighbour, float w) {
  return static_cast<WORD>(static_cast<float>(own) * (1.0f - w) + static_cast<float>(neighbour) * w);
}

inline void Blend(BMM_Color_64& own, const BMM_Color_64& neighbour, float w) {
  own.r = Mix(own.r, neighbour.r, w);
  own.g = Mix(own.g, neighbour.g, w);
  own.b = Mix(own.b, neighbour.b, w);
  own.a = Mix(own.a, neighbour.a, w);
}

// In Normal and Trim, the first image has no start seam and the last has no end seam. Loop gives
// every image both, and the neighbours wrap around by index modulo n.
bool StartSeamApplies(int i, JointMode mode) { return mode == JointMode::Loop || i >= 1; }
bool EndSeamApplies(int i, int n, JointMode mode) { return mode == JointMode::Loop || i < n - 1; }

// Why the joint cannot be applied to these lengths along, or empty when it can.
std::string JointProblem(const std::vector<int>& lengths, const MergeOptions& options,
                         const std::function<std::string(int)>& nameOf) {
  // A negative joint is rejected before any length is checked.
  if (options.joint < 0) return "joint: " + std::to_string(options.joint) + " is negative";
  const int n = static_cast<int>(lengths.size());
  for (int i = 0; i < n; ++i) {
    // The subtraction is done in 64 bits to match JointShrink. Example: in Normal, a middle image
    // 100 long with joint 60 gives 100 - 120 = -20, so it fails.
    if (int64_t{lengths[i]} - JointShrink(i, n, options.joint, options.mode) <= 0) {
      return "joint: " + std::to_string(options.joint) + " leaves no strip of " + nameOf(i) + " (" +
             std::to_string(lengths[i]) + (options.vertical ? " pixels high)" : " pixels wide)");
    }
  }
  return {};
}

// One row of a bitmap, from column x on, count pixels long, into out.
void ReadRow(Bitmap& bm, int x, int y, int count, BMM_Color_64* out) {
  // Counts of zero or less read nothing, which leaves out unchanged.
  if (count > 0) bm.GetLinearPixels(x, y, count, out);
}

// The strip of image i along one output line: side by side a row y, stacked the
// strip's row r. The seams are clipped to the strip and to the neighbour's extent across.
class StripMaker {
 public:
  StripMaker(const std::vector<Bitmap*>& images, const MergeOptions& o) : images_(images), o_(o) {}

  // Side by side: row y of image i's strip.
  void Row(int i, int y, std::vector<BMM_Color_64>& line) const {
    Bitmap& bm = *images_[i];
    const int n = static_cast<int>(images_.size());
    const int J = o_.joint;
    const int len = static_cast<int>(line.size());
    // The read starts past the pixels this image drops at its start. Only the first image in
    // Normal mode starts at 0.
    ReadRow(bm, JointStartOffset(i, J, o_.mode), y, len, line.data());
    if (J == 0) return;
    std::vector<BMM_Color_64> seam(static_cast<size_t>(J));
    if (StartSeamApplies(i, o_.mode)) {
      Bitmap& prev = *images_[(i + n - 1) % n];
      // A neighbour shorter across than this image has no row y, so those rows keep their own
      // pixels.
      if (y < prev.Height()) {
        // These are the last J pixels of the previous image's row, the band it dropped from its
        // end.
        ReadRow(prev, prev.Width() - J, y, J, seam.data());
        // Blending stops at the strip's length when the strip is shorter than J. The neighbour
        // weighs 0.5 at k 0 and fades toward 0.
        for (int k = 0; k < std::min(J, len); ++k) Blend(line[k], seam[k], StartSeamWeight(k, J));
      }
    }
    if (EndSeamApplies(i, n, o_.mode)) {
      Bitmap& next = *images_[(i + 1) % n];
      if (y < next.Height()) {
        ReadRow(next, 0, y, J, seam.data());
        // Only the strip's last J pixels are blended. Starting k at J - len keeps the index at or
        // above 0 for a strip shorter than J. Example: J 4, len 10 blends line[6..9] with weights
        // 0, 1/32, 1/8 and 9/32.
        for (int k = std::max(0, J - len); k < J; ++k) Blend(line[len - J + k], seam[k], EndSeamWeight(k, J));
      }
    }
  }

  // Stacked: row r of image i's strip, stripRows long.
  void StackedRow(int i, int r, int stripRows, std::vector<BMM_Color_64>& line) const {
    Bitmap& bm = *images_[i];
    const int n = static_cast<int>(images_.size());
    const int J = o_.joint;
    // This reads a full image row, offset by the rows this image drops at its top.
    ReadRow(bm, 0, JointStartOffset(i, J, o_.mode) + r, bm.Width(), line.data());
    if (J == 0) return;
    // Only the strip's first J rows take the start seam.
    if (StartSeamApplies(i, o_.mode) && r < J) {
      Bitmap& prev = *images_[(i + n - 1) % n];
      // Only the columns both images have are blended; the rest keep this image's pixels.
      const int across = std::min(bm.Width(), prev.Width());
      std::vector<BMM_Color_64> seam(static_cast<size_t>(std::max(across, 0)));
      // This is row r of the band the previous image dropped from its bottom.
      ReadRow(prev, 0, prev.Height() - J + r, across, seam.data());
      const float w = StartSeamWeight(r, J);
      for (int x = 0; x < across; ++x) Blend(line[x], seam[x], w);
    }
    // Here k is the position within the end seam. Example: stripRows 50 and J 4 give rows 46 .. 49
    // as k 0 .. 3.
    if (EndSeamApplies(i, n, o_.mode) && r >= stripRows - J) {
      Bitmap& next = *images_[(i + 1) % n];
      const int k = r - stripRows + J;
      const int across = std::min(bm.Width(), next.Width());
      std::vector<BMM_Color_64> seam(static_cast<size_t>(std::max(across, 0)));
      // This is row k of the band the next image dropped from its top.
      ReadRow(next, 0, k, across, seam.data());
      const float w = EndSeamWeight(k, J);
      for (int x = 0; x < across; ++x) Blend(line[x], seam[x], w);
    }
  }

 private:
  // Both members are references, so a StripMaker must not outlive the vector and options it was
  // built from.
  const std::vector<Bitmap*>& images_;
  const MergeOptions& o_;
};

// What a bitmap call's result code means, for the error line.
std::string ResultText(BMMRES status) {
  switch (status) {
    case BMMRES_FILENOTFOUND: return "file not found";
    case BMMRES_IOERROR: return "read or write error";
    case BMMRES_INVALIDFORMAT: return "not an image this host reads";
    case BMMRES_BADFILEHEADER: return "damaged file header";
    case BMMRES_NODRIVER: return "no image driver for this file type";
    case BMMRES_MEMORYERROR: return "out of memory";
    default: return "error " + std::to_string(status);
  }
}

// On failure, error names the file and the manager's result code, and the pointer is null.
BitmapPtr LoadOne(const std::wstring& file, std::string* error) {
  BitmapInfo bi(file.c_str());
  BMMRES status = BMMRES_SUCCESS;
  BitmapPtr bm(TheManager->Load(&bi, &status));
  if (!bm) *error = "cannot load \"" + WideToUtf8(file) + "\": " + ResultText(status);
  return bm;
}

// Decoding dominates; files are read on as many threads as there are cores.
std::vector<BitmapPtr> LoadAll(const std::vector<std::wstring>& files, std::string* error) {
  // Each index has its own slot for bitmap and error, so bands never write to the same element.
  std::vector<BitmapPtr> bitmaps(files.size());
  std::vector<std::string> errors(files.size());
  ForBands(static_cast<int>(files.size()), [&](int begin, int end) {
    for (int i = begin; i < end; ++i) bitmaps[i] = LoadOne(files[i], &errors[i]);
  });
  // The first failure in input order is reported. Returning an empty vector releases every bitmap
  // that did load.
  for (size_t i = 0; i < files.size(); ++i) {
    if (!bitmaps[i]) {
      *error = errors[i];
      return {};
    }
  }
  return bitmaps;
}

}  // namespace

// In 64 bits: twice a joint near INT_MAX does not fit an int, and a wrapped
// shrink would pass the strip check and send reads far past a row.
int64_t JointShrink(int i, int n, int joint, JointMode mode) {
  // Example: three images 100 long, joint 10, Normal: shrinks 10, 20 and 10 leave strips of 90, 80
  // and 90.
  if (mode == JointMode::Normal && (i == 0 || i == n - 1)) return joint;
  return 2 * int64_t{joint};
}

int JointStartOffset(int i, int joint, JointMode mode) {
  return mode == JointMode::Normal && i == 0 ? 0 : joint;
}

float StartSeamWeight(int k, int joint) {
  // Example with joint 4: k 0 gives 0.5, k 1 gives 0.28125, and k 2 gives 0.125.
  const float t = 1.0f - static_cast<float>(k) / static_cast<float>(joint);
  return t * t / 2.0f;
}

float EndSeamWeight(int k, int joint) {
  const float t = static_cast<float>(k) / static_cast<float>(joint);
  return t * t / 2.0f;
}

Bitmap* MergeBitmaps(const std::vector<Bitmap*>& images, const MergeOptions& options, std::string* error) {
  auto fail = [&](std::string text) -> Bitmap* {
    if (error) *error = std::move(text);
    return nullptr;
  };
  if (images.empty()) return fail("no images to merge");
  const bool vertical = options.vertical;
  const int n = static_cast<int>(images.size());
  std::vector<int> lengths;
  for (const Bitmap* bm : images) lengths.push_back(Along(*bm, vertical));
  std::string problem = JointProblem(lengths, options, [](int i) { return "image " + std::to_string(i + 1); });
  if (!problem.empty()) return fail(problem);

  // Where each strip starts along the result, and the result's size.
  std::vector<int> stripLength(n), offset(n);
  // The sum is kept in 64 bits so many long strips cannot overflow before the size check.
  int64_t totalAlong = 0;
  // The result's extent across is that of the widest image.
  int maxAcross = 0;
  for (int i = 0; i < n; ++i) {
    // JointProblem has checked that every strip is at least one pixel long.
    stripLength[i] = static_cast<int>(lengths[i] - JointShrink(i, n, options.joint, options.mode));
    offset[i] = static_cast<int>(totalAlong);
    totalAlong += stripLength[i];
    maxAcross = std::max(maxAcross, Across(*images[i], vertical));
  }
  // The host's bitmaps measure their sides in 16 bits.
  if (totalAlong > kLargestBitmapSide) return fail("merged image too large (" + std::to_string(totalAlong) + " pixels along)");
  BitmapInfo bi;
  // The size check above bounds totalAlong to the value range of WORD.
  bi.SetWidth(static_cast<WORD>(vertical ? maxAcross : totalAlong));
  bi.SetHeight(static_cast<WORD>(vertical ? totalAlong : maxAcross));
  bi.SetType(BMM_TRUE_32);
  bi.SetFlags(MAP_HAS_ALPHA);
  BitmapPtr out(TheManager->Create(&bi));
  if (!out) return fail("cannot create the merged image (out of memory)");

  // Each strip goes straight to its place in the result; lines are independent.
  const StripMaker strips(images, options);
  for (int i = 0; i < n; ++i) {
    Bitmap& bm = *images[i];
    // A stacked strip has one line per kept row; a side-by-side strip has one line per image row.
    const int lines = vertical ? stripLength[i] : bm.Height();
    ForBands(lines, [&](int begin, int end) {
      // Each band has its own buffer, reused for its lines. Its length is the image width when
      // stacked and the strip length side by side.
      std::vector<BMM_Color_64> line(static_cast<size_t>(vertical ? bm.Width() : stripLength[i]));
      for (int l = begin; l < end; ++l) {
        if (vertical) {
          strips.StackedRow(i, l, stripLength[i], line);
          out->PutPixels(0, offset[i] + l, bm.Width(), line.data());
        } else {
          strips.Row(i, l, line);
          out->PutPixels(offset[i], l, stripLength[i], line.data());
        }
      }
    });
  }
  // Release hands the bitmap to the caller, who must free it.
  return out.release();
}

namespace {

Status MergeAndWrite(const std::vector<std::wstring>& inputs, const std::wstring& output,
                          const MergeOptions& options) {
  auto fail = [](std::string text) { return Status::Fail(StatusCode::Failed, std::move(text)); };
  if (inputs.empty()) return fail("no input images");
  // A negative joint is rejected before any file is loaded.
  if (options.joint < 0) return fail("joint: " + std::to_string(options.joint) + " is negative");

  std::string error;
  std::vector<BitmapPtr> owned = LoadAll(inputs, &error);
  // The input list is not empty here, so an empty result can only mean a load failed.
  if (owned.empty()) return fail(error);
  std::vector<Bitmap*> images;
  std::vector<int> lengths;
  for (const auto& bm : owned) {
    images.push_back(bm.get());
    lengths.push_back(Along(*bm, options.vertical));
  }
  // Errors found here name the file in quotes. MergeBitmaps can only say "image N".
  auto quotedName = [&](int i) {
    std::string quoted(1, '"');
    quoted.append(WideToUtf8(inputs[i])).push_back('"');
    return quoted;
  };
  std::string problem = JointProblem(lengths, options, quotedName);
  if (!problem.empty()) return fail(problem);

  BitmapPtr merged(MergeBitmaps(images, options, &error));
  if (!merged) return fail(error);
  // The inputs are freed before resampling allocates a second full-size bitmap.
  owned.clear();  // the inputs are no longer needed

  BitmapPtr result = std::move(merged);
  // Resampling happens only when both sizes are given and at least one differs from the merged
  // size.
  if (options.outWidth > 0 && options.outHeight > 0 &&
      (options.outWidth != result->Width() || options.outHeight != result->Height())) {
    // Larger sizes could not pass the WORD casts below.
    if (options.outWidth > kLargestBitmapSide || options.outHeight > kLargestBitmapSide)
      return fail("output size " + std::to_string(options.outWidth) + " x " + std::to_string(options.outHeight) +
                  " is larger than a bitmap can be (" + std::to_string(kLargestBitmapSide) + " pixels a side)");
    BitmapInfo bi(output.c_str());
    bi.SetWidth(static_cast<WORD>(options.outWidth));
    bi.SetHeight(static_cast<WORD>(options.outHeight));
    bi.SetType(BMM_TRUE_32);
    bi.SetFlags(MAP_HAS_ALPHA);
    BitmapPtr resized(TheManager->Create(&bi));
    if (!resized) return fail("cannot create an output of " + std::to_string(options.outWidth) + " x " +
                              std::to_string(options.outHeight) + " (out of memory)");
    if (!resized->CopyImage(result.get(), COPY_IMAGE_RESIZE_HI_QUALITY, BMM_Color_64())) {
      return fail("cannot resample the merged image");
    }
    result = std::move(resized);
  }

  BitmapInfo target(output.c_str());
  BMMRES status = result->OpenOutput(&target);
  // The write runs only if opening succeeded. Close is called in either case, and the first
  // failing code is reported.
  if (status == BMMRES_SUCCESS) status = result->Write(&target, static_cast<DWORD>(BMM_SINGLEFRAME));
  result->Close(&target);
  if (status != BMMRES_SUCCESS) {
    return fail("cannot write \"" + WideToUtf8(output) + "\": " + ResultText(status));
  }
  return {};
}

}  // namespace

// Loading and joining run on several threads; what any of them throws has been
// handed back to this one, and ends here as a failure: nothing was written yet.
Status MergeImageFiles(const std::vector<std::wstring>& inputs, const std::wstring& output,
                            const MergeOptions& options) {
  // A std::bad_alloc is reported with its own status code; any other std::exception passes its
  // text on.
  try {
    return MergeAndWrite(inputs, output, options);
  } catch (const std::bad_alloc&) {
    return Status::Fail(StatusCode::OutOfMemory, "out of memory");
  } catch (const std::exception& e) {
    return Status::Fail(StatusCode::Failed, e.what());
  }
}

}  // namespace bvn
