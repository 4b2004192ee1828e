// The rasteriser: camera fitting, triangle filling and line drawing.
#include "raster.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace raster {

namespace {

struct V3 {
  float x = 0, y = 0, z = 0;
};
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator*(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// A zero vector comes back unchanged instead of being divided by zero, so a degenerate triangle
// gets a zero normal and the base shade of 0.35.
V3 Unit(V3 a) {
  float l = std::sqrt(Dot(a, a));
  return l > 0 ? a * (1.0f / l) : a;
}
V3 From(const Vec3& v) { return {v[0], v[1], v[2]}; }

// Orthographic view of a Z-up scene from above the front left.
struct Camera {
  V3 centre, right, up, forward;
  float scale = 1, halfW = 0, halfH = 0;
  // Screen x grows along `right` and screen y grows downward, because rows run from the top. z is
  // the distance along `forward`, so a smaller z is nearer.
  V3 Project(V3 p) const {
    V3 d = p - centre;
    return {halfW + Dot(d, right) * scale, halfH - Dot(d, up) * scale, Dot(d, forward)};
  }
};

struct Canvas {
  int w, h;
  std::vector<float> depth, rgb;
  Canvas(int w_, int h_)
      : w(w_), h(h_), depth(size_t(w_) * size_t(h_), std::numeric_limits<float>::max()), rgb(size_t(w_) * size_t(h_) * 3) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // t runs from 0 on the top row to almost 1 on the bottom row.
        float t = float(y) / float(h);  // a soft sky-to-ground backdrop
        float* p = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
        p[0] = 0.93f - 0.12f * t, p[1] = 0.95f - 0.12f * t, p[2] = 0.98f - 0.10f * t;
      }
  }
  void Plot(int x, int y, float z, V3 c) {
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    size_t i = size_t(y) * size_t(w) + size_t(x);
    // Equal depth is rejected, so among coplanar draws the first one keeps the pixel.
    if (z >= depth[i]) return;
    depth[i] = z;
    rgb[i * 3] = c.x, rgb[i * 3 + 1] = c.y, rgb[i * 3 + 2] = c.z;
  }
};

void FillTriangle(Canvas& cv, V3 a, V3 b, V3 c, V3 colour) {
  // area is twice the signed screen area. Near-zero values, such as triangles seen edge-on, are
  // skipped.
  float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  if (std::fabs(area) < 1e-12f) return;
  // The bounding box is clamped to the canvas, so off-screen parts of a triangle cost no
  // iterations.
  int x0 = std::max(0, int(std::floor(std::min({a.x, b.x, c.x}))));
  int x1 = std::min(cv.w - 1, int(std::ceil(std::max({a.x, b.x, c.x}))));
  int y0 = std::max(0, int(std::floor(std::min({a.y, b.y, c.y}))));
  int y1 = std::min(cv.h - 1, int(std::ceil(std::max({a.y, b.y, c.y}))));
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      float px = x + 0.5f, py = y + 0.5f;
      // Barycentric weights at the pixel centre. Dividing by the signed area makes the weights
      // positive inside the triangle for both windings, so back faces are filled too. At p = a, wa
      // comes out as exactly 1.
      float wa = ((b.x - px) * (c.y - py) - (b.y - py) * (c.x - px)) / area;
      float wb = ((c.x - px) * (a.y - py) - (c.y - py) * (a.x - px)) / area;
      float wc = 1.0f - wa - wb;
      if (wa < 0 || wb < 0 || wc < 0) continue;
      // The weights interpolate depth linearly, which holds for an orthographic projection.
      cv.Plot(x, y, wa * a.z + wb * b.z + wc * c.z, colour);
    }
}

