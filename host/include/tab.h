// The host's growable table of plain values, indexed from 0.
#pragma once
#include <algorithm>
#include <cstdlib>
#include <vector>

template <class T>
class Tab {
 public:
  Tab() = default;
  int Count() const { return static_cast<int>(items_.size()); }
  bool IsEmpty() const { return items_.empty(); }
  // Sets the number of items; new items are value-initialised. Negative counts are treated as 0.
  int SetCount(int n, bool resize = true) {
    items_.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return Count();
  }
  void ZeroCount() { items_.clear(); }
  void Init() { items_.clear(); }
  int Resize(int n) {
    if (n > 0) items_.reserve(static_cast<size_t>(n));
    return 1;
  }
  void Shrink() { items_.shrink_to_fit(); }
  // Appends n items copied from el; returns the index of the first.
  int Append(int n, const T* el, int allocExtra = 0) {
    int at = Count();
    if (n <= 0 || el == nullptr) return at;
    if (allocExtra > 0) items_.reserve(items_.size() + n + allocExtra);
    items_.insert(items_.end(), el, el + n);
    return at;
  }
  // Inserts n items before position at (clamped into 0..Count); returns the position.
  int Insert(int at, int n, const T* el) {
    at = std::clamp(at, 0, Count());
    if (n > 0 && el != nullptr) items_.insert(items_.begin() + at, el, el + n);
    return at;
  }
  // Deletes num items from start; out-of-range parts are ignored. Returns the new count.
  int Delete(int start, int num) {
    if (start < 0 || start >= Count() || num <= 0) return Count();
    int end = std::min(Count(), start + num);
    items_.erase(items_.begin() + start, items_.begin() + end);
    return Count();
  }
  void RemoveAll() { items_.clear(); }
  T& operator[](int i) { return items_[static_cast<size_t>(i)]; }
  const T& operator[](int i) const { return items_[static_cast<size_t>(i)]; }
  T* Addr(int i) { return items_.data() + i; }
  const T* Addr(int i) const { return items_.data() + i; }
  void Sort(int (*cmp)(const void*, const void*)) {
    std::sort(items_.begin(), items_.end(), [cmp](const T& a, const T& b) { return cmp(&a, &b) < 0; });
  }
  typename std::vector<T>::iterator begin() { return items_.begin(); }
  typename std::vector<T>::iterator end() { return items_.end(); }
  typename std::vector<T>::const_iterator begin() const { return items_.begin(); }
  typename std::vector<T>::const_iterator end() const { return items_.end(); }

 private:
  std::vector<T> items_;
};
