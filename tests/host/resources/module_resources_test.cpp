// The module's resources (resources/bvn.rc) and the host's lookups over them:
// LoadStringW, dialog templates, language choice and module handles.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "rc_script.h"
#include "win/winres.h"

namespace {

// The source tree is two levels above the test data folder.
const std::string kSourceDir = std::string(BVN_TEST_DATA) + "/../..";
const std::string kFixtureDir = std::string(BVN_TEST_DATA) + "/resources";

const rc::Script& ModuleScript() {
  // Parsed once and kept in a function-local static, so every test reads the same script.
  // resource.h is passed so the script's identifiers can be resolved.
  static const rc::Script script =
      rc::ParseScriptFile(kSourceDir + "/resources/bvn.rc", kSourceDir + "/resources/resource.h");
  return script;
}

// ---------------------------------------------------------------------------
// What every class rollout must hold: identifiers, kinds and English labels.

struct Want {
  int id;  // -1: a static control (IDC_STATIC) with this text must exist
  // Compared against the kind the parser assigned to the control.
  ResControlKind kind;
  const wchar_t* text;  // nullptr: not checked
};

using K = ResControlKind;

// One row of three controls: a static label, an edit field, and its spinner. labelId -1 means the
// label is found by its text among IDC_STATIC controls.
std::vector<Want> Spinner(int labelId, const wchar_t* label, int edit, int spinner) {
  return {{labelId, K::Static, label}, {edit, K::Edit, nullptr}, {spinner, K::Spinner, nullptr}};
}

struct RolloutSpec {
  const char* cls;
  // The dialog id in the English table.
  int dialogId;
  int height;  // 0: not fixed
  // Rows group related controls for reading only; every control in every row is checked the same
  // way.
  std::vector<std::vector<Want>> rows;
};

const std::vector<RolloutSpec>& Rollouts() {
  static const std::vector<RolloutSpec> specs = {
      {"K_Slice", 101, 50,
       {Spinner(1083, L"Width Segs", 1490, 1496), Spinner(1084, L"Length Segs", 1491, 1497),
        Spinner(1085, L"Height Segs", 1492, 1498)}},
      {"K_Array", 102, 102,
       {Spinner(-1, L"Num X", 1001, 1002), Spinner(1044, L"Num Y", 1003, 1004), Spinner(1013, L"Offset X", 1005, 1006),
        Spinner(1014, L"Offset Y", 1007, 1008), Spinner(1015, L"Space X", 1009, 1010),
        Spinner(1016, L"Space Y", 1011, 1012), {{1017, K::CheckBox, L"Use Space Mode"}}}},
      {"K_PathDeform", 103, 114,
       {{{1019, K::PickButton, L"Pick the Path"}}, Spinner(-1, L"X Offset", 1021, 1022),
        Spinner(1027, L"Stretch", 1025, 1028), Spinner(-1, L"Segments", 1030, 1031),
        Spinner(-1, L"Y Offset", 1033, 1034),
        {{1023, K::CheckBox, L"Match Curve Length"}, {1024, K::CheckBox, L"Reverse"},
         {1035, K::CheckBox, L"Interpolation Segment"}}}},
      {"K_Rail", 105, 134,
       {{{1030, K::PickButton, L"Pick the Rail"}, {1031, K::PickButton, L"Pick the Column"}},
        Spinner(-1, L"Rail Space", 1028, 1029), Spinner(-1, L"Offset", 1037, 1038),
        Spinner(-1, L"Stretch", 1047, 1048), Spinner(-1, L"Segments", 1040, 1041), Spinner(-1, L"Scale", 1045, 1049),
        {{1043, K::CheckBox, L"Interpolation Segment"}, {1044, K::CheckBox, L"Integerization"}}}},
      {"K_Slot", 106, 215,
       {{{-1, K::GroupBox, L"Slot Type"}, {1032, K::RadioButton, L"V Style"}, {1034, K::RadioButton, L"U Style"},
         {1035, K::RadioButton, L"Rect."}, {1036, K::RadioButton, L"Bucket"}},
        Spinner(-1, L"Gap Width", 1492, 1498), Spinner(-1, L"Gap Depth", 1493, 1499),
        Spinner(-1, L"Hori. Dist.", 1039, 1040), Spinner(-1, L"Vert. Dist.", 1041, 1042),
        {{-1, K::Static, L"Direction"}, {1033, K::CheckBox, L"X"}, {1037, K::CheckBox, L"Y"}, {1038, K::CheckBox, L"Z"}},
        {{-1, K::GroupBox, L"Slot Faces"}, {1043, K::RadioButton, L"All"}, {1044, K::RadioButton, L"Select."},
         {1045, K::RadioButton, L"Wall"}, {1046, K::RadioButton, L"Top Bot."}, {1047, K::RadioButton, L"Top"},
         {1048, K::RadioButton, L"Bottom"}},
        {{-1, K::GroupBox, L"Top Botton Dir."}, {1095, K::RadioButton, L"Quad"}, {1096, K::RadioButton, L"DirX"},
         {1097, K::RadioButton, L"DirY"}},
        {{1098, K::RadioButton, L"Wire Mode"}, {1099, K::RadioButton, L"Slot Mode"}}}},
      {"K_Scale", 107, 53,
       {{{1046, K::CheckBox, L"Scale Mode"}, {1047, K::CheckBox, L"Preserve UV"}, {1045, K::PushButton, L"Reset"}}}},
      {"K_Tile", 108, 236,
       {{{1049, K::PickButton, L"Pick Cap Tile"}, {1054, K::PickButton, L"Pick Pan Tile"},
         {1057, K::PickButton, L"Pick Ridge Tile"}, {-1, K::GroupBox, L"China Style"},
         {1055, K::PickButton, L"Pick Eave Tile"}, {1056, K::PickButton, L"Pick Drip Tile"}},
        Spinner(-1, L"Hori. Embed %:", 1059, 1060), Spinner(-1, L"Vert. Embed %:", 1062, 1063),
        Spinner(-1, L"Cap Up Ofs %:", 1071, 1072), Spinner(1064, L"Ridge Embed %:", 1065, 1066),
        Spinner(-1, L"Ridge Up Ofs %:", 1068, 1069), Spinner(-1, L"Scale:", 1051, 1052),
        {{1073, K::CheckBox, L"Smooth CN Ridges"}, {1074, K::CheckBox, L"H-Shaped Pavement"},
         {1047, K::PushButton, L"Update"}}}},
      {"K_DashLine", 110, 105,
       {Spinner(1076, L"Dash Length", 1074, 1075), Spinner(1083, L"Dash Segs", 1084, 1085),
        Spinner(1079, L"Space", 1077, 1078), Spinner(1082, L"Dot Size", 1080, 1081),
        Spinner(1086, L"Dot Segs", 1087, 1088),
        {{1089, K::CheckBox, L"Dash Dot Mode"}, {1091, K::CheckBox, L"Optimize Knots"}}}},
      {"K_Terrain", 111, 0, {Spinner(1098, L"Iteration", 1099, 1100), {{1101, K::PushButton, L"Update"}}}},
      {"K_Moutain", 112, 0,
       {{{1106, K::Static, L"Bump map:"}, {1105, K::CustButton, nullptr}}, Spinner(1108, L"Height", 1107, 1109),
        Spinner(1102, L"Iteration", 1103, 1104), Spinner(1111, L"Resolution", 1112, 1113),
        {{1114, K::RadioButton, L"Default"}, {1115, K::RadioButton, L"Quad mesh"}, {1110, K::PushButton, L"Update"}}}},
      {"K_SectionBox", 113, 29, {{{1117, K::PushButton, L"Update"}}}},
      {"K_SectionBoxObject", 114, 127,
       {{{-1, K::GroupBox, L"Size"}}, Spinner(1085, L"Width", 1492, 1498), Spinner(1086, L"Length", 1493, 1499),
        Spinner(1087, L"Height", 1494, 1500),
        {{1116, K::CheckBox, L"Enabled"}, {1119, K::CheckBox, L"Cap Holes"}, {1117, K::CheckBox, L"Affect Rendering"},
         {1118, K::PushButton, L"Clear Objects"}}}},
  };
  return specs;
}

const rc::Control* FindControl(const rc::Dialog& dialog, const Want& want) {
  for (const rc::Control& c : dialog.controls) {
    // With a real id, the match is on id alone, and the caller then checks kind and text. With -1,
    // the control must have id -1, the same kind, and exactly the same text. The first match wins.
    if (want.id != -1 ? c.id == want.id : (c.id == -1 && c.kind == want.kind && c.text == want.text)) return &c;
  }
  return nullptr;
}

TEST(ModuleResources, EveryClassRolloutHoldsItsControlsInEnglish) {
  // 0x409 is the LANGID for US English.
  const rc::Language& en = ModuleScript().languages.at(0x409);
  for (const RolloutSpec& spec : Rollouts()) {
    SCOPED_TRACE(spec.cls);
    ASSERT_EQ(en.dialogs.count(spec.dialogId), 1u);
    const rc::Dialog& dialog = en.dialogs.at(spec.dialogId);
    // Every rollout is 108 dialog units wide.
    EXPECT_EQ(dialog.width, 108);
    if (spec.height != 0) {
      EXPECT_EQ(dialog.height, spec.height);
    }
    for (const std::vector<Want>& row : spec.rows) {
      for (const Want& want : row) {
        SCOPED_TRACE(want.id);
        const rc::Control* c = FindControl(dialog, want);
        // On failure the expected text is shown, each wide character narrowed to a char.
        ASSERT_NE(c, nullptr) << (want.text ? std::string(want.text, want.text + wcslen(want.text)) : "");
        EXPECT_EQ(c->kind, want.kind);
        if (want.text != nullptr) {
          EXPECT_EQ(c->text, want.text);
        }
      }
    }
  }
  // No dialogs beyond the specs: each spec's id was found once, and the counts match.
  EXPECT_EQ(en.dialogs.size(), Rollouts().size());
}

TEST(ModuleResources, ChineseRolloutsMatchTheEnglishOnesControlForControl) {
  const rc::Language& en = ModuleScript().languages.at(0x409);
  // 0x804 is the LANGID for Simplified Chinese.
  const rc::Language& zh = ModuleScript().languages.at(0x804);
  ASSERT_EQ(zh.dialogs.size(), en.dialogs.size());
  for (const auto& [id, english] : en.dialogs) {
    SCOPED_TRACE(id);
    ASSERT_EQ(zh.dialogs.count(id), 1u);
    const rc::Dialog& chinese = zh.dialogs.at(id);
    // Translation may change only the text: size, order, ids, kinds, styles and positions must all
    // match.
    EXPECT_EQ(std::make_pair(chinese.width, chinese.height), std::make_pair(english.width, english.height));
    ASSERT_EQ(chinese.controls.size(), english.controls.size());
    for (size_t i = 0; i < english.controls.size(); ++i) {
      const rc::Control& e = english.controls[i];
      const rc::Control& z = chinese.controls[i];
      SCOPED_TRACE(e.id);
      EXPECT_EQ(z.id, e.id);
      EXPECT_EQ(z.kind, e.kind);
      EXPECT_EQ(z.style, e.style);
      EXPECT_EQ(std::make_tuple(z.x, z.y, z.width, z.height), std::make_tuple(e.x, e.y, e.width, e.height));
      // Within the rollout, and every worded label translated.
      EXPECT_GE(e.x, 0);
      EXPECT_LE(e.x + e.width, english.width);
      EXPECT_LE(e.y + e.height, english.height);
      // Labels under four characters, such as the X, Y and Z checkboxes, may stay as they are;
      // longer ones must differ from the English.
      if (e.text.size() >= 4) {
        EXPECT_NE(z.text, e.text);
      }
    }
  }
}

TEST(ModuleResources, StringTableHoldsTheNamedEntriesInBothLanguages) {
  // The entries with fixed ids and texts; K_Moutain is spelled as the class spells it.
  const std::map<uint32_t, std::wstring> english = {
      {1, L"K_Slice"},
      {2, L"Parameters"},
      {3, L"K_Array"},
      {4, L"K_Moutain"},
      {5, L"K_PathDeform"},
      {7, L"Pick the Path"},
      {8, L"K_Rail"},
      {10, L"Pick the Rail Object (Right Click the Button to Remove)"},
      {11, L"Pick the Column Object (Right Click the Button to Remove)"},
      {12, L"K_Slot"},
      {14, L"Start Point"},
      {15, L"K_Scale"},
      {17, L"Control Points"},
      {18, L"Center"},
      {19, L"K_Tile"},
      {21, L"Pick the Tile Object (Right Click the Button to Remove)"},
      {23, L"K_DashLine"},
      {25, L"K_Terrain"},
      {26, L"K_SectionBox"},
  };
  const rc::Language& en = ModuleScript().languages.at(0x409);
  const rc::Language& zh = ModuleScript().languages.at(0x804);
  for (const auto& [id, text] : english) {
    SCOPED_TRACE(id);
    ASSERT_EQ(en.strings.count(id), 1u);
    EXPECT_EQ(en.strings.at(id), text);
  }
  // Every entry, the named ones and the messages added since, exists in both languages.
  for (const auto& [id, text] : en.strings) {
    SCOPED_TRACE(id);
    ASSERT_EQ(zh.strings.count(id), 1u);
    EXPECT_FALSE(zh.strings.at(id).empty());
    EXPECT_NE(zh.strings.at(id), text);
  }
  // Together with the loop above, equal counts mean Chinese has no entries beyond the English
  // ones.
  EXPECT_EQ(zh.strings.size(), en.strings.size());
}

// Every control a parameter binds to exists in its class rollout with the kind
// the binding needs, and every string a parameter names (its pick prompt) exists.
TEST(ModuleResources, ParameterControlsExistWithTheKindTheirBindingNeeds) {
  // One key per class, each holding a list of parameters. Each parameter has a name and a ui kind:
  // spinner parameters give edit and spinner ids, other kinds give a controls list, and a prompt
  // may give a string id.
  std::ifstream in(std::string(BVN_TEST_DATA) + "/param_tables.json");
  ASSERT_TRUE(in.good());
  const nlohmann::json tables = nlohmann::json::parse(in);
  const rc::Language& en = ModuleScript().languages.at(0x409);
  const std::map<std::string, ResControlKind> controlKind = {{"checkbox", K::CheckBox},
                                                             {"radio", K::RadioButton},
                                                             {"pickbutton", K::PickButton},
                                                             {"bitmapbutton", K::CustButton}};
  size_t classes = 0;
  for (const RolloutSpec& spec : Rollouts()) {
    SCOPED_TRACE(spec.cls);
    ASSERT_TRUE(tables.contains(spec.cls));
    ++classes;
    const rc::Dialog& dialog = en.dialogs.at(spec.dialogId);
    auto kindOf = [&](int id) {
      // The id here is real, so FindControl matches on id alone and the K::Other in Want is
      // ignored. A missing control yields K::Other, which fails any expected kind.
      const rc::Control* c = FindControl(dialog, Want{id, K::Other, nullptr});
      return c != nullptr ? c->kind : K::Other;
    };
    for (const nlohmann::json& param : tables[spec.cls]) {
      SCOPED_TRACE(param["name"].get<std::string>());
      const std::string ui = param["ui"];
      if (ui == "spinner") {
        EXPECT_EQ(kindOf(param["edit"]), K::Edit);
        EXPECT_EQ(kindOf(param["spinner"]), K::Spinner);
      } else if (ui != "none") {
        ASSERT_EQ(controlKind.count(ui), 1u) << ui;
        ASSERT_FALSE(param["controls"].empty());
        for (int id : param["controls"]) EXPECT_EQ(kindOf(id), controlKind.at(ui)) << id;
      }
      if (!param["prompt"].is_null()) {
        // The prompt is an id in the string table and must exist.
        EXPECT_EQ(en.strings.count(param["prompt"].get<uint32_t>()), 1u);
      }
    }
  }
  // Every spec's class was found in the tables, so equal sizes mean the tables hold no other
  // class.
  EXPECT_EQ(tables.size(), classes);
}

// ---------------------------------------------------------------------------
// Host lookups over a table bound to a stand-in handle.

class HostLookups : public ::testing::Test {
 protected:
  void SetUp() override {
    // Binds the fixture's tables to the handle, and resets the language so a previous test's
    // choice cannot leak in.
    RegisterModuleResources(Handle(), tables_.table());
    SetHostLanguage(RES_LANG_ENGLISH_US);
  }
  void TearDown() override {
    // Passing null unregisters the tables from the handle.
    RegisterModuleResources(Handle(), nullptr);
    SetHostLanguage(RES_LANG_ENGLISH_US);
  }
  // A fixed handle value that the tables are registered under; the tests only hand it back to the
  // lookups.
  static HINSTANCE Handle() { return reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x1000)); }

  static rc::Script Fixture() { return rc::ParseScriptFile(kFixtureDir + "/tiny.rc", kFixtureDir + "/resource.h"); }
  // Built at member initialisation, before SetUp registers it.
  rc::RuntimeTables tables_{Fixture()};
};

