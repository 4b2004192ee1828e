// Questions asked of a poly mesh that engines hold by const reference. The SDK declares
// MNMesh's face normal, centre, box and ray queries non-const although they change
// nothing, and keeps its vertex-edge lists inside the mesh; these ask through the
// SDK's own calls or answer from the public arrays.
#pragma once
#include <vector>

#include "mnmesh.h"

namespace bvn {

inline MNMesh& Queried(const MNMesh& mesh) { return const_cast<MNMesh&>(mesh); }

inline Point3 FaceNormal(const MNMesh& mesh, int face, bool normalize = false) {
  return Queried(mesh).GetFaceNormal(face, normalize);
}

inline Point3 FaceCenter(const MNMesh& mesh, int face) {
  Point3 centre;
  Queried(mesh).ComputeCenter(face, centre);
  return centre;
}

inline Box3 BoundingBox(const MNMesh& mesh, Matrix3* tm = nullptr) { return Queried(mesh).getBoundingBox(tm); }

// Whether a map channel (hidden ones included) is in use.
inline bool MapLive(const MNMesh& mesh, int channel) {
  const MNMap* map = mesh.M(channel);
  return map && !map->GetFlag(MN_DEAD);
}

// The live edges at each vertex, in edge order.
inline std::vector<std::vector<int>> EdgesAtVertices(const MNMesh& mesh) {
  std::vector<std::vector<int>> at(static_cast<size_t>(mesh.numv));
  for (int e = 0; e < mesh.nume; ++e) {
    const MNEdge& edge = mesh.e[e];
    if (edge.GetFlag(MN_DEAD)) continue;
    at[static_cast<size_t>(edge.v1)].push_back(e);
    if (edge.v2 != edge.v1) at[static_cast<size_t>(edge.v2)].push_back(e);
  }
  return at;
}

}  // namespace bvn
