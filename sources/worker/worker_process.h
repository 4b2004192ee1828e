// Starting the worker program and waiting for it: Win32 alone, no host, so it runs
// and is tested as it is on Windows.
#pragma once
#include <functional>
#include <string>

#include <windows.h>

// The worker's command line: the program's path in quotes, then pid, kind, inMiB
// and outMiB in decimal. Wide from end to end, so a folder name in any script
// reaches the process whatever the system code page. Empty when it does not fit
// the 260-character buffer or the path cannot be quoted.
std::wstring WorkerCommandLine(const std::wstring& programPath, DWORD pid, int kind, int inMiB, int outMiB);

enum class WorkerOutcome { NotStarted, Succeeded, Failed, Cancelled };

// What the caller does while its worker runs; each may be empty.
struct WorkerWatch {
  std::function<void()> started;        // once, when the process is under way
  std::function<bool()> shouldCancel;   // at every poll: true terminates the worker
  std::function<void()> afterWait;      // after every wait (the progress display)
};

// Starts the command line without a window and polls every pollMsec until the
// process has ended. Succeeded only for a worker that ran to its end and exited with 0.
WorkerOutcome RunWorkerProcess(const std::wstring& commandLine, const WorkerWatch& watch, DWORD pollMsec = 100);