TEST_F(HostLookups, LoadStringCopiesWhatFitsAndTerminates) {
  struct Case {
    UINT id;
    int max;
    int result;
    const wchar_t* text;
  };
  // max counts the terminator. "Panel" has 5 characters: max 6 holds all of it, max 5 copies 4
  // plus the terminator, and max 1 writes only the terminator.
  const Case cases[] = {
      {1, 256, 5, L"Panel"},
      {1, 6, 5, L"Panel"},  // exactly fits with the terminator
      {1, 5, 4, L"Pane"},   // truncated
      {1, 1, 0, L""},       // room for the terminator only
      {99, 256, 0, L""},    // missing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.max);
    wchar_t buffer[300];
    std::fill(std::begin(buffer), std::end(buffer), L'#');
    EXPECT_EQ(LoadStringW(Handle(), c.id, buffer, c.max), c.result);
    EXPECT_EQ(std::wstring(buffer), c.text);
    // The buffer is pre-filled with #, so an unchanged character after the terminator shows
    // nothing more was written.
    EXPECT_EQ(buffer[c.result + 1], L'#') << "wrote past the terminator";
  }
}

TEST_F(HostLookups, LoadStringWithoutRoomGivesAReadOnlyPointer) {
  const wchar_t* text = nullptr;
  // With max 0, the buffer argument receives a read-only pointer to the stored text, and the
  // result is its length, 33. The script's escapes are decoded, and comment-like text inside the
  // quotes is kept.
  EXPECT_EQ(LoadStringW(Handle(), 2, reinterpret_cast<LPWSTR>(&text), 0), 33);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::wstring(text, 33), L"Say \"hi\"\tAB\\C\n/* not a comment */");
  EXPECT_EQ(LoadStringW(Handle(), 99, reinterpret_cast<LPWSTR>(&text), 0), 0);
  // A missing string sets the pointer to null.
  EXPECT_EQ(text, nullptr);
  // A null buffer, a negative max and a null handle each give 0.
  EXPECT_EQ(LoadStringW(Handle(), 1, nullptr, 10), 0);
  wchar_t buffer[4];
  EXPECT_EQ(LoadStringW(Handle(), 1, buffer, -1), 0);
  EXPECT_EQ(LoadStringW(nullptr, 1, buffer, 4), 0);
  EXPECT_EQ(buffer[0], L'\0');
}

