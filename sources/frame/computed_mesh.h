// The cached result of a computation run on demand ("Update"): a triangle-mesh object
// the class holds by reference until the next run.
#pragma once
#include "mesh.h"
#include "ref.h"

// Stores mesh in the owner's reference ref (held is what it holds now), making the
// triangle object on first use; a mesh without faces drops the cache instead.
void StoreComputedMesh(ReferenceMaker* owner, int ref, ReferenceTarget* held, const Mesh& mesh);
// The cached mesh, or null when there is none.
Mesh* ComputedMesh(ReferenceTarget* held);
