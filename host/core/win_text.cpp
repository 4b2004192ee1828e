// Code-page conversions, module file names and path splitting on POSIX.
//
// Wide characters are UTF-32 here. UTF-8 is a codec of its own; the legacy system
// code pages go through iconv. Both keep the Windows calling conventions: counts
// include the terminator when the input length is -1, a length query writes
// nothing, and an output that does not fit fails without writing past it. As on
// Windows, a character the code page lacks becomes '?' on the way out.
#include <dlfcn.h>
#include <iconv.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "win/filemap.h"  // GetLastError / SetLastError
#include "win/winbase.h"

namespace {

// Stands in for input the decoders reject, or a value the UTF-8 encoder cannot take, unless the
// caller asks for strict failure.
constexpr char32_t kReplacement = 0xFFFD;

// BVNHOST_ACP may select 936 or 1252. Unset, unparsable or any other value yields CP_UTF8.
UINT InitialAnsiCodePage() {
  const char* setting = std::getenv("BVNHOST_ACP");
  if (setting == nullptr) return CP_UTF8;
  UINT value = static_cast<UINT>(std::strtoul(setting, nullptr, 10));
  return value == 936 || value == 1252 ? value : CP_UTF8;
}

// Function-local static, so the environment is read once on first use; HostSetAnsiCodePage assigns
// through the returned reference.
UINT& AnsiCodePage() {
  static UINT codePage = InitialAnsiCodePage();
  return codePage;
}

// The code page a caller's code page stands for on this machine.
UINT Resolve(UINT codePage) { return codePage == CP_ACP || codePage == CP_OEMCP ? AnsiCodePage() : codePage; }

bool IsUtf8CodePage(UINT codePage) { return Resolve(codePage) == CP_UTF8; }
// 936 and 1252, reached directly or through CP_ACP/CP_OEMCP, are the only legacy pages, and both
// go through iconv.
bool IsLegacyCodePage(UINT codePage) { return Resolve(codePage) == 936 || Resolve(codePage) == 1252; }

// Called only for legacy pages, so every page other than 936 uses the CP1252 name.
const char* IconvName(UINT codePage) { return Resolve(codePage) == 936 ? "CP936" : "CP1252"; }

// One conversion through iconv, from a complete input; false when the input holds a
// sequence the code page does not decode (or a character it cannot encode).
bool Iconv(const char* to, const char* from, const char* input, size_t inputBytes, std::string& output) {
  // Opens a fresh converter per call, so no state carries over between pieces of text.
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  // Reserves four output bytes per input byte plus slack, since one input byte can become one
  // 4-byte UTF-32 unit.
  output.assign(inputBytes * 4 + 8, '\0');
  char* in = const_cast<char*>(input);
  char* out = output.data();
  size_t inLeft = inputBytes, outLeft = output.size();
  size_t result = iconv(cd, &in, &inLeft, &out, &outLeft);
  iconv_close(cd);
  // Any iconv error, such as an invalid or incomplete sequence or one it cannot encode, fails the
  // whole call.
  if (result == static_cast<size_t>(-1)) return false;
  // Shrinks the buffer to the bytes actually written.
  output.resize(output.size() - outLeft);
  return true;
}

// Legacy code page text to UTF-32, one lead/trail unit at a time so that a byte
// that does not decode becomes U+FFFD (or fails with strict) and the rest goes on.
bool LegacyToWide(UINT codePage, const char* text, size_t length, bool strict, std::u32string& wide) {
  const char* name = IconvName(codePage);
  // Tries one byte, then two. A lead byte of a double-byte page fails alone and succeeds with its
  // trail byte.
  for (size_t i = 0; i < length;) {
    std::string utf32;
    size_t take = 1;
    bool ok = Iconv("UTF-32LE", name, text + i, 1, utf32);
    if (!ok && i + 1 < length) {
      take = 2;
      ok = Iconv("UTF-32LE", name, text + i, 2, utf32);
    }
    // A result that is not exactly one 4-byte code point counts as undecodable. Only one byte is
    // skipped, so the following byte is tried as a new start.
    if (!ok || utf32.size() != 4) {
      if (strict) return false;
      wide.push_back(0xFFFD);
      i += 1;
      continue;
    }
    char32_t cp;
    std::memcpy(&cp, utf32.data(), 4);
    wide.push_back(cp);
    i += take;
  }
  return true;
}

void WideToLegacy(UINT codePage, const std::u32string& wide, std::string& text) {
  const char* name = IconvName(codePage);
  // Converts each code point alone. One the page cannot encode, or that yields no bytes, becomes a
  // single '?'.
  for (char32_t cp : wide) {
    std::string bytes;
    if (Iconv(name, "UTF-32LE", reinterpret_cast<const char*>(&cp), 4, bytes) && !bytes.empty())
      text += bytes;
    else
      text += '?';
  }
}

// Decodes one code point at text[i] (i < length) and advances i; false for an
// invalid sequence (overlong, surrogate, beyond U+10FFFF, truncated), after
// which i has moved past the bad lead byte only.
bool DecodeUtf8(const unsigned char* text, size_t length, size_t& i, char32_t& cp) {
  // Example E2 82 AC: the lead gives extra 2 and cp 2, then (2<<6)|2 = 0x82, then (0x82<<6)|0x2C =
  // 0x20AC.
  unsigned char lead = text[i++];
  if (lead < 0x80) { cp = lead; return true; }
  int extra;
  char32_t min;
  if ((lead & 0xE0) == 0xC0) { extra = 1; cp = lead & 0x1F; min = 0x80; }
  else if ((lead & 0xF0) == 0xE0) { extra = 2; cp = lead & 0x0F; min = 0x800; }
  else if ((lead & 0xF8) == 0xF0) { extra = 3; cp = lead & 0x07; min = 0x10000; }
  else return false;
  size_t start = i;
  for (int k = 0; k < extra; ++k) {
    // A missing or non-continuation byte rewinds to just after the lead, so that byte is decoded
    // next rather than swallowed.
    if (i >= length || (text[i] & 0xC0) != 0x80) { i = start; return false; }
    cp = (cp << 6) | (text[i++] & 0x3F);
  }
  // Rejects overlongs by the per-length minimum (C0 80 decodes to 0, below 0x80), plus surrogates
  // and values past U+10FFFF.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) { i = start; return false; }
  return true;
}

// WideCharToMultiByte passes only values up to 0x10FFFF, which the four-byte form covers.
int EncodeUtf8(char32_t cp, char out[4]) {
  if (cp < 0x80) { out[0] = char(cp); return 1; }
  if (cp < 0x800) { out[0] = char(0xC0 | (cp >> 6)); out[1] = char(0x80 | (cp & 0x3F)); return 2; }
  if (cp < 0x10000) {
    out[0] = char(0xE0 | (cp >> 12)); out[1] = char(0x80 | ((cp >> 6) & 0x3F)); out[2] = char(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = char(0xF0 | (cp >> 18)); out[1] = char(0x80 | ((cp >> 12) & 0x3F));
  out[2] = char(0x80 | ((cp >> 6) & 0x3F)); out[3] = char(0x80 | (cp & 0x3F));
  return 4;
}

// Sets the last error and returns 0, the failure result of the conversion calls.
int Fail(DWORD error) {
  SetLastError(error);
  return 0;
}

}  // namespace

UINT GetACP() { return AnsiCodePage(); }

// Accepts only the pages the converters here handle. Any other leaves the current page unchanged.
bool HostSetAnsiCodePage(UINT codePage) {
  if (codePage != CP_UTF8 && codePage != 936 && codePage != 1252) return false;
  AnsiCodePage() = codePage;
  return true;
}

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR input, int inputLength, LPWSTR output,
                        int outputSize) {
  if (!IsUtf8CodePage(codePage) && !IsLegacyCodePage(codePage)) return Fail(ERROR_INVALID_PARAMETER);
  // MB_ERR_INVALID_CHARS is the only flag accepted.
  if (flags & ~DWORD(MB_ERR_INVALID_CHARS)) return Fail(ERROR_INVALID_FLAGS);
  // A zero length, or a buffer size without a buffer, is invalid. outputSize 0 makes the call a
  // length query.
  if (input == nullptr || inputLength == 0 || inputLength < -1 || outputSize < 0 ||
      (outputSize > 0 && output == nullptr))
    return Fail(ERROR_INVALID_PARAMETER);
  // With -1 the terminator is converted too, so "ab" yields a count of 3.
  size_t length = inputLength == -1 ? std::strlen(input) + 1 : static_cast<size_t>(inputLength);
  if (IsLegacyCodePage(codePage)) {
    std::u32string wide;
    // The legacy path converts everything before checking the buffer, so ERROR_INSUFFICIENT_BUFFER
    // leaves the output untouched.
    if (!LegacyToWide(codePage, input, length, (flags & MB_ERR_INVALID_CHARS) != 0, wide))
      return Fail(ERROR_NO_UNICODE_TRANSLATION);
    if (wide.size() > INT_MAX) return Fail(ERROR_INVALID_PARAMETER);
    if (outputSize > 0) {
      if (wide.size() > static_cast<size_t>(outputSize)) return Fail(ERROR_INSUFFICIENT_BUFFER);
      // Stores each UTF-32 value directly in a wchar_t.
      for (size_t k = 0; k < wide.size(); ++k) output[k] = static_cast<wchar_t>(wide[k]);
    }
    return static_cast<int>(wide.size());
  }
  const unsigned char* text = reinterpret_cast<const unsigned char*>(input);
  size_t i = 0;
  int written = 0;
  // The UTF-8 path writes as it goes. On ERROR_INSUFFICIENT_BUFFER, the first outputSize
  // characters are already stored, but nothing past them.
  while (i < length) {
    char32_t cp;
    if (!DecodeUtf8(text, length, i, cp)) {
      if (flags & MB_ERR_INVALID_CHARS) return Fail(ERROR_NO_UNICODE_TRANSLATION);
      cp = kReplacement;
    }
    if (outputSize > 0) {
      if (written >= outputSize) return Fail(ERROR_INSUFFICIENT_BUFFER);
      output[written] = static_cast<wchar_t>(cp);
    }
    // Fails before the count would pass INT_MAX, which the int result cannot carry.
    if (written == INT_MAX) return Fail(ERROR_INVALID_PARAMETER);
    ++written;
  }
  return written;
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR input, int inputLength, LPSTR output,
                        int outputSize, LPCSTR defaultChar, BOOL* usedDefaultChar) {
  if (!IsUtf8CodePage(codePage) && !IsLegacyCodePage(codePage)) return Fail(ERROR_INVALID_PARAMETER);
  if (flags & ~DWORD(WC_ERR_INVALID_CHARS)) return Fail(ERROR_INVALID_FLAGS);
  // Default-character reporting is not provided, so passing either argument fails.
  if (defaultChar != nullptr || usedDefaultChar != nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (input == nullptr || inputLength == 0 || inputLength < -1 || outputSize < 0 ||
      (outputSize > 0 && output == nullptr))
    return Fail(ERROR_INVALID_PARAMETER);
  size_t length = inputLength == -1 ? std::wcslen(input) + 1 : static_cast<size_t>(inputLength);
  if (IsLegacyCodePage(codePage)) {
    std::string text;
    // Widens each wchar_t value one to one into char32_t.
    WideToLegacy(codePage, std::u32string(input, input + length), text);
    if (text.size() > INT_MAX) return Fail(ERROR_INVALID_PARAMETER);
    if (outputSize > 0) {
      if (text.size() > static_cast<size_t>(outputSize)) return Fail(ERROR_INSUFFICIENT_BUFFER);
      std::memcpy(output, text.data(), text.size());
    }
    return static_cast<int>(text.size());
  }
  int written = 0;
  for (size_t i = 0; i < length; ++i) {
    char32_t cp = static_cast<char32_t>(input[i]);
    // Text that came through UTF-16 may carry surrogate pairs: join them.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < length) {
      char32_t low = static_cast<char32_t>(input[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    // An unpaired surrogate, or a value past U+10FFFF, becomes U+FFFD unless WC_ERR_INVALID_CHARS
    // asks for failure.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      if (flags & WC_ERR_INVALID_CHARS) return Fail(ERROR_NO_UNICODE_TRANSLATION);
      cp = kReplacement;
    }
    char bytes[4];
    int n = EncodeUtf8(cp, bytes);
    // Checks for overflow before adding, so written + n never passes INT_MAX.
    if (written > INT_MAX - n) return Fail(ERROR_INVALID_PARAMETER);
    if (outputSize > 0) {
      // A character whose bytes do not all fit fails the call; bytes written for earlier
      // characters stay.
      if (written + n > outputSize) return Fail(ERROR_INSUFFICIENT_BUFFER);
      std::memcpy(output + written, bytes, static_cast<size_t>(n));
    }
    written += n;
  }
  return written;
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
  // A missing or zero-size buffer fails at once.
  if (fileName == nullptr || size == 0) return static_cast<DWORD>(Fail(ERROR_INSUFFICIENT_BUFFER));
  std::string path;
  if (module == nullptr) {
    char buffer[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
    // A result that fills the whole buffer may have been cut short by readlink, so it is treated
    // as failure.
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer) return static_cast<DWORD>(Fail(ERROR_INVALID_HANDLE));
    path.assign(buffer, static_cast<size_t>(n));
  } else {
    // A module handle is the module's load address.
    Dl_info info{};
    // Accepts only a module's base address: an address inside a module that is not its start
    // fails.
    if (dladdr(module, &info) == 0 || info.dli_fbase != module || info.dli_fname == nullptr)
      return static_cast<DWORD>(Fail(ERROR_INVALID_HANDLE));
    char* absolute = realpath(info.dli_fname, nullptr);
    // Uses the loader's recorded name when realpath cannot resolve it.
    path = absolute ? absolute : info.dli_fname;
    std::free(absolute);
  }
  // path.size() + 1 wide characters is enough, since each UTF-8 byte yields at most one character,
  // plus the terminator.
  std::wstring wide(path.size() + 1, L'\0');
  int count = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
  if (count <= 0) return static_cast<DWORD>(Fail(ERROR_INVALID_HANDLE));
  DWORD length = static_cast<DWORD>(count - 1);
  // On truncation, with size 5 and a 9-character path, stores 4 characters and a terminator, sets
  // ERROR_INSUFFICIENT_BUFFER and returns 5.
  if (length >= size) {
    std::wmemcpy(fileName, wide.data(), size - 1);
    fileName[size - 1] = L'\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::wmemcpy(fileName, wide.data(), length + 1);
  SetLastError(ERROR_SUCCESS);
  // On success the count excludes the terminator.
  return length;
}

namespace {

// A null destination means the part is not wanted and counts as success. A wanted part needs count
// + 1 bytes.
bool CopyPart(const char* from, size_t count, char* to, size_t size) {
  if (to == nullptr) return true;
  if (count >= size) return false;
  std::memcpy(to, from, count);
  to[count] = '\0';
  return true;
}

void EmptyPart(char* to, size_t size) {
  if (to != nullptr && size > 0) to[0] = '\0';
}

}  // namespace

errno_t _splitpath_s(const char* path, char* drive, size_t driveSize, char* dir, size_t dirSize, char* fname,
                     size_t fnameSize, char* ext, size_t extSize) {
  // Each buffer must come with a non-zero size, and each non-zero size with a buffer.
  bool badBuffer = (drive == nullptr && driveSize != 0) || (dir == nullptr && dirSize != 0) ||
                   (fname == nullptr && fnameSize != 0) || (ext == nullptr && extSize != 0) ||
                   (drive != nullptr && driveSize == 0) || (dir != nullptr && dirSize == 0) ||
                   (fname != nullptr && fnameSize == 0) || (ext != nullptr && extSize == 0);
  if (path == nullptr || badBuffer) {
    EmptyPart(drive, driveSize); EmptyPart(dir, dirSize); EmptyPart(fname, fnameSize); EmptyPart(ext, extSize);
    return EINVAL;
  }
  size_t length = std::strlen(path);
  // Any path whose second character is ':' takes its first two characters as the drive.
  size_t driveLength = length >= 2 && path[1] == ':' ? 2 : 0;
  const char* rest = path + driveLength;
  size_t restLength = length - driveLength;
  size_t dirLength = 0;
  for (size_t i = 0; i < restLength; ++i)
    if (rest[i] == '/' || rest[i] == '\\') dirLength = i + 1;
  const char* name = rest + dirLength;
  size_t nameLength = restLength - dirLength;
  size_t baseLength = nameLength;
  for (size_t i = nameLength; i > 0; --i)
    if (name[i - 1] == '.') { baseLength = i - 1; break; }
  bool ok = CopyPart(path, driveLength, drive, driveSize) && CopyPart(rest, dirLength, dir, dirSize) &&
            CopyPart(name, baseLength, fname, fnameSize) &&
            CopyPart(name + baseLength, nameLength - baseLength, ext, extSize);
  // If any wanted part does not fit, every buffer is emptied and ERANGE is returned.
  if (!ok) {
    EmptyPart(drive, driveSize); EmptyPart(dir, dirSize); EmptyPart(fname, fnameSize); EmptyPart(ext, extSize);
    return ERANGE;
  }
  return 0;
}
