#include "util/temp_file.h"

#include <cstdio>
#include <filesystem>
#include <random>

namespace {
constexpr int kAttempts = 64;
}

TempFile::TempFile(const wchar_t* suffix) {
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
  if (ec) return;
  std::random_device rd;
  std::mt19937_64 rng((static_cast<unsigned long long>(rd()) << 32) ^ rd());
  for (int i = 0; i < kAttempts; ++i) {
    wchar_t name[64];
    std::swprintf(name, 64, L"bvn_%016llx%ls", static_cast<unsigned long long>(rng()), suffix ? suffix : L"");
    std::filesystem::path p = folder / name;
    // "x": fails when the name exists, so the file is never one someone else placed there.
    FILE* f = std::fopen(p.string().c_str(), "wbx");
    if (!f) continue;
    std::fclose(f);
    std::filesystem::permissions(p, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::replace, ec);
    path_ = p.wstring();
    return;
  }
}

TempFile::~TempFile() {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove(std::filesystem::path(path_), ec);
}
