// File and folder functions of the listener. Relative paths follow the host
// application's rule for every file a script names: a path is read where it
// exists as given, else under the output folder; written under the output folder.
#include <algorithm>
#include <filesystem>
#include <system_error>
#include "listener/interpreter.h"

namespace listener {

namespace fs = std::filesystem;

namespace {

fs::path& OutputFolder() {
  static fs::path folder = ".";
  return folder;
}

std::wstring TextArg(const MCHAR* fn, Value* v) {
  if (!is_string(v) && !is_name(v)) throw TypeError(fn, v, &String_class);
  return v->to_string();
}

fs::path ToPath(const std::wstring& w) { return fs::path(wide_to_utf8(w)); }
std::wstring FromPath(const fs::path& p) { return utf8_to_wide(p.string()); }

fs::path ForReading(const std::wstring& name) {
  fs::path p = ToPath(name);
  std::error_code ec;
  if (p.is_absolute() || fs::exists(p, ec)) return p;
  fs::path in_out = OutputFolder() / p;
  return fs::exists(in_out, ec) ? in_out : p;
}

fs::path ForWriting(const std::wstring& name) {
  fs::path p = ToPath(name);
  return p.is_absolute() ? p : OutputFolder() / p;
}

// The text after the last folder separator (either kind: scripts written on
// Windows use backslashes).
size_t NameStart(const std::wstring& path) {
  size_t sep = path.find_last_of(L"/\\");
  return sep == std::wstring::npos ? 0 : sep + 1;
}

// getFilenamePath "C:/a/b.obj" -> "C:/a/"
Value* GetFilenamePath(Value** arg_list, int count) {
  check_arg_count(getFilenamePath, 1, count);
  std::wstring p = TextArg(L"getFilenamePath", arg_list[0]);
  return new String(p.substr(0, NameStart(p)));
}

// getFilenameFile "C:/a/b.obj" -> "b"
Value* GetFilenameFile(Value** arg_list, int count) {
  check_arg_count(getFilenameFile, 1, count);
  std::wstring p = TextArg(L"getFilenameFile", arg_list[0]);
  std::wstring name = p.substr(NameStart(p));
  size_t dot = name.find_last_of(L'.');
  return new String(dot == std::wstring::npos || dot == 0 ? name : name.substr(0, dot));
}

// getFilenameType "C:/a/b.obj" -> ".obj"
Value* GetFilenameType(Value** arg_list, int count) {
  check_arg_count(getFilenameType, 1, count);
  std::wstring p = TextArg(L"getFilenameType", arg_list[0]);
  std::wstring name = p.substr(NameStart(p));
  size_t dot = name.find_last_of(L'.');
  return new String(dot == std::wstring::npos || dot == 0 ? L"" : name.substr(dot));
}

// getFiles "folder/*.obj": the files (or folders) whose names match, sorted, as
// the folder was written followed by the name.
Value* ListFolder(Value** arg_list, int count, bool folders) {
  const MCHAR* fn = folders ? L"getDirectories" : L"getFiles";
  if (_count_with_keys(arg_list, count) != 1) throw ArgCountError(fn, 1, _count_with_keys(arg_list, count));
  std::wstring spec = TextArg(fn, arg_list[0]);
  std::wstring folder = spec.substr(0, NameStart(spec));
  std::wstring pattern = spec.substr(NameStart(spec));
  if (pattern.empty()) pattern = L"*";
  fs::path where = ForReading(folder.empty() ? L"." : folder);
  std::vector<std::wstring> names;
  std::error_code ec;
  for (fs::directory_iterator it(where, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    bool is_dir = it->is_directory(type_ec);
    if (is_dir != folders) continue;
    std::wstring name = FromPath(it->path().filename());
    if (WildcardMatch(name, pattern, true)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  // Names come back under the folder as the script wrote it when that is where they are.
  std::wstring prefix = folder;
  if (!folder.empty() && where != ToPath(folder)) prefix = FromPath(where) + L"/";
  auto* out = new Array();
  for (const std::wstring& name : names) out->append(new String(prefix + name + (folders ? L"/" : L"")));
  return out;
}

Value* MakeDir(Value** arg_list, int count) {
  check_arg_count_with_keys(makeDir, 1, count);
  bool all = key_arg_or_default(all, &false_value)->to_bool() != FALSE;
  fs::path p = ForWriting(TextArg(L"makeDir", arg_list[0]));
  std::error_code ec;
  if (fs::is_directory(p, ec)) return &true_value;
  bool made = all ? fs::create_directories(p, ec) : fs::create_directory(p, ec);
  return bool_result(made && !ec);
}

Value* DoesFileExist(Value** arg_list, int count) {
  check_arg_count(doesFileExist, 1, count);
  std::error_code ec;
  return bool_result(fs::exists(ForReading(TextArg(L"doesFileExist", arg_list[0])), ec));
}

// deleteFile deletes files only; a folder is left alone and gives false.
Value* DeleteFileFn(Value** arg_list, int count) {
  check_arg_count(deleteFile, 1, count);
  fs::path p = ForReading(TextArg(L"deleteFile", arg_list[0]));
  std::error_code ec;
  if (!fs::is_regular_file(p, ec)) return &false_value;
  return bool_result(fs::remove(p, ec) && !ec);
}

// copyFile from to: false when the target exists already, as on Windows.
Value* CopyFileFn(Value** arg_list, int count) {
  check_arg_count(copyFile, 2, count);
  fs::path from = ForReading(TextArg(L"copyFile", arg_list[0]));
  fs::path to = ForWriting(TextArg(L"copyFile", arg_list[1]));
  std::error_code ec;
  if (!fs::is_regular_file(from, ec) || fs::exists(to, ec)) return &false_value;
  return bool_result(fs::copy_file(from, to, ec) && !ec);
}

Value* RenameFileFn(Value** arg_list, int count) {
  check_arg_count(renameFile, 2, count);
  fs::path from = ForReading(TextArg(L"renameFile", arg_list[0]));
  fs::path to = ForWriting(TextArg(L"renameFile", arg_list[1]));
  std::error_code ec;
  if (!fs::exists(from, ec) || fs::exists(to, ec)) return &false_value;
  fs::rename(from, to, ec);
  return bool_result(!ec);
}

}  // namespace

void SetScriptOutputFolder(const std::string& folder) { OutputFolder() = folder; }

void InstallFileBuiltins(Interpreter& in) {
  in.AddBuiltin(L"getFilenamePath", GetFilenamePath);
  in.AddBuiltin(L"getFilenameFile", GetFilenameFile);
  in.AddBuiltin(L"getFilenameType", GetFilenameType);
  in.AddBuiltin(L"getFiles", [](Value** a, int n) { return ListFolder(a, n, false); });
  in.AddBuiltin(L"getDirectories", [](Value** a, int n) { return ListFolder(a, n, true); });
  in.AddBuiltin(L"makeDir", MakeDir);
  in.AddBuiltin(L"doesFileExist", DoesFileExist);
  in.AddBuiltin(L"deleteFile", DeleteFileFn);
  in.AddBuiltin(L"copyFile", CopyFileFn);
  in.AddBuiltin(L"renameFile", RenameFileFn);
}

}  // namespace listener
