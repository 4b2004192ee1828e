// Module-wide state and lookups shared by every class of the library.
#pragma once
#include <tchar.h>
#include "iparamb2.h"
#include "windows.h"

extern HINSTANCE hInstance;

#define LIB_DESCRIPTION _T("Brivane Lib")
#define LIB_CATEGORY _T("BVN")
#define LIB_NUM_CLASSES 13

// String-table text in the shared 256-character buffer: valid until the next lookup.
// Null when the module handle is not known yet or the entry is missing.
const MCHAR* GetResString(int id);

// Class descriptor getters, in registry order.
ClassDesc2* GetKSliceDesc();
ClassDesc2* GetKArrayDesc();
ClassDesc2* GetKPathDeformDesc();
ClassDesc2* GetKSuExportDesc();
ClassDesc2* GetKRailDesc();
ClassDesc2* GetKSlotDesc();
ClassDesc2* GetKScaleDesc();
ClassDesc2* GetKTileDesc();
ClassDesc2* GetKDashLineDesc();
ClassDesc2* GetKTerrainDesc();
ClassDesc2* GetKMoutainDesc();
ClassDesc2* GetKSectionBoxDesc();
ClassDesc2* GetKSectionBoxObjDesc();

extern "C" {
const MCHAR* LibDescription();
int LibNumberClasses();
ClassDesc* LibClassDesc(int i);
ULONG LibVersion();
int LibInitialize();
int LibShutdown();
BOOL WINAPI DllMain(HINSTANCE hinstDLL, ULONG fdwReason, LPVOID lpvReserved);
}
