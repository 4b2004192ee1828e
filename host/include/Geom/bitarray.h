// Fixed-size set of bits, the host's vertex, edge and face sets.
// Bound rules: reading a bit at or beyond the size gives false; setting or clearing one there is
// ignored. Binary operations between sets of different sizes act on the common prefix; the
// left operand keeps its size.
#pragma once
#include <cstdint>
#include <vector>

class BitArray {
 public:
  // Assignable proxy returned by the non-const index operator.
  class BitRef {
   public:
    BitRef(BitArray& a, int i) : a_(a), i_(i) {}
    operator bool() const { return a_.Get(i_); }
    BitRef& operator=(bool v) { a_.Set(i_, v); return *this; }
    BitRef& operator=(int v) { a_.Set(i_, v != 0); return *this; }
    BitRef& operator=(const BitRef& o) { a_.Set(i_, bool(o)); return *this; }

   private:
    BitArray& a_;
    int i_;
  };

  BitArray() = default;
  explicit BitArray(int n) { SetSize(n); }

  int GetSize() const { return size_; }
  // Resizes; with save the bits below the new size are kept, otherwise all bits are cleared.
  void SetSize(int n, int save = 0);
  void Set(int i) { if (InRange(i)) words_[i >> 6] |= Mask(i); }
  void Set(int i, bool v) { v ? Set(i) : Clear(i); }
  void Set(int i, int v) { Set(i, v != 0); }
  void Clear(int i) { if (InRange(i)) words_[i >> 6] &= ~Mask(i); }
  void SetAll();
  void ClearAll();
  bool Get(int i) const { return InRange(i) && (words_[i >> 6] & Mask(i)) != 0; }
  bool operator[](int i) const { return Get(i); }
  BitRef operator[](int i) { return BitRef(*this, i); }

  int NumberSet() const;
  bool IsEmpty() const { return !AnyBitSet(); }
  bool AnyBitSet() const;
  bool AllBitsSet() const { return NumberSet() == size_; }

  BitArray& operator|=(const BitArray& b);
  BitArray& operator&=(const BitArray& b);
  BitArray& operator^=(const BitArray& b);
  BitArray operator|(const BitArray& b) const { BitArray r = *this; return r |= b; }
  BitArray operator&(const BitArray& b) const { BitArray r = *this; return r &= b; }
  BitArray operator^(const BitArray& b) const { BitArray r = *this; return r ^= b; }
  BitArray operator~() const;
  bool operator==(const BitArray& b) const { return size_ == b.size_ && words_ == b.words_; }
  bool operator!=(const BitArray& b) const { return !(*this == b); }

  // Reverses the bit order within the first n bits (all when n is 0 or beyond the size).
  void Reverse(int n = 0);
  // Shifts towards higher (direction 1) or lower (direction 0) indices by count, dropping bits.
  void Shift(int direction, int count);
  // Moves the set bits down over the cleared positions of mask, so bit i ends at the rank of i
  // among the cleared bits of mask; the size shrinks to the number of cleared mask bits.
  void Compress(const BitArray& mask);
  // Index of the first set bit at or after start, or -1.
  int FirstSet(int start = 0) const;

 private:
  bool InRange(int i) const { return i >= 0 && i < size_; }
  static uint64_t Mask(int i) { return uint64_t(1) << (i & 63); }
  void TrimTail();
  int size_ = 0;
  std::vector<uint64_t> words_;
};
