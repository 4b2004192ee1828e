// The stretch on boxes and planes with known answers, and texture coordinates that stay
// on the surface as vertices slide.
#include <gtest/gtest.h>

#include <cmath>

#include "engines/stretch_scale.h"
#include "hostprims.h"

namespace {

using bvn::ScaleParams;

// A box from (0, 0, 0) to (10, 2, 2), with a vertex column every 1 along x.
MNMesh LongBox() {
  // Copies the object's mesh into a local value before releasing the object; only the copy is used
  // afterwards.
  PolyObject* obj = MakeBoxObject(2.0f, 10.0f, 2.0f, 1, 10, 1);
  MNMesh mm = obj->mm;
  obj->DeleteMe();
  // Shifts by (5, 1, 0) so x runs from 0 to 10, the range the positions checked below are picked
  // from.
  mm.Transform(TransMatrix(Point3(5.0f, 1.0f, 0.0f)));
  return mm;
}

// Takes the bounding box at call time, so the stretch is measured against the mesh as it stands.
bvn::Status Stretch(MNMesh& mm, const ScaleParams& p) {
  Box3 box = mm.getBoundingBox();
  return bvn::StretchScale(mm, Matrix3(), box, p);
}

// Default parameters must move no vertex, checked per axis within 1e-4 in both modes.
TEST(StretchScale, DefaultsLeaveEveryVertexInBothModes) {
  for (bool scaleMode : {false, true}) {
    SCOPED_TRACE(scaleMode ? "scale" : "stretch");
    MNMesh mm = LongBox(), before = mm;
    ScaleParams p;
    p.scaleMode = scaleMode;
    ASSERT_TRUE(Stretch(mm, p).ok());
    for (int v = 0; v < mm.numv; ++v) {
      EXPECT_NEAR(mm.P(v).x, before.P(v).x, 1e-4f);
      EXPECT_NEAR(mm.P(v).y, before.P(v).y, 1e-4f);
      EXPECT_NEAR(mm.P(v).z, before.P(v).z, 1e-4f);
    }
  }
}

// With max.x = 1.5 on a box 10 long, stretch keeps x 2 and 4 and moves the center and the far end
// by the same 5 (5 to 10, 10 to 15), while scale multiplies every x (2 to 3, 10 to 15).
TEST(StretchScale, LongerBoxStretchesTheFarHalfAndScalesTheWhole) {
  struct Case {
    const char* name;
    bool scaleMode;
    float x, expected;
  };
  const Case cases[] = {
      {"stretch keeps the near half", false, 2.0f, 2.0f},   {"stretch keeps below the center", false, 4.0f, 4.0f},
      {"stretch moves the center", false, 5.0f, 10.0f},     {"stretch moves the far end", false, 10.0f, 15.0f},
      {"scale multiplies", true, 2.0f, 3.0f},                {"scale moves the far end", true, 10.0f, 15.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MNMesh mm = LongBox(), before = mm;
    ScaleParams p;
    p.max.x = 1.5f;
    p.scaleMode = c.scaleMode;
    ASSERT_TRUE(Stretch(mm, p).ok());
    int seen = 0;
    for (int v = 0; v < mm.numv; ++v) {
      // seen must end above zero, so a case whose x matches no vertex column cannot pass untested.
      if (std::fabs(before.P(v).x - c.x) > 1e-4f) continue;
      ++seen;
      EXPECT_NEAR(mm.P(v).x, c.expected, 1e-4f);
      EXPECT_NEAR(mm.P(v).y, before.P(v).y, 1e-4f);
      EXPECT_NEAR(mm.P(v).z, before.P(v).z, 1e-4f);
    }
    EXPECT_GT(seen, 0);
  }
}

// A plane 10 x 2 mapped by position (u = x / 10): stretching x slides vertices along the
// surface, and the texture should stay where it was in space.
TEST(StretchScale, PreservedTextureStaysPutWhileVerticesSlide) {
  for (bool preserve : {true, false}) {
    SCOPED_TRACE(preserve ? "preserved" : "not preserved");
    PolyObject* obj = MakePlaneObject(2.0f, 10.0f, 2, 10);
    MNMesh mm = obj->mm;
    obj->DeleteMe();
    mm.Transform(TransMatrix(Point3(5.0f, 1.0f, 0.0f)));
    mm.SetMapNum(2);
    mm.InitMap(1);
    MNMesh before = mm;
    ScaleParams p;
    p.max.x = 1.5f;
    p.preserveUv = preserve;
    ASSERT_TRUE(Stretch(mm, p).ok());
    const MNMap* map = mm.M(1);
    const MNMap* old = before.M(1);
    int moved = 0;
    for (int f = 0; f < mm.numf; ++f)
      for (int j = 0; j < mm.F(f)->deg; ++j) {
        float x = mm.P(mm.F(f)->vtx[j]).x;
        float u = map->V(map->F(f)->tv[j]).x;
        // Preserved: u follows the new x over 10, so a corner slid from x 10 to 15 reads 1.5. Not
        // preserved: u must equal the old value exactly.
        if (preserve) {
          EXPECT_NEAR(u, x / 10.0f, 1e-4f) << "x " << x;
        } else {
          EXPECT_EQ(u, old->V(old->F(f)->tv[j]).x) << "an unpreserved map keeps its coordinates";
        }
        // Corners past x 10.5 can only be ones the stretch moved, so this shows that sliding took
        // place.
        moved += x > 10.5f ? 1 : 0;
      }
    EXPECT_GT(moved, 0);
  }
}

TEST(StretchScale, FlatOrEmptyBoxesAndBadPointsAreSafe) {
  // A plane has no thickness: its box gets 0.001 of depth, nothing divides by zero.
  PolyObject* obj = MakePlaneObject(2.0f, 10.0f, 1, 1);
  MNMesh mm = obj->mm;
  obj->DeleteMe();
  ScaleParams p;
  p.max = Point3(2.0f, 2.0f, 2.0f);
  ASSERT_TRUE(Stretch(mm, p).ok());
  for (int v = 0; v < mm.numv; ++v) EXPECT_TRUE(std::isfinite(mm.P(v).z));

  // A default Box3 is repaired to one spanning -0.5 to 0.5.
  Box3 empty;
  Box3 repaired = bvn::RepairScaleBox(empty);
  EXPECT_FLOAT_EQ(repaired.pmin.x, -0.5f);
  EXPECT_FLOAT_EQ(repaired.pmax.z, 0.5f);

  MNMesh box = LongBox(), before = box;
  ScaleParams bad;
  // A NaN center must be refused before any vertex moves.
  bad.center.y = std::nanf("");
  EXPECT_EQ(Stretch(box, bad).code, bvn::StatusCode::InvalidParameter);
  for (int v = 0; v < box.numv; ++v) EXPECT_EQ(box.P(v).x, before.P(v).x);
}

// Corner n takes hi on x for bit 4, on y for bit 2 and on z for bit 1, so n = 5 (binary 101) gives
// (1.1, 0.2, 1.3); exact equality requires each coordinate to be taken from lo or hi as it is.
TEST(StretchScale, CornersFollowTheirBits) {
  Point3 lo(0.1f, 0.2f, 0.3f), hi(1.1f, 1.2f, 1.3f);
  const Point3 expected[8] = {{0.1f, 0.2f, 0.3f}, {0.1f, 0.2f, 1.3f}, {0.1f, 1.2f, 0.3f}, {0.1f, 1.2f, 1.3f},
                              {1.1f, 0.2f, 0.3f}, {1.1f, 0.2f, 1.3f}, {1.1f, 1.2f, 0.3f}, {1.1f, 1.2f, 1.3f}};
  for (int n = 0; n < 8; ++n) {
    Point3 c = bvn::ScaleBoxCorner(n, lo, hi);
    EXPECT_EQ(c.x, expected[n].x);
    EXPECT_EQ(c.y, expected[n].y);
    EXPECT_EQ(c.z, expected[n].z);
  }
}

}  // namespace
