// Text, number and path conversions of the library.
#include "util/text_utils.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <windows.h>

namespace {

// Wide text of code page codePage, or an empty string when it does not convert.
std::wstring ToWide(UINT codePage, const char* text) {
  if (text == nullptr) return std::wstring();
  // The first call has no buffer and only measures; because of the -1 length it counts the
  // terminator too. Zero means the conversion failed.
  int count = MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
  if (count <= 0) return std::wstring();
  // Sized for the terminator the second call writes. For "ab" the count is 3, and the string is
  // then cut back to 2.
  std::wstring result(static_cast<size_t>(count), L'\0');
  // A second pass that writes a different count than was measured is treated as a failure.
  if (MultiByteToWideChar(codePage, 0, text, -1, result.data(), count) != count) return std::wstring();
  result.resize(static_cast<size_t>(count - 1));  // drop the terminator
  return result;
}

// Works like ToWide in the other direction: it measures, converts, then drops the terminator, and
// any failure gives an empty string.
std::string ToNarrow(UINT codePage, const wchar_t* text) {
  if (text == nullptr) return std::string();
  int count = WideCharToMultiByte(codePage, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (count <= 0) return std::string();
  std::string result(static_cast<size_t>(count), '\0');
  if (WideCharToMultiByte(codePage, 0, text, -1, result.data(), count, nullptr, nullptr) != count)
    return std::string();
  result.resize(static_cast<size_t>(count - 1));
  return result;
}

}  // namespace

std::wstring Utf8ToWide(const char* text) { return ToWide(CP_UTF8, text); }

std::string WideToUtf8Text(const wchar_t* text) { return ToNarrow(CP_UTF8, text); }

// The buffer is sized by asking the conversion first: a fixed two bytes per
// character would not hold the three-byte UTF-8 form of CJK text.
char* WideToAnsi(const wchar_t* text) {
  std::string narrow = ToNarrow(CP_ACP, text);
  // The extra byte carries the terminator, so an empty conversion still gives a one-byte "" buffer
  // rather than null.
  char* buffer = new char[narrow.size() + 1];
  std::memcpy(buffer, narrow.c_str(), narrow.size() + 1);
  return buffer;
}

wchar_t* AnsiToWide(const char* text) {
  std::wstring wide = ToWide(CP_ACP, text);
  wchar_t* buffer = new wchar_t[wide.size() + 1];
  std::wmemcpy(buffer, wide.c_str(), wide.size() + 1);
  return buffer;
}

std::string AnsiToUtf8(const std::string& text) {
  // Goes through wide text because the Windows calls only convert between a code page and UTF-16.
  std::wstring wide = ToWide(CP_ACP, text.c_str());
  return ToNarrow(CP_UTF8, wide.c_str());
}

std::string IntToText(int value) { return std::to_string(value); }

std::string UIntToText(unsigned int value) { return std::to_string(value); }

std::string FloatToText(float value) {
  // A null buffer makes snprintf return the length without the terminator. For 1.5f that is
  // "1.500000", length 8, so the buffer gets 9.
  int length = std::snprintf(nullptr, 0, "%f", static_cast<double>(value));
  if (length <= 0) return std::string();
  std::vector<char> buffer(static_cast<size_t>(length) + 1);
  std::snprintf(buffer.data(), buffer.size(), "%f", static_cast<double>(value));
  return std::string(buffer.data(), static_cast<size_t>(length));
}

int TextToInt(const std::string& text) {
  const char* start = text.c_str();
  char* end = nullptr;
  errno = 0;
  long value = std::strtol(start, &end, 10);
  // No characters consumed, empty text included, means there is no leading number.
  if (end == start) throw std::invalid_argument("invalid stoi argument");
  // ERANGE catches values beyond long. The explicit bounds catch values that fit a wider long but
  // not int.
  if (errno == ERANGE || value < INT_MIN || value > INT_MAX) throw std::out_of_range("stoi argument out of range");
  return static_cast<int>(value);
}

float TextToFloat(const std::string& text) {
  const char* start = text.c_str();
  char* end = nullptr;
  errno = 0;
  float value = std::strtof(start, &end);
  if (end == start) throw std::invalid_argument("invalid stof argument");
  // strtof sets ERANGE on overflow, and it may also set it on underflow; either case throws here.
  if (errno == ERANGE) throw std::out_of_range("stof argument out of range");
  return value;
}

std::wstring LibraryModulePath() {
  wchar_t path[MAX_PATH];
  HMODULE self = nullptr;
  const DWORD byAddress = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
  // Looks up the module that holds this function's own address, so the result is this library and
  // not the host executable. The unchanged refcount leaves no handle to release.
  if (!GetModuleHandleExW(byAddress, reinterpret_cast<LPCWSTR>(&LibraryModulePath), &self)) return std::wstring();
  DWORD length = GetModuleFileNameW(self, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return std::wstring();  // unknown, or cut short
  return std::wstring(path, length);
}

std::wstring WidePathInLibraryFolder(const wchar_t* name) {
  std::wstring module = LibraryModulePath();
  if (module.empty() || name == nullptr) return std::wstring();
  size_t folderEnd = module.find_last_of(L"\\/");
  // Keeps everything up to and including the last slash or backslash. C:\plug\x.dll with "a.txt"
  // gives C:\plug\a.txt; without a separator only name is left.
  std::wstring result = module.substr(0, folderEnd == std::wstring::npos ? 0 : folderEnd + 1) + name;
  if (result.size() >= MAX_PATH) return std::wstring();
  return result;
}

std::string PathInLibraryFolder(const char* name) {
  std::wstring module = LibraryModulePath();
  if (module.empty() || name == nullptr) return std::string();
  char* modulePath = WideToAnsi(module.c_str());
  char drive[_MAX_DRIVE];
  char dir[_MAX_DIR];
  // Only drive and directory are requested. The directory keeps its trailing separator, so name is
  // appended directly.
  errno_t split = _splitpath_s(modulePath, drive, sizeof drive, dir, sizeof dir, nullptr, 0, nullptr, 0);
  // Freed before the result is checked, so the early return cannot leak it.
  delete[] modulePath;
  if (split != 0) return std::string();
  std::string result = std::string(drive) + dir + name;
  if (result.size() >= MAX_PATH) return std::string();
  return result;
}
