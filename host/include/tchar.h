// Generic-text mappings of the C runtime, in the Unicode form the module is built in:
// _T("x") is the wide literal L"x" and TCHAR is wchar_t.
#pragma once
#include "win/wintypes.h"
