// Opening the image library on first use. On Windows the host would link its image DLL
// delay-loaded (/DELAYLOAD), so that the loader maps it only when a bitmap is first read
// or written; dlopen on the first call is the Linux form of the same thing. It keeps the
// start of every program that never touches an image file free of OpenImageIO and the
// couple of hundred libraries it brings.
#include "imageio_library.h"

#include <dlfcn.h>

#include <filesystem>
#include <mutex>

#include "hostimageio.h"

namespace {

std::mutex pathMutex;
std::string libraryPathOverride;
bool librarySought = false;

std::once_flag openOnce;
const BvnImageIoTable* openedTable = nullptr;
std::string whyNotOpened;

// The library is installed beside host_geom, wherever that was loaded from.
std::string DefaultLibraryPath() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&DefaultLibraryPath), &info) == 0 || !info.dli_fname) {
    return BVN_IMAGEIO_LIBRARY_NAME;
  }
  return (std::filesystem::path(info.dli_fname).parent_path() / BVN_IMAGEIO_LIBRARY_NAME).string();
}

std::string LibraryPathToOpen() {
  std::lock_guard lock(pathMutex);
  librarySought = true;
  return libraryPathOverride.empty() ? DefaultLibraryPath() : libraryPathOverride;
}

void OpenLibrary() {
  const std::string path = LibraryPathToOpen();
  // Never closed: OpenImageIO keeps threads and caches that live until the process ends.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    whyNotOpened = "image files are unavailable: " + std::string(why ? why : path);
    return;
  }
  auto getTable = reinterpret_cast<BvnGetImageIoTableFn>(dlsym(handle, BVN_IMAGEIO_ENTRY_POINT));
  const BvnImageIoTable* table = getTable ? getTable() : nullptr;
  if (!table) {
    whyNotOpened = "image files are unavailable: " + path + " is not the host's image library";
    return;
  }
  if (table->abiVersion != BVN_IMAGEIO_ABI_VERSION) {
    whyNotOpened = "image files are unavailable: " + path + " is of version " + std::to_string(table->abiVersion) +
                   ", this host needs version " + std::to_string(BVN_IMAGEIO_ABI_VERSION);
    return;
  }
  openedTable = table;
}

}  // namespace

bool HostSetImageLibraryPath(const std::string& path) {
  std::lock_guard lock(pathMutex);
  if (librarySought) return false;
  libraryPathOverride = path;
  return true;
}

const BvnImageIoTable* ImageIoLibrary(std::string* whyNot) {
  std::call_once(openOnce, OpenLibrary);
  if (!openedTable && whyNot) *whyNot = whyNotOpened;
  return openedTable;
}
