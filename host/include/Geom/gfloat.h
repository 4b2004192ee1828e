// Small float helpers shared by the math types.
#pragma once
#include <cmath>

#ifndef PI
#define PI 3.14159265358979323846f
#endif
#ifndef TWOPI
#define TWOPI 6.28318530717958647692f
#endif
#ifndef HALFPI
#define HALFPI 1.57079632679489661923f
#endif

inline float DegToRad(float deg) { return deg * (PI / 180.0f); }
inline float RadToDeg(float rad) { return rad * (180.0f / PI); }

// Sine and cosine in one call, as the host's math library offers it.
inline void SinCos(float angle, float* sine, float* cosine) {
  *sine = std::sin(angle);
  *cosine = std::cos(angle);
}
inline float Sin(float a) { return std::sin(a); }
inline float Cos(float a) { return std::cos(a); }
inline float Sqrt(float a) { return std::sqrt(a); }
