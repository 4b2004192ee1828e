// Every joint size against every joint mode and direction, on gradient images (each
// pixel different) so that a wrong crop offset or a seam blending the wrong
// neighbour shows: each result pixel is checked against the seam weights.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engines/image_merge.h"

using namespace bvn;

using bvn::JointMode;
using bvn::MergeOptions;

namespace {

struct BitmapDeleter {
  void operator()(Bitmap* bm) const {
    if (bm) bm->DeleteThis();
  }
};
using BitmapPtr = std::unique_ptr<Bitmap, BitmapDeleter>;

// Every image is kAlong pixels along the join and kAcross across it.
constexpr int kAlong = 20, kAcross = 6, kImages = 3;

// 8-bit samples, different for every pixel and image, as 16-bit colours.
BMM_Color_64 GradientAt(int image, int along, int across) {
  // Values wrap at 256 and are scaled by 257, so each sample is an exact 8-bit value and the
  // alpha, between 128 and 255, differs from pixel to pixel too.
  auto v = [](int x) { return static_cast<WORD>((x % 256) * 257); };
  return BMM_Color_64(v(image * 70 + along * 11 + across * 3), v(image * 30 + along * 7 + across * 13),
                      v(200 - image * 50 + along * 5 + across), v(128 + (along + across + image) % 128));
}

BitmapPtr Gradient(int image, bool vertical) {
  BitmapInfo bi;
  // `vertical` swaps which bitmap axis is "along", so GradientAt(image, along, across) names the
  // same pixel in both directions.
  bi.SetSize(vertical ? kAcross : kAlong, vertical ? kAlong : kAcross);
  bi.SetType(BMM_TRUE_32);
  bi.SetFlags(MAP_HAS_ALPHA);
  BitmapPtr bm(TheManager->Create(&bi));
  for (int a = 0; a < kAlong; ++a)
    for (int c = 0; c < kAcross; ++c) {
      BMM_Color_64 p = GradientAt(image, a, c);
      bm->PutPixels(vertical ? c : a, vertical ? a : c, 1, &p);
    }
  return bm;
}

// Truncates like the merger's own blend.
WORD Mix(WORD own, WORD other, float w) {
  return static_cast<WORD>(static_cast<float>(own) * (1.0f - w) + static_cast<float>(other) * w);
}
BMM_Color_64 Mix(const BMM_Color_64& own, const BMM_Color_64& other, float w) {
  return BMM_Color_64(Mix(own.r, other.r, w), Mix(own.g, other.g, w), Mix(own.b, other.b, w), Mix(own.a, other.a, w));
}
// Rounds a 16-bit value to the nearest 8-bit step and scales it back: 12978 gives 50, so 12850.
WORD To8Bits(WORD v) { return static_cast<WORD>((v + 128u) / 257u * 257u); }

// Pixel `k` along the strip of image i as the seams make it: the neighbour before
// weighs (1 - k/J)^2 / 2 over the strip's first J pixels, the one after (k'/J)^2 / 2
// over its last J, both cut to the strip.
BMM_Color_64 ExpectedStripPixel(int i, int k, int strip, int across, int64_t joint, JointMode mode) {
  const int J = static_cast<int>(joint);
  // Offset of the strip's first pixel in its own image. The first image in Normal keeps its start;
  // every other strip skips the J pixels its start seam cut off.
  const int first = mode == JointMode::Normal && i == 0 ? 0 : J;
  BMM_Color_64 p = GradientAt(i, first + k, across);
  if (J == 0) return p;
  const int prev = (i + kImages - 1) % kImages, next = (i + 1) % kImages;
  if ((mode == JointMode::Loop || i > 0) && k < J) {
    const float t = 1.0f - static_cast<float>(k) / static_cast<float>(J);
    // The previous image's cut-off tail, its last J pixels, lines up with the first J pixels of
    // this strip.
    p = Mix(p, GradientAt(prev, kAlong - J + k, across), t * t / 2.0f);
  }
  if ((mode == JointMode::Loop || i < kImages - 1) && k >= strip - J) {
    // Position inside the end seam; the next image's pixel at that same position is the one its
    // start cut off.
    const int kk = k - (strip - J);
    const float t = static_cast<float>(kk) / static_cast<float>(J);
    p = Mix(p, GradientAt(next, kk, across), t * t / 2.0f);
  }
  return p;
}

struct Mode {
  const char* name;
  JointMode mode;
};

TEST(ImageMergeJointTable, EveryJointSizeJoinsExactlyOrIsRefused) {
  // Covers no joint, 1, one below half, half, one below full, full, and INT_MAX.
  const int joints[] = {0, 1, kAlong / 2 - 1, kAlong / 2, kAlong - 1, kAlong, INT_MAX};
  const Mode modes[] = {{"normal", JointMode::Normal}, {"trim", JointMode::Trim}, {"loop", JointMode::Loop}};
  for (bool vertical : {false, true}) {
    std::vector<BitmapPtr> owned;
    std::vector<Bitmap*> images;
    for (int i = 0; i < kImages; ++i) {
      owned.push_back(Gradient(i, vertical));
      images.push_back(owned.back().get());
    }
    for (const Mode& m : modes) {
      for (int joint : joints) {
        SCOPED_TRACE(std::string(vertical ? "stacked " : "side by side ") + m.name + " joint " + std::to_string(joint));
        std::vector<int> strips;
        bool fits = true;
        for (int i = 0; i < kImages; ++i) {
          const bool outerEnd = m.mode == JointMode::Normal && (i == 0 || i == kImages - 1);
          // Computed in 64 bits so that doubling INT_MAX stays exact. Example: Trim at 10 gives 20
          // - 20 = 0 and is refused, while Normal at 10 leaves 10, 0, 10 and is refused for the
          // middle strip.
          const int64_t shrink = (outerEnd ? 1 : 2) * int64_t{joint};
          fits = fits && kAlong - shrink > 0;
          // The 0 floor only matters for refused joints, whose strips are never read.
          strips.push_back(static_cast<int>(std::max<int64_t>(0, kAlong - shrink)));
        }
        MergeOptions o;
        o.vertical = vertical;
        o.joint = joint;
        o.mode = m.mode;
        std::string error;
        BitmapPtr out(bvn::MergeBitmaps(images, o, &error));
        if (!fits) {
          EXPECT_EQ(out, nullptr);
          EXPECT_NE(error.find("leaves no strip"), std::string::npos) << error;
          continue;
        }
        ASSERT_TRUE(out) << error;
        int total = 0;
        for (int s : strips) total += s;
        ASSERT_EQ(vertical ? out->Height() : out->Width(), total);
        ASSERT_EQ(vertical ? out->Width() : out->Height(), kAcross);
        int start = 0;
        for (int i = 0; i < kImages; ++i) {
          for (int k = 0; k < strips[i]; ++k)
            for (int c = 0; c < kAcross; ++c) {
              const BMM_Color_64 want = ExpectedStripPixel(i, k, strips[i], c, joint, m.mode);
              BMM_Color_64 got;
              out->GetLinearPixels(vertical ? c : start + k, vertical ? start + k : c, 1, &got);
              // The result holds 8-bit precision, so the exact float expectation is rounded with
              // To8Bits before comparing.
              ASSERT_EQ(got.r, To8Bits(want.r)) << "image " << i << " at " << k << "," << c;
              ASSERT_EQ(got.g, To8Bits(want.g)) << "image " << i << " at " << k << "," << c;
              ASSERT_EQ(got.b, To8Bits(want.b)) << "image " << i << " at " << k << "," << c;
              ASSERT_EQ(got.a, To8Bits(want.a)) << "image " << i << " at " << k << "," << c;
            }
          start += strips[i];
        }
      }
    }
  }
}

}  // namespace
