// Bit set operations.
#include "Geom/bitarray.h"

#include <algorithm>
#include <bit>

// Rounds n up to whole 64-bit words, so 70 bits take 2 words. A zero save clears every word.
// Otherwise the old words are kept and any new ones are zeroed, and TrimTail then clears the bits
// dropped by a shrink.
void BitArray::SetSize(int n, int save) {
  if (n < 0) n = 0;
  if (!save) words_.assign(static_cast<size_t>((n + 63) / 64), 0);
  else words_.resize(static_cast<size_t>((n + 63) / 64), 0);
  size_ = n;
  TrimTail();
}

// Keeps the bits past the size cleared so counts and comparisons stay word-wise.
void BitArray::TrimTail() {
  // Only a partial last word is masked: size 70 keeps the low 6 bits of word 1. A size that is a
  // multiple of 64, including 0, skips this, so back() is never reached on an empty vector.
  if (size_ & 63) words_.back() &= (uint64_t(1) << (size_ & 63)) - 1;
}

void BitArray::SetAll() {
  std::fill(words_.begin(), words_.end(), ~uint64_t(0));
  TrimTail();
}

void BitArray::ClearAll() { std::fill(words_.begin(), words_.end(), 0); }

int BitArray::NumberSet() const {
  int n = 0;
  // Counting whole words is exact only because TrimTail keeps the tail bits zero.
  for (uint64_t w : words_) n += std::popcount(w);
  return n;
}

bool BitArray::AnyBitSet() const {
  for (uint64_t w : words_)
    if (w) return true;
  return false;
}

BitArray& BitArray::operator|=(const BitArray& b) {
  size_t n = std::min(words_.size(), b.words_.size());
  for (size_t i = 0; i < n; ++i) words_[i] |= b.words_[i];
  TrimTail();
  return *this;
}

BitArray& BitArray::operator&=(const BitArray& b) {
  size_t n = std::min(words_.size(), b.words_.size());
  // AND can only clear bits, so no TrimTail is needed here.
  for (size_t i = 0; i < n; ++i) words_[i] &= b.words_[i];
  // Bits beyond the other set count as cleared there.
  for (size_t i = n; i < words_.size(); ++i) words_[i] = 0;
  return *this;
}

BitArray& BitArray::operator^=(const BitArray& b) {
  size_t n = std::min(words_.size(), b.words_.size());
  for (size_t i = 0; i < n; ++i) words_[i] ^= b.words_[i];
  TrimTail();
  return *this;
}

BitArray BitArray::operator~() const {
  BitArray r = *this;
  // Inverting sets the tail bits too, so r has to be trimmed.
  for (uint64_t& w : r.words_) w = ~w;
  r.TrimTail();
  return r;
}

void BitArray::Reverse(int n) {
  // Only the first n bits swap ends (i with n-1-i). Zero, a negative n or one past the size
  // reverses the whole set.
  if (n <= 0 || n > size_) n = size_;
  for (int i = 0, j = n - 1; i < j; ++i, --j) {
    bool a = Get(i), b = Get(j);
    Set(i, b);
    Set(j, a);
  }
}

void BitArray::Shift(int direction, int count) {
  if (count <= 0) return;
  // The result has the same size. A nonzero direction moves bits towards higher indices.
  BitArray r(size_);
  for (int i = 0; i < size_; ++i) {
    if (!Get(i)) continue;
    int to = direction ? i + count : i - count;
    r.Set(to);
  }
  *this = r;
}

void BitArray::Compress(const BitArray& mask) {
  // The result starts with one bit for each bit the mask leaves. For example, size 10 with mask
  // bits 2 and 5 gives 8. SetSize(k, 1) then fits it to the count actually kept.
  BitArray r(size_ - std::min(size_, mask.NumberSet()));
  int k = 0;
  for (int i = 0; i < size_; ++i) {
    if (mask[i]) continue;
    r.Set(k++, Get(i));
  }
  r.SetSize(k, 1);
  *this = r;
}

int BitArray::FirstSet(int start) const {
  if (start < 0) start = 0;
  if (start >= size_) return -1;
  size_t w = static_cast<size_t>(start >> 6);
  // Drops the bits below start in its word. For example, start 70 reads word 1 without its low 6
  // bits.
  uint64_t bits = words_[w] & (~uint64_t(0) << (start & 63));
  while (true) {
    if (bits) return static_cast<int>(w * 64 + std::countr_zero(bits));
    if (++w >= words_.size()) return -1;
    bits = words_[w];
  }
}