TEST_F(HostLookups, HostLanguageChoosesTheTable) {
  wchar_t buffer[64];
  SetHostLanguage(RES_LANG_CHINESE_SIMPLIFIED);
  EXPECT_EQ(GetHostLanguage(), RES_LANG_CHINESE_SIMPLIFIED);
  // The Chinese entry is two characters long.
  EXPECT_EQ(LoadStringW(Handle(), 1, buffer, 64), 2);
  EXPECT_EQ(std::wstring(buffer), L"\u9762\u677F");
  // A string the language lacks is missing, as the frame expects of GetResString.
  EXPECT_EQ(LoadStringW(Handle(), 3, buffer, 64), 0);
  // Dialogs fall back to English; the Chinese one is found first.
  const ResDialog* panel = FindDialogTemplate(Handle(), 100);
  ASSERT_NE(panel, nullptr);
  // The first control's text comes from the Chinese dialog, not the English one.
  EXPECT_EQ(std::wstring(panel->controls[0].text), L"\u5DE6");
  const ResDialog* englishOnly = FindDialogTemplate(Handle(), 200);
  ASSERT_NE(englishOnly, nullptr);
  EXPECT_EQ(englishOnly->width, 50);
  // An id in neither language gives null.
  EXPECT_EQ(FindDialogTemplate(Handle(), 300), nullptr);

  // A language the module does not carry reads English.
  SetHostLanguage(0x407);
  // The English string 3 is 9 characters, and the English panel has 17 controls.
  EXPECT_EQ(LoadStringW(Handle(), 3, buffer, 64), 9);
  EXPECT_EQ(FindDialogTemplate(Handle(), 100)->numControls, 17);
}

