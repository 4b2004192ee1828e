// Between the host's geometry and the worker's blocks: section sizes for a run,
// the points and meshes sent, and the meshes received.
#pragma once
#include <vector>

#include "mesh.h"
#include "polyshp.h"
#include "worker/section_layout.h"

// Input section sizes in MiB, each with 1 MiB to spare: a terrain of numPoints
// contour points, a height map of rows x samples, and a mesh sent for its bounds
// (sized from the whole mesh block, 16 + 24 V + 12 F bytes, so that meshes with
// many triangles per vertex fit too).
int TerrainInputMiB(size_t numPoints);
int MountainInputMiB(size_t rows, size_t samplesPerRow);
int BoundingInputMiB(size_t numVerts, size_t numFaces);

// The mesh's vertices and triangles as the worker reads them.
void MeshToWorkerBlock(Mesh& mesh, std::vector<WorkerPoint>& verts,
                       std::vector<WorkerTriangle>& tris);

// Fills the mesh from a block the worker returned: vertices narrowed to floats,
// faces with smoothing group 1 and all edges visible, or the third edge (from
// the third corner back to the first) hidden for quad-pair meshes. A block with
// an index outside its vertex list or a coordinate that is not finite is
// refused: the mesh is left as it was and the answer is false.
bool WorkerBlockToMesh(const std::vector<WorkerPoint>& verts,
                       const std::vector<WorkerTriangle>& tris, bool hideThirdEdge, Mesh& mesh);
