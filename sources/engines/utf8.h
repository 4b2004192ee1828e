// Wide host text to UTF-8, the system code page of this host; invalid code points become U+FFFD.
#pragma once
#include <cstdint>
#include <string>

#include "hostutf8.h"

namespace bvn {

inline uint32_t ValidCodePoint(wchar_t wc) {
  const auto c = static_cast<uint32_t>(wc);
  return (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) ? 0xFFFD : c;
}

inline std::string WideToUtf8(const std::wstring& text) { return HostWideToUtf8(text); }

}  // namespace bvn
