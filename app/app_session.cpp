// Scene functions of the host application.
#include "app_session.h"

#include "listener/interpreter.h"
#include "scene/scene_functions.h"

void AppSession::Install(listener::Interpreter& in) {
  InstallSceneFunctions();
  InstallSceneSettings();
  InstallMaterials();
  InstallBitmaps(outDir_);
  InstallCreationFunctions();
  InstallMeshIO(outDir_);
  InstallSceneFiles(outDir_);
  // Last: it wraps the file functions the others registered.
  listener::SetScriptOutputFolder(outDir_);
  InstallScriptScene(in.output());
}
