/*
 * Turns script file names into paths: relative names to write go under the output folder, names to
 * read are tried as given before the output folder, and only an absent target or a regular file
 * may be overwritten.
 */
#include "scene/scene_paths.h"

#include "IPathConfigMgr.h"
#include "maxscript/maxscript.h"

namespace fs = std::filesystem;

namespace {

fs::path OutputFolder() {
  const MSTR folder = IPathConfigMgr::GetPathConfigMgr()->GetDir(APP_EXPORT_DIR);
  // An unset folder falls back to the working folder.
  return fs::path(wide_to_utf8(folder.Length() > 0 ? folder.data() : L"."));
}

}  // namespace

fs::path OutputPath(const std::wstring& name) {
  fs::path p(wide_to_utf8(name));
  return p.is_absolute() ? p : OutputFolder() / p;
}

fs::path InputPath(const std::wstring& name) {
  fs::path p(wide_to_utf8(name));
  std::error_code ec;
  if (p.is_absolute() || fs::exists(p, ec)) return p;
  fs::path inOut = OutputFolder() / p;
  return fs::exists(inOut, ec) ? inOut : p;
}

bool IsReplaceable(const fs::path& target) {
  std::error_code ec;
  const fs::file_status status = fs::status(target, ec);
  return !fs::exists(status) || fs::is_regular_file(status);
}
