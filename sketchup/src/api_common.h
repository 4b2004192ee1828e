// Reference checks shared by the API's source files.
#pragma once
#include <cstring>
#include <string>

#include "model_impl.h"

namespace skp {

template <class T>
T* As(const void* ptr, Kind kind) {
  if (!ptr) return nullptr;
  Entity* e = static_cast<Entity*>(const_cast<void*>(ptr));
  if (e->kind != kind) return nullptr;
  return static_cast<T*>(e);
}

inline void* RefOf(Entity* e) { return e; }

inline SUResult SetString(SUStringRef* out, const std::string& text) {
  if (!out) return SU_ERROR_NULL_POINTER_OUTPUT;
  if (!out->ptr) return SU_ERROR_INVALID_OUTPUT;
  *static_cast<std::string*>(out->ptr) = text;
  return SU_ERROR_NONE;
}

// Copies a list into a caller's array of len entries.
template <class Ref, class List, class Pred, class Make>
SUResult CopyList(const List& list, size_t len, Ref out[], size_t* count, Pred keep, Make make) {
  if (!count || (len > 0 && !out)) return SU_ERROR_NULL_POINTER_OUTPUT;
  size_t n = 0;
  for (const auto& item : list) {
    if (!keep(item)) continue;
    if (n >= len) break;
    out[n++] = make(item);
  }
  *count = n;
  return SU_ERROR_NONE;
}

}  // namespace skp
