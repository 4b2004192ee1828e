// Checks on meshes the module hands over.
#include <cmath>

#include "worker_kinds.h"

// Any non-finite coordinate fails the mesh first, then any triangle corner outside [0, vertex
// count). A mesh with no triangles passes.
bool MeshIsValid(const WorkerMesh& mesh) {
  for (const WorkerPoint& p : mesh.verts)
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
  const uint64_t numVerts = mesh.verts.size();
  auto valid = [numVerts](int32_t index) {
    // The sign is checked before the unsigned cast, so -1 cannot wrap into a large valid-looking
    // index.
    return index >= 0 && static_cast<uint64_t>(index) < numVerts;
  };
  for (const WorkerTriangle& t : mesh.tris)
    if (!valid(t.a) || !valid(t.b) || !valid(t.c)) return false;
  return true;
}
