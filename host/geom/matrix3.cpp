// Matrix and quaternion operations of the host's math library.
#include "Geom/matrix3.h"

#include <cmath>

#include "Geom/quat.h"

// Rows 0 to 2 are the images of the X, Y and Z axes and row 3 is the translation, as used by the
// row-vector products below.
Matrix3& Matrix3::IdentityMatrix() {
  m_[0] = Point3(1.0f, 0.0f, 0.0f);
  m_[1] = Point3(0.0f, 1.0f, 0.0f);
  m_[2] = Point3(0.0f, 0.0f, 1.0f);
  m_[3] = Point3(0.0f, 0.0f, 0.0f);
  return *this;
}

Matrix3& Matrix3::Zero() {
  for (Point3& r : m_) r = Point3(0.0f, 0.0f, 0.0f);
  return *this;
}

bool Matrix3::IsIdentity() const { return *this == Matrix3(); }

// Compares row by row within eps. operator== below compares exactly.
bool Matrix3::Equals(const Matrix3& o, float eps) const {
  for (int i = 0; i < 4; ++i)
    if (!m_[i].Equals(o.m_[i], eps)) return false;
  return true;
}

bool Matrix3::operator==(const Matrix3& o) const {
  for (int i = 0; i < 4; ++i)
    if (m_[i] != o.m_[i]) return false;
  return true;
}

// Puts each axis's length on the diagonal. The scale is kept, rotation and shear are dropped, and
// the translation row is untouched. Lengths are never negative, so a mirror is lost.
void Matrix3::NoRot() {
  for (int i = 0; i < 3; ++i) {
    float len = m_[i].Length();
    m_[i] = Point3(0.0f, 0.0f, 0.0f);
    m_[i][i] = len;
  }
}

// Makes each axis row unit length, leaving rotation and translation.
void Matrix3::NoScale() {
  for (int i = 0; i < 3; ++i) m_[i].Normalize();
}

void Matrix3::Orthogonalize() {
  // Gram-Schmidt keeping the X axis direction and each axis's length.
  float lx = m_[0].Length(), ly = m_[1].Length(), lz = m_[2].Length();
  Point3 x = Normalize(m_[0]);
  // Removes from row 1 its part along the new X, so y is at right angles to x.
  Point3 y = m_[1] - x * (x % m_[1]);
  y.Normalize();
  Point3 z = x ^ y;
  // The cross product fixes z's direction. Flipping it to the side of the old Z keeps a mirrored
  // matrix mirrored.
  if ((z % m_[2]) < 0.0f) z = -z;
  m_[0] = x * lx;
  m_[1] = y * ly;
  m_[2] = z * lz;
}

// A negative triple product of the axis rows means the matrix mirrors.
bool Matrix3::Parity() const { return ((m_[0] ^ m_[1]) % m_[2]) < 0.0f; }

float Matrix3::Determinant() const { return (m_[0] ^ m_[1]) % m_[2]; }

// Post-multiplies. With row vectors, p*(M*R) applies M first and then R, while the Pre forms put R
// before M.
void Matrix3::RotateX(float angle) { *this = *this * RotateXMatrix(angle); }
void Matrix3::RotateY(float angle) { *this = *this * RotateYMatrix(angle); }
void Matrix3::RotateZ(float angle) { *this = *this * RotateZMatrix(angle); }
void Matrix3::PreRotateX(float angle) { *this = RotateXMatrix(angle) * *this; }
void Matrix3::PreRotateY(float angle) { *this = RotateYMatrix(angle) * *this; }
void Matrix3::PreRotateZ(float angle) { *this = RotateZMatrix(angle) * *this; }
void Matrix3::PreTranslate(const Point3& p) { *this = TransMatrix(p) * *this; }
void Matrix3::SetRotateX(float angle) { *this = RotateXMatrix(angle); }
void Matrix3::SetRotateY(float angle) { *this = RotateYMatrix(angle); }
void Matrix3::SetRotateZ(float angle) { *this = RotateZMatrix(angle); }
void Matrix3::SetScale(const Point3& s) { *this = ScaleMatrix(s); }

