// The corner lists of poly faces and map faces: vertex, edge or map-vertex indices in
// winding order. Nearly every face of a real model has three or four corners, so those are
// kept inside the face itself; only bigger polygons reach the heap. A mesh of millions of
// faces is then a few flat arrays that copy and append without one allocation per face.
//
// Storage: the size, then four ints that hold the corners inline or, past four corners,
// a pointer to a heap block whose capacity follows from the size (the next power of two).
// The pointer is read and written with memcpy since the ints give it no alignment of its
// own; holders place a list 4 bytes past an 8-byte boundary so the pointer lands on one.
#pragma once
#include <bit>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <vector>

class MNCornerList {
 public:
  static constexpr int kInline = 4;

  MNCornerList() = default;
  explicit MNCornerList(size_t n, int value = 0) { assign(n, value); }
  MNCornerList(std::initializer_list<int> list) { assign(list.begin(), list.end()); }
  MNCornerList(const std::vector<int>& list) { assign(list.begin(), list.end()); }  // NOLINT: reads as a vector
  MNCornerList(const MNCornerList& other) { CopyFrom(other); }
  MNCornerList(MNCornerList&& other) noexcept { TakeFrom(other); }
  ~MNCornerList() { Release(); }

  MNCornerList& operator=(const MNCornerList& other) {
    if (this != &other) {
      Release();
      CopyFrom(other);
    }
    return *this;
  }
  MNCornerList& operator=(MNCornerList&& other) noexcept {
    if (this != &other) {
      Release();
      TakeFrom(other);
    }
    return *this;
  }
  MNCornerList& operator=(const std::vector<int>& list) {
    assign(list.begin(), list.end());
    return *this;
  }
  MNCornerList& operator=(std::initializer_list<int> list) {
    assign(list.begin(), list.end());
    return *this;
  }
  operator std::vector<int>() const { return std::vector<int>(begin(), end()); }  // NOLINT

  size_t size() const { return static_cast<size_t>(size_); }
  bool empty() const { return size_ == 0; }
  int* data() { return OnHeap(size_) ? Heap() : slots_; }
  const int* data() const { return OnHeap(size_) ? Heap() : slots_; }
  int* begin() { return data(); }
  int* end() { return data() + size_; }
  const int* begin() const { return data(); }
  const int* end() const { return data() + size_; }
  int& operator[](size_t i) { return data()[i]; }
  int operator[](size_t i) const { return data()[i]; }
  int& front() { return data()[0]; }
  int& back() { return data()[size_ - 1]; }
  int front() const { return data()[0]; }
  int back() const { return data()[size_ - 1]; }

  void clear() { Reshape(0); }
  void resize(size_t n, int value = 0) {
    int old = size_;
    Reshape(static_cast<int>(n));
    for (int i = old; i < size_; ++i) data()[i] = value;
  }
  void assign(size_t n, int value) {
    Reshape(static_cast<int>(n));
    for (int& x : *this) x = value;
  }
  template <class It>
  void assign(It first, It last) {
    if constexpr (std::contiguous_iterator<It>) {
      AssignRange(std::to_address(first), static_cast<int>(last - first));
    } else {
      std::vector<int> copy(first, last);
      AssignRange(copy.data(), static_cast<int>(copy.size()));
    }
  }
  void push_back(int x) {
    Reshape(size_ + 1);
    back() = x;
  }
  void pop_back() { Reshape(size_ - 1); }
  int* insert(const int* pos, int x) {
    int at = static_cast<int>(pos - data());
    Reshape(size_ + 1);
    int* d = data();
    std::memmove(d + at + 1, d + at, static_cast<size_t>(size_ - 1 - at) * sizeof(int));
    d[at] = x;
    return d + at;
  }
  int* erase(const int* pos) { return erase(pos, pos + 1); }
  int* erase(const int* first, const int* last) {
    int at = static_cast<int>(first - data()), count = static_cast<int>(last - first);
    int* d = data();
    std::memmove(d + at, d + at + count, static_cast<size_t>(size_ - at - count) * sizeof(int));
    Reshape(size_ - count);
    return data() + at;
  }

  friend bool operator==(const MNCornerList& a, const MNCornerList& b) {
    return a.size_ == b.size_ && std::memcmp(a.data(), b.data(), a.size() * sizeof(int)) == 0;
  }

 private:
  static bool OnHeap(int n) { return n > kInline; }
  static size_t Capacity(int n) { return std::bit_ceil(static_cast<size_t>(n)); }

  int* Heap() const {
    int* p;
    std::memcpy(&p, slots_, sizeof p);
    return p;
  }
  void SetHeap(int* p) { std::memcpy(slots_, &p, sizeof p); }

  // Changes the size, keeping the first min(old, new) corners, moving them between the
  // inline slots and the heap as the size crosses four.
  void Reshape(int n) {
    if (n < 0) n = 0;
    bool was = OnHeap(size_), will = OnHeap(n);
    if (!was && will) {
      int* p = Allocate(n);
      std::memcpy(p, slots_, static_cast<size_t>(size_) * sizeof(int));
      SetHeap(p);
    } else if (was && !will) {
      int* p = Heap();
      std::memcpy(slots_, p, static_cast<size_t>(n) * sizeof(int));
      std::free(p);
    } else if (was && will && Capacity(n) != Capacity(size_)) {
      void* p = std::realloc(Heap(), Capacity(n) * sizeof(int));
      if (!p) throw std::bad_alloc();
      SetHeap(static_cast<int*>(p));
    }
    size_ = n;
  }
  static int* Allocate(int n) {
    void* p = std::malloc(Capacity(n) * sizeof(int));
    if (!p) throw std::bad_alloc();
    return static_cast<int*>(p);
  }
  void Release() {
    if (OnHeap(size_)) std::free(Heap());
    size_ = 0;
  }
  // Fresh list (nothing to release): inline corners copy as plain bytes.
  void CopyFrom(const MNCornerList& other) {
    size_ = other.size_;
    if (!OnHeap(size_)) {
      std::memcpy(slots_, other.slots_, sizeof slots_);
      return;
    }
    int* p = Allocate(size_);
    std::memcpy(p, other.Heap(), other.size() * sizeof(int));
    SetHeap(p);
  }
  void AssignRange(const int* src, int n) {
    if (n > 0 && src >= data() && src < data() + size_) {
      // A range of this list's own corners: copy it out before reshaping frees it.
      std::vector<int> copy(src, src + n);
      AssignRange(copy.data(), n);
      return;
    }
    Reshape(n);
    if (n > 0) std::memcpy(data(), src, static_cast<size_t>(n) * sizeof(int));
  }
  void TakeFrom(MNCornerList& other) {
    size_ = other.size_;
    std::memcpy(slots_, other.slots_, sizeof slots_);
    other.size_ = 0;
  }

  int size_ = 0;
  int slots_[kInline] = {};
};
