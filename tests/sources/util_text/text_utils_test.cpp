/*
 * Checks the text helpers and then the Windows calls beneath them at their edges. The helpers
 * convert between UTF-8, wide strings and the eight-bit form, format and parse numbers, and build
 * paths beside the library module. The Windows checks cover buffer sizes, error codes, surrogates,
 * module file names and path splitting. Parse failures are checked by exception type and exact
 * what() text through ExpectError.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include <windows.h>

#include "util/text_utils.h"

namespace {

TEST(TextUtils, WideAndEightBitRoundTrip) {
  struct Case {
    const char* utf8;
    std::wstring wide;
  };
  // Each case goes both ways through every conversion. The eight-bit side is expected to hold the
  // same bytes as the UTF-8 text, so AnsiToUtf8 leaves them unchanged.
  const Case cases[] = {
      {"", L""},
      {"plain", L"plain"},
      {"caf\xC3\xA9", L"caf\u00E9"},
      {"\xE5\xB1\x8B\xE9\xA1\xB6 roof", L"\u5C4B\u9876 roof"},  // CJK: three bytes a character
      {"\xF0\x9F\x99\x82", L"\U0001F642"},                     // beyond the basic plane
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(Utf8ToWide(c.utf8), c.wide);
    // AnsiToWide and WideToAnsi return arrays the caller owns and frees with delete[], which is
    // why they are held in unique_ptr of an array type.
    std::unique_ptr<wchar_t[]> wide(AnsiToWide(c.utf8));
    EXPECT_EQ(std::wstring(wide.get()), c.wide);
    std::unique_ptr<char[]> narrow(WideToAnsi(c.wide.c_str()));
    EXPECT_STREQ(narrow.get(), c.utf8);
    EXPECT_EQ(AnsiToUtf8(c.utf8), c.utf8);
  }
}

TEST(TextUtils, InvalidUtf8BecomesReplacementCharacters) {
  // Lone continuation byte, truncated sequence, overlong form of '/'.
  EXPECT_EQ(Utf8ToWide("a\x80" "b"), L"a\uFFFDb");
  // Each byte of the cut-off sequence becomes its own replacement character, and so do both bytes
  // of the overlong form.
  EXPECT_EQ(Utf8ToWide("a\xE5\xB1"), L"a\uFFFD\uFFFD");
  EXPECT_EQ(Utf8ToWide("\xC0\xAF"), L"\uFFFD\uFFFD");
  // Null input gives an empty result instead of failing, and WideToAnsi still returns an allocated
  // empty string.
  EXPECT_EQ(Utf8ToWide(nullptr), L"");
  std::unique_ptr<char[]> empty(WideToAnsi(nullptr));
  EXPECT_STREQ(empty.get(), "");
}

TEST(TextUtils, NumbersToText) {
  EXPECT_EQ(IntToText(-12), "-12");
  EXPECT_EQ(IntToText(0), "0");
  EXPECT_EQ(IntToText(2147483647), "2147483647");
  EXPECT_EQ(UIntToText(4294967295u), "4294967295");
  EXPECT_EQ(FloatToText(1.5f), "1.500000");
  EXPECT_EQ(FloatToText(-0.25f), "-0.250000");
  // Floats are written with six decimals, as with %f. 3.0e38 has 39 integer digits, which with the
  // point and six decimals makes 46 characters.
  EXPECT_EQ(FloatToText(3.0e38f).size(), 46u);  // long values are not cut off
}

TEST(TextUtils, TextToNumbers) {
  struct IntCase {
    const char* text;
    int value;
  };
  // Leading spaces and a sign are accepted and parsing stops at the first non-digit. "08" is read
  // as decimal. The lowest int is written as -2147483647 - 1 because 2147483648 alone does not fit
  // an int literal.
  for (IntCase c : {IntCase{"12abc", 12}, IntCase{"  -7", -7}, IntCase{"+3", 3}, IntCase{"2147483647", 2147483647},
                    IntCase{"-2147483648", -2147483647 - 1}, IntCase{"08", 8}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TextToInt(c.text), c.value);
  }
  struct FloatCase {
    const char* text;
    float value;
  };
  for (FloatCase c : {FloatCase{"1.5", 1.5f}, FloatCase{"-2e3x", -2000.0f}, FloatCase{" .25", 0.25f}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TextToFloat(c.text), c.value);
  }
}

// Runs fn and expects an exception of type Error with exactly this message. No exception at all is
// a failure, and an exception of another type is not caught here and leaves the test.
template <typename Error, typename Fn>
void ExpectError(Fn fn, const char* message) {
  try {
    fn();
    ADD_FAILURE() << "no error, expected: " << message;
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), message);
  }
}

TEST(TextUtils, ParseErrors) {
  for (const char* text : {"abc", "", " ", "-", "x12"}) {
    SCOPED_TRACE(text);
    ExpectError<std::invalid_argument>([&] { TextToInt(text); }, "invalid stoi argument");
    ExpectError<std::invalid_argument>([&] { TextToFloat(text); }, "invalid stof argument");
  }
  // One past each end of the int range, and a value far beyond it, are reported as out of range,
  // not wrapped.
  for (const char* text : {"2147483648", "-2147483649", "99999999999999999999999"}) {
    SCOPED_TRACE(text);
    ExpectError<std::out_of_range>([&] { TextToInt(text); }, "stoi argument out of range");
  }
  ExpectError<std::out_of_range>([] { TextToFloat("1e39"); }, "stof argument out of range");
}

TEST(TextUtils, PathsBesideTheModule) {
  std::wstring module = LibraryModulePath();
  ASSERT_FALSE(module.empty());
  EXPECT_EQ(module.front(), L'/');
  std::wstring suffix = L"/bvn_2024.dlm";
  ASSERT_GE(module.size(), suffix.size());
  EXPECT_EQ(module.substr(module.size() - suffix.size()), suffix);

  std::unique_ptr<char[]> narrow(WideToAnsi(module.c_str()));
  std::string folder(narrow.get());
  // Cutting after the last '/' keeps the separator, so the expected path is the folder plus the
  // bare name.
  folder.resize(folder.rfind('/') + 1);
  EXPECT_EQ(PathInLibraryFolder("x.exe"), folder + "x.exe");
  // A result beyond the 260-character buffers fails instead of being cut.
  std::string longName(300, 'n');
  EXPECT_EQ(PathInLibraryFolder(longName.c_str()), "");
  EXPECT_EQ(PathInLibraryFolder(nullptr), "");
}

// The Windows calls under the utilities, at their edges.

TEST(WinText, ConversionCountsAndBuffers) {
  // With length -1 the count includes the terminator; with an explicit length of 2 it does not.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "ab", -1, nullptr, 0), 3);  // with the terminator
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "ab", 2, nullptr, 0), 2);
  wchar_t small[2] = {L'#', L'#'};
  // A buffer that is too small gives 0 and sets the error, instead of a truncated result.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, small, 2), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xFF", -1, nullptr, 0), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_UNICODE_TRANSLATION));
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, nullptr, -1, nullptr, 0), 0);

  // The count is three bytes for the character plus the terminator, so the 3-byte buffer below is
  // one short.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, L"\u5C4B", -1, nullptr, 0, nullptr, nullptr), 4);
  char bytes[3] = {'#', '#', '#'};
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, L"\u5C4B", -1, bytes, 3, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  // A UTF-16 surrogate pair held in wide characters is joined; a lone one replaced.
  const wchar_t pair[] = {wchar_t(0xD83D), wchar_t(0xDE42), 0};
  char out[8] = {};
  // The pair gives four bytes plus the terminator. The lone high surrogate becomes the three-byte
  // replacement, which with 'a' and the terminator again makes 5.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, pair, -1, out, 8, nullptr, nullptr), 5);
  EXPECT_STREQ(out, "\xF0\x9F\x99\x82");
  const wchar_t lone[] = {wchar_t(0xD83D), L'a', 0};
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, lone, -1, out, 8, nullptr, nullptr), 5);
  EXPECT_STREQ(out, "\xEF\xBF\xBD" "a");
}

TEST(WinText, ModuleFileNameIsCutSafely) {
  HMODULE self = GetModuleHandleOfAddress(reinterpret_cast<const void*>(&LibraryModulePath));
  ASSERT_NE(self, nullptr);
  wchar_t full[MAX_PATH];
  DWORD length = GetModuleFileNameW(self, full, MAX_PATH);
  ASSERT_GT(length, 6u);
  wchar_t small[6];
  // A buffer of 6 receives 5 characters and a terminator. The call returns the full buffer size
  // and sets the error.
  EXPECT_EQ(GetModuleFileNameW(self, small, 6), 6u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(std::wstring(small), std::wstring(full, 5));
  int notAModule = 0;
  EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HMODULE>(&notAModule), full, MAX_PATH), 0u);
}

TEST(WinText, SplitPath) {
  struct Case {
    const char* path;
    const char *drive, *dir, *fname, *ext;
  };
  // The directory keeps its trailing separator, and the extension comes from the last dot of the
  // file name only, so a dot in a folder name gives no extension.
  const Case cases[] = {
      {"C:\\A\\B\\bvn_2024.dlm", "C:", "\\A\\B\\", "bvn_2024", ".dlm"},
      {"/opt/bvn/bvn_2024.dlm", "", "/opt/bvn/", "bvn_2024", ".dlm"},
      {"name", "", "", "name", ""},
      {"/a.b/c", "", "/a.b/", "c", ""},
      {"/a/archive.tar.gz", "", "/a/", "archive.tar", ".gz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    char drive[_MAX_DRIVE], dir[_MAX_DIR], fname[_MAX_FNAME], ext[_MAX_EXT];
    ASSERT_EQ(_splitpath_s(c.path, drive, sizeof drive, dir, sizeof dir, fname, sizeof fname, ext, sizeof ext), 0);
    EXPECT_STREQ(drive, c.drive);
    EXPECT_STREQ(dir, c.dir);
    EXPECT_STREQ(fname, c.fname);
    EXPECT_STREQ(ext, c.ext);
  }
  std::string longDir = "/" + std::string(300, 'd') + "/f.txt";
  char dir[_MAX_DIR];
  // A directory longer than _MAX_DIR fails with ERANGE and leaves the directory buffer empty. A
  // null path fails with EINVAL.
  EXPECT_EQ(_splitpath_s(longDir.c_str(), nullptr, 0, dir, sizeof dir, nullptr, 0, nullptr, 0), ERANGE);
  EXPECT_STREQ(dir, "");
  EXPECT_EQ(_splitpath_s(nullptr, nullptr, 0, dir, sizeof dir, nullptr, 0, nullptr, 0), EINVAL);
}

}  // namespace
