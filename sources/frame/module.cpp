// Module entry, the six library exports and the resource-string lookup.
#include "frame/module.h"

#include "plugapi.h"
#include "systemutilities.h"

HINSTANCE hInstance = nullptr;

namespace {
// Every GetResString call writes into this buffer, so each lookup overwrites the text the previous
// one returned.
MCHAR g_resBuffer[256];
}

const MCHAR* GetResString(int id) {
  if (!hInstance) return nullptr;
  // LoadStringW copies at most 255 characters plus the terminator. A missing entry returns 0,
  // which gives null here.
  if (LoadStringW(hInstance, static_cast<UINT>(id), g_resBuffer, 256) > 0) return g_resBuffer;
  return nullptr;
}

BOOL WINAPI DllMain(HINSTANCE hinstDLL, ULONG fdwReason, LPVOID) {
  // Only process attach does any work, and thread attach and detach notifications are switched off
  // below.
  if (fdwReason != DLL_PROCESS_ATTACH) return TRUE;
  MaxSDK::Util::UseLanguagePackLocale(hinstDLL);
  hInstance = hinstDLL;
  DisableThreadLibraryCalls(hInstance);
  return TRUE;
}

extern "C" {

const MCHAR* LibDescription() { return LIB_DESCRIPTION; }

int LibNumberClasses() { return LIB_NUM_CLASSES; }

// Indices follow the getter order in module.h. Any index from LIB_NUM_CLASSES (13) upward returns
// null.
ClassDesc* LibClassDesc(int i) {
  switch (i) {
    case 0: return GetKSliceDesc();
    case 1: return GetKArrayDesc();
    case 2: return GetKPathDeformDesc();
    case 3: return GetKSuExportDesc();
    case 4: return GetKRailDesc();
    case 5: return GetKSlotDesc();
    case 6: return GetKScaleDesc();
    case 7: return GetKTileDesc();
    case 8: return GetKDashLineDesc();
    case 9: return GetKTerrainDesc();
    case 10: return GetKMoutainDesc();
    case 11: return GetKSectionBoxDesc();
    case 12: return GetKSectionBoxObjDesc();
    default: return nullptr;
  }
}

ULONG LibVersion() { return VERSION_3DSMAX; }

int LibInitialize() { return TRUE; }

int LibShutdown() { return TRUE; }

}  // extern "C"
