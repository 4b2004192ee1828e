/*
 * Resolves file names against the host's configured folders. Names to write go through
 * UnderHostFolder with the images or export folder, and a name to read is looked up there only
 * when it is missing as given.
 */
#include "script/output_path.h"

#include <filesystem>

#include "IPathConfigMgr.h"
#include "util/wide_path.h"

namespace {

using bvn::PathFromWide;

std::wstring UnderHostFolder(int which, const std::wstring& name) {
  const std::filesystem::path path = PathFromWide(name);
  // An empty name is returned untouched rather than becoming the folder itself.
  if (name.empty() || !path.is_relative()) return name;
  const MSTR folder = IPathConfigMgr::GetPathConfigMgr()->GetDir(which);
  if (folder.Length() == 0) return name;
  return bvn::WideFromPath(PathFromWide(folder.data()) / path);
}

}  // namespace

std::wstring ImageOutputPath(const std::wstring& name) { return UnderHostFolder(APP_IMAGE_DIR, name); }

std::wstring ExportOutputPath(const std::wstring& name) { return UnderHostFolder(APP_EXPORT_DIR, name); }

std::wstring ImageInputPath(const std::wstring& name) {
  std::error_code ec;
  if (name.empty() || !PathFromWide(name).is_relative() || std::filesystem::exists(PathFromWide(name), ec)) return name;
  const std::wstring underFolder = ImageOutputPath(name);
  // An error from either existence check counts as not found.
  return std::filesystem::exists(PathFromWide(underFolder), ec) ? underFolder : name;
}
