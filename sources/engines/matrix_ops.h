// Matrix questions the SDK's Matrix3 leaves to its callers.
#pragma once
#include "Geom/matrix3.h"

namespace bvn {

// Determinant of the 3x3 part (the axes); its sign tells whether the matrix mirrors.
inline float Determinant3(const Matrix3& tm) {
  return DotProd(CrossProd(tm.GetRow(0), tm.GetRow(1)), tm.GetRow(2));
}

}  // namespace bvn
