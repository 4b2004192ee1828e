// Byte layouts of the worker sections, shared by the module and the worker.
//
// Every block is little-endian and packed: counts are 64-bit unsigned, coordinates
// 64-bit doubles, vertex indices 32-bit integers. Each writer and reader takes the
// section as (address, size in bytes) and never touches a byte outside it: a
// writer whose data does not fit writes nothing and returns false; a reader whose
// counts would run past the end (whatever the other side wrote) returns false and
// leaves its outputs empty.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct WorkerPoint {
  double x, y, z;
};

struct WorkerTriangle {
  int32_t a, b, c;
};

// One row of a height grid: one height per pixel of an image row.
typedef std::vector<double> HeightRow;

// The numbers that follow the rows of a mountain input.
struct MountainParams {
  double width = 0;   // extent in x of the mesh, centred on the origin
  double length = 0;  // extent in y
  int32_t iteration = 0;
  int32_t resolution = 0;
  bool quadMesh = false;
};

struct MountainInput {
  std::vector<HeightRow> rows;
  MountainParams params;
};

struct TerrainInput {
  std::vector<WorkerPoint> points;
  int32_t iteration = 0;
};

// Sizes in bytes of the blocks, for sizing and checking sections.
uint64_t MeshBlockBytes(uint64_t numVerts, uint64_t numTris);
uint64_t PointBlockBytes(uint64_t numPoints);
uint64_t TerrainInputBytes(uint64_t numPoints);
uint64_t MountainInputBytes(const std::vector<HeightRow>& rows);

bool WriteMeshBlockTo(void* section, uint64_t size, const std::vector<WorkerPoint>& verts,
                      const std::vector<WorkerTriangle>& tris);
bool WritePointBlockTo(void* section, uint64_t size, const std::vector<WorkerPoint>& points);
bool WriteTerrainInputTo(void* section, uint64_t size, const std::vector<WorkerPoint>& points,
                         int32_t iteration);
bool WriteMountainInputTo(void* section, uint64_t size, const std::vector<HeightRow>& rows,
                          const MountainParams& params);

bool ReadMeshBlockFrom(const void* section, uint64_t size, std::vector<WorkerPoint>& verts,
                       std::vector<WorkerTriangle>& tris);
bool ReadPointBlockFrom(const void* section, uint64_t size, std::vector<WorkerPoint>& points);
bool ReadTerrainInputFrom(const void* section, uint64_t size, TerrainInput& input);
bool ReadMountainInputFrom(const void* section, uint64_t size, MountainInput& input);