void DrawLine(Canvas& cv, V3 a, V3 b, V3 colour) {
  // One step per pixel of the longer screen extent: from (0, 0) to (10, 3) gives steps = 11 and 12
  // samples, each under a pixel apart.
  int steps = int(std::max(std::fabs(b.x - a.x), std::fabs(b.y - a.y))) + 1;
  for (int i = 0; i <= steps; ++i) {
    float t = float(i) / float(steps);
    V3 p = a + (b - a) * t;
    // Lines sit on surfaces they outline: a small bias keeps them in front.
    cv.Plot(int(p.x), int(p.y), p.z - 1.0f, colour);
  }
}

Camera FitCamera(const Scene& s, int w, int h) {
  V3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
  auto grow = [&](const Vec3& v) {
    lo = {std::min(lo.x, v[0]), std::min(lo.y, v[1]), std::min(lo.z, v[2])};
    hi = {std::max(hi.x, v[0]), std::max(hi.y, v[1]), std::max(hi.z, v[2])};
  };
  for (const Triangle& t : s.triangles)
    for (const Vec3& v : t.corners) grow(v);
  for (const Segment& l : s.lines)
    for (const Vec3& v : l.ends) grow(v);
  // An empty scene leaves lo above hi, so the box collapses to the origin.
  if (lo.x > hi.x) lo = hi = V3{};
  Camera cam;
  cam.centre = (lo + hi) * 0.5f;
  V3 toEye = Unit({-0.55f, -1.0f, 0.75f});
  cam.forward = toEye * -1.0f;
  // right = forward × Z and up = right × forward give an orthogonal frame with Z pointing upward
  // on screen. The view direction is never vertical, so the cross product with Z is not zero.
  cam.right = Unit(Cross(cam.forward, {0, 0, 1}));
  cam.up = Cross(cam.right, cam.forward);
  float spanX = 0, spanY = 0;
  // k's three bits pick low or high on each axis, visiting all 8 corners of the bounding box.
  for (int k = 0; k < 8; ++k) {
    V3 corner{k & 1 ? hi.x : lo.x, k & 2 ? hi.y : lo.y, k & 4 ? hi.z : lo.z};
    V3 d = corner - cam.centre;
    spanX = std::max(spanX, std::fabs(Dot(d, cam.right)));
    spanY = std::max(spanY, std::fabs(Dot(d, cam.up)));
  }
  cam.halfW = w * 0.5f, cam.halfH = h * 0.5f;
  // The 0.9 factor leaves a margin of 10%. The 1e-6 floor keeps a flat or empty extent from
  // dividing by zero.
  cam.scale = 0.9f * std::min(cam.halfW / std::max(spanX, 1e-6f), cam.halfH / std::max(spanY, 1e-6f));
  return cam;
}

}  // namespace

Picture Draw(const Scene& scene, int width, int height) {
  Picture out;
  // A size of zero or below gives a Picture with width and height 0 and no pixels.
  if (width <= 0 || height <= 0) return out;
  Canvas cv(width, height);
  const Camera cam = FitCamera(scene, width, height);
  const V3 light = Unit({-0.4f, -0.7f, 1.0f});
  for (const Triangle& t : scene.triangles) {
    V3 a = From(t.corners[0]), b = From(t.corners[1]), c = From(t.corners[2]);
    V3 n = Unit(Cross(b - a, c - a));
    // Uses the absolute cosine, so both sides of a face are lit alike: a normal along the light
    // gives 1.0, a perpendicular one gives 0.35.
    float shade = 0.35f + 0.65f * std::fabs(Dot(n, light));
    FillTriangle(cv, cam.Project(a), cam.Project(b), cam.Project(c), From(t.colour) * shade);
  }
  // Lines are drawn after all triangles, with their depth bias, so outlines show over the faces
  // they border.
  for (const Segment& l : scene.lines)
    DrawLine(cv, cam.Project(From(l.ends[0])), cam.Project(From(l.ends[1])), {0.15f, 0.15f, 0.18f});
  out.width = width;
  out.height = height;
  out.rgb = std::move(cv.rgb);
  return out;
}

}  // namespace raster
