// Running a command as a user would in a shell, for the tests that drive bvnhost.
#pragma once
#include <sys/wait.h>

#include <array>
#include <cstdio>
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
