// Running bvn_boost: command line, start, polling with progress and cancel.
#include "worker/run_worker.h"

#include <memory>

#include "frame/module.h"
#include "maxapi.h"
#include "resource.h"
#include "util/text_utils.h"
#include <windows.h>
#include "worker/progress_prompt.h"
#include "worker/worker_channel.h"
#include "worker/worker_process.h"

namespace {

const int kNotStartedMsec = 5000;

std::wstring& ProgramOverride() {
  static std::wstring path;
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

std::wstring WorkerProgramPath() {
  if (!ProgramOverride().empty()) return ProgramOverride();
  return WidePathInLibraryFolder(L"bvn_boost.exe");
}

void SetWorkerProgramPath(const std::string& utf8Path) { ProgramOverride() = Utf8ToWide(utf8Path.c_str()); }

std::wstring WorkerCommandLine(const std::wstring& programPath, const WorkerChannel& channel) {
  return WorkerCommandLine(programPath, channel.pid, channel.kind, channel.inMiB, channel.outMiB);
}

bool RunWorker(WorkerChannel* channel, bool showProgress) {
  if (!channel || !channel->ok) return false;
  // The command line stays wide: through the system code page, a library folder
  // named in another script than the code page's would arrive as question marks.
  std::wstring line = WorkerCommandLine(WorkerProgramPath(), *channel);
  std::unique_ptr<ProgressPrompt> prompt;
  WorkerWatch watch;
  watch.started = [&] {
    if (showProgress) prompt.reset(new ProgressPrompt);
  };
  watch.shouldCancel = EscPressedInHost;
  watch.afterWait = [&] {
    if (prompt) prompt->Show(static_cast<float>(channel->ReadProgress()));
  };
  WorkerOutcome outcome = RunWorkerProcess(line, watch);
  if (outcome == WorkerOutcome::NotStarted) {
    ShowWorkerNotStarted();
    return false;
  }
  if (prompt) prompt->Finish();
  return outcome == WorkerOutcome::Succeeded;
}
