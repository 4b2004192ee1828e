// Text through the system code page and UTF-16, as the module converts it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "util/text_utils.h"
#include "util/utf8.h"
#include "util/wide_path.h"
#include "win32_support.h"

namespace {

// A character beyond U+FFFF, as a node name may hold: two units where wchar_t is
// 16 bits, one where it is 32.
const std::wstring kEmojiName = L"roof \U0001F3E0";
const char* kEmojiNameUtf8 = "roof \xF0\x9F\x8F\xA0";

TEST(Utf16, CharactersBeyondTheBasicPlaneSurviveBothWays) {
  EXPECT_EQ(WideToUtf8Text(kEmojiName.c_str()), kEmojiNameUtf8) << "node and material names to the exporter";
  EXPECT_EQ(bvn::WideToUtf8(kEmojiName), kEmojiNameUtf8);
  EXPECT_EQ(Utf8ToWide(kEmojiNameUtf8), kEmojiName);
  EXPECT_EQ(bvn::WideToUtf8(Utf8ToWide(kEmojiNameUtf8)), kEmojiNameUtf8);
  // Halves of a pair on their own are not characters.
  EXPECT_EQ(bvn::WideToUtf8(std::wstring{L'a', wchar_t(0xD83C)}), "a\xEF\xBF\xBD");
  EXPECT_EQ(bvn::WideToUtf8(std::wstring{wchar_t(0xDFE0), L'b'}), "\xEF\xBF\xBD" "b");
}

TEST(Utf16, FileNamesBetweenWideStringsAndPaths) {
  for (const std::wstring& name : {std::wstring(L"\u6A21\u578B.skp"), kEmojiName, std::wstring(L"plain.psd")}) {
    EXPECT_EQ(bvn::WideFromPath(bvn::PathFromWide(name)), name);
    EXPECT_EQ(bvn::Utf8ToWideText(bvn::WideToUtf8(name)), name);
  }
  EXPECT_EQ(bvn::Utf8ToWideText("a\x80" "b\xE5\xB1"), L"a\uFFFDb\uFFFD\uFFFD") << "broken sequences";
}

TEST(Utf16, PairsAreJoinedWhereverTheyCameFrom) {
  // Text that crossed a UTF-16 interface holds the pair even where wchar_t is 32 bits.
  std::wstring pair = {L'x', wchar_t(0xD83C), wchar_t(0xDFE0)};
  EXPECT_EQ(bvn::WideToUtf8(pair), "x\xF0\x9F\x8F\xA0");
}

// What the system code page makes of text, per code page.
TEST(CodePage, WideToAnsiAndBack) {
  struct Case {
    UINT codePage;
    std::wstring wide;
    std::string ansi;     // bytes in that code page
    std::wstring back;    // what comes back: what the code page lacks is lost
  };
  const Case cases[] = {
      {1252, L"caf\u00E9", "caf\xE9", L"caf\u00E9"},
      {1252, L"\u6A21\u578B\u5E93", "???", L"???"},
      {936, L"\u6A21\u578B\u5E93", "\xC4\xA3\xD0\xCD\xBF\xE2", L"\u6A21\u578B\u5E93"},
      {936, L"\uBAA8\uB378", "??", L"??"},
      {65001, L"\u6A21\u578B\u5E93", "\xE6\xA8\xA1\xE5\x9E\x8B\xE5\xBA\x93", L"\u6A21\u578B\u5E93"},
  };
  int ran = 0;
  for (const Case& c : cases) {
    if (c.codePage != GetACP()) continue;
    ++ran;
    SCOPED_TRACE(c.ansi);
    std::unique_ptr<char[]> ansi(WideToAnsi(c.wide.c_str()));
    EXPECT_EQ(std::string(ansi.get()), c.ansi);
    std::unique_ptr<wchar_t[]> back(AnsiToWide(ansi.get()));
    EXPECT_EQ(std::wstring(back.get()), c.back);
  }
  EXPECT_GT(ran, 0) << "no case for code page " << GetACP();
}

TEST(ModulePath, TheFolderOfTheProgramEndsWithItsSeparator) {
  // In a test program the module is the program itself.
  std::wstring module = LibraryModulePath();
  ASSERT_FALSE(module.empty());
  std::wstring beside = WidePathInLibraryFolder(L"x.exe");
  EXPECT_EQ(beside, (win32test::ProgramFolder() / L"x.exe").wstring());
  EXPECT_EQ(WidePathInLibraryFolder(std::wstring(300, L'a').c_str()), L"") << "beyond the path limit";
}

}  // namespace
