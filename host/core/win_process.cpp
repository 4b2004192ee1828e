// Processes over posix_spawn/waitpid and waiting. This file and the section file
// are all the worker program takes of the host layer, so they depend on nothing
// else of it.
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "win/process.h"
#include "win_handle.h"

extern char** environ;

namespace bvn_win {
namespace {

// Handle object for one spawned child. ended and exitCode cache the waitpid result, so a child is
// reaped once and later queries read the cache. mutex serialises Poll between threads sharing the
// handle.
struct Process : KernelObject {
  Process() : KernelObject(HandleKind::Process) {}
  pid_t pid = -1;
  bool ended = false;
  DWORD exitCode = STILL_ACTIVE;
  std::mutex mutex;
};

// Exists only so hThread is a real handle the caller can close; it carries no state.
struct Thread : KernelObject {
  Thread() : KernelObject(HandleKind::Thread) {}
};

// Takes each wchar_t as one code point and emits 1 to 4 UTF-8 bytes, so 0xE9 gives C3 A9.
std::string WideToUtf8(const wchar_t* text) {
  std::string out;
  for (const wchar_t* p = text; *p; ++p) {
    uint32_t c = static_cast<uint32_t>(*p);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The program token: up to the closing quote when quoted, else up to a blank.
// Backslashes are path separators here, never escapes.
size_t ParseProgramToken(const std::string& line, std::string& program) {
  size_t i = 0;
  if (i < line.size() && line[i] == '"') {
    size_t close = line.find('"', i + 1);
    // An unclosed opening quote makes the rest of the line the program.
    size_t end = close == std::string::npos ? line.size() : close;
    program = line.substr(i + 1, end - i - 1);
    // Resumes just after the closing quote, so with "a b"c the c becomes the first argument.
    i = close == std::string::npos ? line.size() : close + 1;
  } else {
    while (i < line.size() && !IsBlank(line[i])) program.push_back(line[i++]);
  }
  return i;
}

// The remaining arguments, split as the C runtime of the other platform does:
// blanks separate, quotes group, 2n backslashes before a quote give n and a
// grouping quote, 2n + 1 give n and a literal quote.
void ParseArguments(const std::string& line, size_t i, std::vector<std::string>& args) {
  while (true) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i >= line.size()) return;
    std::string arg;
    bool quoted = false;
    while (i < line.size() && (quoted || !IsBlank(line[i]))) {
      // Counts a run of backslashes first, because their meaning depends on whether a quote
      // follows. For example, three backslashes and a quote give one backslash and a literal
      // quote, while two backslashes and a quote give one backslash and toggle quoting.
      size_t slashes = 0;
      while (i < line.size() && line[i] == '\\') ++slashes, ++i;
      if (i < line.size() && line[i] == '"') {
        arg.append(slashes / 2, '\\');
        if (slashes % 2) {
          arg.push_back('"');
        } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          arg.push_back('"');
          ++i;
        } else {
          quoted = !quoted;
        }
        ++i;
      } else {
        // Backslashes not followed by a quote are kept as written, so a\\b keeps both.
        arg.append(slashes, '\\');
        if (i < line.size() && (quoted || !IsBlank(line[i]))) arg.push_back(line[i++]);
      }
    }
    // A token made only of quotes, such as "", still adds an empty argument.
    args.push_back(arg);
  }
}

bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  // Requires a regular file the process may execute; a directory or a non-executable file fails.
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Windows adds ".exe" to a program named without it; this platform's programs
// carry no extension, so a missing "x.exe" falls back to "x".
std::string ResolveProgram(const std::string& program) {
  const std::string exe = ".exe";
  // An existing executable name is used as given, .exe or not.
  if (IsExecutableFile(program)) return program;
  if (program.size() > exe.size() &&
      program.compare(program.size() - exe.size(), exe.size(), exe) == 0) {
    std::string bare = program.substr(0, program.size() - exe.size());
    if (IsExecutableFile(bare)) return bare;
  }
  return {};
}

// Maps a waitpid status to a Windows-style exit code.
DWORD ExitCodeFromStatus(int status) {
  if (WIFEXITED(status)) return static_cast<DWORD>(WEXITSTATUS(status));
  // A signal death maps to 128 plus the signal number: SIGKILL (9) gives 137.
  if (WIFSIGNALED(status)) return 128u + static_cast<DWORD>(WTERMSIG(status));
  return 1;
}

// Reaps the process if it has ended; with block set, waits for it.
void Poll(Process& process, bool block) {
  // Once ended, the cached code stands and waitpid is never called again for this pid.
  if (process.ended) return;
  int status = 0;
  // With WNOHANG, r is 0 while the child runs, leaving ended false. EINTR also leaves it false, so
  // the next Poll retries.
  pid_t r = waitpid(process.pid, &status, block ? 0 : WNOHANG);
  if (r == process.pid) {
    process.ended = true;
    process.exitCode = ExitCodeFromStatus(status);
  } else if (r < 0 && errno != EINTR) {
    // Not our child any more (reaped elsewhere): nothing left to wait for.
    process.ended = true;
    process.exitCode = 1;
  }
}

BOOL SpawnCommandLine(const std::string& applicationName, const std::string& commandLine,
                      LPPROCESS_INFORMATION info) {
  std::string program;
  // The first token, as written, becomes argv[0], even when applicationName picks a different file
  // to run.
  size_t rest = ParseProgramToken(commandLine, program);
  std::vector<std::string> args{program};
  ParseArguments(commandLine, rest, args);
  // applicationName, when given, decides the file. Otherwise the program token does, with the .exe
  // fallback.
  std::string path = ResolveProgram(applicationName.empty() ? program : applicationName);
  if (path.empty()) {
    SetError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  std::vector<char*> argv;
  // argv points into the strings held by args, which stay alive until posix_spawn returns.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // No handle inheritance: the child gets the standard streams and nothing else,
  // whatever the caller left open without close-on-exec.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = -1;
  // The child inherits this process's environment. Every spawn failure, whatever rc holds, is
  // reported as ERROR_FILE_NOT_FOUND.
  int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    SetError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  auto* process = new Process;
  process->pid = pid;
  info->hProcess = RegisterHandle(process);
  info->hThread = RegisterHandle(new Thread);
  // Both the process id and the thread id report the child's pid.
  info->dwProcessId = static_cast<DWORD>(pid);
  info->dwThreadId = static_cast<DWORD>(pid);
  SetError(ERROR_SUCCESS);
  return TRUE;
}


}  // namespace

// Releases a Process or Thread object. A process first gets one non-blocking Poll under its lock,
// so a child that has already ended is reaped before its record goes.
void CloseProcessObject(KernelObject* object) {
  if (object->kind == HandleKind::Process) {
    auto* process = static_cast<Process*>(object);
    {
      std::lock_guard<std::mutex> lock(process->mutex);
      Poll(*process, false);
    }
    delete process;
  } else {
    delete static_cast<Thread*>(object);
  }
}

}  // namespace bvn_win