// Scales each row by s (as Point3 *= Point3), and the translation only when trans is set. PreScale
// instead scales row i as a whole by s[i].
void Matrix3::Scale(const Point3& s, bool trans) {
  for (int i = 0; i < 3; ++i) m_[i] *= s;
  if (trans) m_[3] *= s;
}

void Matrix3::PreScale(const Point3& s, bool trans) {
  for (int i = 0; i < 3; ++i) m_[i] *= s[i];
  if (trans) m_[3] *= s;  // the host scales the translation the same way in both forms
}

void Matrix3::SetFromToUp(const Point3& from, const Point3& to, const Point3& up) {
  // Z points from the target back to the eye, X is up × Z, and Y completes the frame. The eye
  // position becomes the translation.
  Point3 z = Normalize(from - to);
  Point3 x = Normalize(up ^ z);
  Point3 y = Normalize(z ^ x);
  m_[0] = x; m_[1] = y; m_[2] = z; m_[3] = from;
}

bool Matrix3::Invert() {
  float det = Determinant();
  // A zero or non-finite determinant leaves the matrix unchanged and reports false.
  if (det == 0.0f || !std::isfinite(det)) return false;
  const Point3 &a = m_[0], &b = m_[1], &c = m_[2];
  // Rows of the inverse of the 3x3 part are the columns of the adjugate over det.
  Point3 bc = b ^ c, ca = c ^ a, ab = a ^ b;
  Matrix3 inv(Point3(bc.x, ca.x, ab.x) / det, Point3(bc.y, ca.y, ab.y) / det,
              Point3(bc.z, ca.z, ab.z) / det, Point3(0.0f, 0.0f, 0.0f));
  // For p' = pA + t the inverse is p = (p' - t)A^-1, so the new translation is -t A^-1.
  inv.m_[3] = -inv.VectorTransform(m_[3]);
  *this = inv;
  return true;
}

Matrix3 Matrix3::operator*(const Matrix3& b) const {
  Matrix3 r;
  // Axis rows go through b's 3x3 and the translation through b as a point, so this matrix applies
  // first and b second.
  for (int i = 0; i < 3; ++i) r.m_[i] = b.VectorTransform(m_[i]);
  r.m_[3] = b.PointTransform(m_[3]);
  return r;
}

Matrix3 Matrix3::operator+(const Matrix3& b) const {
  Matrix3 r;
  for (int i = 0; i < 4; ++i) r.m_[i] = m_[i] + b.m_[i];
  return r;
}

Matrix3 Matrix3::operator-(const Matrix3& b) const {
  Matrix3 r;
  for (int i = 0; i < 4; ++i) r.m_[i] = m_[i] - b.m_[i];
  return r;
}

Matrix3 Matrix3::operator*(float f) const {
  Matrix3 r;
  for (int i = 0; i < 4; ++i) r.m_[i] = m_[i] * f;
  return r;
}

Matrix3 Inverse(const Matrix3& m) {
  Matrix3 r = m;
  // A singular matrix gives the identity instead of failing.
  if (!r.Invert()) r.IdentityMatrix();
  return r;
}

Matrix3 TransMatrix(const Point3& p) {
  Matrix3 m;
  m.SetTrans(p);
  return m;
}

Matrix3 ScaleMatrix(const Point3& s) {
  return Matrix3(Point3(s.x, 0.0f, 0.0f), Point3(0.0f, s.y, 0.0f), Point3(0.0f, 0.0f, s.z),
                 Point3(0.0f, 0.0f, 0.0f));
}

// Positive angles turn counter-clockwise looking down the axis (right-handed).
Matrix3 RotateXMatrix(float angle) {
  float c = std::cos(angle), s = std::sin(angle);
  return Matrix3(Point3(1.0f, 0.0f, 0.0f), Point3(0.0f, c, s), Point3(0.0f, -s, c),
                 Point3(0.0f, 0.0f, 0.0f));
}

