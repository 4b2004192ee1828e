// Loading plug-in modules the way the host does, over dlopen.
#include <dlfcn.h>

#include <cwchar>
#include <cwctype>

#include "plugapi.h"
#include "windows.h"

namespace {

// Class descriptors of every loaded module in load order; HostFindClassDesc searches it and
// HostUnloadPlugin removes a module's entries.
std::vector<ClassDesc*>& AllDescs() {
  static std::vector<ClassDesc*> all;
  return all;
}

template <typename F>
F Export(void* handle, const char* name) {
  return reinterpret_cast<F>(dlsym(handle, name));
}

// Closes the module and passes the message on, so each failure path both unloads and reports.
std::string Fail(void* handle, std::string msg) {
  if (handle) dlclose(handle);
  return msg;
}

}  // namespace

BOOL DisableThreadLibraryCalls(HMODULE) { return TRUE; }

bool HostLoadPlugin(const std::string& path, PluginModule& out, std::string& error) {
  // RTLD_NOW resolves all symbols at load, so unresolved ones fail here rather than at first call;
  // RTLD_LOCAL keeps the module's symbols out of later lookups by other modules.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    error = "cannot load plug-in module " + path + ": " + (why ? why : "unknown error");
    return false;
  }
  using DllMainFn = BOOL (*)(HINSTANCE, ULONG, LPVOID);
  using IntFn = int (*)();
  using VersionFn = ULONG (*)();
  using DescFn = const MCHAR* (*)();
  using ClassFn = ClassDesc* (*)(int);
  auto dllMain = Export<DllMainFn>(handle, "DllMain");
  auto init = Export<IntFn>(handle, "LibInitialize");
  auto version = Export<VersionFn>(handle, "LibVersion");
  auto descr = Export<DescFn>(handle, "LibDescription");
  auto count = Export<IntFn>(handle, "LibNumberClasses");
  auto classDesc = Export<ClassFn>(handle, "LibClassDesc");
  // DllMain and LibInitialize are optional; the other four exports are required.
  if (!version || !descr || !count || !classDesc) {
    error = Fail(handle, "not a plug-in module (missing library exports): " + path);
    return false;
  }
  // The instance is the module that contains LibVersion's code, which is where ModuleString later
  // loads strings from.
  HINSTANCE hinst = GetModuleHandleOfAddress(reinterpret_cast<const void*>(version));
  // Attach and initialisation run before the version check, so a module of another version has
  // already run both when it is closed.
  if (dllMain && !dllMain(hinst, DLL_PROCESS_ATTACH, nullptr)) {
    error = Fail(handle, "plug-in module refused to attach: " + path);
    return false;
  }
  if (init && !init()) {
    error = Fail(handle, "plug-in module failed to initialise: " + path);
    return false;
  }
  ULONG v = version();
  if (v != VERSION_3DSMAX) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "plug-in module %s was built for host version 0x%08lX, this host is 0x%08lX",
                  path.c_str(), static_cast<unsigned long>(v), static_cast<unsigned long>(VERSION_3DSMAX));
    error = Fail(handle, buf);
    return false;
  }
  out.path = path;
  out.handle = handle;
  out.hInstance = hinst;
  out.version = v;
  out.description = descr() ? descr() : L"";
  out.classes.clear();
  int n = count();
  for (int i = 0; i < n; ++i) {
    ClassDesc* cd = classDesc(i);
    // Null descriptors are skipped, so fewer classes than LibNumberClasses reports may be listed.
    if (!cd) continue;
    out.classes.push_back(cd);
    AllDescs().push_back(cd);
  }
  return true;
}

void HostUnloadPlugin(PluginModule& m) {
  if (!m.handle) return;
  // The optional LibShutdown runs while the module is still loaded and its descriptors still
  // listed.
  auto shutdown = Export<int (*)()>(m.handle, "LibShutdown");
  if (shutdown) shutdown();
  auto& all = AllDescs();
  for (ClassDesc* cd : m.classes) std::erase(all, cd);
  dlclose(m.handle);
  // Resetting the module leaves a null handle, so a second unload returns at once.
  m = PluginModule();
}

const std::vector<ClassDesc*>& HostClassDescs() { return AllDescs(); }

// Case-insensitive match on the internal name; the earliest loaded module wins.
ClassDesc* HostFindClassDesc(const MCHAR* name) {
  for (ClassDesc* cd : AllDescs())
    if (EqualNoCase(cd->InternalName(), name)) return cd;
  return nullptr;
}
