// Reader of resource scripts (.rc) and writer of the C++ tables the host reads.
// Covers what our modules use: the preprocessor subset of resource headers
// (#define, #include, #ifdef/#ifndef/#if/#else/#endif, #undef, #pragma code_page),
// LANGUAGE, STRINGTABLE and DIALOG/DIALOGEX with their usual control statements.
// Text must be UTF-8 (code page 65001).
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "win/resources.h"

namespace rc {

struct Control {
  std::string statement;
  std::wstring text;
  int id = 0;
  std::string className;
  uint32_t style = 0;
  int x = 0, y = 0, width = 0, height = 0;
  ResControlKind kind = ResControlKind::Other;
};

struct Dialog {
  int id = 0;
  std::wstring caption;
  int x = 0, y = 0, width = 0, height = 0;
  std::vector<Control> controls;
};

struct Language {
  uint16_t langId = 0;
  std::map<uint32_t, std::wstring> strings;
  std::map<int, Dialog> dialogs;
};

struct Script {
  std::map<uint16_t, Language> languages;
};

// A malformed script or header: where and what.
class ScriptError : public std::runtime_error {
 public:
  ScriptError(std::string file, int line, const std::string& message);
  const std::string& file() const { return file_; }
  int line() const { return line_; }

 private:
  std::string file_;
  int line_;
};

// Gives the text of an included file by the name written in the script, or
// nothing when there is no such file. The name it returns is used in errors.
struct IncludedFile {
  std::string name;
  std::string text;
};
using IncludeResolver = std::function<std::optional<IncludedFile>(const std::string& included)>;

// Throws ScriptError for anything it cannot read.
Script ParseScript(const std::string& text, const std::string& fileName, const IncludeResolver& includes);

// Reads rcPath from disk; `#include "resource.h"` (by base name) reads headerPath.
Script ParseScriptFile(const std::string& rcPath, const std::string& headerPath);

// The C++ source defining BvnModuleResources() for the script.
std::string EmitCpp(const Script& script);

// The same tables built in memory (for tools and tests that read a script at run time).
class RuntimeTables {
 public:
  explicit RuntimeTables(const Script& script);
  RuntimeTables(const RuntimeTables&) = delete;  // the tables point into the members
  RuntimeTables& operator=(const RuntimeTables&) = delete;
  const ResModuleTable* table() const { return &table_; }

 private:
  Script script_;
  std::vector<std::vector<ResStringEntry>> strings_;
  std::vector<std::vector<std::vector<ResControl>>> controls_;
  std::vector<std::vector<ResDialog>> dialogs_;
  std::vector<ResLanguage> languages_;
  ResModuleTable table_{};
};

}  // namespace rc
