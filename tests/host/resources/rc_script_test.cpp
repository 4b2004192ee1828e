// The resource-script reader and the bvn_rcc tool: what a script compiles to,
// and where a malformed one is reported.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "rc_script.h"

namespace {

namespace fs = std::filesystem;

const std::string kFixtureDir = std::string(BVN_TEST_DATA) + "/resources";

rc::Script ParseText(const std::string& script, const std::string& header = "") {
  // The resolver captures header by value, so it owns its own copy. Only "resource.h" resolves;
  // any other name gives nullopt, which the "missing include" case turns into "cannot open include
  // file".
  rc::IncludeResolver includes = [header](const std::string& name) -> std::optional<rc::IncludedFile> {
    if (name != "resource.h") return std::nullopt;
    return rc::IncludedFile{"resource.h", header};
  };
  return rc::ParseScript(script, "test.rc", includes);
}

// Throws instead of returning, because there is nothing to refer to. Google Test reports the
// uncaught exception as a failure of the calling test.
const rc::Control& ControlById(const rc::Dialog& dialog, int id) {
  for (const rc::Control& c : dialog.controls) {
    if (c.id == id) return c;
  }
  throw std::runtime_error("no control " + std::to_string(id));
}

TEST(RcScript, FixtureCompilesEveryStatementToItsKindAndStyle) {
  rc::Script script = rc::ParseScriptFile(kFixtureDir + "/tiny.rc", kFixtureDir + "/resource.h");
  ASSERT_EQ(script.languages.size(), 2u);
  const rc::Language& en = script.languages.at(0x409);
  const rc::Dialog& panel = en.dialogs.at(100);
  EXPECT_EQ(panel.caption, L"Panel");
  EXPECT_EQ(panel.width, 108);
  EXPECT_EQ(panel.height, 120);
  ASSERT_EQ(panel.controls.size(), 17u);

  struct Expected {
    int id;
    ResControlKind kind;
    const char* className;
    uint32_t style;
  };
  // Styles are compared as whole 32-bit words: the childVisible bits, any named window flags and
  // the low type bits of each control. An extra or missing bit fails the exact match.
  const uint32_t childVisible = 0x50000000;
  const Expected cases[] = {
      {1012, ResControlKind::Static, "Static", childVisible | RES_WS_GROUP},
      {1001, ResControlKind::Edit, "CustEdit", childVisible | RES_WS_TABSTOP},  // (IDC_BASE + 1)
      {1002, ResControlKind::Spinner, "SpinnerControl", childVisible},         // define over two lines
      {1003, ResControlKind::PickButton, "CustButton", childVisible | RES_WS_TABSTOP | 3},
      {1004, ResControlKind::CustButton, "CustButton", childVisible | RES_WS_TABSTOP},
      {1005, ResControlKind::CheckBox, "Button", childVisible | RES_WS_TABSTOP | 2},
      {1006, ResControlKind::CheckBox, "Button", childVisible | RES_WS_TABSTOP | RES_WS_DISABLED | 3},
      {1007, ResControlKind::RadioButton, "Button", childVisible | RES_WS_GROUP | 4},
      {1008, ResControlKind::RadioButton, "Button", childVisible | 9},
      {1009, ResControlKind::PushButton, "Button", childVisible | RES_WS_TABSTOP},
      {1010, ResControlKind::PushButton, "Button", childVisible | RES_WS_TABSTOP | 1},
      {1011, ResControlKind::Edit, "Edit", childVisible | 0x00800000 | RES_WS_TABSTOP | 0x80},
      {1013, ResControlKind::RadioButton, "Button", childVisible | 9},
  };
  // The table covers 13 of the 17 controls by id. SCOPED_TRACE adds the id to any failure inside
  // the loop.
  for (const Expected& e : cases) {
    SCOPED_TRACE(e.id);
    const rc::Control& c = ControlById(panel, e.id);
    EXPECT_EQ(c.kind, e.kind);
    EXPECT_EQ(c.className, e.className);
    EXPECT_EQ(c.style, e.style);
  }
  // NOT clears a default bit; a group box and a static class keep IDC_STATIC.
  EXPECT_EQ(panel.controls[2].text, L"Centre");
  // Controls without a unique id are reached by their position in script order, because
  // ControlById cannot pick one out of several -1 ids.
  EXPECT_EQ(panel.controls[2].style, childVisible | 1u);
  EXPECT_EQ(panel.controls[9].kind, ResControlKind::GroupBox);
  EXPECT_EQ(panel.controls[9].id, -1);
  const rc::Control& pick = ControlById(panel, 1003);
  EXPECT_EQ(pick.text, L"Pick");
  // Comparing tuples checks all four geometry values at once, and a failure prints all four.
  EXPECT_EQ(std::make_tuple(pick.x, pick.y, pick.width, pick.height), std::make_tuple(7, 32, 94, 14));

  EXPECT_EQ(en.strings.at(1), L"Panel");
  EXPECT_EQ(en.strings.at(2), L"Say \"hi\"\tAB\\C\n/* not a comment */");
  EXPECT_TRUE(en.dialogs.at(200).controls.empty());

  const rc::Language& zh = script.languages.at(0x804);
  EXPECT_EQ(zh.strings.at(1), L"\u9762\u677F");  // UTF-8 decoded
  EXPECT_EQ(zh.strings.at(2), L"\u8F6C\u4E49");
  // count is used instead of at() so that an absent id 3 gives 0 instead of throwing.
  EXPECT_EQ(zh.strings.count(3), 0u);
  EXPECT_EQ(zh.dialogs.at(100).controls.at(0).text, L"\u5DE6");
}

TEST(RcScript, RuntimeTablesMirrorTheScript) {
  rc::Script script = rc::ParseScriptFile(kFixtureDir + "/tiny.rc", kFixtureDir + "/resource.h");
  // RuntimeTables turns the parsed script into the flat ResModuleTable arrays;
  // FindResourceLanguage then looks one language up by id.
  rc::RuntimeTables tables(script);
  const ResModuleTable* table = tables.table();
  ASSERT_EQ(table->numLanguages, 2);
  const ResLanguage* en = FindResourceLanguage(table, 0x409);
  ASSERT_NE(en, nullptr);
  ASSERT_EQ(en->numDialogs, 2);
  EXPECT_EQ(en->dialogs[0].numControls, 17);
  EXPECT_STREQ(en->dialogs[0].controls[5].className, "CustButton");
  EXPECT_EQ(en->dialogs[0].controls[5].kind, ResControlKind::PickButton);
  EXPECT_EQ(std::wstring(en->strings[0].text), L"Panel");
}

// line is the 1-based line expected in the error, and message only has to appear somewhere in
// what().
struct MalformedCase {
  const char* what;
  const char* script;
  int line;
  const char* message;
};

TEST(RcScript, MalformedScriptsNameTheLineAndTheFault) {
  const MalformedCase cases[] = {
      {"unterminated string", "STRINGTABLE\nBEGIN\n 1 \"open\nEND\n", 3, "unterminated string"},
      {"unknown control", "1 DIALOGEX 0,0,10,10\nBEGIN\n  SLIDER \"x\",1,0,0,1,1\nEND\n", 3,
       "unknown control statement 'SLIDER'"},
      {"undefined identifier", "1 DIALOGEX 0,0,10,10\nBEGIN\n\n  LTEXT \"x\",IDC_NOPE,0,0,1,1\nEND\n", 4,
       "undefined identifier 'IDC_NOPE'"},
      {"dialog without END", "1 DIALOGEX 0,0,10,10\nBEGIN\n  LTEXT \"x\",1,0,0,1,1\n", 3, "dialog without END"},
      {"missing comma", "1 DIALOGEX 0,0,10,10\nBEGIN\n  LTEXT \"x\" 1,0,0,1,1\nEND\n", 3, "expected ','"},
      {"string twice", "STRINGTABLE\nBEGIN\n 1 \"a\"\n 1 \"b\"\nEND\n", 4, "defined twice"},
      {"control id twice", "1 DIALOGEX 0,0,10,10\nBEGIN\n LTEXT \"a\",5,0,0,1,1\n LTEXT \"b\",5,0,0,1,1\nEND\n", 4,
       "used twice"},
      {"dialog twice", "1 DIALOG 0,0,1,1\nBEGIN\nEND\n1 DIALOG 0,0,1,1\nBEGIN\nEND\n", 4, "defined twice"},
      {"other code page", "// header\n#pragma code_page(936)\n", 2, "UTF-8"},
      {"missing include", "\n#include \"other.h\"\n", 2, "cannot open include file 'other.h'"},
      {"if without endif", "#ifdef X\n#define Y 1\n", 1, "#if without #endif"},
      {"endif without if", "\n\n#endif\n", 3, "#endif without #if"},
      {"invalid UTF-8", "STRINGTABLE\nBEGIN\n 1 \"\xC3\x28\"\nEND\n", 3, "UTF-8"},
      {"truncated UTF-8", "STRINGTABLE\nBEGIN\n 1 \"\xE4\xB8\"\nEND\n", 3, "UTF-8"},
      {"unsupported type", "\n1 ICON \"a.ico\"\n", 2, "unsupported resource type"},
      {"number too large", "STRINGTABLE\nBEGIN\n 99999999999 \"a\"\nEND\n", 3, "32 bits"},
      {"string id out of range", "STRINGTABLE\nBEGIN\n 70000 \"a\"\nEND\n", 3, "out of range"},
      {"unterminated comment", "\n/* open\n\n", 2, "unterminated comment"},
      {"unknown escape", "STRINGTABLE\nBEGIN\n 1 \"\\q\"\nEND\n", 3, "escape"},
      {"stray character", "STRINGTABLE\nBEGIN\n 1 @ \"a\"\nEND\n", 3, "unexpected character '@'"},
      {"named dialog", "PANEL DIALOG 0,0,1,1\nBEGIN\nEND\n", 1, "no numeric identifier"},
      {"self-referencing macro", "#define A (A + 1)\nSTRINGTABLE\nBEGIN\n A \"a\"\nEND\n", 1, "expands into itself"},
      {"continued line keeps its first number", "STRINGTABLE\nBEGIN\n 1 \\\n @ \"a\"\nEND\n", 3,
       "unexpected character '@'"},
  };
  const std::string deep = "STRINGTABLE\nBEGIN\n " + std::string(1000, '(') + "1 \"a\"\nEND\n";
  const std::string negations = "STRINGTABLE\nBEGIN\n " + std::string(1000, '-') + "1 \"a\"\nEND\n";
  // These two cases are built at run time and cannot go in the constant array. Their c_str
  // pointers stay valid because deep and negations outlive the loop.
  std::vector<MalformedCase> all(std::begin(cases), std::end(cases));
  all.push_back({"deep parentheses", deep.c_str(), 3, "nested too deeply"});
  all.push_back({"long operator chain", negations.c_str(), 3, "nested too deeply"});
  for (const MalformedCase& c : all) {
    SCOPED_TRACE(c.what);
    try {
      // Returning normally reaches ADD_FAILURE. Any exception other than ScriptError escapes the
      // try and fails the test.
      ParseText(c.script);
      ADD_FAILURE() << "accepted";
    } catch (const rc::ScriptError& e) {
      EXPECT_EQ(e.file(), "test.rc");
      EXPECT_EQ(e.line(), c.line);
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      // rfind with start position 0 can only match at the beginning, so this checks that what()
      // starts with "test.rc:<line>: error: ".
      EXPECT_EQ(std::string(e.what()).rfind("test.rc:" + std::to_string(c.line) + ": error: ", 0), 0u) << e.what();
    }
  }
}

TEST(RcScript, ErrorInTheHeaderNamesTheHeader) {
  try {
    ParseText("#include \"resource.h\"\n", "#define A 1\n#define B(x) x\n");
    ADD_FAILURE() << "accepted";
  } catch (const rc::ScriptError& e) {
    EXPECT_EQ(e.file(), "resource.h");
    EXPECT_EQ(e.line(), 2);
  }
  try {
    ParseText("#include \"resource.h\"\nSTRINGTABLE\nBEGIN\n BROKEN \"a\"\nEND\n", "\n\n#define BROKEN 1 +\n");
    ADD_FAILURE() << "accepted";
  } catch (const rc::ScriptError& e) {
    EXPECT_EQ(e.file(), "resource.h");
    EXPECT_EQ(e.line(), 3);
  }
}

// Runs bvn_rcc with its stderr captured; returns the exit status.
int RunCompiler(const fs::path& rc, const fs::path& header, const fs::path& out, std::string& errors) {
  // The log sits beside the output, inside the fixture's temporary directory, so TearDown removes
  // it.
  fs::path log = out.parent_path() / "stderr.txt";
  // Each path is wrapped in single quotes for the shell, so a path with spaces stays one argument.
  std::string command = "'" + std::string(BVN_BIN_DIR) + "/bvn_rcc' '" + rc.string() + "' '" + header.string() + "' '" +
                        out.string() + "' 2>'" + log.string() + "'";
  int status = std::system(command.c_str());
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  errors = text.str();
  // An abnormal end such as a signal maps to -1, which matches neither the 0 nor the 1 that the
  // tests expect.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class RcCompilerTool : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, so the pattern has to be a writable array.
    char pattern[] = "/tmp/bvn_rcc_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // dir_ is set before the skip, so TearDown still removes the directory of a skipped test.
    if (!fs::exists(fs::path(BVN_BIN_DIR) / "bvn_rcc")) GTEST_SKIP() << "bvn_rcc not built";
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(RcCompilerTool, WritesTheTablesOfAGoodScript) {
  std::string errors;
  fs::path out = dir_ / "out.cpp";
  ASSERT_EQ(RunCompiler(fs::path(kFixtureDir) / "tiny.rc", fs::path(kFixtureDir) / "resource.h", out, errors), 0)
      << errors;
  std::ifstream in(out);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("BvnModuleResources()"), std::string::npos);
  EXPECT_NE(text.str().find("ResControlKind::PickButton"), std::string::npos);
}

TEST_F(RcCompilerTool, FailsWithFileAndLineAndLeavesNoOutput) {
  fs::path rc = dir_ / "bad.rc";
  // The temporary ofstream is flushed and closed at the end of the statement, so the file is
  // complete before the tool reads it.
  std::ofstream(rc) << "STRINGTABLE\nBEGIN\n  1 \"fine\"\n  2 \"open\nEND\n";
  std::ofstream(dir_ / "resource.h") << "\n";
  std::string errors;
  fs::path out = dir_ / "out.cpp";
  EXPECT_EQ(RunCompiler(rc, dir_ / "resource.h", out, errors), 1);
  EXPECT_NE(errors.find(rc.string() + ":4: error: unterminated string"), std::string::npos) << errors;
  EXPECT_FALSE(fs::exists(out));
}

}  // namespace

