// Memory figures over /proc/meminfo, falling back to sysconf where it is missing.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "win/filemap.h"
#include "win/winbase.h"

namespace {

// The figures of /proc/meminfo this layer reports, in bytes.
struct MemInfo {
  // Zero-initialised, so a line the file lacks leaves its figure at 0. The swap pair also stays 0
  // when the file cannot be opened, because the sysconf path below sets only total and available.
  DWORDLONG total = 0, available = 0, swapTotal = 0, swapFree = 0;
};

// False without the file or without its MemAvailable line (kernels before 3.14).
bool ReadMemInfo(MemInfo& info) {
  FILE* file = std::fopen("/proc/meminfo", "r");
  if (!file) return false;
  char name[64];
  unsigned long long kb = 0;
  bool sawAvailable = false;
  // Each pass reads one name and one count. fscanf returns 2 once both are read, whether or not
  // the " kB" suffix follows, and the loop ends at the first line where no count follows the name.
  while (std::fscanf(file, "%63s %llu kB", name, &kb) == 2) {
    // Converts kB to bytes: MemTotal 16384000 kB gives 16777216000 bytes.
    const DWORDLONG bytes = static_cast<DWORDLONG>(kb) * 1024;
    if (!std::strcmp(name, "MemTotal:")) info.total = bytes;
    else if (!std::strcmp(name, "MemAvailable:")) { info.available = bytes; sawAvailable = true; }
    else if (!std::strcmp(name, "SwapTotal:")) info.swapTotal = bytes;
    else if (!std::strcmp(name, "SwapFree:")) info.swapFree = bytes;
  }
  std::fclose(file);
  // Both MemTotal and MemAvailable must appear for the file's figures to be used.
  return info.total > 0 && sawAvailable;
}

}  // namespace

BOOL GlobalMemoryStatusEx(LPMEMORYSTATUSEX lpBuffer) {
  if (!lpBuffer || lpBuffer->dwLength != sizeof(MEMORYSTATUSEX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  MemInfo info;
  // Without usable meminfo, physical figures are page counts times page size. Swap keeps whatever
  // the partial parse found.
  if (!ReadMemInfo(info)) {
    const long page = sysconf(_SC_PAGESIZE);
    info.total = static_cast<DWORDLONG>(sysconf(_SC_PHYS_PAGES)) * static_cast<DWORDLONG>(page);
    info.available = static_cast<DWORDLONG>(sysconf(_SC_AVPHYS_PAGES)) * static_cast<DWORDLONG>(page);
  }
  // Keeps the load percentage below within 0..100 and stops its unsigned subtraction from
  // wrapping.
  if (info.available > info.total) info.available = info.total;
  lpBuffer->ullTotalPhys = info.total;
  lpBuffer->ullAvailPhys = info.available;
  // Gives the percent in use. With 8 GiB total and 2 GiB available, 100 - 200/8 = 75. A zero total
  // reports 0.
  lpBuffer->dwMemoryLoad = info.total ? static_cast<DWORD>(100 - info.available * 100 / info.total) : 0;
  lpBuffer->ullTotalPageFile = info.total + info.swapTotal;
  lpBuffer->ullAvailPageFile = info.available + info.swapFree;
  // Reports a fixed 2^47-byte virtual size, all of it available.
  lpBuffer->ullTotalVirtual = DWORDLONG{1} << 47;
  lpBuffer->ullAvailVirtual = lpBuffer->ullTotalVirtual;
  lpBuffer->ullAvailExtendedVirtual = 0;
  return TRUE;
}
