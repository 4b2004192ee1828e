// Scene files in the listener: saveMaxFile, loadMaxFile, holdMaxFile / fetchMaxFile,
// resetMaxFile, and the current file's maxFilePath / maxFileName.
#include <filesystem>

#include "hold.h"
#include "inode.h"
#include "maxapi.h"
#include "maxscript/maxscript.h"
#include "maxscript/maxwrapper/mxsobjects.h"
#include "scene/scene_functions.h"
#include "scene/scene_paths.h"
#include "scenefile.h"

namespace fs = std::filesystem;

namespace {

// The scene file the scene came from or was last saved to ("" for none).
fs::path g_currentFile;
// The scene kept by holdMaxFile, for fetchMaxFile.
std::vector<uint8_t> g_hold;

int Positional(Value** a, int c) {
  int n = 0;
  while (n < c && a[n] != &keyarg_marker_value) ++n;
  return n;
}

bool KeyBool(Value** a, int c, const MCHAR* name, bool def) {
  Value* v = _get_key_arg(a, c, Name::intern(name));
  return v == &unsupplied ? def : v->to_bool();
}

// Positional names such as #noPrompt: the headless host never asks, so they only need to
// be names it knows.
void CheckFlags(const MCHAR* fn, Value** a, int from, int n, std::initializer_list<const MCHAR*> known) {
  for (int i = from; i < n; ++i) {
    bool ok = a[i]->is_kind_of(class_tag(Name));
    if (ok) {
      ok = false;
      for (const MCHAR* k : known) ok = ok || EqualNoCase(a[i]->to_name()->text.c_str(), k);
    }
    if (!ok) throw RuntimeError((std::wstring(fn) + L": unexpected argument ").c_str(), a[i]);
  }
}

void ForgetListenerNodes() {
  for (INode* n : HostSceneNodes()) MAXNode::node_deleted(n);
}

// A failure is an error for the script unless it asked for quiet, then just false.
Value* Failed(bool quiet, const std::string& message) {
  if (quiet) return &false_value;
  throw RuntimeError(utf8_to_wide(message).c_str());
}

fs::path SavePath(const std::wstring& name) {
  fs::path p = OutputPath(name);
  if (!p.has_extension()) p += HOST_SCENE_EXTENSION;
  return p;
}

// A name without extension finds the scene file with it.
fs::path LoadPath(const std::wstring& name) {
  fs::path p = InputPath(name);
  std::error_code ec;
  if (fs::exists(p, ec) || p.has_extension()) return p;
  fs::path withExt = InputPath(name + utf8_to_wide(HOST_SCENE_EXTENSION));
  return fs::exists(withExt, ec) ? withExt : p;
}

// saveMaxFile name [useNewFile:true] [quiet:false] [clearNeedSaveFlag:true]
Value* SaveMaxFileFn(Value** a, int c) {
  int n = Positional(a, c);
  if (n != 1) throw ArgCountError(L"saveMaxFile", 1, n);
  bool quiet = KeyBool(a, c, L"quiet", false), useNewFile = KeyBool(a, c, L"useNewFile", true);
  std::wstring name = a[0]->to_string();
  if (name.empty()) return Failed(quiet, "saveMaxFile: no file name");
  fs::path path = SavePath(name);
  std::string error;
  if (!HostSaveSceneFile(path.string(), error)) return Failed(quiet, "saveMaxFile: " + error);
  if (useNewFile) g_currentFile = fs::absolute(path);
  return &true_value;
}

// loadMaxFile name [#noPrompt] [quiet:false] [useFileUnits:true]
Value* LoadMaxFileFn(Value** a, int c) {
  int n = Positional(a, c);
  if (n < 1) throw ArgCountError(L"loadMaxFile", 1, n);
  CheckFlags(L"loadMaxFile", a, 1, n, {L"noPrompt"});
  bool quiet = KeyBool(a, c, L"quiet", false);
  fs::path path = LoadPath(a[0]->to_string());
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return Failed(quiet, "loadMaxFile: no such file: " + path.string());
  std::string error;
  if (!HostLoadSceneFile(path.string(), error, ForgetListenerNodes)) return Failed(quiet, "loadMaxFile: " + error);
  g_currentFile = fs::absolute(path);
  return &true_value;
}

Value* HoldMaxFileFn(Value** a, int c) {
  int n = Positional(a, c);
  if (n != 0) throw ArgCountError(L"holdMaxFile", 0, n);
  std::vector<uint8_t> bytes;
  std::string error;
  if (!HostSaveScene(bytes, error)) throw RuntimeError(utf8_to_wide("holdMaxFile: " + error).c_str());
  g_hold = std::move(bytes);
  return &ok;
}

// fetchMaxFile [#noPrompt] [quiet:false]
Value* FetchMaxFileFn(Value** a, int c) {
  int n = Positional(a, c);
  CheckFlags(L"fetchMaxFile", a, 0, n, {L"noPrompt"});
  bool quiet = KeyBool(a, c, L"quiet", false);
  if (g_hold.empty()) return Failed(quiet, "fetchMaxFile: nothing is held (holdMaxFile first)");
  std::string error;
  if (!HostLoadScene(g_hold.data(), g_hold.size(), error, ForgetListenerNodes))
    return Failed(quiet, "fetchMaxFile: " + error);
  return &true_value;
}

// resetMaxFile [#noPrompt]: an empty scene with no file.
Value* ResetMaxFileFn(Value** a, int c) {
  int n = Positional(a, c);
  CheckFlags(L"resetMaxFile", a, 0, n, {L"noPrompt"});
  ForgetListenerNodes();
  HostResetScene();
  theHold.ClearStacks();
  GetCOREInterface()->SetTime(0);
  g_currentFile.clear();
  return &ok;
}

std::wstring FolderWithSlash(const fs::path& file) {
  if (file.empty()) return L"";
  std::string folder = file.parent_path().string();
  if (folder.empty() || folder.back() != '/') folder += '/';
  return utf8_to_wide(folder);
}

Value* GetMaxFilePath() { return new String(FolderWithSlash(g_currentFile).c_str()); }
Value* GetMaxFileName() { return new String(utf8_to_wide(g_currentFile.filename().string()).c_str()); }

}  // namespace

void InstallSceneFiles() {
  RegisterGlobalFunction(L"saveMaxFile", SaveMaxFileFn);
  RegisterGlobalFunction(L"loadMaxFile", LoadMaxFileFn);
  RegisterGlobalFunction(L"holdMaxFile", HoldMaxFileFn);
  RegisterGlobalFunction(L"fetchMaxFile", FetchMaxFileFn);
  RegisterGlobalFunction(L"resetMaxFile", ResetMaxFileFn);
  RegisterGlobalAccessor(L"maxFilePath", GetMaxFilePath);
  RegisterGlobalAccessor(L"maxFileName", GetMaxFileName);
}

bool OpenSceneFileAtStart(const std::string& path, std::string& error) {
  if (!HostLoadSceneFile(path, error, ForgetListenerNodes)) return false;
  g_currentFile = fs::absolute(path);
  return true;
}
