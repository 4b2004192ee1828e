// The host's wide string class.
#pragma once
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <string>
#include "maxtypes.h"

class WStr {
 public:
  WStr() = default;
  // A null pointer becomes the empty string, so isNull() is true both for a null source and for
  // L"".
  WStr(const wchar_t* s) : s_(s ? s : L"") {}
  WStr(std::wstring s) : s_(std::move(s)) {}
  const wchar_t* data() const { return s_.c_str(); }
  operator const wchar_t*() const { return s_.c_str(); }
  int Length() const { return static_cast<int>(s_.size()); }
  int length() const { return Length(); }
  bool isNull() const { return s_.empty(); }
  // Negative sizes clamp to 0, and growing pads with L'\0' characters that then count in Length().
  void Resize(int n) { s_.resize(n > 0 ? static_cast<size_t>(n) : 0); }
  wchar_t& operator[](int i) { return s_[static_cast<size_t>(i)]; }
  wchar_t operator[](int i) const { return s_[static_cast<size_t>(i)]; }
  WStr& operator=(const wchar_t* s) { s_ = s ? s : L""; return *this; }
  WStr& operator+=(const WStr& o) { s_ += o.s_; return *this; }
  WStr& operator+=(const wchar_t* o) { s_ += o ? o : L""; return *this; }
  WStr operator+(const WStr& o) const { return WStr(s_ + o.s_); }
  bool operator==(const WStr& o) const { return s_ == o.s_; }
  bool operator!=(const WStr& o) const { return s_ != o.s_; }
  bool operator<(const WStr& o) const { return s_ < o.s_; }
  // A start past Length() makes std::wstring::substr throw std::out_of_range, while an n reaching
  // past the end is cut, e.g. "abcdef".Substr(4, 10) gives "ef".
  WStr Substr(int start, int n) const { return WStr(s_.substr(static_cast<size_t>(start), static_cast<size_t>(n))); }
  const std::wstring& str() const { return s_; }
  // printf-style formatting into the string.
  template <typename... A>
  int printf(const wchar_t* fmt, A... a) {
    // When the formatted text does not fit this 2048-character buffer, std::swprintf returns a
    // negative count, so the string is left empty and that negative count is returned.
    wchar_t buf[2048];
    int n = std::swprintf(buf, 2048, fmt, a...);
    s_ = n >= 0 ? buf : L"";
    return n;
  }

 private:
  std::wstring s_;
};

typedef WStr MSTR;
typedef WStr TSTR;

// Names as scripts and the host compare them: without regard to case. Null equals nothing.
inline bool EqualNoCase(const wchar_t* a, const wchar_t* b) {
  // Null on either side gives false, even for two nulls; the loop folds both sides with towlower
  // and stops at the first difference or terminator, so "Box" and "BOX01" differ because only one
  // reaches its end.
  if (!a || !b) return false;
  while (*a && *b && std::towlower(static_cast<wint_t>(*a)) == std::towlower(static_cast<wint_t>(*b))) ++a, ++b;
  return !*a && !*b;
}
inline bool EqualNoCase(const std::wstring& a, const std::wstring& b) { return EqualNoCase(a.c_str(), b.c_str()); }
