/*
 * Converts a bitmap into rows of heights for the worker, builds a pyramid placeholder mesh,
 * rescales a result mesh's heights into 0 .. height, and gives the mesh top-view coordinates on
 * map channel 1. The functions share no state and can be called in any order. Non-finite numbers
 * are handled in place: BuildPyramid and RescaleHeights return without touching the mesh, and
 * ApplyTopViewMap treats such a side as 1.
 */
#include "engines/height_map.h"

#include <algorithm>

#include "engines/finite.h"

namespace bvn {

std::vector<HeightRow> HeightRows(Bitmap& bm, float height) {
  std::vector<HeightRow> rows;
  // The buffer holds one image row; clamping at 0 keeps a negative width from becoming a huge
  // size_t.
  std::vector<BMM_Color_64> line(static_cast<size_t>(std::max(bm.Width(), 0)));
  for (int y = 0; y < bm.Height(); ++y) {
    // The first row the bitmap cannot give stops the loop; rows read before it are still returned.
    if (!bm.GetLinearPixels(0, y, bm.Width(), line.data())) break;
    HeightRow row;
    row.reserve(line.size());
    for (const BMM_Color_64& c : line) {
      // BMM_Color_64 channels run 0 .. 65535 and the weights sum to 1, so full white gives 1. For
      // example, pure red gives 0.299, and with height 10 that is 2.99.
      float brightness = (0.299f * c.r + 0.587f * c.g + 0.114f * c.b) / 65535.0f;
      row.push_back(static_cast<double>(brightness * height));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

Status CheckMountainParams(const MountainParams& p) {
  if (!Finite({p.width, p.length, p.height})) return Status::Fail(StatusCode::InvalidParameter, "width/length/height");
  return Status::Success();
}

void BuildPyramid(Mesh& mesh, float w, float l, float h) {
  // Any non-finite size leaves the mesh exactly as it was.
  if (!Finite({w, l, h})) return;
  mesh.setNumVerts(5);
  mesh.setNumFaces(4);
  // Vertices 0 to 3 are the base corners at z 0; vertex 4 is the apex.
  mesh.setVert(0, -w / 2, l / 2, 0.0f);
  mesh.setVert(1, w / 2, l / 2, 0.0f);
  mesh.setVert(2, -w / 2, -l / 2, 0.0f);
  mesh.setVert(3, w / 2, -l / 2, 0.0f);
  mesh.setVert(4, 0.0f, 0.0f, h / 2);
  // Each face joins two neighbouring base corners to the apex. No face spans the base, which
  // leaves the bottom open.
  const int corners[4][3] = {{1, 0, 4}, {3, 1, 4}, {2, 3, 4}, {0, 2, 4}};
  for (int f = 0; f < 4; ++f) {
    mesh.faces[f].setVerts(corners[f][0], corners[f][1], corners[f][2]);
    mesh.faces[f].setEdgeVisFlags(1, 1, 1);
  }
}

void RescaleHeights(Mesh& mesh, float height) {
  if (mesh.getNumVerts() == 0 || !Finite({height})) return;
  // Seeding low and high from vertex 0 needs at least one vertex, which the check above ensures.
  float low = mesh.getVert(0).z, high = low;
  for (int i = 1; i < mesh.getNumVerts(); ++i) {
    low = std::min(low, mesh.getVert(i).z);
    high = std::max(high, mesh.getVert(i).z);
  }
  // The negated comparison also catches NaN heights, because comparisons with NaN are false.
  // Example: low 2, high 6, height 10: a vertex at z 4 becomes (4 - 2) / 4 * 10 = 5.
  if (!(low < high)) return;
  for (int i = 0; i < mesh.getNumVerts(); ++i) {
    float& z = mesh.getVert(i).z;
    z = (z - low) / (high - low) * height;
  }
}

void ApplyTopViewMap(Mesh& mesh, float width, float length) {
  // A side that is not above 0 (a mountain not yet dragged out) or not finite spans one unit.
  if (!(width > 0.0f) || !Finite({width})) width = 1.0f;
  if (!(length > 0.0f) || !Finite({length})) length = 1.0f;
  mesh.setMapSupport(1, true);
  // There is one map vertex per vertex and one map face per face, so each map face can reuse its
  // face's vertex indices unchanged below.
  mesh.setNumMapVerts(1, mesh.getNumVerts());
  mesh.setNumMapFaces(1, mesh.getNumFaces());
  UVVert* uv = mesh.mapVerts(1);
  for (int i = 0; i < mesh.getNumVerts(); ++i) {
    const Point3& p = mesh.getVert(i);
    // Example: with width 20, x = -10 maps to u 0, x = 10 to u 1, and x = 15 to 1.25, outside the
    // rectangle.
    uv[i] = UVVert(p.x / width + 0.5f, p.y / length + 0.5f, 0.0f);
  }
  TVFace* tf = mesh.mapFaces(1);
  for (int f = 0; f < mesh.getNumFaces(); ++f) {
    const Face& face = mesh.faces[f];
    tf[f].setTVerts(face.v[0], face.v[1], face.v[2]);
  }
}

}  // namespace bvn
