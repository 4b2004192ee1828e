// bvn_rcc: compiles a module's resource script into the C++ tables the host
// layer reads (see win/resources.h).
//   bvn_rcc <script.rc> <resource.h> <out.cpp>
// Errors go to stderr as file:line: error: message, with a non-zero exit.
#include <cstdio>
#include <fstream>
#include <string>

#include "rc_script.h"

namespace {

// Writes beside the target first, so a failed run never leaves half a file
// that the build would take as up to date.
bool WriteAtomically(const std::string& path, const std::string& text) {
  std::string temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out || !(out << text) || !out.flush()) return false;
  }
  return std::rename(temp.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <script.rc> <resource.h> <out.cpp>\n", argc > 0 ? argv[0] : "bvn_rcc");
    return 2;
  }
  try {
    rc::Script script = rc::ParseScriptFile(argv[1], argv[2]);
    if (!WriteAtomically(argv[3], rc::EmitCpp(script))) {
      std::fprintf(stderr, "%s: error: cannot write the output\n", argv[3]);
      return 1;
    }
  } catch (const rc::ScriptError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
