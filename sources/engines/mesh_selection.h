// A triangle mesh's vertex, edge and face selections. Up to the 2024 SDK they are public
// members of Mesh; from 2025 on the SDK keeps them in its channel data and hands them
// out through accessors (its mesh.h brings the release macros along).
#pragma once
#include "mesh.h"

#if defined(MAX_RELEASE_R27) && MAX_RELEASE >= MAX_RELEASE_R27
#define BVN_MESH_SELECTION_ACCESSORS 1
#endif

namespace bvn {

#ifdef BVN_MESH_SELECTION_ACCESSORS
inline BitArray& VertSelection(Mesh& mesh) { return mesh.VertSel(); }
inline BitArray& EdgeSelection(Mesh& mesh) { return mesh.EdgeSel(); }
inline BitArray& FaceSelection(Mesh& mesh) { return mesh.FaceSel(); }
inline const BitArray& EdgeSelection(const Mesh& mesh) { return *mesh.EdgeSel(); }
#else
inline BitArray& VertSelection(Mesh& mesh) { return mesh.vertSel; }
inline BitArray& EdgeSelection(Mesh& mesh) { return mesh.edgeSel; }
inline BitArray& FaceSelection(Mesh& mesh) { return mesh.faceSel; }
inline const BitArray& EdgeSelection(const Mesh& mesh) { return mesh.edgeSel; }
#endif

}  // namespace bvn
