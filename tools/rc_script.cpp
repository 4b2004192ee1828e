// The reader's front: a script in memory or on disk through the preprocessor and the
// statement parser (tools/rc/).
#include "rc_script.h"

#include <fstream>
#include <sstream>

#include "rc/lexer.h"
#include "rc/parser.h"

namespace rc {

// what() carries "file:line: error: message", and file and line stay readable on their own.
ScriptError::ScriptError(std::string file, int line, const std::string& message)
    : std::runtime_error(file + ":" + std::to_string(line) + ": error: " + message),
      file_(std::move(file)),
      line_(line) {}

namespace {

// Binary mode keeps '\r' bytes, which LogicalLines strips.
std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

Script ParseScript(const std::string& text, const std::string& fileName, const IncludeResolver& includes) {
  return ParseStatements(Preprocess(text, fileName, includes), fileName);
}

Script ParseScriptFile(const std::string& rcPath, const std::string& headerPath) {
  std::optional<std::string> text = ReadFile(rcPath);
  if (!text) throw ScriptError(rcPath, 0, "cannot read the script");
  // The folder keeps its trailing '/'. With no '/', npos + 1 wraps to 0, so the folder is empty
  // and includes are read from the working directory.
  std::string folder = rcPath.substr(0, rcPath.find_last_of('/') + 1);
  // The lambda captures folder and headerPath by reference and is used only within the ParseScript
  // call below.
  IncludeResolver includes = [&](const std::string& name) -> std::optional<IncludedFile> {
    // Any include whose base name matches headerPath's reads headerPath, whatever folder the
    // script writes; other names are looked up beside the script.
    std::string path = BaseName(name) == BaseName(headerPath) ? headerPath : folder + name;
    // Names containing ".." are refused unless they mapped to headerPath, and the preprocessor
    // reports a refused name as an error unless it is a platform header.
    if (name.find("..") != std::string::npos && path != headerPath) return std::nullopt;
    std::optional<std::string> included = ReadFile(path);
    if (!included) return std::nullopt;
    return IncludedFile{path, *included};
  };
  return ParseScript(*text, rcPath, includes);
}

}  // namespace rc
