#pragma once
#include "common.h"

SU_EXTERN_C_BEGIN
// Starts and ends a session of the API. Calls nest: the session ends with the last
// SUTerminate, which frees every object created and never added to a model.
SU_EXPORT void SUInitialize(void);
SU_EXPORT void SUTerminate(void);
SU_EXPORT void SUGetAPIVersion(size_t* major, size_t* minor);
SU_EXTERN_C_END
