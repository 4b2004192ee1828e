// Windows base types as the plug-in sees them. On Linux wide characters are
// wchar_t (32-bit), which the host layer treats as its wide string type.
#pragma once
#include <cstddef>
#include <cstdint>

// Any nonzero value counts as true, so test a BOOL against FALSE rather than TRUE.
typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned short WORD;
typedef uint32_t DWORD;
typedef uint32_t UINT;
typedef int32_t LONG;
typedef uint64_t ULONGLONG;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef uintptr_t DWORD_PTR;
// WCHAR is 4 bytes here, so byte sizes computed from character counts come out twice what 16-bit
// wide characters give.
typedef wchar_t WCHAR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef void* LPVOID;
typedef void* HANDLE;

struct HWND__;
typedef HWND__* HWND;
struct HINSTANCE__;
typedef HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;
struct HMENU__;
typedef HMENU__* HMENU;
struct HICON__;
typedef HICON__* HICON;
typedef HICON HCURSOR;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)
#define MAX_PATH 260

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

// Used to pack and unpack WM_COMMAND's wParam: MAKEWPARAM(1001, BN_CLICKED) gives 0x3E9, whose
// LOWORD is 1001 and HIWORD 0; each part is cut to 16 bits first.
#define LOWORD(l) ((WORD)(((DWORD_PTR)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((DWORD_PTR)(l)) >> 16) & 0xffff))
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)(((WORD)(l)) | ((DWORD)((WORD)(h))) << 16))

#define WINAPI
#define CALLBACK
#define APIENTRY
// Expands to nothing, so dllexport and dllimport markers compile away.
#define __declspec(x)
// Pastes L onto its argument, so only a string or character literal may be passed.
#define _T(x) L##x
#define TEXT(x) L##x

typedef INT_PTR (*DLGPROC)(HWND, UINT, WPARAM, LPARAM);
