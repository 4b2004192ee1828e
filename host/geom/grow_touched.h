// Growing an element array by many megabytes: the new pages are touched once over all
// cores before the elements are constructed, so that the page faults of a multi-gigabyte
// mesh do not all fall on the one thread that writes it (an array of a thousand copies
// spends most of its time there otherwise). Where the system offers huge pages on request,
// the block asks for them first: one fault then maps 2 MB instead of 4 kB, and the fault
// path, not the writing, is what costs most on a virtual machine. Small growth is a plain
// resize.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "hostparallel.h"

#ifdef __linux__
#include <sys/mman.h>
#endif

// Asks for huge pages over the whole pages of [begin, begin + bytes); only advice, so a
// system without them goes on with small pages.
inline void AdviseHugePages(void* begin, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr uintptr_t kHuge = uintptr_t{2} << 20;
  const uintptr_t first = (reinterpret_cast<uintptr_t>(begin) + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t last = (reinterpret_cast<uintptr_t>(begin) + bytes) & ~(kHuge - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)begin; (void)bytes;
#endif
}

// Room in vec for n elements, asking for huge pages when the new storage is large: for the
// scratch arrays of one pass over a big mesh, where faulting in 4 kB pages costs as much as
// the pass.
template <class T>
void ReserveLarge(std::vector<T>& vec, size_t n) {
  constexpr size_t kLarge = size_t{8} << 20;
  if (n <= vec.capacity()) return;
  vec.reserve(n);
  if ((n - vec.size()) * sizeof(T) >= kLarge) AdviseHugePages(vec.data() + vec.size(), (n - vec.size()) * sizeof(T));
}

template <class T>
void ResizeTouched(std::vector<T>& vec, size_t n) {
  constexpr size_t kTouchFrom = size_t{64} << 20;
  if (n > vec.capacity() && (n - vec.size()) * sizeof(T) >= kTouchFrom) {
    ReserveLarge(vec, n);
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
