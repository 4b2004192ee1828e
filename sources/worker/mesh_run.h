// One worker run whose answer is a mesh (the terrain and the mountain).
#pragma once
#include "mesh.h"
#include "worker/worker_channel.h"

// The caller has written the input section. The worker runs with progress on the prompt
// line and Esc to cancel; the mesh block in outputSlot becomes mesh (quadPairs: the
// third edge of each triangle hidden). False, with mesh untouched, when the run did not
// happen, failed or was cancelled, or returned no triangles or an unusable block.
bool RunWorkerForMesh(WorkerChannel& channel, int outputSlot, bool quadPairs, Mesh& mesh);
