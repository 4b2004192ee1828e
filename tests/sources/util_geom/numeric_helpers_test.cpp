/*
 * Checks the numeric and geometric helpers against small tables whose results can be worked by
 * hand. The tables cover clamping with crossed bounds, flattening a direction onto the XY plane,
 * listing set bits, and distances from a point to a segment, a line and a polyline. Each table
 * runs through one loop with a trace naming the case.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "util/geom_helpers.h"

namespace {

TEST(ClampFloat, LowBoundWins) {
  struct Case {
    float value, low, high, expected;
  };
  // The low bound is checked first, so a value below it gives low even when low is above high. So
  // 5 and 1 in [8, 2] give 8, while 9 is not below 8 but is above 2 and gives 2.
  const Case cases[] = {
      {5, 0, 10, 5}, {-1, 0, 10, 0}, {11, 0, 10, 10}, {5, 8, 2, 8}, {0, 0, 0, 0}, {1, 8, 2, 8}, {9, 8, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " in [" << c.low << ", " << c.high << "]");
    EXPECT_EQ(ClampFloat(c.value, c.low, c.high), c.expected);
  }
}

TEST(FlatDirection, ProjectsAndNormalises) {
  struct Case {
    Point3 in, out;
  };
  // z is dropped before normalising, so (3, 4, 7) becomes (3, 4)/5. A vertical input leaves the
  // zero vector instead of dividing by a zero length.
  const Case cases[] = {
      {Point3(0, 0, 3), Point3(0, 0, 0)},
      {Point3(3, 4, 7), Point3(0.6f, 0.8f, 0.0f)},
      {Point3(-2, 0, -5), Point3(-1, 0, 0)},
  };
  for (const Case& c : cases) {
    Point3 r = FlatDirection(c.in);
    EXPECT_FLOAT_EQ(r.x, c.out.x);
    EXPECT_FLOAT_EQ(r.y, c.out.y);
    EXPECT_EQ(r.z, 0.0f);
  }
}

TEST(BitIndices, SetBitsInOrder) {
  // 63 and 64 lie on either side of a 64-bit boundary and 129 is the last of 130 bits, so the walk
  // must cross words and stop at the size.
  BitArray bits(130);
  for (int i : {0, 63, 64, 129}) bits.Set(i);
  EXPECT_EQ(BitIndices(bits), (std::vector<int32_t>{0, 63, 64, 129}));
  EXPECT_TRUE(BitIndices(BitArray(10)).empty());
  EXPECT_TRUE(BitIndices(BitArray()).empty());
}

TEST(PointDistances, SegmentAndLine) {
  Point3 a(0, 0, 0), b(10, 0, 0);
  struct Case {
    const char* what;
    Point3 p;
    float segment, line;
  };
  // Past an end, the segment distance is to that endpoint while the line distance is to the
  // infinite line. (13, 4, 0) is sqrt(3² + 4²) = 5 from b but 4 from the line.
  const Case cases[] = {
      {"beside the segment", Point3(4, 3, 0), 3, 3},
      {"beyond b", Point3(13, 4, 0), 5, 4},
      {"before a", Point3(-3, 0, 4), 5, 4},
      {"on the segment", Point3(7, 0, 0), 0, 0},
      {"above b exactly", Point3(10, 0, 2), 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FLOAT_EQ(PointToSegmentDistance(c.p, a, b), c.segment);
    EXPECT_FLOAT_EQ(PointToLineDistance(c.p, a, b), c.line);
  }
  // A degenerate segment is its point.
  EXPECT_FLOAT_EQ(PointToSegmentDistance(Point3(3, 4, 0), a, a), 5.0f);
  EXPECT_FLOAT_EQ(PointDistance(Point3(1, 2, 2), Point3(0, 0, 0)), 3.0f);
}

TEST(PointToPolylineDistance, NearestSegmentAndShortLists) {
  std::vector<Point3> zigzag = {Point3(0, 0, 0), Point3(10, 0, 0), Point3(10, 10, 0), Point3(20, 10, 0)};
  EXPECT_FLOAT_EQ(PointToPolylineDistance(Point3(5, -2, 0), zigzag), 2.0f);   // segment 0
  EXPECT_FLOAT_EQ(PointToPolylineDistance(Point3(12, 5, 0), zigzag), 2.0f);   // segment 1
  EXPECT_FLOAT_EQ(PointToPolylineDistance(Point3(15, 13, 0), zigzag), 3.0f);  // last segment
  EXPECT_FLOAT_EQ(PointToPolylineDistance(Point3(24, 13, 0), zigzag), 5.0f);  // beyond the end
  // Fewer than two points: a single point stands for itself, none is infinitely far.
  EXPECT_FLOAT_EQ(PointToPolylineDistance(Point3(3, 4, 0), {Point3(0, 0, 0)}), 5.0f);
  // An empty list has no point to measure to and gives infinity.
  EXPECT_TRUE(std::isinf(PointToPolylineDistance(Point3(3, 4, 0), {})));
}

}  // namespace
