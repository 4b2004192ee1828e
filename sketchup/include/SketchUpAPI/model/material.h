// Materials and their textures.
#pragma once
#include "../color.h"
#include "defs.h"

SU_EXTERN_C_BEGIN
SU_EXPORT SUResult SUMaterialCreate(SUMaterialRef* material);
SU_EXPORT SUResult SUMaterialRelease(SUMaterialRef* material);
SU_EXPORT SUResult SUMaterialSetName(SUMaterialRef material, const char* name);
SU_EXPORT SUResult SUMaterialGetName(SUMaterialRef material, SUStringRef* name);
SU_EXPORT SUResult SUMaterialSetColor(SUMaterialRef material, const SUColor* color);
SU_EXPORT SUResult SUMaterialGetColor(SUMaterialRef material, SUColor* color);
// Opacity from 0 (clear) to 1 (opaque); values outside are refused.
SU_EXPORT SUResult SUMaterialSetOpacity(SUMaterialRef material, double opacity);
SU_EXPORT SUResult SUMaterialGetOpacity(SUMaterialRef material, double* opacity);
// The material takes ownership of the texture (a texture already owned is refused).
SU_EXPORT SUResult SUMaterialSetTexture(SUMaterialRef material, SUTextureRef texture);
SU_EXPORT SUResult SUMaterialGetTexture(SUMaterialRef material, SUTextureRef* texture);

// Reads a JPEG or PNG file; the texture keeps its bytes and its pixel size.
SU_EXPORT SUResult SUTextureCreateFromFile(SUTextureRef* texture, const char* file_path, double s_scale, double t_scale);
SU_EXPORT SUResult SUTextureRelease(SUTextureRef* texture);
SU_EXPORT SUResult SUTextureGetDimensions(SUTextureRef texture, size_t* width, size_t* height, double* s_scale,
                                          double* t_scale);
SU_EXPORT SUResult SUTextureGetFileName(SUTextureRef texture, SUStringRef* file_name);
// Writes the image bytes the texture was made from.
SU_EXPORT SUResult SUTextureWriteToFile(SUTextureRef texture, const char* file_path);
SU_EXTERN_C_END
