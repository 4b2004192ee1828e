// Math types: row-vector transforms, inverses, rotations, boxes and bit sets.
#include <gtest/gtest.h>

#include <cmath>

#include "Geom/bitarray.h"
#include "Geom/box3.h"
#include "containers/Array.h"
#include "Geom/matrix3.h"
#include "Geom/point2.h"
#include "Geom/point3.h"
#include "Geom/quat.h"
#include "tab.h"

namespace {

void ExpectNear(const Point3& a, const Point3& b, float eps = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

// ^ is the cross product and % the dot product: (1,2,3)%(4,5,6) = 4+10+18 = 32.
TEST(Point3, CrossDotAndNormalise) {
  Point3 x(1, 0, 0), y(0, 1, 0);
  EXPECT_EQ(x ^ y, Point3(0, 0, 1));
  EXPECT_EQ(CrossProd(y, x), Point3(0, 0, -1));
  EXPECT_FLOAT_EQ(Point3(1, 2, 3) % Point3(4, 5, 6), 32.0f);
  Point3 p(3, 4, 0);
  // Normalize works in place and returns the object itself; (3,4,0) has length 5 and becomes
  // (0.6,0.8,0).
  Point3& r = p.Normalize();
  EXPECT_EQ(&r, &p);
  ExpectNear(p, Point3(0.6f, 0.8f, 0.0f));
  EXPECT_EQ(Normalize(Point3(0, 0, 0)), Point3(0, 0, 0));  // zero stays zero
  EXPECT_FLOAT_EQ(Point3(1, 2, 2).Length(), 3.0f);
  EXPECT_FLOAT_EQ(Point3(1, 2, 2)[2], 2.0f);
}

TEST(Matrix3, RowsMapPointsAsRowVectors) {
  Matrix3 m(Point3(0, 1, 0), Point3(-1, 0, 0), Point3(0, 0, 2), Point3(10, 20, 30));
  // The fourth point is the translation row and points are row vectors: 1*(0,1,0) + 2*(-1,0,0) +
  // 3*(0,0,2) + (10,20,30) = (8,21,36); VectorTransform drops the translation row.
  ExpectNear(Point3(1, 2, 3) * m, Point3(1 * 0 - 2 + 0 + 10, 1 + 0 + 0 + 20, 6 + 30));
  ExpectNear(VectorTransform(m, Point3(1, 2, 3)), Point3(-2, 1, 6));
  // The product applies the left matrix first.
  Matrix3 t = TransMatrix(Point3(1, 0, 0));
  Matrix3 s = ScaleMatrix(Point3(2, 2, 2));
  // p*(t*s) is (p*t)*s: the origin moves to (1,0,0) and then doubles to (2,0,0); with s*t the
  // origin scales to itself and only then moves.
  ExpectNear(Point3(0, 0, 0) * (t * s), Point3(2, 0, 0));
  ExpectNear(Point3(0, 0, 0) * (s * t), Point3(1, 0, 0));
}

TEST(Matrix3, InverseUndoesTransform) {
  Matrix3 m = RotateZMatrix(0.7f) * ScaleMatrix(Point3(2, 3, 4)) * TransMatrix(Point3(5, -6, 7));
  Matrix3 inv = Inverse(m);
  EXPECT_TRUE((m * inv).Equals(Matrix3(), 1e-5f));
  Point3 p(1.5f, -2.0f, 0.25f);
  ExpectNear(p * m * inv, p);
  // The test relies on this matrix having no inverse: Invert reports failure, and Inverse gives
  // the identity in its place.
  Matrix3 singular(0);
  EXPECT_FALSE(singular.Invert());
  EXPECT_TRUE(Inverse(singular).IsIdentity());
}

TEST(Matrix3, RotationsAreRightHanded) {
  const float q = 1.5707963267948966f;
  ExpectNear(Point3(1, 0, 0) * RotateZMatrix(q), Point3(0, 1, 0));
  ExpectNear(Point3(0, 1, 0) * RotateXMatrix(q), Point3(0, 0, 1));
  ExpectNear(Point3(0, 0, 1) * RotateYMatrix(q), Point3(1, 0, 0));
  // A quaternion about an axis turns the same way as the matrix about it.
  Matrix3 fromQuat;
  Quat(Point3(0, 0, 1), 0.3f).MakeMatrix(fromQuat);
  EXPECT_TRUE(fromQuat.Equals(RotateZMatrix(0.3f), 1e-6f));
  Quat back(RotateXMatrix(1.1f) * RotateYMatrix(-0.4f));
  Matrix3 rebuilt;
  back.MakeMatrix(rebuilt);
  EXPECT_TRUE(rebuilt.Equals(RotateXMatrix(1.1f) * RotateYMatrix(-0.4f), 1e-5f));
  // Quaternion products compose in the matrix order.
  Quat a(Point3(1, 0, 0), 0.5f), b(Point3(0, 1, 0), 0.8f);
  Matrix3 ab;
  (a * b).MakeMatrix(ab);
  EXPECT_TRUE(ab.Equals(RotateXMatrix(0.5f) * RotateYMatrix(0.8f), 1e-5f));
}

TEST(Matrix3, NoTransNoScaleAndObjectOffsetHelpers) {
  // NoTrans clears the translation row; NoScale rescales each row to unit length, which recovers
  // the rotation because row i of scale times rotation is row i of the rotation times scale i.
  Matrix3 m = ScaleMatrix(Point3(2, 3, 4)) * RotateZMatrix(0.5f) * TransMatrix(Point3(1, 2, 3));
  m.NoTrans();
  EXPECT_EQ(m.GetTrans(), Point3(0, 0, 0));
  m.NoScale();
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(m.GetRow(i).Length(), 1.0f, 1e-6f);
  EXPECT_TRUE(m.Equals(RotateZMatrix(0.5f), 1e-6f));

  Matrix3 node = TransMatrix(Point3(10, 0, 0));
  PreRotateMatrix(node, Quat(Point3(0, 0, 1), 1.5707963267948966f));
  // (1,0,0) scales to (2,0,0), turns a quarter about z to (0,2,0), then moves to (10,2,0): both
  // helpers go in front of what node already holds, the scaling ahead of the rotation.
  ApplyScaling(node, ScaleValue(Point3(2, 1, 1)));
  // Scale first, then rotate, then the node's translation.
  ExpectNear(Point3(1, 0, 0) * node, Point3(10, 2, 0));
}

TEST(Matrix3, MatrixFromNormalPutsNormalOnZ) {
  for (Point3 n : {Point3(0, 0, 1), Point3(0, 0, -3), Point3(1, 2, 3), Point3(1, 0, 0)}) {
    Matrix3 m;
    MatrixFromNormal(n, m);
    ExpectNear(m.GetRow(2), Normalize(n));
    EXPECT_NEAR(m.GetRow(0) % m.GetRow(2), 0.0f, 1e-6f);
    EXPECT_NEAR(m.GetRow(0).z, 0.0f, 1e-6f);
    EXPECT_NEAR(m.Determinant(), 1.0f, 1e-5f);
  }
}

TEST(Box3, EmptyUnionAndTransform) {
  Box3 b;
  EXPECT_TRUE(b.IsEmpty());
  b += Point3(1, 2, 3);
  b += Point3(-1, 0, 5);
  EXPECT_EQ(b.Min(), Point3(-1, 0, 3));
  EXPECT_EQ(b.Max(), Point3(1, 2, 5));
  // A quarter turn about z maps (x,y) to (-y,x): x in [-1,1] and y in [0,2] become x in [-2,0] and
  // y in [-1,1], with z untouched.
  Box3 r = b * RotateZMatrix(1.5707963267948966f);
  ExpectNear(r.Min(), Point3(-2, -1, 3));
  ExpectNear(r.Max(), Point3(0, 1, 5));
  EXPECT_TRUE((Box3() * RotateZMatrix(1.0f)).IsEmpty());
}

TEST(BitArray, BoundsAndSetOperations) {
  BitArray a(70);
  a.Set(0);
  a.Set(69);
  a.Set(70);   // beyond the size: ignored
  a.Set(-1);   // ignored
  EXPECT_EQ(a.NumberSet(), 2);
  EXPECT_FALSE(a[70]);
  EXPECT_FALSE(a[-5]);
  a[5] = 1;
  EXPECT_TRUE(a[5]);
  BitArray inv = ~a;
  EXPECT_EQ(inv.NumberSet(), 67);  // no bits beyond the size come alive
  BitArray shorter(10);
  shorter.Set(5);
  shorter.Set(6);
  // shorter holds 5 and 6 while a holds 0, 5 and 69; the result takes the larger size and bits
  // past the shorter array count as clear, so only 5 survives here and the union holds four.
  BitArray both = a & shorter;
  EXPECT_EQ(both.GetSize(), 70);
  EXPECT_EQ(both.NumberSet(), 1);  // bit 69 is beyond the shorter set: cleared
  BitArray either = a | shorter;
  EXPECT_EQ(either.NumberSet(), 4);
  // Shrinking with the second argument keeps bits 0 and 5; growing to 100 without it leaves the
  // set empty.
  a.SetSize(6, 1);
  EXPECT_EQ(a.NumberSet(), 2);
  a.SetSize(100);
  EXPECT_TRUE(a.IsEmpty());
  a.SetAll();
  EXPECT_EQ(a.NumberSet(), 100);
  EXPECT_EQ(a.FirstSet(64), 64);
}

TEST(Containers, TabAndArray) {
  Tab<int> t;
  int vals[] = {1, 2, 3};
  EXPECT_EQ(t.Append(3, vals), 0);
  // Append returned the first new index, 0; this inserts vals[2] = 3 at index 1, giving 1,3,2,3.
  t.Insert(1, 1, vals + 2);
  EXPECT_EQ(t.Count(), 4);
  EXPECT_EQ(t[1], 3);
  // A count past the end is cut at the end, leaving 1,3; a start past the end changes nothing.
  t.Delete(2, 100);
  EXPECT_EQ(t.Count(), 2);
  t.Delete(5, 1);
  EXPECT_EQ(t.Count(), 2);
  MaxSDK::Array<int> a;
  a.append(4).append(5);
  a.insertAt(0, 3);
  EXPECT_EQ(a.length(), 3u);
  EXPECT_TRUE(a.contains(5));
  EXPECT_FALSE(a.removeAt(3));
  EXPECT_TRUE(a.removeAt(0));
  EXPECT_EQ(a[0], 4);
}

}  // namespace
