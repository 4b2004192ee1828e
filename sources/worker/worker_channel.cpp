// Creating, opening and releasing the sections of a worker run.
#include "worker/worker_channel.h"

#include <cstring>
#include <iostream>

namespace {

// Indexed by WorkerSlot values, so the order must stay that of the enum from kSlotProgress to
// kSlotBoundingOutput. Both sides build section names from these strings, so they must match
// exactly.
const char* const kBaseNames[] = {"ips_progress",  "terrain_input",  "terrain_output",
                                  "moutain_input", "moutain_output", "bounding_input",
                                  "bounding_output"};
// The progress section holds a single double.
const uint64_t kProgressBytes = 8;

// Sizes in MiB become bytes by a shift of 20; a size that is not positive, or
// that does not fit the 32-bit size the sections are created with, maps nothing.
uint64_t MiBToBytes(int mib) {
  // For example, 16 MiB becomes 16 << 20 = 16777216 bytes. The largest accepted size, 4095 MiB, is
  // 4293918720 bytes, just under 0xFFFFFFFF.
  return mib > 0 && mib < 4096 ? static_cast<uint64_t>(mib) << 20 : 0;
}

}  // namespace

std::wstring WorkerSectionName(DWORD pid, const char* baseName) {
  // For example, pid 1234 with "ips_progress" gives "bvn.1234.ips_progress". Each char is widened
  // one to one, which keeps the ASCII digits and names here unchanged.
  std::string narrow = "bvn." + std::to_string(pid) + "." + baseName;
  return std::wstring(narrow.begin(), narrow.end());
}

const char* WorkerSlotBaseName(int slot) {
  // An out-of-range slot gives an empty name rather than indexing past the array.
  return slot >= 0 && slot <= kSlotBoundingOutput ? kBaseNames[slot] : "";
}

WorkerChannel::WorkerChannel(DWORD pid_, int kind_, int inMiB_, int outMiB_, bool create_)
    : kind(kind_), pid(pid_), inMiB(inMiB_), outMiB(outMiB_), create(create_), ok(true) {
  if (kind >= kWorkerTerrain && kind <= kWorkerBounding) {
    // Kind 0 maps slots 1 and 2, kind 1 maps slots 3 and 4, and kind 2 maps slots 5 and 6: each
    // kind's input slot is followed by its output slot.
    int inputSlot = 1 + 2 * kind;
    // MapSection comes before && ok, so every section is still attempted after an earlier failure,
    // and ok ends up false if any one fails.
    ok = MapSection(inputSlot, kBaseNames[inputSlot], MiBToBytes(inMiB)) && ok;
    ok = MapSection(inputSlot + 1, kBaseNames[inputSlot + 1], MiBToBytes(outMiB)) && ok;
  }
  // The progress section is mapped for every kind, including an unknown one.
  ok = MapSection(kSlotProgress, kBaseNames[kSlotProgress], kProgressBytes) && ok;
}

WorkerChannel::~WorkerChannel() {
  // Only the creating side releases its handles and views.
  if (!create) return;
  for (auto& [slot, view] : views) UnmapViewOfFile(view);
  for (auto& [slot, handle] : handles) CloseHandle(handle);
}

bool WorkerChannel::MapSection(int slot, const char* baseName, uint64_t sizeInBytes) {
  std::wstring name = WorkerSectionName(pid, baseName);
  // The name and size are recorded even when mapping fails. ViewSize checks View first, so a
  // failed slot still reports size 0.
  names[slot] = name;
  sizes[slot] = sizeInBytes;
  HANDLE handle = nullptr;
  // A zero size, or one above 32 bits, leaves handle null and ends in the failure path below. The
  // high size word is passed as 0.
  if (sizeInBytes > 0 && sizeInBytes <= 0xFFFFFFFFull) {
    handle = create ? CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                         static_cast<DWORD>(sizeInBytes), name.c_str())
                    : OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, name.c_str());
  }
  // Windows hands back an existing section under a taken name and says so only in
  // the last error; sharing it would mix this run's data with another's.
  if (handle && create && GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(handle);
    handle = nullptr;
  }
  if (!handle) {
    std::cout << (create ? "CreateFileMapping failed" : "OpenFileMapping failed") << std::endl;
    return false;
  }
  // On the opening side, sizeInBytes comes from the opener's own MiB arguments, so they must not
  // exceed those the creator used, or the view fails.
  void* view = MapViewOfFile(handle, FILE_MAP_ALL_ACCESS, 0, 0, sizeInBytes);
  if (!view) {
    std::cout << "MapViewOfFile failed" << std::endl;
    CloseHandle(handle);
    return false;
  }
  // Stored only on success, so the destructor releases just the sections that were fully mapped.
  handles[slot] = handle;
  views[slot] = view;
  return true;
}

void* WorkerChannel::View(int slot) const {
  auto it = views.find(slot);
  return it == views.end() ? nullptr : it->second;
}

uint64_t WorkerChannel::ViewSize(int slot) const {
  if (!View(slot)) return 0;
  auto it = sizes.find(slot);
  return it == sizes.end() ? 0 : it->second;
}

double WorkerChannel::ReadProgress() const {
  double fraction = 0;
  // Reads 0 when the progress section is not mapped.
  if (const void* view = View(kSlotProgress)) std::memcpy(&fraction, view, sizeof fraction);
  return fraction;
}

void WorkerChannel::WriteProgress(double fraction) {
  if (void* view = View(kSlotProgress)) std::memcpy(view, &fraction, sizeof fraction);
}

bool WorkerChannel::WriteTerrainInput(const std::vector<WorkerPoint>& points, int iteration) {
  // The bounds come from the mapped view, so an unmapped slot passes null and size 0, and the
  // write is refused.
  return WriteTerrainInputTo(View(kSlotTerrainInput), ViewSize(kSlotTerrainInput), points,
                             iteration);
}

bool WorkerChannel::WriteMountainInput(const std::vector<HeightRow>& rows, double width,
                                       double length, int iteration, int resolution,
                                       bool quadFlag) {
  MountainParams params;
  params.width = width;
  params.length = length;
  params.iteration = iteration;
  params.resolution = resolution;
  params.quadMesh = quadFlag;
  return WriteMountainInputTo(View(kSlotMountainInput), ViewSize(kSlotMountainInput), rows, params);
}

bool WorkerChannel::WriteMeshBlock(int slot, const std::vector<WorkerPoint>& vertices,
                                   const std::vector<WorkerTriangle>& triangles) {
  // The caller chooses the slot, so the same call writes either the bounding input or a worker's
  // output.
  return WriteMeshBlockTo(View(slot), ViewSize(slot), vertices, triangles);
}

bool WorkerChannel::WritePointBlock(int slot, const std::vector<WorkerPoint>& points) {
  return WritePointBlockTo(View(slot), ViewSize(slot), points);
}

bool WorkerChannel::ReadPointBlock(int slot, std::vector<WorkerPoint>& points) const {
  return ReadPointBlockFrom(View(slot), ViewSize(slot), points);
}

bool WorkerChannel::ReadMeshBlock(int slot, std::vector<WorkerPoint>& vertices,
                                  std::vector<WorkerTriangle>& triangles) const {
  return ReadMeshBlockFrom(View(slot), ViewSize(slot), vertices, triangles);
}
