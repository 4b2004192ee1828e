// Text code pages, module file names and path splitting, as the module calls
// them. Wide characters are wchar_t (UTF-32 here). The system code page CP_ACP is a
// setting of this platform (UTF-8 unless set otherwise), so code that hands text
// through it can be tried under the code pages users' machines run with.
#pragma once
#include <cerrno>
#include "wintypes.h"

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_UTF8 65001

#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_ERR_INVALID_CHARS 0x00000080

#ifndef ERROR_INSUFFICIENT_BUFFER
#define ERROR_INSUFFICIENT_BUFFER 122
#endif
#ifndef ERROR_INVALID_FLAGS
#define ERROR_INVALID_FLAGS 1004
#endif
#ifndef ERROR_NO_UNICODE_TRANSLATION
#define ERROR_NO_UNICODE_TRANSLATION 1113
#endif

#define _MAX_PATH 260
#define _MAX_DRIVE 3
#define _MAX_DIR 256
#define _MAX_FNAME 256
#define _MAX_EXT 256

typedef int errno_t;

// The system code page: CP_UTF8 (65001), 936 (Simplified Chinese) or 1252 (Western).
UINT GetACP();
// Sets the system code page of this platform; false for one it does not have. Starts
// as the environment variable BVNHOST_ACP names it, else CP_UTF8.
bool HostSetAnsiCodePage(UINT codePage);

// 8-bit text to wide characters. cbMultiByte -1 converts up to and including the
// terminating zero. With cchWideChar 0 it only answers the count needed.
// Returns the count written (or needed), 0 on failure with GetLastError set:
// ERROR_INSUFFICIENT_BUFFER when the output does not fit (nothing is written
// beyond cchWideChar), ERROR_NO_UNICODE_TRANSLATION for an invalid sequence
// under MB_ERR_INVALID_CHARS (otherwise it becomes U+FFFD),
// ERROR_INVALID_PARAMETER for bad pointers or sizes.
int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar);

// Wide characters to 8-bit text, counterpart of MultiByteToWideChar. Code points
// that cannot be encoded (lone surrogates, values beyond U+10FFFF) become U+FFFD,
// or fail under WC_ERR_INVALID_CHARS. lpDefaultChar and lpUsedDefaultChar must be
// null for the UTF-8 code pages (ERROR_INVALID_PARAMETER otherwise).
int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                        LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar, BOOL* lpUsedDefaultChar);

// Full path of the module's file (null: the program's). Returns the length
// copied without the terminator; a path that does not fit is cut to nSize - 1
// characters, terminated, and answers nSize with ERROR_INSUFFICIENT_BUFFER;
// 0 when the module is unknown.
DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);
#ifndef GetModuleFileName
#define GetModuleFileName GetModuleFileNameW
#endif

// Splits a path into drive ("C:", empty on this platform), folder (ending with
// its separator, '/' or '\\'), base name and extension (with its dot), each into
// a buffer of the given size. Any buffer may be null with size 0 to skip it.
// Returns 0, or EINVAL for a null path or a null buffer with a size, or ERANGE
// when a part does not fit its buffer (all buffers are then emptied).
errno_t _splitpath_s(const char* path, char* drive, size_t driveSize, char* dir, size_t dirSize, char* fname,
                     size_t fnameSize, char* ext, size_t extSize);

// Physical and page-file memory, in bytes, as the system reports it now. dwLength must
// be sizeof(MEMORYSTATUSEX) (FALSE with ERROR_INVALID_PARAMETER otherwise). On this
// platform ullAvailPhys is the memory the kernel can give without swapping out
// (MemAvailable); the virtual figures describe the 64-bit address space.
typedef ULONGLONG DWORDLONG;
typedef struct _MEMORYSTATUSEX {
  DWORD dwLength;
  DWORD dwMemoryLoad;  // percent of physical memory in use
  DWORDLONG ullTotalPhys;
  DWORDLONG ullAvailPhys;
  DWORDLONG ullTotalPageFile;
  DWORDLONG ullAvailPageFile;
  DWORDLONG ullTotalVirtual;
  DWORDLONG ullAvailVirtual;
  DWORDLONG ullAvailExtendedVirtual;
} MEMORYSTATUSEX, *LPMEMORYSTATUSEX;

BOOL GlobalMemoryStatusEx(LPMEMORYSTATUSEX lpBuffer);
