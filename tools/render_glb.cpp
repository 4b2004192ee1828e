// render_glb: a picture of a glTF/GLB scene for the README, without a viewer.
// The scene's triangles in their material colours and its line sets go to the
// project's rasteriser (tools/raster).
//   render_glb [--y-up] scene.glb picture.png [width height]
// --y-up: the file follows glTF's own convention (y up, as bvnhost --skp2glb writes)
// and is turned to z up first.
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "raster/raster.h"

namespace {

bool g_yUp = false;

raster::Vec3 MaterialColour(const aiMaterial* m) {
  aiColor4D c(0.8f, 0.8f, 0.8f, 1.0f);
  if (m->Get(AI_MATKEY_BASE_COLOR, c) != AI_SUCCESS) m->Get(AI_MATKEY_COLOR_DIFFUSE, c);
  return {c.r, c.g, c.b};
}

raster::Scene FromAssimp(const aiScene* s) {
  raster::Scene out;
  for (unsigned m = 0; m < s->mNumMeshes; ++m) {
    const aiMesh* mesh = s->mMeshes[m];
    raster::Vec3 base = MaterialColour(s->mMaterials[mesh->mMaterialIndex]);
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
      const aiFace& face = mesh->mFaces[f];
      raster::Vec3 world[3];
      for (unsigned k = 0; k < std::min(3u, face.mNumIndices); ++k) {
        const aiVector3D& v = mesh->mVertices[face.mIndices[k]];
        world[k] = g_yUp ? raster::Vec3{v.x, -v.z, v.y} : raster::Vec3{v.x, v.y, v.z};
      }
      if (face.mNumIndices == 2) out.lines.push_back({{world[0], world[1]}});
      else if (face.mNumIndices == 3) out.triangles.push_back({{world[0], world[1], world[2]}, base});
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--y-up") {
    g_yUp = true;
    --argc;
    ++argv;
  }
  if (argc != 3 && argc != 5) {
    std::fprintf(stderr, "usage: render_glb [--y-up] scene.glb picture.png [width height]\n");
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
  raster::Picture picture = raster::Draw(FromAssimp(scene), w, h);
  auto out = OIIO::ImageOutput::create(argv[2]);
  OIIO::ImageSpec spec(w, h, 3, OIIO::TypeDesc::UINT8);
  if (!out || !out->open(argv[2], spec) || !out->write_image(OIIO::TypeDesc::FLOAT, picture.rgb.data()) ||
      !out->close()) {
    std::fprintf(stderr, "render_glb: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
