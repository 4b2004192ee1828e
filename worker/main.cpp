// bvn_boost: the compute worker. The module starts it as
//   bvn_boost <pid> <kind> <inMiB> <outMiB>
// after writing the input section of the run; the worker opens the sections of
// that run (never creating them), checks its input against the section sizes,
// computes, writes its output block and progress, and exits 0 only on success.
// The protocol is described in docs/worker.md.
#include <charconv>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>
#include <string>

#include "worker/worker_channel.h"
#include "worker_kinds.h"

namespace {

struct CommandLine {
  uint32_t pid = 0;
  int kind = -1;
  int inMiB = 0;
  int outMiB = 0;
};

// A plain decimal number within [low, high]: no sign, no blanks, nothing after it.
template <typename T>
bool ParseNumber(const char* text, T low, T high, T& out) {
  // The first character must be a digit, so a null, empty, signed or blank-led text fails here.
  // from_chars must then consume the whole text: "12x" stops with ptr short of end and fails, and
  // a value too large for T fails through ec.
  if (!text || !*text || *text < '0' || *text > '9') return false;
  const char* end = text + std::strlen(text);
  T value{};
  auto [ptr, ec] = std::from_chars(text, end, value);
  if (ec != std::errc() || ptr != end || value < low || value > high) return false;
  // out is written only on success, so a failed parse leaves the field at its default.
  out = value;
  return true;
}

bool ParseCommandLine(int argc, char** argv, CommandLine& line) {
  // argc 5 is the program name plus four arguments. The && chain stops at the first bad argument,
  // and main then exits without reading line.
  return argc == 5 && ParseNumber<uint32_t>(argv[1], 1, UINT32_MAX, line.pid) &&
         ParseNumber<int>(argv[2], kWorkerTerrain, kWorkerBounding, line.kind) &&
         ParseNumber<int>(argv[3], 1, 4095, line.inMiB) &&
         ParseNumber<int>(argv[4], 1, 4095, line.outMiB);
}

WorkerExit WriteMesh(WorkerChannel& channel, int slot, const WorkerMesh& mesh) {
  return channel.WriteMeshBlock(slot, mesh.verts, mesh.tris) ? kExitOk : kExitTooLarge;
}

WorkerExit RunTerrain(WorkerChannel& channel, const ProgressFn& progress) {
  TerrainInput input;
  // The input is parsed only within the slot's mapped size. The output slot's size is then passed
  // as the limit that BuildTerrain must keep the mesh block under.
  if (!ReadTerrainInputFrom(channel.View(kSlotTerrainInput), channel.ViewSize(kSlotTerrainInput),
                            input))
    return kExitBadInput;
  WorkerMesh mesh;
  WorkerExit code = BuildTerrain(input, channel.ViewSize(kSlotTerrainOutput), progress, mesh);
  // A failed build returns its own code and writes no output block.
  return code == kExitOk ? WriteMesh(channel, kSlotTerrainOutput, mesh) : code;
}

WorkerExit RunMountain(WorkerChannel& channel, const ProgressFn& progress) {
  MountainInput input;
  if (!ReadMountainInputFrom(channel.View(kSlotMountainInput),
                             channel.ViewSize(kSlotMountainInput), input))
    return kExitBadInput;
  WorkerMesh mesh;
  WorkerExit code = BuildMountain(input, channel.ViewSize(kSlotMountainOutput), progress, mesh);
  return code == kExitOk ? WriteMesh(channel, kSlotMountainOutput, mesh) : code;
}

WorkerExit RunBounding(WorkerChannel& channel) {
  WorkerMesh mesh;
  // The handed-over mesh is checked for finite coordinates and in-range indices before the box is
  // built. This kind reports no progress between the start and the end.
  if (!ReadMeshBlockFrom(channel.View(kSlotBoundingInput), channel.ViewSize(kSlotBoundingInput),
                         mesh.verts, mesh.tris) ||
      !MeshIsValid(mesh))
    return kExitBadInput;
  std::vector<WorkerPoint> corners;
  WorkerExit code = BuildBoundingBox(mesh, corners);
  if (code != kExitOk) return code;
  return channel.WritePointBlock(kSlotBoundingOutput, corners) ? kExitOk : kExitTooLarge;
}

WorkerExit Run(WorkerChannel& channel) {
  // The lambda holds channel by reference, so it is only usable while Run's caller keeps the
  // channel alive.
  ProgressFn progress = [&channel](double fraction) { channel.WriteProgress(fraction); };
  progress(0.0);
  // A kind that matches no case keeps this default.
  WorkerExit code = kExitBadCommandLine;
  switch (channel.kind) {
    case kWorkerTerrain: code = RunTerrain(channel, progress); break;
    case kWorkerMountain: code = RunMountain(channel, progress); break;
    case kWorkerBounding: code = RunBounding(channel); break;
  }
  // 1.0 is written only on success, so a failed run leaves the last fraction it reached.
  if (code == kExitOk) progress(1.0);
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine line;
  if (!ParseCommandLine(argc, argv, line)) {
    std::cerr << "usage: bvn_boost <pid> <kind 0-2> <inMiB 1-4095> <outMiB 1-4095>" << std::endl;
    return kExitBadCommandLine;
  }
  try {
    WorkerChannel channel(line.pid, line.kind, line.inMiB, line.outMiB, false);
    // Sections that did not open give kExitSections before any computation starts.
    if (!channel.ok) return kExitSections;
    WorkerExit code = Run(channel);
    if (code != kExitOk) std::cerr << "bvn_boost: kind " << line.kind << " failed with " << code << std::endl;
    return code;
  } catch (const std::bad_alloc&) {
    std::cerr << "bvn_boost: out of memory" << std::endl;
  } catch (const std::exception& e) {
    std::cerr << "bvn_boost: " << e.what() << std::endl;
  }
  // This is reached only through one of the two catch blocks.
  return kExitUnexpected;
}