Matrix3 RotateYMatrix(float angle) {
  float c = std::cos(angle), s = std::sin(angle);
  return Matrix3(Point3(c, 0.0f, -s), Point3(0.0f, 1.0f, 0.0f), Point3(s, 0.0f, c),
                 Point3(0.0f, 0.0f, 0.0f));
}

Matrix3 RotateZMatrix(float angle) {
  float c = std::cos(angle), s = std::sin(angle);
  return Matrix3(Point3(c, s, 0.0f), Point3(-s, c, 0.0f), Point3(0.0f, 0.0f, 1.0f),
                 Point3(0.0f, 0.0f, 0.0f));
}

Matrix3 RotAngleAxisMatrix(const Point3& axis, float angle) {
  Matrix3 m;
  // Goes through the quaternion constructor, which normalizes the axis.
  Quat(axis, angle).MakeMatrix(m);
  return m;
}

void PreRotateMatrix(Matrix3& m, const Quat& q) {
  Matrix3 r;
  q.MakeMatrix(r);
  // r * m applies q before m; RotateMatrix below applies it after.
  m = r * m;
}

void RotateMatrix(Matrix3& m, const Quat& q) {
  Matrix3 r;
  q.MakeMatrix(r);
  m = m * r;
}

void ApplyScaling(Matrix3& m, const ScaleValue& v) {
  Matrix3 axes;
  v.q.MakeMatrix(axes);
  // Into the scale frame, scale, and back out, all before m.
  m = Inverse(axes) * ScaleMatrix(v.s) * axes * m;
}

void MatrixFromNormal(const Point3& normal, Matrix3& mat) {
  Point3 z = Normalize(normal);
  // A vector at right angles to z in the XY plane. For a normal along Z, such as (0,0,5), this is
  // zero, so the X axis is used instead.
  Point3 x(-z.y, z.x, 0.0f);
  if (x.x == 0.0f && x.y == 0.0f) x = Point3(1.0f, 0.0f, 0.0f);
  x.Normalize();
  Point3 y = Normalize(z ^ x);
  mat = Matrix3(x, y, z, Point3(0.0f, 0.0f, 0.0f));
}

// --- quaternions ---

Quat::Quat(const Point3& axis, float angle) {
  Point3 a = ::Normalize(axis);
  float s = std::sin(angle * 0.5f);
  x = a.x * s; y = a.y * s; z = a.z * s; w = std::cos(angle * 0.5f);
}

Quat::Quat(const Matrix3& mat) {
  // Rotation matrix to quaternion (Shepperd), on the row-vector matrix: m[i][j] is row i col j.
  Matrix3 m = mat;
  // Strips translation and axis lengths so the 3x3 is a rotation before it is read.
  m.NoTrans();
  m.NoScale();
  // The branch uses the largest of the trace and the diagonal, to keep s away from zero. For
  // example, a half turn about X has diagonal (1,-1,-1) and trace -1, which takes the second
  // branch with s = 4 and gives x = 1.
  float tr = m[0][0] + m[1][1] + m[2][2];
  if (tr > 0.0f) {
    float s = std::sqrt(tr + 1.0f) * 2.0f;
    w = 0.25f * s;
    x = (m[1][2] - m[2][1]) / s;
    y = (m[2][0] - m[0][2]) / s;
    z = (m[0][1] - m[1][0]) / s;
  } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
    float s = std::sqrt(1.0f + m[0][0] - m[1][1] - m[2][2]) * 2.0f;
    w = (m[1][2] - m[2][1]) / s;
    x = 0.25f * s;
    y = (m[1][0] + m[0][1]) / s;
    z = (m[2][0] + m[0][2]) / s;
  } else if (m[1][1] > m[2][2]) {
    float s = std::sqrt(1.0f + m[1][1] - m[0][0] - m[2][2]) * 2.0f;
    w = (m[2][0] - m[0][2]) / s;
    x = (m[1][0] + m[0][1]) / s;
    y = 0.25f * s;
    z = (m[2][1] + m[1][2]) / s;
  } else {
    float s = std::sqrt(1.0f + m[2][2] - m[0][0] - m[1][1]) * 2.0f;
    w = (m[0][1] - m[1][0]) / s;
    x = (m[2][0] + m[0][2]) / s;
    y = (m[2][1] + m[1][2]) / s;
    z = 0.25f * s;
  }
  // Absorbs rounding so the result is unit length.
  Normalize();
}

