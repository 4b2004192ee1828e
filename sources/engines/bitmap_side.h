// The host's bitmaps measure their sides in 16 bits (BitmapInfo::SetWidth takes a WORD).
#pragma once

namespace bvn {

constexpr int kLargestBitmapSide = 65535;

inline bool FitsBitmapSide(int side) { return side >= 1 && side <= kLargestBitmapSide; }

}  // namespace bvn
