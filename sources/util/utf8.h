// Wide text and UTF-8, for what the library hands on in UTF-8 (layer names, messages of
// engines, file names where the platform's are UTF-8). Wide text is UTF-16 on Windows (a character beyond U+FFFF is a surrogate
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

// UTF-8 to wide text (UTF-16 where wchar_t is 16 bits, a surrogate pair for a character
// beyond U+FFFF). A byte that does not start a valid sequence becomes U+FFFD.
inline std::wstring Utf8ToWideText(const std::string& text) {
  std::wstring out;
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const unsigned lead = bytes[i];
    const int extra = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : -1;
    uint32_t c = extra == 0 ? lead : extra == 1 ? (lead & 0x1F) : extra == 2 ? (lead & 0x0F) : (lead & 0x07);
    bool valid = extra >= 0 && i + static_cast<size_t>(extra) < n + (extra == 0 ? 1 : 0);
    for (int k = 1; valid && k <= extra; ++k) {
      valid = i + static_cast<size_t>(k) < n && (bytes[i + static_cast<size_t>(k)] & 0xC0) == 0x80;
      if (valid) c = (c << 6) | (bytes[i + static_cast<size_t>(k)] & 0x3F);
    }
    static const uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    valid = valid && c >= kLeast[extra < 0 ? 0 : extra] && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
    if (!valid) {
      out += static_cast<wchar_t>(0xFFFD);
      ++i;
      continue;
    }
    i += static_cast<size_t>(extra) + 1;
    if (c >= 0x10000 && sizeof(wchar_t) == 2) {
      out += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<wchar_t>(c);
    }
  }
  return out;
}

}  // namespace bvn
