// What the tests of the Windows-facing code share. They build twice: natively against
// the stand-in, and with mingw-w64 against the real Win32 headers to run under Wine.
// The system code page is the one each run is started under (on Linux the variable
// BVNHOST_ACP, under Wine the locale), so the same expectations hold on both.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>

#include <windows.h>

#include "util/wide_path.h"

namespace win32test {

namespace fs = std::filesystem;

// A path from UTF-8 text, the same on both platforms.
inline fs::path U8(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

// The folder of this test program, where the worker lies too.
inline fs::path ProgramFolder() {
  wchar_t path[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return bvn::PathFromWide(std::wstring(path, length)).parent_path();
}

inline fs::path WorkerProgram() {
#ifdef _WIN32
  return ProgramFolder() / "bvn_boost.exe";
#else
  return ProgramFolder() / "bvn_boost";
#endif
}

// Sets an environment variable for this process and what it starts.
inline void SetVariable(const char* name, const fs::path& value) {
#ifdef _WIN32
  std::wstring wideName(name, name + std::char_traits<char>::length(name));
  _wputenv_s(wideName.c_str(), value.wstring().c_str());
#else
  setenv(name, value.c_str(), 1);
#endif
}

// Points the system's temporary folder elsewhere for the life of the object.
class TempFolderSetting {
 public:
  explicit TempFolderSetting(const fs::path& folder) : saved_(fs::temp_directory_path()) { Set(folder); }
  ~TempFolderSetting() { Set(saved_); }

 private:
#ifdef _WIN32
  static void Set(const fs::path& folder) { SetVariable("TMP", folder); }
#else
  static void Set(const fs::path& folder) { SetVariable("TMPDIR", folder); }
#endif
  fs::path saved_;
};

// A fresh folder under the system's temporary folder, removed at the end of the test.
class ScratchFolder {
 public:
  explicit ScratchFolder(const fs::path& name) {
    path_ = fs::temp_directory_path() / ("bvn_win32_" + std::to_string(GetCurrentProcessId())) / name;
    fs::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code ec;
    fs::remove_all(path_.parent_path(), ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

}  // namespace win32test
