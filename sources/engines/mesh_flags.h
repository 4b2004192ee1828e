// Flag clean-up shared by the mesh engines.
#pragma once
#include "mnmesh.h"

namespace bvn {

// Clears the selection flag of every vertex, edge and face.
inline void ClearMeshSelection(MNMesh& mesh) {
  for (int i = 0; i < mesh.numv; ++i) mesh.V(i)->ClearFlag(MN_SEL);
  for (int i = 0; i < mesh.nume; ++i) mesh.E(i)->ClearFlag(MN_SEL);
  for (int i = 0; i < mesh.numf; ++i) mesh.F(i)->ClearFlag(MN_SEL);
}

}  // namespace bvn
