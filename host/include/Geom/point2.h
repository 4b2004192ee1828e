// Two-component float vector.
#pragma once
#include <cmath>

// A two-component float vector.
class Point2 {
 public:
  float x = 0.0f, y = 0.0f;

  Point2() = default;
  constexpr Point2(float ax, float ay) : x(ax), y(ay) {}
  // The double and int overloads narrow to float, so integer or double literals find an exact
  // match.
  constexpr Point2(double ax, double ay) : x(float(ax)), y(float(ay)) {}
  constexpr Point2(int ax, int ay) : x(float(ax)), y(float(ay)) {}
  explicit Point2(const float* af) : x(af[0]), y(af[1]) {}

  // Any index other than 0 selects y, so [5] reads y rather than memory past the object.
  float& operator[](int i) { return i == 0 ? x : y; }
  const float& operator[](int i) const { return i == 0 ? x : y; }
  // Hands out the address of x, so the two components can be passed where a float array is
  // expected.
  operator float*() { return &x; }

  Point2& Set(float ax, float ay) { x = ax; y = ay; return *this; }
  float Length() const { return std::sqrt(x * x + y * y); }
  float LengthSquared() const { return x * x + y * y; }
  // Compares absolute values and gives ties to x: (-3, 3) yields 0 here, and also 0 from
  // MinComponent.
  int MaxComponent() const { return std::fabs(x) >= std::fabs(y) ? 0 : 1; }
  int MinComponent() const { return std::fabs(x) <= std::fabs(y) ? 0 : 1; }
  Point2& Unify() { return Normalize(); }
  Point2& Normalize() {
    float l = Length();
    // A zero vector is left as it is instead of becoming NaN through a division by zero.
    if (l != 0.0f) { x /= l; y /= l; }
    return *this;
  }
  float DotProd(const Point2& o) const { return x * o.x + y * o.y; }

  Point2 operator-() const { return Point2(-x, -y); }
  Point2 operator+() const { return *this; }
  Point2& operator+=(const Point2& o) { x += o.x; y += o.y; return *this; }
  Point2& operator-=(const Point2& o) { x -= o.x; y -= o.y; return *this; }
  Point2& operator*=(float f) { x *= f; y *= f; return *this; }
  Point2& operator/=(float f) { x /= f; y /= f; return *this; }
  Point2 operator+(const Point2& o) const { return Point2(x + o.x, y + o.y); }
  Point2 operator-(const Point2& o) const { return Point2(x - o.x, y - o.y); }
  // Multiplies component by component; the dot product is % or DotProd.
  Point2 operator*(const Point2& o) const { return Point2(x * o.x, y * o.y); }
  Point2 operator/(const Point2& o) const { return Point2(x / o.x, y / o.y); }
  Point2 operator*(float f) const { return Point2(x * f, y * f); }
  Point2 operator/(float f) const { return Point2(x / f, y / f); }
  float operator%(const Point2& o) const { return DotProd(o); }
  bool operator==(const Point2& o) const { return x == o.x && y == o.y; }
  bool operator!=(const Point2& o) const { return !(*this == o); }
  // Uses an absolute tolerance on each component: (0, 0) and (1e-6, 0) are equal under the
  // default.
  bool Equals(const Point2& o, float eps = 1e-6f) const {
    return std::fabs(x - o.x) <= eps && std::fabs(y - o.y) <= eps;
  }

  static const Point2 Origin, XAxis, YAxis;
};

// Inline static definitions let the header be included in many files without duplicate symbols.
inline const Point2 Point2::Origin(0.0f, 0.0f);
inline const Point2 Point2::XAxis(1.0f, 0.0f);
inline const Point2 Point2::YAxis(0.0f, 1.0f);

inline Point2 operator*(float f, const Point2& p) { return p * f; }
inline float Length(const Point2& p) { return p.Length(); }
inline float DotProd(const Point2& a, const Point2& b) { return a.x * b.x + a.y * b.y; }
inline Point2 Normalize(const Point2& p) { Point2 r = p; return r.Normalize(); }