using namespace bvn_win;

BOOL CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine, LPSECURITY_ATTRIBUTES,
                    LPSECURITY_ATTRIBUTES, BOOL, DWORD, LPVOID, LPCWSTR,
                    LPSTARTUPINFOW lpStartupInfo, LPPROCESS_INFORMATION lpProcessInformation) {
  // Security attributes, inheritance, creation flags, environment and current directory are
  // accepted and ignored. Only the names and the two structure pointers are checked.
  if ((!lpApplicationName && !lpCommandLine) || !lpStartupInfo || !lpProcessInformation) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string app = lpApplicationName ? WideToUtf8(lpApplicationName) : std::string();
  // Without a command line, the application name is parsed as the command line, so its first token
  // becomes argv[0].
  std::string line = lpCommandLine ? WideToUtf8(lpCommandLine) : app;
  return SpawnCommandLine(app, line, lpProcessInformation);
}

BOOL CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine, LPSECURITY_ATTRIBUTES,
                    LPSECURITY_ATTRIBUTES, BOOL, DWORD, LPVOID, LPCSTR,
                    LPSTARTUPINFOA lpStartupInfo, LPPROCESS_INFORMATION lpProcessInformation) {
  if ((!lpApplicationName && !lpCommandLine) || !lpStartupInfo || !lpProcessInformation) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Narrow strings pass through as bytes, with no code-page conversion.
  std::string app = lpApplicationName ? lpApplicationName : "";
  std::string line = lpCommandLine ? lpCommandLine : app;
  return SpawnCommandLine(app, line, lpProcessInformation);
}

BOOL GetExitCodeProcess(HANDLE hProcess, DWORD* lpExitCode) {
  auto* process = static_cast<Process*>(FindHandle(hProcess, HandleKind::Process));
  // A failed lookup and a null out-pointer both report ERROR_INVALID_HANDLE.
  if (!process || !lpExitCode) {
    SetError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(process->mutex);
  // Non-blocking, so a child still running reports STILL_ACTIVE.
  Poll(*process, false);
  *lpExitCode = process->ended ? process->exitCode : STILL_ACTIVE;
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
  auto* process = static_cast<Process*>(FindHandle(hHandle, HandleKind::Process));
  if (!process) {
    SetError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  // Only finite waits consult the deadline.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(dwMilliseconds);
  while (true) {
    {
      std::lock_guard<std::mutex> lock(process->mutex);
      // For INFINITE, this Poll blocks in waitpid until the child ends. Otherwise the loop polls
      // about every 2 ms, so a timeout of 0 checks once and returns WAIT_TIMEOUT for a running
      // child.
      Poll(*process, dwMilliseconds == INFINITE);
      if (process->ended) return WAIT_OBJECT_0;
    }
    if (dwMilliseconds != INFINITE && std::chrono::steady_clock::now() >= deadline)
      return WAIT_TIMEOUT;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

BOOL TerminateProcess(HANDLE hProcess, UINT uExitCode) {
  auto* process = static_cast<Process*>(FindHandle(hProcess, HandleKind::Process));
  if (!process) {
    SetError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(process->mutex);
  Poll(*process, false);
  // Terminating a process that has already ended fails with ERROR_ACCESS_DENIED.
  if (process->ended) {
    SetError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  kill(process->pid, SIGKILL);
  // Reaps the killed child at once. The caller's code then replaces the 137 that the signal status
  // produced.
  Poll(*process, true);
  process->exitCode = uExitCode;
  return TRUE;
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

void Sleep(DWORD dwMilliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds));
}
