// Affine 3D transform: three axis rows and a translation row. Points are row vectors (p * M):
// a matrix built from rows (a, b, c, o) maps (x, y, z) to x*a + y*b + z*c + o.
#pragma once
#include "Geom/point3.h"
#include "Geom/point4.h"
#include "Geom/quat.h"

class Matrix3 {
 public:
  Matrix3() { IdentityMatrix(); }  // identity; the host's uninitialised form has no use here
  explicit Matrix3(int init) {
    if (init) IdentityMatrix(); else Zero();
  }
  Matrix3(const Point3& r0, const Point3& r1, const Point3& r2, const Point3& r3) {
    m_[0] = r0; m_[1] = r1; m_[2] = r2; m_[3] = r3;
  }

  Point3& operator[](int i) { return m_[Row(i)]; }
  const Point3& operator[](int i) const { return m_[Row(i)]; }
  Point3 GetRow(int i) const { return m_[Row(i)]; }
  void SetRow(int i, const Point3& p) { m_[Row(i)] = p; }
  Point4 GetColumn(int c) const { return Point4(m_[0][c], m_[1][c], m_[2][c], m_[3][c]); }
  Point3 GetColumn3(int c) const { return Point3(m_[0][c], m_[1][c], m_[2][c]); }
  Point3 GetTrans() const { return m_[3]; }
  void SetTrans(const Point3& p) { m_[3] = p; }
  void SetTrans(int i, float v) { m_[3][i] = v; }
  float* GetAddr() { return &m_[0].x; }
  const float* GetAddr() const { return &m_[0].x; }

  Matrix3& IdentityMatrix();
  Matrix3& Zero();
  bool IsIdentity() const;
  bool Equals(const Matrix3& o, float eps = 1e-6f) const;
  bool operator==(const Matrix3& o) const;
  bool operator!=(const Matrix3& o) const { return !(*this == o); }

  void NoTrans() { m_[3] = Point3(0.0f, 0.0f, 0.0f); }
  void NoRot();    // keeps each axis's length, along the world axes
  void NoScale();  // makes each axis unit length, keeping its direction
  void Orthogonalize();
  bool Parity() const;  // true when the axes form a left-handed (mirroring) frame

  // Post-multiplied edits (applied after this transform).
  void Translate(const Point3& p) { m_[3] += p; }
  void RotateX(float angle);
  void RotateY(float angle);
  void RotateZ(float angle);
  void Scale(const Point3& s, bool trans = false);
  // Pre-multiplied edits (applied before this transform, in its local frame).
  void PreTranslate(const Point3& p);
  void PreRotateX(float angle);
  void PreRotateY(float angle);
  void PreRotateZ(float angle);
  void PreScale(const Point3& s, bool trans = false);
  void SetTranslate(const Point3& p) { IdentityMatrix(); m_[3] = p; }
  void SetRotateX(float angle);
  void SetRotateY(float angle);
  void SetRotateZ(float angle);
  void SetRotate(const Quat& q) { q.MakeMatrix(*this); }
  void SetScale(const Point3& s);
  void SetFromToUp(const Point3& from, const Point3& to, const Point3& up);

  // Returns false and leaves the matrix unchanged when it is singular.
  bool Invert();
  Matrix3 operator*(const Matrix3& b) const;  // this, then b
  Matrix3& operator*=(const Matrix3& b) { return *this = *this * b; }
  Matrix3 operator+(const Matrix3& b) const;
  Matrix3 operator-(const Matrix3& b) const;
  Matrix3 operator*(float f) const;

  Point3 PointTransform(const Point3& p) const {
    return Point3(p.x * m_[0].x + p.y * m_[1].x + p.z * m_[2].x + m_[3].x,
                  p.x * m_[0].y + p.y * m_[1].y + p.z * m_[2].y + m_[3].y,
                  p.x * m_[0].z + p.y * m_[1].z + p.z * m_[2].z + m_[3].z);
  }
  Point3 VectorTransform(const Point3& p) const {
    return Point3(p.x * m_[0].x + p.y * m_[1].x + p.z * m_[2].x,
                  p.x * m_[0].y + p.y * m_[1].y + p.z * m_[2].y,
                  p.x * m_[0].z + p.y * m_[1].z + p.z * m_[2].z);
  }
  float Determinant() const;

 private:
  static int Row(int i) { return i < 0 ? 0 : (i > 3 ? 3 : i); }
  Point3 m_[4];
};

inline Point3 operator*(const Point3& p, const Matrix3& m) { return m.PointTransform(p); }
inline Point3 operator*(const Matrix3& m, const Point3& p) { return m.PointTransform(p); }
inline Point3& operator*=(Point3& p, const Matrix3& m) { return p = m.PointTransform(p); }
inline Point3 VectorTransform(const Matrix3& m, const Point3& p) { return m.VectorTransform(p); }
inline Point3 VectorTransform(const Point3& p, const Matrix3& m) { return m.VectorTransform(p); }

// The inverse; a singular matrix gives the identity.
Matrix3 Inverse(const Matrix3& m);
Matrix3 TransMatrix(const Point3& p);
Matrix3 ScaleMatrix(const Point3& s);
Matrix3 RotateXMatrix(float angle);
Matrix3 RotateYMatrix(float angle);
Matrix3 RotateZMatrix(float angle);
Matrix3 RotAngleAxisMatrix(const Point3& axis, float angle);
// m becomes (rotation q) * m: the rotation is applied before m.
void PreRotateMatrix(Matrix3& m, const Quat& q);
void RotateMatrix(Matrix3& m, const Quat& q);
// m becomes (scaling along the frame of v.q) * m.
void ApplyScaling(Matrix3& m, const ScaleValue& v);
// A frame whose Z axis is the (normalised) normal and whose X axis lies in the XY plane.
void MatrixFromNormal(const Point3& normal, Matrix3& mat);
inline void IdentityMatrix(Matrix3& m) { m.IdentityMatrix(); }
