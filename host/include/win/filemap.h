// Named file mappings: shared-memory sections addressed by name, as the module
// and the worker use them to exchange data.
//
// On this platform a section is a POSIX shared-memory object. Two properties
// differ on purpose from a plain "create or open": creating a section whose name
// already exists fails (another process could otherwise plant data or read ours),
// and sections are readable and writable by the user only. A section lives until
// the handle of the process that created it is closed; handles obtained with
// OpenFileMapping never remove it.
#pragma once
#include "wintypes.h"

#define PAGE_READONLY 0x02
#define PAGE_READWRITE 0x04

#define FILE_MAP_WRITE 0x0002
#define FILE_MAP_READ 0x0004
#define FILE_MAP_ALL_ACCESS 0x000F001F

#ifndef ERROR_SUCCESS
#define ERROR_SUCCESS 0
#endif
#ifndef ERROR_FILE_NOT_FOUND
#define ERROR_FILE_NOT_FOUND 2
#endif
#ifndef ERROR_ACCESS_DENIED
#define ERROR_ACCESS_DENIED 5
#endif
#ifndef ERROR_INVALID_HANDLE
#define ERROR_INVALID_HANDLE 6
#endif
#ifndef ERROR_NOT_ENOUGH_MEMORY
#define ERROR_NOT_ENOUGH_MEMORY 8
#endif
#ifndef ERROR_INVALID_PARAMETER
#define ERROR_INVALID_PARAMETER 87
#endif
#ifndef ERROR_ALREADY_EXISTS
#define ERROR_ALREADY_EXISTS 183
#endif

struct SECURITY_ATTRIBUTES;
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

// hFile must be INVALID_HANDLE_VALUE (sections backed by memory only). The size is
// (dwMaximumSizeHigh << 32) | dwMaximumSizeLow and must not be 0. Returns NULL on
// failure, with GetLastError() telling why. A name already taken gives the existing
// section, with the last error ERROR_ALREADY_EXISTS, as Windows does.
HANDLE CreateFileMappingW(HANDLE hFile, LPSECURITY_ATTRIBUTES attributes, DWORD flProtect,
                          DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow, LPCWSTR lpName);
HANDLE CreateFileMappingA(HANDLE hFile, LPSECURITY_ATTRIBUTES attributes, DWORD flProtect,
                          DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow, LPCSTR lpName);

// Opens an existing section; never creates one.
HANDLE OpenFileMappingW(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName);
HANDLE OpenFileMappingA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);

// Maps dwNumberOfBytesToMap bytes from the given offset (0 bytes: to the end).
// Fails, instead of handing out a view that would fault, when the section is
// shorter than offset + size.
LPVOID MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh,
                     DWORD dwFileOffsetLow, size_t dwNumberOfBytesToMap);
BOOL UnmapViewOfFile(const void* lpBaseAddress);

// Closes any handle of this layer: sections, processes and threads.
BOOL CloseHandle(HANDLE hObject);

DWORD GetLastError();
void SetLastError(DWORD error);