Quat& Quat::Normalize() {
  float l = std::sqrt(x * x + y * y + z * z + w * w);
  // A zero quaternion becomes the identity instead of dividing by zero.
  if (l != 0.0f) { x /= l; y /= l; z /= l; w /= l; }
  else Identity();
  return *this;
}

Quat Quat::Inverse() const {
  // The conjugate over the squared norm, so non-unit quaternions invert too. A zero one returns
  // Quat().
  float n = x * x + y * y + z * z + w * w;
  if (n == 0.0f) return Quat();
  return Quat(-x / n, -y / n, -z / n, w / n);
}

Quat Quat::operator*(const Quat& o) const {
  // Hamilton product o (x) this: this rotation first, then o.
  const Quat& a = o;
  const Quat& b = *this;
  // The product is o times this, so this rotation acts first.
  return Quat(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
              a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
              a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
              a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}

void Quat::MakeMatrix(Matrix3& m) const {
  Quat q = *this;
  // Works on a normalized copy, so a non-unit quaternion still gives a rotation without scale.
  q.Normalize();
  float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
  float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
  float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
  // Rows are the images of the unit axes (the transpose of the column-vector form).
  m = Matrix3(Point3(1.0f - 2.0f * (yy + zz), 2.0f * (xy + wz), 2.0f * (xz - wy)),
              Point3(2.0f * (xy - wz), 1.0f - 2.0f * (xx + zz), 2.0f * (yz + wx)),
              Point3(2.0f * (xz + wy), 2.0f * (yz - wx), 1.0f - 2.0f * (xx + yy)),
              Point3(0.0f, 0.0f, 0.0f));
}

AngAxis::AngAxis(const Quat& q) {
  Quat n = q;
  n.Normalize();
  // The clamp keeps acos defined when rounding pushes w just past ±1.
  float w = n.w > 1.0f ? 1.0f : (n.w < -1.0f ? -1.0f : n.w);
  angle = 2.0f * std::acos(w);
  float s = std::sqrt(1.0f - w * w);
  // s is sin(angle/2). Near zero the axis is undefined, so Z is used.
  axis = s < 1e-6f ? Point3(0.0f, 0.0f, 1.0f) : Point3(n.x / s, n.y / s, n.z / s);
}

Quat QFromAngAxis(float angle, const Point3& axis) { return Quat(axis, angle); }
void QuatToMatrix(const Quat& q, Matrix3& m) { q.MakeMatrix(m); }

Quat Slerp(const Quat& p, const Quat& q, float t) {
  float d = p.x * q.x + p.y * q.y + p.z * q.z + p.w * q.w;
  Quat b = q;
  // q and -q are the same rotation. Flipping q on a negative dot makes the blend take the shorter
  // arc.
  if (d < 0.0f) { d = -d; b = Quat(-q.x, -q.y, -q.z, -q.w); }
  float k0 = 1.0f - t, k1 = t;
  // Nearly parallel inputs make sin(a) tiny, so plain linear weights are used. The final Normalize
  // corrects their length.
  if (d < 0.9995f) {
    float a = std::acos(d), s = std::sin(a);
    k0 = std::sin((1.0f - t) * a) / s;
    k1 = std::sin(t * a) / s;
  }
  Quat r(p.x * k0 + b.x * k1, p.y * k0 + b.y * k1, p.z * k0 + b.z * k1, p.w * k0 + b.w * k1);
  return r.Normalize();
}
