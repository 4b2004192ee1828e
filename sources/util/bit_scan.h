// Walking the set bits of a BitArray with the SDK's public interface only.
#pragma once
#include "Geom/bitarray.h"

namespace bvn {

// Index of the first set bit at or after `from`, or -1 when there is none.
inline int NextSet(const BitArray& bits, int from) {
  const int size = bits.GetSize();
  for (int i = from < 0 ? 0 : from; i < size; ++i)
    if (bits[i]) return i;
  return -1;
}

}  // namespace bvn
