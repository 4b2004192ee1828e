// Result codes and object references of the model API: every function answers an
// SUResult, and every object is reached through a small reference struct that is
// invalid (null) until a create or get call fills it.
#pragma once
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define SU_EXTERN_C_BEGIN extern "C" {
#define SU_EXTERN_C_END }
#else
#define SU_EXTERN_C_BEGIN
#define SU_EXTERN_C_END
#endif

#if defined(_WIN32)
#define SU_EXPORT __declspec(dllimport)
#else
#define SU_EXPORT __attribute__((visibility("default")))
#endif

enum SUResult {
  SU_ERROR_NONE = 0,
  SU_ERROR_NULL_POINTER_INPUT,
  SU_ERROR_INVALID_INPUT,
  SU_ERROR_NULL_POINTER_OUTPUT,
  SU_ERROR_INVALID_OUTPUT,
  SU_ERROR_OVERWRITE_VALID,
  SU_ERROR_GENERIC,
  SU_ERROR_SERIALIZATION,
  SU_ERROR_OUT_OF_RANGE,
  SU_ERROR_NO_DATA,
  SU_ERROR_INSUFFICIENT_SIZE,
  SU_ERROR_UNKNOWN_EXCEPTION,
  SU_ERROR_MODEL_INVALID,
  SU_ERROR_MODEL_VERSION,
  SU_ERROR_LAYER_LOCKED,
  SU_ERROR_DUPLICATE,
  SU_ERROR_PARTIAL_SUCCESS,
  SU_ERROR_UNSUPPORTED,
  SU_ERROR_INVALID_ARGUMENT,
};
typedef enum SUResult SUResult;

#define DEFINE_SU_TYPE(TYPENAME) \
  typedef struct {               \
    void* ptr;                   \
  } TYPENAME;

#define SU_INVALID {NULL}
#define SUIsValid(VALUE) ((VALUE).ptr != NULL)
#define SUIsInvalid(VALUE) ((VALUE).ptr == NULL)
#define SUSetInvalid(VALUE) ((VALUE).ptr = NULL)
#define SUAreEqual(LHS, RHS) ((LHS).ptr == (RHS).ptr)
