// The plug-in contract: the host's version constant, module loading and language packs.
#pragma once
#include <string>
#include <vector>

#include "iparamb2.h"

// Release 26000 in the upper 16 bits, API 64 in bits 8-15, SDK revision 0.
#define MAX_RELEASE 26000
#define MAX_API_NUM 64
#define MAX_SDK_REV 0
#define MAKE_MAX_VERSION(r, a, s) (((ULONG)(r) << 16) | ((ULONG)(a) << 8) | (ULONG)(s))
#define VERSION_3DSMAX MAKE_MAX_VERSION(MAX_RELEASE, MAX_API_NUM, MAX_SDK_REV)

BOOL DisableThreadLibraryCalls(HMODULE module);


// A plug-in module loaded by the host: the exports it answered and its descriptors.
struct PluginModule {
  std::string path;
  void* handle = nullptr;
  HINSTANCE hInstance = nullptr;
  ULONG version = 0;
  std::wstring description;
  std::vector<ClassDesc*> classes;
};

// Loads a module as the host does: DllMain for the process attach, LibInitialize,
// LibVersion (refused unless it is the host's), LibDescription, LibNumberClasses and
// LibClassDesc for each index. On failure returns false with a message in error.
bool HostLoadPlugin(const std::string& path, PluginModule& out, std::string& error);
// Calls LibShutdown and unloads.
void HostUnloadPlugin(PluginModule& m);
// Descriptors of every loaded module, for creating classes by name.
const std::vector<ClassDesc*>& HostClassDescs();
ClassDesc* HostFindClassDesc(const MCHAR* internalName);
