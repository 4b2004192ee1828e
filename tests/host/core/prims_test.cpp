// The stand-in primitives are closed, outward-facing meshes of the expected size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "hostprims.h"

namespace {

// A factory, plus the counts and bounding box that the mesh it makes should have.
struct PrimCase {
  const char* name;
  PolyObject* (*make)();
  int verts, faces;
  Point3 min, max;
};

// The case's primitive made, its vertex and face counts checked and its mesh closed.
PolyObject* MakeClosed(const PrimCase& c) {
  // The object is returned even when an expectation fails, so the caller can still delete it.
  PolyObject* obj = c.make();
  EXPECT_EQ(obj->mm.numv, c.verts);
  EXPECT_EQ(obj->mm.numf, c.faces);
  EXPECT_TRUE(obj->mm.IsClosed());
  return obj;
}

TEST(Primitives, ClosedMeshesWithExpectedCountsAndExtents) {
  PrimCase cases[] = {
      {"box", [] { return MakeBoxObject(20, 10, 5); }, 8, 6, Point3(-5, -10, 0), Point3(5, 10, 5)},
      {"box 2x3x4 segs", [] { return MakeBoxObject(20, 10, 5, 2, 3, 4); }, 4 * 3 * 5 - 2 * 1 * 3, 2 * 6 + 2 * 12 + 2 * 8, Point3(-5, -10, 0), Point3(5, 10, 5)},
      {"cylinder", [] { return MakeCylinderObject(2, 6, 16, 1); }, 32, 18, Point3(-2, -2, 0), Point3(2, 2, 6)},
      {"sphere", [] { return MakeSphereObject(3, 8); }, 8 * 3 + 2, 8 * 4, Point3(-3, -3, -3), Point3(3, 3, 3)},
  };
  for (const PrimCase& c : cases) {
    SCOPED_TRACE(c.name);
    PolyObject* obj = MakeClosed(c);
    MNMesh& mm = obj->mm;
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
    // Map channel 1 must exist, with a face for every mesh face.
    ASSERT_NE(mm.M(1), nullptr);
    EXPECT_EQ(mm.M(1)->numf, mm.numf);
    obj->DeleteMe();
  }
}

// Huge sizes keep every side: corners are told apart on a grid that grows with the
// size, not on a fixed one whose cell numbers overflow.
TEST(Primitives, HugeSizesKeepEveryFaceAndTheirExtent) {
  PrimCase cases[] = {
      {"box 1e20", [] { return MakeBoxObject(1e20f, 1e20f, 1e20f); }, 8, 6, Point3(-5e19f, -5e19f, 0.0f), Point3(5e19f, 5e19f, 1e20f)},
      {"box 1e30 x 1 x 1", [] { return MakeBoxObject(1e30f, 1, 1); }, 8, 6, Point3(-0.5f, -5e29f, 0.0f), Point3(0.5f, 5e29f, 1.0f)},
      {"box near the float limit", [] { return MakeBoxObject(3e38f, 3e38f, 3e38f, 2, 2, 2); }, 26, 24, Point3(-1.5e38f, -1.5e38f, 0.0f), Point3(1.5e38f, 1.5e38f, 3e38f)},
      {"box 1e-3", [] { return MakeBoxObject(1e-3f, 1e-3f, 1e-3f); }, 8, 6, Point3(-5e-4f, -5e-4f, 0.0f), Point3(5e-4f, 5e-4f, 1e-3f)},
      {"cylinder 1e20", [] { return MakeCylinderObject(1e20f, 1e20f, 16, 1); }, 32, 18, Point3(-1e20f, -1e20f, 0.0f), Point3(1e20f, 1e20f, 1e20f)},
      {"sphere 1e20", [] { return MakeSphereObject(1e20f, 32); }, 32 * 15 + 2, 32 * 16, Point3(-1e20f, -1e20f, -1e20f), Point3(1e20f, 1e20f, 1e20f)},
      {"sphere 1e38", [] { return MakeSphereObject(1e38f, 8); }, 8 * 3 + 2, 8 * 4, Point3(-1e38f, -1e38f, -1e38f), Point3(1e38f, 1e38f, 1e38f)},
  };
  for (const PrimCase& c : cases) {
    SCOPED_TRACE(c.name);
    PolyObject* obj = MakeClosed(c);
    MNMesh& mm = obj->mm;
    Box3 b = mm.getBoundingBox();
    for (int k = 0; k < 3; ++k) {
      EXPECT_LE(b.pmin[k], b.pmax[k]);
      // The tolerance grows with the largest magnitude on the axis. For "box 1e30 x 1 x 1", it is
      // 5e-6 on x and 5e24 on y.
      const float scale = std::max(std::fabs(c.min[k]), std::fabs(c.max[k]));
      EXPECT_NEAR(b.pmin[k], c.min[k], scale * 1e-5f) << "axis " << k;
      EXPECT_NEAR(b.pmax[k], c.max[k], scale * 1e-5f) << "axis " << k;
    }
    obj->DeleteMe();
  }
}

TEST(Primitives, SizesAFloatCannotHoldGiveAnEmptyMesh) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  PolyObject* objs[] = {MakeBoxObject(inf, 1, 1), MakeBoxObject(1, nan, 1), MakePlaneObject(1, -inf),
                        MakeCylinderObject(2e38f, 1), MakeSphereObject(nan)};
  for (PolyObject* obj : objs) {
    EXPECT_EQ(obj->mm.numv, 0);
    EXPECT_EQ(obj->mm.numf, 0);
    obj->DeleteMe();
  }
}

TEST(Primitives, SegmentCountsAreBounded) {
  PolyObject* box = MakeBoxObject(1, 1, 1, 1 << 30, 1, 1);
  // Side faces are added four per length segment, plus the two ends.
  EXPECT_EQ(box->mm.numf, 4 * kMaxGridSegments + 2) << "length segments clamped to the most";
  box->DeleteMe();
  PolyObject* sphere = MakeSphereObject(1, -5);
  // -5 segments become 4, and a sphere has segments times half-segments faces, so 4 * 2 = 8.
  EXPECT_EQ(sphere->mm.numf, 4 * 2);
  sphere->DeleteMe();
}

TEST(Primitives, ShapesAreClosedSplines) {
  SplineShape* rect = MakeRectangleShape(4, 6);
  ASSERT_EQ(rect->shape.splineCount, 1);
  EXPECT_TRUE(rect->CurveClosed(0, 0));
  // The rectangle's perimeter is 2 * (4 + 6) = 20.
  EXPECT_NEAR(rect->LengthOfCurve(0, 0), 20.0f, 1e-4f);
  rect->DeleteMe();
  SplineShape* circle = MakeCircleShape(10);
  // The circle has a looser tolerance, since its curve only comes close to the true circumference.
  EXPECT_NEAR(circle->LengthOfCurve(0, 0), 2 * 3.14159265f * 10, 0.05f);
  circle->DeleteMe();
}

}  // namespace
