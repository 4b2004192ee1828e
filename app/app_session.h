// What the host application adds to the listener: scene functions, node paths,
// the library's classes by name, files relative to the output folder.
#pragma once
#include <string>

namespace listener {
class Interpreter;
}

class AppSession {
 public:
  explicit AppSession(std::string outDir) : outDir_(std::move(outDir)) {}
  // Registers the scene functions with the interpreter.
  void Install(listener::Interpreter& in);
  const std::string& OutDir() const { return outDir_; }

 private:
  std::string outDir_;
};
