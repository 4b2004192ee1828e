// Running bvn_boost: command line, start, polling with progress and cancel.
#include "worker/run_worker.h"

#include <cstring>
#include <memory>

#include "frame/module.h"
#include "maxapi.h"
#include "resource.h"
#include "util/text_utils.h"
#include <windows.h>
#include "worker/progress_prompt.h"
#include "worker/worker_channel.h"

namespace {

const size_t kCommandLineChars = 260;
const DWORD kPollMsec = 100;
const int kNotStartedMsec = 5000;

std::string& ProgramOverride() {
  static std::string path;
  return path;
}

bool EscPressedInHost() {
  return GetAsyncKeyState(VK_ESCAPE) != 0 &&
         GetForegroundWindow() == GetCOREInterface()->GetMAXHWnd();
}

// Without a word, a worker that never ran looks like an empty result.
void ShowWorkerNotStarted() {
  Interface* ip = GetCOREInterface();
  const MCHAR* text = GetResString(IDS_WORKER_NOT_STARTED);
  if (ip && text) ip->DisplayTempPrompt(text, kNotStartedMsec);
}

}  // namespace

std::string WorkerProgramPath() {
  if (!ProgramOverride().empty()) return ProgramOverride();
  return PathInLibraryFolder("bvn_boost.exe");
}

void SetWorkerProgramPath(const std::string& path) { ProgramOverride() = path; }

std::string WorkerCommandLine(const std::string& programPath, const WorkerChannel& channel) {
  // The path is quoted: unquoted, a path with blanks ("C:\Program Files\...") would
  // let a program named after its first word run in the worker's place. A quote
  // inside the path cannot be represented, so such a path is refused.
  if (programPath.empty() || programPath.find('"') != std::string::npos) return {};
  std::string line = "\"" + programPath + "\" " + UIntToText(channel.pid) + " " +
                     IntToText(channel.kind) + " " + IntToText(channel.inMiB) + " " +
                     IntToText(channel.outMiB);
  return line.size() < kCommandLineChars ? line : std::string();
}

bool RunWorker(WorkerChannel* channel, bool showProgress) {
  if (!channel || !channel->ok) return false;
  std::string line = WorkerCommandLine(WorkerProgramPath(), *channel);
  if (line.empty()) {
    ShowWorkerNotStarted();
    return false;
  }
  // The command line is system code page text: a library folder named in Chinese
  // holds multi-byte characters, which only the code page conversion widens whole.
  std::unique_ptr<wchar_t[]> commandLine(AnsiToWide(line.c_str()));
  if (commandLine[0] == L'\0') {
    ShowWorkerNotStarted();
    return false;
  }

  STARTUPINFOW startup;
  std::memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION process;
  std::memset(&process, 0, sizeof process);
  if (!CreateProcessW(nullptr, commandLine.get(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    ShowWorkerNotStarted();
    return false;
  }

  std::unique_ptr<ProgressPrompt> prompt(showProgress ? new ProgressPrompt : nullptr);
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
    if (!cancelled && EscPressedInHost()) {
      // What the worker left in its output section may be half written.
      cancelled = TerminateProcess(process.hProcess, 0) != FALSE;
    }
    Sleep(kPollMsec);
    if (prompt) prompt->Show(static_cast<float>(channel->ReadProgress()));
  }
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  if (prompt) prompt->Finish();
  return succeeded && !cancelled;
}
