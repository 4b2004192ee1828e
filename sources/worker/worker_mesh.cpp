// Host geometry to worker blocks and back.
#include "worker/worker_mesh.h"

#include <cmath>

namespace {

// The integer part of (the ceiling of bytes / 1 MiB, in float) + 1, as the
// section sizes have always been computed.
int MiBWithSpare(double bytes) {
  // Example: 100000 terrain points are 2400000 bytes, 2.29 MiB, ceiling 3, plus 1 gives 4. Working
  // in float loses precision for very large sizes. The cap of 4095 stays under the 4096 MiB limit
  // of MiBToBytes.
  float mib = std::ceil(static_cast<float>(bytes) / 1048576.0f) + 1.0f;
  return mib < 4095.0f ? static_cast<int>(mib) : 4095;
}

bool IsFinite(const WorkerPoint& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

}  // namespace

// Counts only 24 bytes per point. The 8-byte count and 4-byte iteration of the terrain block fit
// in the spare MiB.
int TerrainInputMiB(size_t numPoints) { return MiBWithSpare(24.0 * static_cast<double>(numPoints)); }

int MountainInputMiB(size_t rows, size_t samplesPerRow) {
  // 8 bytes per double sample. The row counts and the parameters fit in the spare MiB.
  return MiBWithSpare(8.0 * static_cast<double>(rows) * static_cast<double>(samplesPerRow));
}

int BoundingInputMiB(size_t numVerts, size_t numFaces) {
  return MiBWithSpare(static_cast<double>(MeshBlockBytes(numVerts, numFaces)));
}

void MeshToWorkerBlock(Mesh& mesh, std::vector<WorkerPoint>& verts,
                       std::vector<WorkerTriangle>& tris) {
  // Sized first and filled by index, so any old contents of verts and tris are replaced.
  verts.resize(static_cast<size_t>(mesh.getNumVerts()));
  for (int i = 0; i < mesh.getNumVerts(); ++i) {
    const Point3& p = mesh.getVert(i);
    verts[static_cast<size_t>(i)] = {p.x, p.y, p.z};
  }
  tris.resize(static_cast<size_t>(mesh.getNumFaces()));
  for (int f = 0; f < mesh.getNumFaces(); ++f) {
    const Face& face = mesh.faces[static_cast<size_t>(f)];
    tris[static_cast<size_t>(f)] = {static_cast<int32_t>(face.getVert(0)),
                                    static_cast<int32_t>(face.getVert(1)),
                                    static_cast<int32_t>(face.getVert(2))};
  }
}

bool WorkerBlockToMesh(const std::vector<WorkerPoint>& verts,
                       const std::vector<WorkerTriangle>& tris, bool hideThirdEdge, Mesh& mesh) {
  const size_t numVerts = verts.size();
  // The Mesh counts are taken as int and the indices as int32, so larger blocks cannot be
  // represented.
  if (numVerts > INT32_MAX || tris.size() > INT32_MAX) return false;
  // Every check runs before the mesh is touched, so a refused block leaves the mesh as it was.
  for (const WorkerPoint& p : verts)
    if (!IsFinite(p)) return false;
  auto valid = [numVerts](int32_t i) { return i >= 0 && static_cast<size_t>(i) < numVerts; };
  for (const WorkerTriangle& t : tris)
    if (!valid(t.a) || !valid(t.b) || !valid(t.c)) return false;

  mesh.setNumVerts(static_cast<int>(numVerts), false, true);
  mesh.setNumFaces(static_cast<int>(tris.size()), false, true);
  for (size_t i = 0; i < numVerts; ++i)
    mesh.setVert(static_cast<int>(i), static_cast<float>(verts[i].x), static_cast<float>(verts[i].y),
                 static_cast<float>(verts[i].z));
  for (size_t f = 0; f < tris.size(); ++f) {
    Face& face = mesh.faces[f];
    face.setVerts(tris[f].a, tris[f].b, tris[f].c);
    // The third edge runs from corner c back to corner a.
    face.setEdgeVisFlags(1, 1, hideThirdEdge ? 0 : 1);
    face.setSmGroup(1);
  }
  return true;
}
