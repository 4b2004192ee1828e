// Processes, waiting, key state and the foreground window.
//
// Processes are started with posix_spawn and reaped with waitpid. The command
// line follows the Windows rules: the first token (quoted when it holds blanks)
// is the program's full path, which is run directly, never looked up on a search
// path. A path naming "x.exe" that does not exist runs "x" when that exists, so
// the module can name its worker as it does on Windows. A process that died from
// a signal reports exit code 128 + the signal number.
//
// The headless host has no keyboard and no windows: tests and scripts set the
// key state and which window is in front with the Host... functions below.
#pragma once
#include "wintypes.h"
#include "filemap.h"

typedef short SHORT;

#define STILL_ACTIVE 259
#define INFINITE 0xFFFFFFFF
#define WAIT_OBJECT_0 0
#define WAIT_TIMEOUT 258
#define WAIT_FAILED 0xFFFFFFFF

#define STARTF_USESHOWWINDOW 0x00000001
#define SW_HIDE 0
#define CREATE_NO_WINDOW 0x08000000

#define VK_LBUTTON 0x01
#define VK_CONTROL 0x11
#define VK_SHIFT 0x10
#define VK_MENU 0x12
#define VK_ESCAPE 0x1B

struct STARTUPINFOW {
  DWORD cb;
  LPWSTR lpReserved;
  LPWSTR lpDesktop;
  LPWSTR lpTitle;
  DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  BYTE* lpReserved2;
  HANDLE hStdInput, hStdOutput, hStdError;
};
typedef STARTUPINFOW* LPSTARTUPINFOW;

struct STARTUPINFOA {
  DWORD cb;
  LPSTR lpReserved;
  LPSTR lpDesktop;
  LPSTR lpTitle;
  DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  BYTE* lpReserved2;
  HANDLE hStdInput, hStdOutput, hStdError;
};
typedef STARTUPINFOA* LPSTARTUPINFOA;

struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
};
typedef PROCESS_INFORMATION* LPPROCESS_INFORMATION;

// lpApplicationName, when given, is the program and lpCommandLine only its
// arguments' text (its first token is still argv[0]); without it the program is
// the first token of lpCommandLine. Environment and directory are inherited;
// no handles beyond the standard streams are.
BOOL CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine,
                    LPSECURITY_ATTRIBUTES lpProcessAttributes,
                    LPSECURITY_ATTRIBUTES lpThreadAttributes, BOOL bInheritHandles,
                    DWORD dwCreationFlags, LPVOID lpEnvironment, LPCWSTR lpCurrentDirectory,
                    LPSTARTUPINFOW lpStartupInfo, LPPROCESS_INFORMATION lpProcessInformation);
BOOL CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine,
                    LPSECURITY_ATTRIBUTES lpProcessAttributes,
                    LPSECURITY_ATTRIBUTES lpThreadAttributes, BOOL bInheritHandles,
                    DWORD dwCreationFlags, LPVOID lpEnvironment, LPCSTR lpCurrentDirectory,
                    LPSTARTUPINFOA lpStartupInfo, LPPROCESS_INFORMATION lpProcessInformation);

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
// STILL_ACTIVE while the process runs; its exit code once it has ended.
BOOL GetExitCodeProcess(HANDLE hProcess, DWORD* lpExitCode);
// Kills the process; its exit code becomes uExitCode.
BOOL TerminateProcess(HANDLE hProcess, UINT uExitCode);
DWORD GetCurrentProcessId();
void Sleep(DWORD dwMilliseconds);

// High bit set while the key is down (the headless host's state, see below).
SHORT GetAsyncKeyState(int vKey);
HWND GetForegroundWindow();

// Headless host: the key state GetAsyncKeyState reports, and whether the host's
// main window (GetCOREInterface()->GetMAXHWnd()) is the foreground window (it is
// unless a test says otherwise; otherwise another application's window is).
void HostSetKeyDown(int vKey, bool down);
void HostSetForegroundIsMain(bool isMain);
