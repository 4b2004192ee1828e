// The stand-in primitives are closed, outward-facing meshes of the expected size.
#include <gtest/gtest.h>

#include "hostprims.h"

namespace {

struct PrimCase {
  const char* name;
  PolyObject* (*make)();
  int verts, faces;
  Point3 min, max;
};

TEST(Primitives, ClosedMeshesWithExpectedCountsAndExtents) {
  PrimCase cases[] = {
      {"box", [] { return MakeBoxObject(20, 10, 5); }, 8, 6, Point3(-5, -10, 0), Point3(5, 10, 5)},
      {"box 2x3x4 segs", [] { return MakeBoxObject(20, 10, 5, 2, 3, 4); }, 4 * 3 * 5 - 2 * 1 * 3, 2 * 6 + 2 * 12 + 2 * 8, Point3(-5, -10, 0), Point3(5, 10, 5)},
      {"cylinder", [] { return MakeCylinderObject(2, 6, 16, 1); }, 32, 18, Point3(-2, -2, 0), Point3(2, 2, 6)},
      {"sphere", [] { return MakeSphereObject(3, 8); }, 8 * 3 + 2, 8 * 4, Point3(-3, -3, -3), Point3(3, 3, 3)},
  };
  for (const PrimCase& c : cases) {
    SCOPED_TRACE(c.name);
    PolyObject* obj = c.make();
    MNMesh& mm = obj->mm;
    EXPECT_EQ(mm.numv, c.verts);
    EXPECT_EQ(mm.numf, c.faces);
    EXPECT_TRUE(mm.IsClosed());
    Box3 b = mm.getBoundingBox();
    EXPECT_NEAR((b.pmin - c.min).Length(), 0.0f, 1e-3f);
    EXPECT_NEAR((b.pmax - c.max).Length(), 0.0f, 1e-3f);
    // Outward: every face normal points away from the centre.
    Point3 centre = (b.pmin + b.pmax) * 0.5f;
    for (int f = 0; f < mm.numf; ++f) {
      Point3 ctr;
      mm.ComputeCenter(f, ctr);
      EXPECT_GT(DotProd(mm.GetFaceNormal(f, true), ctr - centre), 0.0f) << "face " << f;
    }
    ASSERT_NE(mm.M(1), nullptr);
    EXPECT_EQ(mm.M(1)->numf, mm.numf);
    obj->DeleteMe();
  }
}

TEST(Primitives, ShapesAreClosedSplines) {
  SplineShape* rect = MakeRectangleShape(4, 6);
  ASSERT_EQ(rect->shape.splineCount, 1);
  EXPECT_TRUE(rect->CurveClosed(0, 0));
  EXPECT_NEAR(rect->LengthOfCurve(0, 0), 20.0f, 1e-4f);
  rect->DeleteMe();
  SplineShape* circle = MakeCircleShape(10);
  EXPECT_NEAR(circle->LengthOfCurve(0, 0), 2 * 3.14159265f * 10, 0.05f);
  circle->DeleteMe();
}

}  // namespace
