#include "util/temp_file.h"

#include <cstdio>
#include <filesystem>
#include <random>

#include "util/wide_path.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

constexpr int kAttempts = 64;

// Creates the file only when no file of that name exists. On Windows through the
// wide call, which reaches any folder name whatever the code page and is exclusive
// by itself (the C runtime's narrow names pass through the code page, and not every
// runtime honours fopen's "x").
bool CreateExclusively(const std::filesystem::path& path) {
#ifdef _WIN32
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
#else
  FILE* f = std::fopen(path.c_str(), "wbx");
  if (!f) return false;
  std::fclose(f);
  return true;
#endif
}

}  // namespace

TempFile::TempFile(const wchar_t* suffix) {
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
  if (ec) return;
  std::random_device rd;
  std::mt19937_64 rng((static_cast<unsigned long long>(rd()) << 32) ^ rd());
  for (int i = 0; i < kAttempts; ++i) {
    wchar_t name[64];
    std::swprintf(name, 64, L"bvn_%016llx%ls", static_cast<unsigned long long>(rng()), suffix ? suffix : L"");
    std::filesystem::path p = folder / bvn::PathFromWide(name);
    // Never a file someone else placed there under this name.
    if (!CreateExclusively(p)) continue;
    std::filesystem::permissions(p, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::replace, ec);
    path_ = bvn::WideFromPath(p);
    return;
  }
}

TempFile::~TempFile() {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove(bvn::PathFromWide(path_), ec);
}
