#pragma once
#include "defs.h"

// File versions a model can be saved in. A file records the major version it was
// saved as (3 to 8, then 13 for 2013 and so on).
enum SUModelVersion {
  SUModelVersion_SU3,
  SUModelVersion_SU4,
  SUModelVersion_SU5,
  SUModelVersion_SU6,
  SUModelVersion_SU7,
  SUModelVersion_SU8,
  SUModelVersion_SU2013,
  SUModelVersion_SU2014,
  SUModelVersion_SU2015,
  SUModelVersion_SU2016,
  SUModelVersion_SU2017,
  SUModelVersion_SU2018,
  SUModelVersion_SU2019,
  SUModelVersion_SU2020,
  SUModelVersion_SU2021,
  SUModelVersion_Current = SUModelVersion_SU2021,
};

enum SUModelLoadStatus {
  SUModelLoadStatus_Success = 0,
  SUModelLoadStatus_Success_MoreRecent,
};

SU_EXTERN_C_BEGIN
SU_EXPORT SUResult SUModelCreate(SUModelRef* model);
SU_EXPORT SUResult SUModelRelease(SUModelRef* model);
SU_EXPORT SUResult SUModelCreateFromFile(SUModelRef* model, const char* file_path);
SU_EXPORT SUResult SUModelCreateFromFileWithStatus(SUModelRef* model, const char* file_path,
                                                   enum SUModelLoadStatus* status);
// Reads a model from the bytes of a model file held in memory.
SU_EXPORT SUResult SUModelCreateFromBuffer(SUModelRef* model, const unsigned char* buffer, size_t buffer_size);
SU_EXPORT SUResult SUModelSaveToFile(SUModelRef model, const char* file_path);
SU_EXPORT SUResult SUModelSaveToFileWithVersion(SUModelRef model, const char* file_path, enum SUModelVersion version);
// A new model answers the current version; a loaded one the version its file was saved as.
SU_EXPORT SUResult SUModelGetVersion(SUModelRef model, int* major, int* minor, int* build);
SU_EXPORT SUResult SUModelGetEntities(SUModelRef model, SUEntitiesRef* entities);
SU_EXPORT SUResult SUModelAddLayers(SUModelRef model, size_t len, const SULayerRef layers[]);
SU_EXPORT SUResult SUModelGetNumLayers(SUModelRef model, size_t* count);
SU_EXPORT SUResult SUModelGetLayers(SUModelRef model, size_t len, SULayerRef layers[], size_t* count);
SU_EXPORT SUResult SUModelAddComponentDefinitions(SUModelRef model, size_t len,
                                                  const SUComponentDefinitionRef components[]);
SU_EXPORT SUResult SUModelGetNumComponentDefinitions(SUModelRef model, size_t* count);
SU_EXPORT SUResult SUModelGetComponentDefinitions(SUModelRef model, size_t len, SUComponentDefinitionRef definitions[],
                                                  size_t* count);
// Materials enter a model when a face filled into it uses them.
SU_EXPORT SUResult SUModelGetNumMaterials(SUModelRef model, size_t* count);
SU_EXPORT SUResult SUModelGetMaterials(SUModelRef model, size_t len, SUMaterialRef materials[], size_t* count);
SU_EXPORT SUResult SUModelGetOptionsManager(SUModelRef model, SUOptionsManagerRef* options_manager);
SU_EXPORT SUResult SUModelGetStyles(SUModelRef model, SUStylesRef* styles);
SU_EXPORT SUResult SUModelGetCamera(SUModelRef model, SUCameraRef* camera);
SU_EXTERN_C_END
