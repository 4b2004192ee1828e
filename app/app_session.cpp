// Scene functions of the host application.
#include "app_session.h"

#include "IPathConfigMgr.h"
#include "listener/interpreter.h"
#include "maxscript/maxscript.h"
#include "scene/scene_functions.h"

void AppSession::Install(listener::Interpreter& in) {
  // The module's outputs (merged images, PSD documents) follow the same rule as
  // the host's own: relative paths go under the output folder.
  const std::wstring out = utf8_to_wide(outDir_);
  IPathConfigMgr::GetPathConfigMgr()->SetDir(APP_IMAGE_DIR, out.c_str());
  IPathConfigMgr::GetPathConfigMgr()->SetDir(APP_EXPORT_DIR, out.c_str());
  InstallSceneFunctions();
  InstallSceneSettings();
  InstallMaterials();
  InstallBitmaps();
  InstallCreationFunctions();
  InstallMeshCreation();
  InstallSubObjectFunctions();
  InstallMeshIO();
  InstallSpaceWarpFunctions();
  InstallRenderFunctions();
  InstallSceneFiles();
  InstallSceneExport();
  InstallMaterialMaps();
  // Last: it wraps the file functions the others registered.
  listener::SetScriptOutputFolder(outDir_);
  InstallScriptScene(in.output());
}
