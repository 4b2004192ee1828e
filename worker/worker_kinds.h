// The three computations of bvn_boost, over plain data read from the sections.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "worker/section_layout.h"

// Exit codes of the worker (docs/worker.md).
enum WorkerExit {
  kExitOk = 0,
  kExitUnexpected = 1,     // an error nobody anticipated (out of memory, ...)
  kExitBadCommandLine = 2,
  kExitSections = 3,       // a section is missing or smaller than the command line says
  kExitBadInput = 4,       // counts, values or indices that do not hold together
  kExitTooLarge = 5,       // the result does not fit the output section
  kExitComputation = 6,    // the geometry computation failed
};

struct WorkerMesh {
  std::vector<WorkerPoint> verts;
  std::vector<WorkerTriangle> tris;
};

// Receives the fraction of the work done, 0 to 1.
using ProgressFn = std::function<void(double)>;

// Terrain through contour points; the mesh block must fit outputBytes.
WorkerExit BuildTerrain(const TerrainInput& input, uint64_t outputBytes, const ProgressFn& progress,
                        WorkerMesh& mesh);

// Mountain from a height grid; the mesh block must fit outputBytes.
WorkerExit BuildMountain(const MountainInput& input, uint64_t outputBytes,
                         const ProgressFn& progress, WorkerMesh& mesh);

// The eight corners of the mesh's minimal oriented bounding box, in the order
// given in docs/worker.md; no corners for a mesh without vertices.
WorkerExit BuildBoundingBox(const WorkerMesh& mesh, std::vector<WorkerPoint>& corners);

// Whether every coordinate is finite and every index names a vertex.
bool MeshIsValid(const WorkerMesh& mesh);
