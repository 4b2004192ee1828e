#include "worker/worker_process.h"

#include <cstring>
#include <vector>

namespace {

const size_t kCommandLineChars = 260;

}  // namespace

std::wstring WorkerCommandLine(const std::wstring& programPath, DWORD pid, int kind, int inMiB, int outMiB) {
  // The path is quoted: unquoted, a path with blanks ("C:\Program Files\...") would
  // let a program named after its first word run in the worker's place. A quote
  // inside the path cannot be represented, so such a path is refused.
  if (programPath.empty() || programPath.find(L'"') != std::wstring::npos) return {};
  std::wstring line = L"\"" + programPath + L"\" " + std::to_wstring(pid) + L" " + std::to_wstring(kind) + L" " +
                      std::to_wstring(inMiB) + L" " + std::to_wstring(outMiB);
  return line.size() < kCommandLineChars ? line : std::wstring();
}

WorkerOutcome RunWorkerProcess(const std::wstring& commandLine, const WorkerWatch& watch, DWORD pollMsec) {
  if (commandLine.empty()) return WorkerOutcome::NotStarted;
  // CreateProcessW may write into the command line, so it gets a copy of its own.
  std::vector<wchar_t> writable(commandLine.begin(), commandLine.end());
  writable.push_back(L'\0');

  STARTUPINFOW startup;
  std::memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION process;
  std::memset(&process, 0, sizeof process);
  if (!CreateProcessW(nullptr, writable.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return WorkerOutcome::NotStarted;
  if (watch.started) watch.started();

  bool succeeded = false;
  bool cancelled = false;
  while (true) {
    DWORD exitCode = 0;
    if (!GetExitCodeProcess(process.hProcess, &exitCode)) {
      succeeded = false;  // the process can no longer be asked; waiting would never end
      break;
    }
    succeeded = exitCode == 0;
    if (exitCode != STILL_ACTIVE) break;
    if (!cancelled && watch.shouldCancel && watch.shouldCancel()) {
      // What the worker left in its output section may be half written.
      cancelled = TerminateProcess(process.hProcess, 0) != FALSE;
    }
    Sleep(pollMsec);
    if (watch.afterWait) watch.afterWait();
  }
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  if (cancelled) return WorkerOutcome::Cancelled;
  return succeeded ? WorkerOutcome::Succeeded : WorkerOutcome::Failed;
}
