// File names between the module's wide strings and std::filesystem. Windows names files
// in UTF-16, so the wide string is the path itself. Elsewhere file names are UTF-8 bytes,
// and the standard library would convert through the C locale, which has no characters
// beyond ASCII: the conversion goes through UTF-8 explicitly.
#pragma once
#include <filesystem>
#include <string>

#include "util/utf8.h"

namespace bvn {

inline std::filesystem::path PathFromWide(const std::wstring& name) {
#ifdef _WIN32
  return std::filesystem::path(name);
#else
  const std::string utf8 = WideToUtf8(name);
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
#endif
}

inline std::wstring WideFromPath(const std::filesystem::path& path) {
#ifdef _WIN32
  return path.wstring();
#else
  const std::u8string utf8 = path.u8string();
  return Utf8ToWideText(std::string(utf8.begin(), utf8.end()));
#endif
}

}  // namespace bvn
