// A small rasteriser for pictures of scenes without a viewer: flat-shaded triangles in
// their colours and lines in dark grey, seen from above the front left through an
// orthographic camera fitted to the scene, with a depth buffer. Z is up.
#pragma once
#include <array>
#include <vector>

namespace raster {

using Vec3 = std::array<float, 3>;

struct Triangle {
  Vec3 corners[3];
  Vec3 colour;  // linear 0..1
};

struct Segment {
  Vec3 ends[2];
};

struct Scene {
  std::vector<Triangle> triangles;
  std::vector<Segment> lines;
};

// RGB floats (0..1), rows from the top.
struct Picture {
  int width = 0, height = 0;
  std::vector<float> rgb;
};

// Draws the scene on a soft backdrop; an empty scene gives the backdrop alone.
Picture Draw(const Scene& scene, int width, int height);

}  // namespace raster
