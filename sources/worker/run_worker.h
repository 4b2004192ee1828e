// Starting the worker program for one prepared channel and waiting for it.
#pragma once
#include <string>

class WorkerChannel;

// Runs bvn_boost beside the module on the channel's sections and waits for it,
// polling every 100 ms. Esc while the host's main window is in front stops the
// worker. Returns true only when the worker ran to its end and exited with 0: a
// worker that could not start, failed, or was stopped with Esc gives false, so
// the caller never reads an output section the worker may have left half written.
// With showProgress the prompt line follows the worker's progress.
// Nothing runs when the channel is not ok.
bool RunWorker(WorkerChannel* channel, bool showProgress);

// The command line RunWorker starts the worker with (see WorkerCommandLine of
// worker_process.h) for this channel.
std::wstring WorkerCommandLine(const std::wstring& programPath, const WorkerChannel& channel);

// The worker's path, "bvn_boost.exe" in the module's folder unless a test points
// it elsewhere (given in UTF-8; an empty path restores the default).
std::wstring WorkerProgramPath();
void SetWorkerProgramPath(const std::string& utf8Path);
