// The command line and the language where scripts stumbled: a script with -e runs both, a
// file that cannot be a script is named, "f ()" is a call with no arguments, and a string
// left open is reported where the quotes stopped pairing up.
#include "../host_run.h"

namespace {

namespace fs = std::filesystem;

// CommandLine runs bvnhost on scripts it writes into the test's own folder.
class CommandLine : public HostScriptTest {
 protected:
  // The trailing space lets a caller append the arguments directly, so every run passes --quiet.
  std::string Bvnhost() const { return std::string(BVN_BIN_DIR) + "/bvnhost --quiet "; }
  std::string Write(const std::string& name, const std::string& text) {
    // The temporary stream is destroyed at the end of this statement, so the file is flushed and
    // closed before bvnhost reads it.
    std::ofstream(dir / name) << text;
    return Quote((dir / name).string());
  }
};

TEST_F(CommandLine, AScriptAndAnExpressionBothRunAndBadFilesAreErrors) {
  // A folder with a script's extension is given as the script, both with and without -e.
  fs::create_directories(dir / "folder.ms");
  struct Case {
    std::string args;
    // The exit status: 0 when the script and the expression both ran, 1 when the script failed, 2
    // when the file could not be opened as a script.
    int code;
    std::string out;
  } cases[] = {
      {Write("make.ms", "b = box name:\"Made\"\n") + " -e 'print $Made.name'", 0, "\"Made\""},
      {Write("fails.ms", "x = undefinedThing.foo\n") + " -e 'print 1'", 1, "undefinedThing"},
      {Quote((dir / "missing.bvnscene").string()) + " -e 'print 1'", 2, "cannot open script"},
      {Quote((dir / "folder.ms").string()) + " -e 'print 1'", 2, "it is a folder"},
      {Quote((dir / "folder.ms").string()), 2, "it is a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    HostRun r = Exec(Bvnhost() + c.args);
    EXPECT_EQ(r.code, c.code) << r.out;
    EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    // A file that cannot be opened must not be reported as running out of memory.
    EXPECT_EQ(r.out.find("out of memory"), std::string::npos) << r.out;
  }
}

TEST_F(CommandLine, EmptyParenthesesAreTheEmptyArgumentList) {
  HostRun r = Script("struct S (a = 1)\nprint (S ())\nfn f = 5\nprint (f ())\nfn g x = x\nprint (g (3))\n");
  EXPECT_EQ(r.code, 0) << r.out;
  // The lines must appear in this order: S () builds S with its default a = 1, f () calls f with
  // no arguments and gives 5, and g (3) gives 3.
  EXPECT_NE(r.out.find("(S a:1)\n5\n3\n"), std::string::npos) << r.out;
}

TEST_F(CommandLine, DollarWithSeveralSelectedIsTheSetAndAssignsToEach) {
  HostRun r = Script(R"(
a = box name:"A"
b = box name:"B"
c = box name:"C"
select #(a, b)
$.pos = [0, 0, 50]
format "% % % %\n" a.pos b.pos c.pos $.count
select c
$.pos = [1, 2, 3]
format "% %\n" c.pos a.pos
$*.scale = [2, 2, 2]
selection.pos = [5, 5, 5]
format "% %\n" b.scale c.pos
x = #(a)
try (x.pos = [9, 9, 9]) catch (format "plain arrays stay arrays\n")
)");
  EXPECT_EQ(r.code, 0) << r.out;
  // With a and b selected, $ is the set, so both move and the count is 2 while c stays put; with
  // only c selected, $ is c, and a keeps [0,0,50]; x is a plain array, so x.pos fails and reaches
  // the catch.
  EXPECT_NE(r.out.find("[0,0,50] [0,0,50] [0,0,0] 2\n[1,2,3] [0,0,50]\n[2,2,2] [5,5,5]\nplain arrays stay arrays\n"),
            std::string::npos)
      << r.out;
}

TEST_F(CommandLine, AStringLeftOpenIsReportedWhereTheQuotesStopPairing) {
  struct Case {
    std::string text;
    std::string where;
  } cases[] = {
      {"a = 1\nb = \"abc\nc = 2\nd = 3\n", ":2: -- Syntax error: unterminated string"},
      {"a = 1\nb = \"abc\nc = 2\nd = \"x\"\ne = 4\n", ":2: -- Syntax error: unterminated string"},
      {"a = \"one\ntwo\"\nb = \"open\n", ":3: -- Syntax error: unterminated string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    HostRun r = Script(c.text);
    // Any nonzero exit is accepted here; only the reported place is checked exactly.
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.out.find(c.where), std::string::npos) << r.out;
  }
}

}  // namespace
