// The shared-memory channel of one worker run: an input, an output and a
// progress section named after the module's process, created by the module and
// opened by the worker (layouts in section_layout.h, protocol in docs/worker.md).
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <windows.h>
#include "worker/section_layout.h"

enum WorkerKind { kWorkerTerrain = 0, kWorkerMountain = 1, kWorkerBounding = 2 };

enum WorkerSlot {
  kSlotProgress = 0,
  kSlotTerrainInput = 1,
  kSlotTerrainOutput = 2,
  kSlotMountainInput = 3,
  kSlotMountainOutput = 4,
  kSlotBoundingInput = 5,
  kSlotBoundingOutput = 6,
};

// Section name "bvn.<pid>.<base>", widened.
std::wstring WorkerSectionName(DWORD pid, const char* baseName);
const char* WorkerSlotBaseName(int slot);

class WorkerChannel {
 public:
  // Maps the kind's input and output sections (none for an unknown kind) and the
  // progress section; ok is false when any of them failed.
  WorkerChannel(DWORD pid, int kind, int inMiB, int outMiB, bool create);
  // The creator unmaps and closes everything, which removes the sections; a side
  // that only opened them leaves them mapped (the worker ends right after).
  ~WorkerChannel();
  WorkerChannel(const WorkerChannel&) = delete;
  WorkerChannel& operator=(const WorkerChannel&) = delete;

  bool MapSection(int slot, const char* baseName, uint64_t sizeInBytes);

  // The mapped address of a slot, or nullptr when it is not mapped.
  void* View(int slot) const;
  // The mapped size of a slot, 0 when it is not mapped.
  uint64_t ViewSize(int slot) const;

  double ReadProgress() const;
  void WriteProgress(double fraction);

  // Each returns false, and leaves the section untouched, when the section is not
  // mapped or the data does not fit it.
  bool WriteTerrainInput(const std::vector<WorkerPoint>& points, int iteration);
  bool WriteMountainInput(const std::vector<HeightRow>& rows, double width, double length,
                          int iteration, int resolution, bool quadFlag);
  bool WriteMeshBlock(int slot, const std::vector<WorkerPoint>& vertices,
                      const std::vector<WorkerTriangle>& triangles);
  bool WritePointBlock(int slot, const std::vector<WorkerPoint>& points);

  // Each returns false with empty arrays when the slot is not mapped or its counts
  // run past the section's end.
  bool ReadPointBlock(int slot, std::vector<WorkerPoint>& points) const;
  bool ReadMeshBlock(int slot, std::vector<WorkerPoint>& vertices,
                     std::vector<WorkerTriangle>& triangles) const;

  int kind;
  DWORD pid;
  int inMiB;
  int outMiB;
  bool create;
  bool ok;
  std::map<int, HANDLE> handles;
  std::map<int, void*> views;
  std::map<int, std::wstring> names;
  std::map<int, uint64_t> sizes;
};
