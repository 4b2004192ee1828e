#pragma once
#include "model/defs.h"

SU_EXTERN_C_BEGIN
SU_EXPORT SUResult SUStringCreate(SUStringRef* out_string_ref);
SU_EXPORT SUResult SUStringCreateFromUTF8(SUStringRef* out_string_ref, const char* char_array);
SU_EXPORT SUResult SUStringRelease(SUStringRef* string_ref);
// Length in bytes, without the terminating zero.
SU_EXPORT SUResult SUStringGetUTF8Length(SUStringRef string_ref, size_t* out_length);
// Copies at most char_array_length - 1 bytes and a terminating zero.
SU_EXPORT SUResult SUStringGetUTF8(SUStringRef string_ref, size_t char_array_length, char* out_char_array,
                                   size_t* out_number_of_chars_copied);
SU_EXTERN_C_END
