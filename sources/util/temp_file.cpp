#include "util/temp_file.h"

#include <cstdio>
#include <filesystem>
#include <random>

#include "util/text_utils.h"
#include "util/utf8.h"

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

// The module's wide path of a file. Windows names files in UTF-16; elsewhere names
// are UTF-8, which the standard library would convert through the C locale instead.
std::wstring WidePath(const std::filesystem::path& path) {
#ifdef _WIN32
  return path.wstring();
#else
  std::u8string name = path.u8string();
  return Utf8ToWide(std::string(name.begin(), name.end()).c_str());
#endif
}

std::filesystem::path PathOf(const std::wstring& wide) {
#ifdef _WIN32
  return std::filesystem::path(wide);
#else
  std::string name = bvn::WideToUtf8(wide);
  return std::filesystem::path(std::u8string(name.begin(), name.end()));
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
    std::filesystem::path p = folder / PathOf(name);
    // Never a file someone else placed there under this name.
    if (!CreateExclusively(p)) continue;
    std::filesystem::permissions(p, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::replace, ec);
    path_ = WidePath(p);
    return;
  }
}

TempFile::~TempFile() {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove(PathOf(path_), ec);
}
