// Parameters that are not finite numbers (from a scene file or a controller: the
// script boundary refuses them) leave the object as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engines/array.h"
#include "hostprims.h"

namespace {

using namespace bvn;

TEST(ArrayNonFinite, EveryFloatParameterLeavesTheMeshAsItWas) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  float ArrayParams::*fields[] = {&ArrayParams::numx, &ArrayParams::numy, &ArrayParams::ofsx,
                                  &ArrayParams::ofsy, &ArrayParams::gapx, &ArrayParams::gapy};
  for (float ArrayParams::*field : fields)
    for (float bad : {nan, inf, -inf}) {
      PolyObject* obj = MakeBoxObject(2.0f, 4.0f, 1.0f);
      MNMesh mm = obj->mm;
      obj->DeleteMe();
      const int verts = mm.numv, faces = mm.numf;
      ArrayParams p;
      p.numx = 3.0f;
      p.*field = bad;
      EXPECT_FALSE(ArrayParamsAreFinite(p));
      EXPECT_FALSE(ArrayMesh(mm, Matrix3(), mm.getBoundingBox(), p));
      EXPECT_EQ(mm.numv, verts);
      EXPECT_EQ(mm.numf, faces);
      for (int v = 0; v < mm.numv; ++v) EXPECT_TRUE(std::isfinite(mm.P(v).x));
    }
}

}  // namespace
