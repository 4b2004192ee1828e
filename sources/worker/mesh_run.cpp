/*
 * Runs the worker with progress, reads the mesh block from the output slot, and converts it to the
 * caller's mesh. It fails at any empty or failed step.
 */
#include "worker/mesh_run.h"

#include <vector>

#include "worker/run_worker.h"
#include "worker/worker_mesh.h"

bool RunWorkerForMesh(WorkerChannel& channel, int outputSlot, bool quadPairs, Mesh& mesh) {
  if (!RunWorker(&channel, true)) return false;
  std::vector<WorkerPoint> verts;
  std::vector<WorkerTriangle> faces;
  channel.ReadMeshBlock(outputSlot, verts, faces);
  if (faces.empty()) return false;
  return WorkerBlockToMesh(verts, faces, quadPairs, mesh);
}
