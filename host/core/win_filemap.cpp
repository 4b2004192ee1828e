// Named file mappings over POSIX shared memory, and the handle table shared by
// every kernel object of the platform layer.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "win/filemap.h"
#include "win_handle.h"

namespace bvn_win {
namespace {

struct Section : KernelObject {
  Section() : KernelObject(HandleKind::Section) {}
  int fd = -1;
  std::string shmName;  // "/<name>"
  bool owner = false;   // created here: the name goes away with this handle
};

std::mutex& TableMutex() {
  static auto* m = new std::mutex;
  return *m;
}
// The tables live until the process ends (never destroyed): handles may still be
// open while static objects are torn down, and a side that only opened sections
// keeps them until then.
std::set<KernelObject*>& LiveHandles() {
  static auto* live = new std::set<KernelObject*>;
  return *live;
}
// Mapped views and their lengths, for UnmapViewOfFile.
std::map<const void*, size_t>& LiveViews() {
  static auto* views = new std::map<const void*, size_t>;
  return *views;
}

thread_local DWORD lastError = ERROR_SUCCESS;

DWORD ErrorFromErrno(int e) {
  switch (e) {
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case EACCES: case EPERM: return ERROR_ACCESS_DENIED;
    case ENOMEM: case ENOSPC: case EFBIG: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_INVALID_PARAMETER;
  }
}

// POSIX shared-memory names are one path component after a leading slash.
bool ToShmName(const std::string& name, std::string& out) {
  if (name.empty() || name.size() > 250 || name.find('/') != std::string::npos) return false;
  out = "/" + name;
  return true;
}

bool WideToName(LPCWSTR wide, std::string& out) {
  if (!wide) return false;
  std::string narrow;
  for (const wchar_t* p = wide; *p; ++p) {
    // Section names are ASCII; anything else has no agreed spelling between sides.
    if (*p <= 0 || *p > 0x7e) return false;
    narrow.push_back(static_cast<char>(*p));
  }
  return ToShmName(narrow, out);
}

HANDLE OpenSection(const std::string& shmName, DWORD access) {
  int flags = (access & FILE_MAP_WRITE) ? O_RDWR : O_RDONLY;
  int fd = shm_open(shmName.c_str(), flags | O_CLOEXEC, 0);
  if (fd < 0) {
    SetError(ErrorFromErrno(errno));
    return nullptr;
  }
  auto* section = new Section;
  section->fd = fd;
  section->shmName = shmName;
  SetError(ERROR_SUCCESS);
  return RegisterHandle(section);
}

HANDLE CreateSection(const std::string& shmName, DWORD protect, uint64_t size) {
  if (protect != PAGE_READWRITE && protect != PAGE_READONLY) {
    SetError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (size == 0) {
    SetError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  int fd = shm_open(shmName.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0 && errno == EEXIST) {
    // As on Windows: a name already taken gives the existing section, at its own
    // size, and the caller learns it only from the last error.
    HANDLE existing = OpenSection(shmName, FILE_MAP_ALL_ACCESS);
    if (existing) SetError(ERROR_ALREADY_EXISTS);
    return existing;
  }
  if (fd < 0) {
    SetError(ErrorFromErrno(errno));
    return nullptr;
  }
  if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
    int e = errno;
    close(fd);
    shm_unlink(shmName.c_str());
    SetError(ErrorFromErrno(e));
    return nullptr;
  }
  auto* section = new Section;
  section->fd = fd;
  section->shmName = shmName;
  section->owner = true;
  SetError(ERROR_SUCCESS);
  return RegisterHandle(section);
}

}  // namespace

void SetError(DWORD error) { lastError = error; }

HANDLE RegisterHandle(KernelObject* object) {
  std::lock_guard<std::mutex> lock(TableMutex());
  LiveHandles().insert(object);
  return object;
}

KernelObject* FindHandle(HANDLE handle, HandleKind kind) {
  std::lock_guard<std::mutex> lock(TableMutex());
  auto* object = static_cast<KernelObject*>(handle);
  if (!LiveHandles().count(object) || object->kind != kind) return nullptr;
  return object;
}

KernelObject* UnregisterHandle(HANDLE handle) {
  std::lock_guard<std::mutex> lock(TableMutex());
  auto* object = static_cast<KernelObject*>(handle);
  return LiveHandles().erase(object) ? object : nullptr;
}

void CloseSection(KernelObject* object) {
  auto* section = static_cast<Section*>(object);
  if (section->fd >= 0) close(section->fd);
  // Views stay valid after the name is gone, as they do when the last handle of
  // a section closes on Windows while a view is still mapped.
  if (section->owner) shm_unlink(section->shmName.c_str());
  delete section;
}

}  // namespace bvn_win

using namespace bvn_win;

HANDLE CreateFileMappingA(HANDLE hFile, LPSECURITY_ATTRIBUTES, DWORD flProtect,
                          DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow, LPCSTR lpName) {
  std::string shmName;
  if (hFile != INVALID_HANDLE_VALUE || !lpName || !ToShmName(lpName, shmName)) {
    SetError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  uint64_t size = (static_cast<uint64_t>(dwMaximumSizeHigh) << 32) | dwMaximumSizeLow;
  return CreateSection(shmName, flProtect, size);
}

HANDLE CreateFileMappingW(HANDLE hFile, LPSECURITY_ATTRIBUTES, DWORD flProtect,
                          DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow, LPCWSTR lpName) {
  std::string shmName;
  if (hFile != INVALID_HANDLE_VALUE || !WideToName(lpName, shmName)) {
    SetError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  uint64_t size = (static_cast<uint64_t>(dwMaximumSizeHigh) << 32) | dwMaximumSizeLow;
  return CreateSection(shmName, flProtect, size);
}

HANDLE OpenFileMappingA(DWORD dwDesiredAccess, BOOL, LPCSTR lpName) {
  std::string shmName;
  if (!lpName || !ToShmName(lpName, shmName)) {
    SetError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return OpenSection(shmName, dwDesiredAccess);
}

HANDLE OpenFileMappingW(DWORD dwDesiredAccess, BOOL, LPCWSTR lpName) {
  std::string shmName;
  if (!WideToName(lpName, shmName)) {
    SetError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return OpenSection(shmName, dwDesiredAccess);
}

LPVOID MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh,
                     DWORD dwFileOffsetLow, size_t dwNumberOfBytesToMap) {
  auto* section = static_cast<Section*>(FindHandle(hFileMappingObject, HandleKind::Section));
  if (!section) {
    SetError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  struct stat info {};
  if (fstat(section->fd, &info) != 0) {
    SetError(ErrorFromErrno(errno));
    return nullptr;
  }
  uint64_t offset = (static_cast<uint64_t>(dwFileOffsetHigh) << 32) | dwFileOffsetLow;
  uint64_t sectionSize = static_cast<uint64_t>(info.st_size);
  long page = sysconf(_SC_PAGESIZE);
  if (offset > sectionSize || offset % static_cast<uint64_t>(page) != 0) {
    SetError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  uint64_t length = dwNumberOfBytesToMap ? dwNumberOfBytesToMap : sectionSize - offset;
  // A view beyond the section's end would fault on first touch instead of failing here.
  if (length == 0 || length > sectionSize - offset) {
    SetError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  int prot = PROT_READ | ((dwDesiredAccess & FILE_MAP_WRITE) ? PROT_WRITE : 0);
  void* view = mmap(nullptr, length, prot, MAP_SHARED, section->fd, static_cast<off_t>(offset));
  if (view == MAP_FAILED) {
    SetError(ErrorFromErrno(errno));
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(TableMutex());
  LiveViews()[view] = length;
  SetError(ERROR_SUCCESS);
  return view;
}

BOOL UnmapViewOfFile(const void* lpBaseAddress) {
  size_t length = 0;
  {
    std::lock_guard<std::mutex> lock(TableMutex());
    auto it = LiveViews().find(lpBaseAddress);
    if (it == LiveViews().end()) {
      SetError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    length = it->second;
    LiveViews().erase(it);
  }
  munmap(const_cast<void*>(lpBaseAddress), length);
  return TRUE;
}

BOOL CloseHandle(HANDLE hObject) {
  KernelObject* object = UnregisterHandle(hObject);
  if (!object) {
    SetError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (object->kind == HandleKind::Section)
    CloseSection(object);
  else
    CloseProcessObject(object);
  return TRUE;
}

DWORD GetLastError() { return lastError; }
void SetLastError(DWORD error) { lastError = error; }
