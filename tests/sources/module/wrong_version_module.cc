// A plug-in module built for another host release: the loader must refuse it.
#include "plugapi.h"

extern "C" {
const MCHAR* LibDescription() { return L"Old Lib"; }
int LibNumberClasses() { return 0; }
ClassDesc* LibClassDesc(int) { return nullptr; }
ULONG LibVersion() { return MAKE_MAX_VERSION(25000, 60, 0); }
int LibInitialize() { return TRUE; }
int LibShutdown() { return TRUE; }
}