namespace {

// Damaged scripts either parse or give a ScriptError; nothing else escapes.
TEST(RcScript, TruncatedAndFlippedScriptsFailCleanly) {
  // The fixture holds every statement kind, so damage reaches every reader path.
  std::ifstream in(kFixtureDir + "/tiny.rc", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string script = text.str();
  std::ifstream headerIn(kFixtureDir + "/resource.h", std::ios::binary);
  std::stringstream header;
  header << headerIn.rdbuf();
  // A script over 1000 bytes gives about 77 or more prefixes at 13-byte steps and about 143 or
  // more flipped copies at 7-byte steps.
  ASSERT_GT(script.size(), 1000u);

  // Success is accepted, and so is a ScriptError with a positive line. Any other exception escapes
  // the lambda and fails the test.
  auto parse = [&](const std::string& damaged) {
    try {
      ParseText(damaged, header.str());
    } catch (const rc::ScriptError& e) {
      EXPECT_GT(e.line(), 0) << e.what();
    }
  };
  // cut starts at 0, so the empty script is parsed too.
  for (size_t cut = 0; cut < script.size(); cut += 13) parse(script.substr(0, cut));
  // The replacement bytes are the reader's delimiters plus a UTF-8 lead byte with nothing after
  // it, a NUL, and '{'. std::string keeps the NUL inside the text.
  const char flips[] = {'"', '\\', '\n', '/', '*', '#', ',', '\xE4', '\0', '{'};
  for (size_t at = 0, n = 0; at < script.size(); at += 7, ++n) {
    std::string damaged = script;
    // n % sizeof flips cycles through the 10 bytes: the byte at offset 70 (n = 10) gets '"' again.
    damaged[at] = flips[n % sizeof flips];
    parse(damaged);
  }
}

}  // namespace
