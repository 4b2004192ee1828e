#include "script/output_path.h"

#include <filesystem>

#include "IPathConfigMgr.h"

namespace {

std::wstring UnderHostFolder(int which, const std::wstring& name) {
  const std::filesystem::path path(name);
  if (name.empty() || !path.is_relative()) return name;
  const MSTR folder = IPathConfigMgr::GetPathConfigMgr()->GetDir(which);
  if (folder.Length() == 0) return name;
  return (std::filesystem::path(folder.data()) / path).wstring();
}

}  // namespace

std::wstring ImageOutputPath(const std::wstring& name) { return UnderHostFolder(APP_IMAGE_DIR, name); }

std::wstring ExportOutputPath(const std::wstring& name) { return UnderHostFolder(APP_EXPORT_DIR, name); }

std::wstring ImageInputPath(const std::wstring& name) {
  std::error_code ec;
  if (name.empty() || !std::filesystem::path(name).is_relative() || std::filesystem::exists(name, ec)) return name;
  const std::wstring underFolder = ImageOutputPath(name);
  return std::filesystem::exists(underFolder, ec) ? underFolder : name;
}
