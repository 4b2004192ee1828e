// Model settings of the SketchUp export: the host's length unit, the style lying
// beside the library, the active viewport's camera, and the down-save of existing files.
#include "frame/ui_helpers.h"
#include "gfx.h"
#include "mouseman.h"
#include "suexport/su_export.h"
#include "units.h"
#include "util/text_utils.h"
#include <windows.h>

std::string ToUtf8(const MCHAR* text) { return WideToUtf8Text(text); }

void SetModelUnits(SUModelRef model, float& unitFactor) {
  int type = UNITS_INCHES;
  float scale = 1.0f;
  GetSystemUnitInfo(&type, &scale);  // only the type counts, not the scale kept beside it
  bvn::SuUnits units = bvn::SuUnitsForSystemType(type);
  unitFactor = units.unitFactor;

  SUOptionsManagerRef manager = SU_INVALID;
  SUModelGetOptionsManager(model, &manager);
  SUOptionsProviderRef provider = SU_INVALID;
  SUOptionsManagerGetOptionsProviderByName(manager, "UnitsOptions", &provider);
  SUTypedValueRef value = SU_INVALID;
  SUTypedValueCreate(&value);
  SUTypedValueSetInt32(value, 0);  // decimal
  SUOptionsProviderSetValue(provider, "LengthFormat", value);
  SUTypedValueSetInt32(value, units.unitCode);
  for (const char* key : {"LengthUnit", "AreaUnit", "VolumeUnit"}) SUOptionsProviderSetValue(provider, key, value);
  SUTypedValueRelease(&value);
}

void AddModelStyle(SUModelRef model) {
  // Wide from end to end: through the system code page, a library folder named in
  // another script would lose its name and the style with it.
  std::wstring path = WidePathInLibraryFolder(L"SketchUp\\Style.style");
  if (path.empty()) return;
  SUStylesRef styles = SU_INVALID;
  SUModelGetStyles(model, &styles);
  SUStylesAddStyle(styles, ToUtf8(path.c_str()).c_str(), true);  // a missing file keeps the default style
}

void SetModelCamera(SUModelRef model, float unitFactor) {
  ViewExp& view = GetCOREInterface()->GetActiveViewExp();
  GraphicsWindow* gw = view.getGW();
  if (!gw) return;
  float mat[4][4];
  Matrix3 invTM;
  int persp = 0;
  float hither = 0, yon = 0;
  gw->getCameraMatrix(mat, &invTM, &persp, &hither, &yon);
  float fov = view.GetFOV() * 180.0f / 3.1415927f;

  SUCameraRef camera = SU_INVALID;
  SUModelGetCamera(model, &camera);
  SUCameraSetPerspective(camera, true);
  SUCameraSetPerspectiveFrustumFOV(camera, fov);
  Point3 pos = invTM.GetRow(3) * unitFactor;
  Point3 target = pos - invTM.GetRow(2);
  Point3 up = invTM.GetRow(1);
  SUPoint3D camPos{pos.x, pos.y, pos.z}, camTarget{target.x, target.y, target.z};
  SUVector3D camUp{up.x, up.y, up.z};
  SUCameraSetOrientation(camera, &camPos, &camTarget, &camUp);
}

bool LowVer(const MSTR& file) {
  SUInitialize();
  std::string path = ToUtf8(file.data());
  SUModelRef model = SU_INVALID;
  SUModelLoadStatus status;
  SUResult result = SUModelCreateFromFileWithStatus(&model, path.c_str(), &status);
  if (result == SU_ERROR_NONE) {
    int major = 0, minor = 0, build = 0;
    SUModelGetVersion(model, &major, &minor, &build);
    if (major > 8) result = SUModelSaveToFileWithVersion(model, path.c_str(), SUModelVersion_SU8);
  }
  if (SUIsValid(model)) SUModelRelease(&model);
  SUTerminate();
  return result == SU_ERROR_NONE;
}
