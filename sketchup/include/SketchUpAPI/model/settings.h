// Model settings: options providers with typed values, styles and the camera.
#pragma once
#include "../geometry.h"
#include "defs.h"

enum SUTypedValueType {
  SUTypedValueType_Empty = 0,
  SUTypedValueType_Byte,
  SUTypedValueType_Short,
  SUTypedValueType_Int32,
  SUTypedValueType_Float,
  SUTypedValueType_Double,
  SUTypedValueType_Bool,
};

SU_EXTERN_C_BEGIN
SU_EXPORT SUResult SUTypedValueCreate(SUTypedValueRef* typed_value);
SU_EXPORT SUResult SUTypedValueRelease(SUTypedValueRef* typed_value);
SU_EXPORT SUResult SUTypedValueGetType(SUTypedValueRef typed_value, enum SUTypedValueType* type);
SU_EXPORT SUResult SUTypedValueSetInt32(SUTypedValueRef typed_value, int32_t int32_value);
SU_EXPORT SUResult SUTypedValueGetInt32(SUTypedValueRef typed_value, int32_t* int32_value);
SU_EXPORT SUResult SUTypedValueSetDouble(SUTypedValueRef typed_value, double double_value);
SU_EXPORT SUResult SUTypedValueGetDouble(SUTypedValueRef typed_value, double* double_value);
SU_EXPORT SUResult SUTypedValueSetBool(SUTypedValueRef typed_value, bool bool_value);
SU_EXPORT SUResult SUTypedValueGetBool(SUTypedValueRef typed_value, bool* bool_value);

// Providers: "UnitsOptions" (LengthFormat, LengthUnit, AreaUnit, VolumeUnit,
// LengthPrecision), "PageOptions", "SlideshowOptions", "NamedOptions", "PrintOptions".
SU_EXPORT SUResult SUOptionsManagerGetOptionsProviderByName(SUOptionsManagerRef options_manager, const char* name,
                                                            SUOptionsProviderRef* options_provider);
// Only keys the provider has are accepted; the value keeps the key's type.
SU_EXPORT SUResult SUOptionsProviderSetValue(SUOptionsProviderRef options_provider, const char* key,
                                             SUTypedValueRef value);
SU_EXPORT SUResult SUOptionsProviderGetValue(SUOptionsProviderRef options_provider, const char* key,
                                             SUTypedValueRef* value);

// Adds the style file (its name is the file's name without the folder and extension).
SU_EXPORT SUResult SUStylesAddStyle(SUStylesRef styles, const char* path, bool activate);
SU_EXPORT SUResult SUStylesGetNumStyles(SUStylesRef styles, size_t* count);
SU_EXPORT SUResult SUStylesGetActiveStyle(SUStylesRef styles, SUStyleRef* style);
SU_EXPORT SUResult SUStyleGetName(SUStyleRef style, SUStringRef* name);

SU_EXPORT SUResult SUCameraSetPerspective(SUCameraRef camera, bool perspective);
SU_EXPORT SUResult SUCameraGetPerspective(SUCameraRef camera, bool* perspective);
// Field of view in degrees, above 0 and below 180.
SU_EXPORT SUResult SUCameraSetPerspectiveFrustumFOV(SUCameraRef camera, double fov);
SU_EXPORT SUResult SUCameraGetPerspectiveFrustumFOV(SUCameraRef camera, double* fov);
SU_EXPORT SUResult SUCameraSetOrientation(SUCameraRef camera, const SUPoint3D* position, const SUPoint3D* target,
                                          const SUVector3D* up_vector);
SU_EXPORT SUResult SUCameraGetOrientation(SUCameraRef camera, SUPoint3D* position, SUPoint3D* target,
                                          SUVector3D* up_vector);
SU_EXTERN_C_END
