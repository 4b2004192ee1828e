// MaxSDK::Array: the host's general-purpose dynamic array.
#pragma once
#include <algorithm>
#include <cstddef>
#include <vector>

namespace MaxSDK {

// Wraps a std::vector, so length() and lengthUsed() both give the element count and only reserve()
// affects capacity().
template <class T>
class Array {
 public:
  Array() = default;
  explicit Array(size_t initUsedLength, const T& defaultVal = T()) : items_(initUsedLength, defaultVal) {}
  Array(const T* init, size_t n) : items_(init, init + n) {}

  size_t length() const { return items_.size(); }
  size_t lengthUsed() const { return items_.size(); }
  bool isEmpty() const { return items_.empty(); }
  // Grows with copies of defaultVal or truncates from the end.
  void setLengthUsed(size_t n, const T& defaultVal = T()) { items_.resize(n, defaultVal); }
  void reserve(size_t n) { items_.reserve(n); }
  size_t capacity() const { return items_.capacity(); }
  void removeAll() { items_.clear(); }
  void clear() { items_.clear(); }

  // Unchecked; at() throws std::out_of_range instead.
  T& operator[](size_t i) { return items_[i]; }
  const T& operator[](size_t i) const { return items_[i]; }
  T& at(size_t i) { return items_.at(i); }
  const T& at(size_t i) const { return items_.at(i); }
  // As with std::vector front and back, calling these on an empty array is undefined.
  T& first() { return items_.front(); }
  T& last() { return items_.back(); }
  const T& first() const { return items_.front(); }
  const T& last() const { return items_.back(); }
  T* asArrayPtr() { return items_.data(); }
  const T* asArrayPtr() const { return items_.data(); }

  Array& append(const T& v) { items_.push_back(v); return *this; }
  Array& append(const T* els, size_t n) { items_.insert(items_.end(), els, els + n); return *this; }
  Array& append(const Array& o) { items_.insert(items_.end(), o.items_.begin(), o.items_.end()); return *this; }
  // Inserts before index (appends when index is past the end).
  Array& insertAt(size_t index, const T& v) {
    // The index is clamped to the size, so insertAt(99, v) on a 3-element array places v at index
    // 3.
    items_.insert(items_.begin() + std::min(index, items_.size()), v);
    return *this;
  }
  // Returns false when the index is out of range.
  bool removeAt(size_t index) {
    if (index >= items_.size()) return false;
    items_.erase(items_.begin() + index);
    return true;
  }
  // On an empty array removeAt's range check makes this return false.
  bool removeFirst() { return removeAt(0); }
  bool removeLast() {
    if (items_.empty()) return false;
    items_.pop_back();
    return true;
  }
  // Erases only the first match at or after start; later duplicates stay.
  bool remove(const T& v, size_t start = 0) {
    size_t i;
    return find(v, i, start) && removeAt(i);
  }
  bool contains(const T& v, size_t start = 0) const { size_t i; return find(v, i, start); }
  // Linear scan using T's operator==; index is left untouched when nothing matches.
  bool find(const T& v, size_t& index, size_t start = 0) const {
    for (size_t i = start; i < items_.size(); ++i)
      if (items_[i] == v) { index = i; return true; }
    return false;
  }
  size_t findIndex(const T& v, size_t start = 0) const {
    size_t i;
    // A miss gives static_cast<size_t>(-1), the largest size_t.
    return find(v, i, start) ? i : static_cast<size_t>(-1);
  }
  void sort(int (*cmp)(const T&, const T&)) {
    // cmp is three-way: a negative result puts a before b. std::sort is not stable, so equal
    // elements may change order.
    std::sort(items_.begin(), items_.end(), [cmp](const T& a, const T& b) { return cmp(a, b) < 0; });
  }
  // True only for equal lengths with every element equal in order.
  bool operator==(const Array& o) const { return items_ == o.items_; }

  // These iterators are invalidated by the same calls that invalidate vector iterators, such as
  // append, insertAt and removeAt.
  typename std::vector<T>::iterator begin() { return items_.begin(); }
  typename std::vector<T>::iterator end() { return items_.end(); }
  typename std::vector<T>::const_iterator begin() const { return items_.begin(); }
  typename std::vector<T>::const_iterator end() const { return items_.end(); }

 private:
  std::vector<T> items_;
};

}  // namespace MaxSDK
