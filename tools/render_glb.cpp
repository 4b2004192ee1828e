// render_glb: a picture of a glTF/GLB scene for the README, without a viewer.
// Flat-shaded triangles in their material colours and line sets in dark grey, seen
// from above the front left through an orthographic camera, with a depth buffer.
//   render_glb scene.glb picture.png [width height]
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace {

struct V3 {
  float x = 0, y = 0, z = 0;
};
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator*(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
V3 Unit(V3 a) {
  float l = std::sqrt(Dot(a, a));
  return l > 0 ? a * (1.0f / l) : a;
}

// Orthographic view of a Z-up scene from above the front left.
struct Camera {
  V3 centre, right, up, forward;
  float scale = 1, halfW = 0, halfH = 0;
  V3 Project(V3 p) const {
    V3 d = p - centre;
    return {halfW + Dot(d, right) * scale, halfH - Dot(d, up) * scale, Dot(d, forward)};
  }
};

struct Canvas {
  int w, h;
  std::vector<float> depth, rgb;
  Canvas(int w_, int h_) : w(w_), h(h_), depth(size_t(w_) * h_, std::numeric_limits<float>::max()), rgb(size_t(w_) * h_ * 3) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        float t = float(y) / float(h);  // a soft sky-to-ground backdrop
        float* p = &rgb[(size_t(y) * w + x) * 3];
        p[0] = 0.93f - 0.12f * t, p[1] = 0.95f - 0.12f * t, p[2] = 0.98f - 0.10f * t;
      }
  }
  void Plot(int x, int y, float z, V3 c) {
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    size_t i = size_t(y) * w + x;
    if (z >= depth[i]) return;
    depth[i] = z;
    rgb[i * 3] = c.x, rgb[i * 3 + 1] = c.y, rgb[i * 3 + 2] = c.z;
  }
};

void FillTriangle(Canvas& cv, V3 a, V3 b, V3 c, V3 colour) {
  float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  if (std::fabs(area) < 1e-12f) return;
  int x0 = std::max(0, int(std::floor(std::min({a.x, b.x, c.x}))));
  int x1 = std::min(cv.w - 1, int(std::ceil(std::max({a.x, b.x, c.x}))));
  int y0 = std::max(0, int(std::floor(std::min({a.y, b.y, c.y}))));
  int y1 = std::min(cv.h - 1, int(std::ceil(std::max({a.y, b.y, c.y}))));
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      float px = x + 0.5f, py = y + 0.5f;
      float wa = ((b.x - px) * (c.y - py) - (b.y - py) * (c.x - px)) / area;
      float wb = ((c.x - px) * (a.y - py) - (c.y - py) * (a.x - px)) / area;
      float wc = 1.0f - wa - wb;
      if (wa < 0 || wb < 0 || wc < 0) continue;
      cv.Plot(x, y, wa * a.z + wb * b.z + wc * c.z, colour);
    }
}

void DrawLine(Canvas& cv, V3 a, V3 b, V3 colour) {
  int steps = int(std::max(std::fabs(b.x - a.x), std::fabs(b.y - a.y))) + 1;
  for (int i = 0; i <= steps; ++i) {
    float t = float(i) / float(steps);
    V3 p = a + (b - a) * t;
    // Lines sit on surfaces they outline: a small bias keeps them in front.
    cv.Plot(int(p.x), int(p.y), p.z - 1.0f, colour);
  }
}

V3 MaterialColour(const aiMaterial* m) {
  aiColor4D c(0.8f, 0.8f, 0.8f, 1.0f);
  if (m->Get(AI_MATKEY_BASE_COLOR, c) != AI_SUCCESS) m->Get(AI_MATKEY_COLOR_DIFFUSE, c);
  return {c.r, c.g, c.b};
}

Camera FitCamera(const aiScene* s, int w, int h) {
  V3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
  for (unsigned m = 0; m < s->mNumMeshes; ++m)
    for (unsigned i = 0; i < s->mMeshes[m]->mNumVertices; ++i) {
      const aiVector3D& v = s->mMeshes[m]->mVertices[i];
      lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
      hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
    }
  Camera cam;
  cam.centre = (lo + hi) * 0.5f;
  V3 toEye = Unit({-0.55f, -1.0f, 0.75f});
  cam.forward = toEye * -1.0f;
  cam.right = Unit(Cross(cam.forward, {0, 0, 1}));
  cam.up = Cross(cam.right, cam.forward);
  float spanX = 0, spanY = 0;
  for (int k = 0; k < 8; ++k) {
    V3 corner{k & 1 ? hi.x : lo.x, k & 2 ? hi.y : lo.y, k & 4 ? hi.z : lo.z};
    V3 d = corner - cam.centre;
    spanX = std::max(spanX, std::fabs(Dot(d, cam.right)));
    spanY = std::max(spanY, std::fabs(Dot(d, cam.up)));
  }
  cam.halfW = w * 0.5f, cam.halfH = h * 0.5f;
  cam.scale = 0.9f * std::min(cam.halfW / std::max(spanX, 1e-6f), cam.halfH / std::max(spanY, 1e-6f));
  return cam;
}

void Render(const aiScene* s, const Camera& cam, Canvas& cv) {
  const V3 light = Unit({-0.4f, -0.7f, 1.0f});
  for (unsigned m = 0; m < s->mNumMeshes; ++m) {
    const aiMesh* mesh = s->mMeshes[m];
    V3 base = MaterialColour(s->mMaterials[mesh->mMaterialIndex]);
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
      const aiFace& face = mesh->mFaces[f];
      std::array<V3, 3> world;
      for (unsigned k = 0; k < std::min(3u, face.mNumIndices); ++k) {
        const aiVector3D& v = mesh->mVertices[face.mIndices[k]];
        world[k] = {v.x, v.y, v.z};
      }
      if (face.mNumIndices == 2) {
        DrawLine(cv, cam.Project(world[0]), cam.Project(world[1]), {0.15f, 0.15f, 0.18f});
      } else if (face.mNumIndices == 3) {
        V3 n = Unit(Cross(world[1] - world[0], world[2] - world[0]));
        float shade = 0.35f + 0.65f * std::fabs(Dot(n, light));
        FillTriangle(cv, cam.Project(world[0]), cam.Project(world[1]), cam.Project(world[2]), base * shade);
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 5) {
    std::fprintf(stderr, "usage: render_glb scene.glb picture.png [width height]\n");
    return 2;
  }
  int w = argc == 5 ? std::atoi(argv[3]) : 960, h = argc == 5 ? std::atoi(argv[4]) : 540;
  if (w < 16 || h < 16 || w > 8192 || h > 8192) {
    std::fprintf(stderr, "render_glb: size must be 16..8192 pixels a side\n");
    return 2;
  }
  Assimp::Importer importer;
  const aiScene* scene = importer.ReadFile(argv[1], aiProcess_Triangulate | aiProcess_PreTransformVertices);
  if (!scene || !scene->mNumMeshes) {
    std::fprintf(stderr, "render_glb: cannot read %s: %s\n", argv[1], importer.GetErrorString());
    return 1;
  }
  Canvas canvas(w, h);
  Render(scene, FitCamera(scene, w, h), canvas);
  auto out = OIIO::ImageOutput::create(argv[2]);
  OIIO::ImageSpec spec(w, h, 3, OIIO::TypeDesc::UINT8);
  if (!out || !out->open(argv[2], spec) || !out->write_image(OIIO::TypeDesc::FLOAT, canvas.rgb.data()) || !out->close()) {
    std::fprintf(stderr, "render_glb: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
