/*
 * Keeps directory paths in one process-wide map keyed by number, behind a single shared manager; a
 * number never set reads back as an empty string, and a null directory is refused.
 */
#include "IPathConfigMgr.h"

#include <map>
#include <string>

namespace {
std::map<int, std::wstring>& Dirs() {
  static std::map<int, std::wstring> dirs;
  return dirs;
}
}  // namespace

IPathConfigMgr* IPathConfigMgr::GetPathConfigMgr() {
  static IPathConfigMgr manager;
  return &manager;
}

MSTR IPathConfigMgr::GetDir(int which) const {
  auto found = Dirs().find(which);
  return MSTR(found == Dirs().end() ? L"" : found->second.c_str());
}

bool IPathConfigMgr::SetDir(int which, const MCHAR* dir) {
  if (!dir) return false;
  Dirs()[which] = dir;
  return true;
}
