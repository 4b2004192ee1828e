// Files the module writes, in folders whose names the system code page may lack.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <fstream>
#include <vector>

#include "psd/psd_writer.h"
#include "util/temp_file.h"
#include "win32_support.h"

namespace {

using win32test::ScratchFolder;
using bvn::PathFromWide;
using win32test::U8;
namespace fs = std::filesystem;

// Folder names outside ASCII, one of them holding a space; each test below runs once per name.
const char* const kFolderNames[] = {"临时 Ärger", "모델"};

// Reads at most count bytes, so a shorter file gives fewer. A file that cannot be opened gives an
// empty string, since gcount is then 0.
std::string FirstBytes(const fs::path& file, size_t count) {
  std::ifstream in(file, std::ios::binary);
  std::string bytes(count, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(count));
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

TEST(Files, TemporaryFilesInANonAsciiTempFolder) {
  for (const char* name : kFolderNames) {
    // The folder is made before the temp setting and so outlives it: the setting is restored
    // first, then the folder is removed.
    ScratchFolder folder(U8(name));
    win32test::TempFolderSetting setting(folder.path());
    {
      TempFile first(L".jpg");
      TempFile second(L".jpg");
      ASSERT_TRUE(first.ok());
      ASSERT_TRUE(second.ok());
      // Two files made in a row with one extension must get distinct names.
      EXPECT_NE(first.path(), second.path());
      EXPECT_EQ(PathFromWide(first.path()).parent_path(), folder.path());
      EXPECT_TRUE(fs::is_regular_file(PathFromWide(first.path())));
      std::ofstream(PathFromWide(first.path()), std::ios::binary) << "data";
      EXPECT_EQ(FirstBytes(PathFromWide(first.path()), 4), "data");
    }
    // The TempFile objects have gone out of scope, and their files with them.
    EXPECT_TRUE(fs::is_empty(folder.path())) << "removed when the object goes";
  }
}

TEST(Files, PsdDocumentInANonAsciiFolder) {
  // A 4 by 4, 8-bit image whose four planes all view the same bytes of value 200.
  const uint32_t side = 4;
  std::vector<std::byte> plane(side * side, std::byte{200});
  std::array<std::span<const std::byte>, 4> planes = {plane, plane, plane, plane};
  for (const char* name : kFolderNames) {
    ScratchFolder folder(U8(name));
    bvn::psd::Document document(side, side, 8);
    bvn::psd::LayerInput layer;
    layer.codePageName = "roof";
    layer.unicodeName = u"\u5C4B\u9876 \U0001F3E0";
    layer.bounds = {0, 0, static_cast<int32_t>(side), static_cast<int32_t>(side)};
    layer.planes = planes;
    ASSERT_TRUE(document.AddLayer(layer).ok());
    fs::path file = folder.path() / U8("图层.psd");
    ASSERT_TRUE(document.Write(file).ok());
    // The file must begin with the PSD signature, and no file with .partial appended may be left
    // beside it once Write succeeds.
    EXPECT_EQ(FirstBytes(file, 4), "8BPS");
    EXPECT_FALSE(fs::exists(fs::path(file) += ".partial"));
  }
}

#ifdef _WIN32
#include "resource.h"

// The resource script, compiled by the platform's resource compiler into this program.
TEST(Resources, StringsLoadFromTheCompiledScript) {
  wchar_t text[64] = {};
  // LoadStringW returns the number of characters copied, or 0 when the string is absent.
  ASSERT_GT(LoadStringW(GetModuleHandleW(nullptr), IDS_K_ARRAY, text, 64), 0);
  // In the language of the user interface: English, or Chinese under a Chinese locale.
  EXPECT_TRUE(std::wstring(text) == L"K_Array" || std::wstring(text) == L"K_\u9635\u5217") << text;
}
#endif

}  // namespace
