// Wide text to UTF-8, for what the library hands on in UTF-8 (layer names, messages of
// engines). Wide text is UTF-16 on Windows (a character beyond U+FFFF is a surrogate
// pair) and UTF-32 elsewhere; pairs are joined either way. What is not a Unicode
// scalar value (a lone surrogate, a value beyond U+10FFFF) becomes U+FFFD.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace bvn {

// The code point starting at text[i]; i moves past it (two units for a pair).
inline uint32_t NextCodePoint(const std::wstring& text, size_t& i) {
  const auto c = static_cast<uint32_t>(text[i++]);
  if (c >= 0xD800 && c <= 0xDBFF && i < text.size()) {
    const auto low = static_cast<uint32_t>(text[i]);
    if (low >= 0xDC00 && low <= 0xDFFF) {
      ++i;
      return 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
    }
  }
  return (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) ? 0xFFFD : c;
}

inline std::string WideToUtf8(const std::wstring& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const uint32_t c = NextCodePoint(text, i);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace bvn