TEST(ModuleHandles, ResolveToTheModuleThatHoldsTheAddress) {
  // Resolves the handle of the library that holds LoadStringW. The test compares it with dladdr's
  // load base for another function in the same library.
  HINSTANCE core = GetModuleHandleOfAddress(reinterpret_cast<const void*>(&LoadStringW));
  ASSERT_NE(core, nullptr);
  Dl_info info{};
  ASSERT_NE(dladdr(reinterpret_cast<const void*>(&FindDialogTemplate), &info), 0);
  EXPECT_EQ(static_cast<void*>(core), info.dli_fbase);
  EXPECT_EQ(GetModuleHandleOfAddress(nullptr), nullptr);
  // The host library carries no resources of its own.
  wchar_t buffer[8] = L"x";
  EXPECT_EQ(FindModuleResources(core), nullptr);
  EXPECT_EQ(LoadStringW(core, 1, buffer, 8), 0);
  EXPECT_EQ(FindDialogTemplate(core, 101), nullptr);

  EXPECT_FALSE(MaxSDK::Util::UsesLanguagePackLocale(core));
  // The language-pack flag is recorded per handle: false until it is set for this module.
  MaxSDK::Util::UseLanguagePackLocale(core);
  EXPECT_TRUE(MaxSDK::Util::UsesLanguagePackLocale(core));
}

