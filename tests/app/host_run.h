// Running a command as a user would in a shell, for the tests that drive bvnhost.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

struct HostRun {
  int code;
  std::string out;  // standard output and standard error together
};

// Single-quoted for the shell.
inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

inline HostRun Exec(const std::string& cmd) {
  HostRun r{0, ""};
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return {-1, ""};
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// A test with its own folder, removed afterwards, that runs bvnhost scripts writing there.
class HostScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Parameterised tests have slashes in their names: one folder each all the same.
    std::string name = std::string("bvnhost_test_") + std::to_string(::getpid()) + "_" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() + "_" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name)
      if (c == '/') c = '_';
    dir = std::filesystem::temp_directory_path() / name;
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  HostRun Script(const std::string& text) {
    std::filesystem::path file = dir / "script.ms";
    std::ofstream(file) << text;
    return Exec(std::string(BVN_BIN_DIR) + "/bvnhost --quiet " + Quote(file.string()) + " --out " + Quote(dir.string()));
  }
  HostRun Expr(const std::string& text) {
    return Exec(std::string(BVN_BIN_DIR) + "/bvnhost --quiet -e " + Quote(text) + " --out " + Quote(dir.string()));
  }

  std::filesystem::path dir;
};

// The host, the module, the worker (unless left out) and the host's libraries copied
// into a folder of their own, as users keep the library wherever they like.
inline void CopyHostPrograms(const std::filesystem::path& library, bool withWorker = true) {
  std::filesystem::create_directories(library);
  for (const char* name : {"bvnhost", "bvn_2024.dlm", "bvn_boost", "libhost_core.so", "libhost_geom.so",
                           "libhost_imageio.so", "libskp.so"}) {
    std::filesystem::path from = std::filesystem::path(BVN_BIN_DIR) / name;
    if (!withWorker && std::string(name) == "bvn_boost") continue;
    if (std::filesystem::exists(from))
      std::filesystem::copy_file(from, library / name, std::filesystem::copy_options::overwrite_existing);
  }
}
