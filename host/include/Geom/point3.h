// Three-component float vector, the host's point and direction type.
#pragma once
#include <cmath>

class Point3 {
 public:
  float x = 0.0f, y = 0.0f, z = 0.0f;

  Point3() = default;
  constexpr Point3(float ax, float ay, float az) : x(ax), y(ay), z(az) {}
  // The double and int overloads narrow to float, so integer or double literals find an exact
  // match without a cast.
  constexpr Point3(double ax, double ay, double az) : x(float(ax)), y(float(ay)), z(float(az)) {}
  constexpr Point3(int ax, int ay, int az) : x(float(ax)), y(float(ay)), z(float(az)) {}
  explicit Point3(const float* af) : x(af[0]), y(af[1]), z(af[2]) {}

  // Indexing out of 0..2 is a programmer error; it clamps instead of reading past the object.
  float& operator[](int i) { return i <= 0 ? x : (i == 1 ? y : z); }
  const float& operator[](int i) const { return i <= 0 ? x : (i == 1 ? y : z); }
  operator float*() { return &x; }
  // Hands out the address of x, so the three components can be passed where a float array is
  // expected.
  operator const float*() const { return &x; }

  Point3& Set(float ax, float ay, float az) { x = ax; y = ay; z = az; return *this; }
  float Length() const { return std::sqrt(LengthSquared()); }
  float FLength() const { return Length(); }
  float LengthSquared() const { return x * x + y * y + z * z; }
  int MaxComponent() const;
  int MinComponent() const;
  // Normalises in place and returns the result; a zero vector stays zero.
  Point3& Normalize() {
    float l = Length();
    if (l != 0.0f) { x /= l; y /= l; z /= l; }
    return *this;
  }
  Point3& Unify() { return Normalize(); }
  float DotProd(const Point3& o) const { return x * o.x + y * o.y + z * o.z; }
  Point3 CrossProd(const Point3& o) const {
    // The right-handed cross product: XAxis ^ YAxis is (0*0 - 0*1, 0*0 - 1*0, 1*1 - 0*0) = (0, 0,
    // 1), which is ZAxis. Swapping the operands flips the sign.
    return Point3(y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x);
  }

  Point3 operator-() const { return Point3(-x, -y, -z); }
  Point3 operator+() const { return *this; }
  Point3& operator+=(const Point3& o) { x += o.x; y += o.y; z += o.z; return *this; }
  Point3& operator-=(const Point3& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
  Point3& operator*=(float f) { x *= f; y *= f; z *= f; return *this; }
  Point3& operator/=(float f) { x /= f; y /= f; z /= f; return *this; }
  // Multiplies component by component, unlike the scalar *= above; this form suits per-axis scale
  // factors.
  Point3& operator*=(const Point3& o) { x *= o.x; y *= o.y; z *= o.z; return *this; }
  Point3 operator+(const Point3& o) const { return Point3(x + o.x, y + o.y, z + o.z); }
  Point3 operator-(const Point3& o) const { return Point3(x - o.x, y - o.y, z - o.z); }
  Point3 operator*(const Point3& o) const { return Point3(x * o.x, y * o.y, z * o.z); }
  Point3 operator/(const Point3& o) const { return Point3(x / o.x, y / o.y, z / o.z); }
  Point3 operator*(float f) const { return Point3(x * f, y * f, z * f); }
  Point3 operator/(float f) const { return Point3(x / f, y / f, z / f); }
  // Adds the same scalar to every component, so (1, 2, 3) + 1 gives (2, 3, 4).
  Point3 operator+(float f) const { return Point3(x + f, y + f, z + f); }
  Point3 operator-(float f) const { return Point3(x - f, y - f, z - f); }
  // The host's shorthand: ^ is the cross product, % the dot product.
  Point3 operator^(const Point3& o) const { return CrossProd(o); }
  float operator%(const Point3& o) const { return DotProd(o); }
  bool operator==(const Point3& o) const { return x == o.x && y == o.y && z == o.z; }
  bool operator!=(const Point3& o) const { return !(*this == o); }
  // Uses an absolute tolerance on each component, not the distance: (0, 0, 0) and (1e-6, 1e-6,
  // 1e-6) count as equal under the default eps.
  bool Equals(const Point3& o, float eps = 1e-6f) const {
    return std::fabs(x - o.x) <= eps && std::fabs(y - o.y) <= eps && std::fabs(z - o.z) <= eps;
  }

  static const Point3 Origin, XAxis, YAxis, ZAxis;
};

// Inline static definitions let the header be included in many files without duplicate symbols.
inline const Point3 Point3::Origin(0.0f, 0.0f, 0.0f);
inline const Point3 Point3::XAxis(1.0f, 0.0f, 0.0f);
inline const Point3 Point3::YAxis(0.0f, 1.0f, 0.0f);
inline const Point3 Point3::ZAxis(0.0f, 0.0f, 1.0f);

inline int Point3::MaxComponent() const {
  float ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
  // Compares absolute values, with ties going to the lower index: (2, -2, 1) gives 0, and (0, 3,
  // -3) gives 1.
  if (ax >= ay && ax >= az) return 0;
  return ay >= az ? 1 : 2;
}
inline int Point3::MinComponent() const {
  float ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
  // Compares absolute values, with ties going to the lower index: (0, 0, 5) gives 0, and (4, 1,
  // -1) gives 1.
  if (ax <= ay && ax <= az) return 0;
  return ay <= az ? 1 : 2;
}

inline Point3 operator*(float f, const Point3& p) { return p * f; }
inline float Length(const Point3& p) { return p.Length(); }
inline float FLength(const Point3& p) { return p.Length(); }
inline float LengthSquared(const Point3& p) { return p.LengthSquared(); }
inline int MaxComponent(const Point3& p) { return p.MaxComponent(); }
inline int MinComponent(const Point3& p) { return p.MinComponent(); }
// Normalises a copy, so the argument is untouched; a zero vector comes back as zero.
inline Point3 Normalize(const Point3& p) { Point3 r = p; return r.Normalize(); }
inline Point3 FNormalize(const Point3& p) { return Normalize(p); }
inline float DotProd(const Point3& a, const Point3& b) { return a.DotProd(b); }
inline Point3 CrossProd(const Point3& a, const Point3& b) { return a.CrossProd(b); }

// A ray: origin and direction.
class Ray {
 public:
  Point3 p;    // origin
  Point3 dir;  // direction, not necessarily unit length
  Ray() = default;
  // The direction is stored exactly as given, so lengths measured along dir depend on its length.
  Ray(const Point3& origin, const Point3& direction) : p(origin), dir(direction) {}
};
