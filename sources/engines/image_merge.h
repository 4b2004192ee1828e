// Joins images side by side or stacked into one image.
//
// Neighbours may overlap by `joint` pixels along the joining direction: each image
// loses that band at its shared ends and the remaining seam is cross-faded with the
// neighbour's pixels, the neighbour weighing (1 - k/J)²/2 at the start seam and
// (k/J)²/2 at the end seam. #normal keeps the outer ends of the first and last
// image, #trim crops them too, #loop also blends them with each other.
#pragma once
#include <bitmap.h>

#include <cstdint>
#include "engines/status.h"

#include <string>
#include <vector>

namespace bvn {

enum class JointMode { Normal, Trim, Loop };

struct MergeOptions {
  bool vertical = false;  // true: top to bottom; false: left to right
  int joint = 0;          // overlap in pixels between neighbours, >= 0
  JointMode mode = JointMode::Normal;
  int outWidth = 0;       // resample to this size when both are > 0
  int outHeight = 0;
};


// Pixels image i of n loses along the joining direction (up to twice the joint).
int64_t JointShrink(int i, int n, int joint, JointMode mode);
// First pixel along of image i that is kept.
int JointStartOffset(int i, int joint, JointMode mode);
// The neighbour's weight at seam position k (0 .. joint-1).
float StartSeamWeight(int k, int joint);
float EndSeamWeight(int k, int joint);

// Joins the bitmaps into a new one (type BMM_TRUE_32 with alpha), or returns nullptr
// and says why: no images, a negative joint, or a joint that leaves an image no strip.
// Neighbours of different size across blend only over the pixels both have; an
// image shorter across than the result leaves the rest transparent black.
Bitmap* MergeBitmaps(const std::vector<Bitmap*>& images, const MergeOptions& options, std::string* error);

// Loads the files, joins them, resamples to the requested size and writes `output`
// (format from its extension). Nothing is written unless every step before succeeded.
Status MergeImageFiles(const std::vector<std::wstring>& inputs, const std::wstring& output,
                            const MergeOptions& options);

}  // namespace bvn