// The module as the host loads it: its handle leads to its generated tables.
TEST(ModuleHandles, LoadedModuleAnswersFromItsOwnTables) {
  std::string path = std::string(BVN_BIN_DIR) + "/bvn_2024.dlm";
  // The test is skipped when the built module is absent rather than failing.
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "module not built";
  // RTLD_LOCAL keeps the module's symbols out of the global lookup scope.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  void* exported = dlsym(module, "BvnModuleResources");
  ASSERT_NE(exported, nullptr);
  // The exported symbol is used only as an address inside the module, so its handle can be found.
  HINSTANCE handle = GetModuleHandleOfAddress(exported);

  wchar_t buffer[256];
  // "K_SectionBox" is 12 characters.
  EXPECT_EQ(LoadStringW(handle, 26, buffer, 256), 12);
  EXPECT_EQ(std::wstring(buffer), L"K_SectionBox");
  SetHostLanguage(RES_LANG_CHINESE_SIMPLIFIED);
  EXPECT_GT(LoadStringW(handle, 2, buffer, 256), 0);
  EXPECT_NE(std::wstring(buffer), L"Parameters");
  // Restored to English so the dialog lookup below reads the English table.
  SetHostLanguage(RES_LANG_ENGLISH_US);
  const ResDialog* tile = FindDialogTemplate(handle, 108);
  ASSERT_NE(tile, nullptr);
  EXPECT_EQ(tile->width, 108);
  EXPECT_EQ(tile->height, 236);
  dlclose(module);
}

}  // namespace
