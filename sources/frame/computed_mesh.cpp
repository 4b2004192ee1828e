/*
 * Drops the cached reference when the mesh has no faces. Otherwise it copies the mesh into a
 * triangle object, creating that object the first time a mesh is stored.
 */
#include "frame/computed_mesh.h"

#include "triobj.h"

void StoreComputedMesh(ReferenceMaker* owner, int ref, ReferenceTarget* held, const Mesh& mesh) {
  if (mesh.getNumFaces() == 0) {
    if (held) owner->ReplaceReference(ref, nullptr);
    return;
  }
  if (!held) {
    owner->ReplaceReference(ref, CreateNewTriObject());
    held = owner->GetReference(ref);
  }
  static_cast<TriObject*>(held)->mesh = mesh;
}

Mesh* ComputedMesh(ReferenceTarget* held) { return held ? &static_cast<TriObject*>(held)->mesh : nullptr; }
