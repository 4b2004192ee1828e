// The host's configured folders (images, exports ...): where relative output paths go.
// The headless host points every output folder at its --out folder; unset folders are
// empty, and a relative path then stays relative to the working folder.
#pragma once
#include "maxtypes.h"
#include "strclass.h"

// Folder kinds of GetDir / SetDir.
#define APP_EXPORT_DIR 3
#define APP_IMAGE_DIR 7

class IPathConfigMgr {
 public:
  static IPathConfigMgr* GetPathConfigMgr();

  // The folder of the kind, or "" when it is not set.
  MSTR GetDir(int which) const;
  bool SetDir(int which, const MCHAR* dir);

 private:
  IPathConfigMgr() = default;
};
