// Resource calls of the module: string tables and the module handle. The tables
// themselves come from our resource compiler (see resources.h).
#pragma once
#include "wintypes.h"
#include "resources.h"

// Copies string `id` of the module into buffer, at most bufferMax - 1 characters
// and a terminating null, and returns the number copied; 0 when the string is
// missing or empty. With bufferMax 0 it stores a read-only pointer to the text
// (not null-terminated) in the pointer that buffer points to, as Windows does,
// and returns the text's length.
int LoadStringW(HINSTANCE module, UINT id, LPWSTR buffer, int bufferMax);
#ifndef LoadString
#define LoadString LoadStringW
#endif

// The handle of the module that holds addr (its load address), or null. A module
// uses the address of one of its own functions to learn its handle.
HINSTANCE GetModuleHandleOfAddress(const void* addr);

// Win32's module lookup. Only the form modules use to find themselves is supported:
// GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, where name is an address inside the module
// (module handles are not counted here, so UNCHANGED_REFCOUNT changes nothing).
#define GET_MODULE_HANDLE_EX_FLAG_PIN 0x00000001
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x00000002
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x00000004
BOOL GetModuleHandleExW(DWORD flags, LPCWSTR name, HMODULE* module);
