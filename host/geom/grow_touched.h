// Growing an element array by many megabytes: the new pages are touched once over all
// cores before the elements are constructed, so that the page faults of a multi-gigabyte
// mesh do not all fall on the one thread that writes it (an array of a thousand copies
// spends most of its time there otherwise). Small growth is a plain resize.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "hostparallel.h"

template <class T>
void ResizeTouched(std::vector<T>& vec, size_t n) {
  constexpr size_t kTouchFrom = size_t{64} << 20;
  if (n > vec.capacity() && (n - vec.size()) * sizeof(T) >= kTouchFrom) {
    vec.reserve(n);
    // Storage past the end holds no objects yet, so its bytes may be written freely.
    constexpr int64_t kPage = 4096;
    unsigned char* raw = reinterpret_cast<unsigned char*>(vec.data() + vec.size());
    const int64_t bytes = static_cast<int64_t>((n - vec.size()) * sizeof(T));
    HostForBands((bytes + kPage - 1) / kPage, [&](int64_t begin, int64_t end) {
      for (int64_t page = begin; page < end; ++page) raw[page * kPage] = 0;
    }, 1024);
  }
  vec.resize(n);
}
