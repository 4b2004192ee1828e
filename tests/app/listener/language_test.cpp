// The larger language: functions, structs, errors, case, loop control, contexts,
// streams and the listener's library functions. Each case is a script and what it
// prints, or its first error as "line: message".
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>
#include "hold.h"
#include "listener/interpreter.h"
#include "listener/parser.h"

using listener::Interpreter;
using listener::ScriptFailure;

namespace {

// Evaluates scripts in one interpreter that writes into an in-memory stream. Every row of one
// table shares that interpreter, so variables, functions and struct definitions from earlier rows
// are still defined in later ones.
class Language : public ::testing::Test {
 protected:
  // SetUp runs before each TEST_F, so each table gets its own interpreter with this setting
  // already applied.
  void SetUp() override { interp.set_collect_always(true); }

  // Returns everything printed. If evaluation fails, it returns the output printed so far followed
  // by the failing line and message, with no newline. For example, "print (localVars()); print
  // tmp" gives "7\n" and then "2: -- Runtime error: ...".
  std::wstring Run(const std::wstring& script) {
    // The stream is shared by every row, so it is emptied first; otherwise each row's result would
    // include the rows before it.
    out.clear();
    try {
      interp.Evaluate(script);
      return out.str();
    } catch (const ScriptFailure& f) {
      return out.str() + std::to_wstring(f.line) + L": " + f.message;
    }
  }

  // Declared before interp, so it is constructed first and outlives the interpreter that writes to
  // it, since members are built in declaration order and destroyed in reverse.
  StringStream out;
  Interpreter interp{&out};
};

// A table row. printed is the whole text Run must return, including any "line: message" ending.
struct Case {
  const wchar_t* script;
  const wchar_t* printed;
};

// Variadic because the braces of each row contain commas, which would otherwise split the macro's
// arguments. Rows run in order on the fixture's interpreter, and a failure quotes the script that
// broke.
#define EXPECT_TABLE(...)                                                     \
  for (const Case& c : std::initializer_list<Case>{__VA_ARGS__})              \
  EXPECT_EQ(Run(c.script), c.printed) << "script: " << testing::PrintToString(std::wstring(c.script))

// Numbers beyond 32 bits print with a trailing L: fact 20 is 2432902008176640000L. seesGlobal
// returns 1 even when called from a function holding a local x = 99, so names resolve where a
// function is written, not where it is called.
TEST_F(Language, Functions) {
  EXPECT_TABLE(
      {L"fn twice x = x * 2\nprint (twice 21)", L"42\n"},
      {L"function add a b = (a + b)\nprint (add 1 2)", L"3\n"},
      {L"fn area w h:10 = w * h\nprint (area 2); print (area 2 h:3)", L"20\n6\n"},
      {L"fn opt x: = (if x == unsupplied then \"none\" else x)\nprint (opt()); print (opt x:1)", L"\"none\"\n1\n"},
      {L"fn f = 5\nprint (f())", L"5\n"},
      {L"fn fact n = if n <= 1 then 1 else n * fact (n - 1)\nprint (fact 20)", L"2432902008176640000L\n"},
      {L"fn early x = (if x > 0 do return #pos; #neg)\nprint (early 1); print (early -1)", L"#pos\n#neg\n"},
      {L"fn noValue = (return)\nprint (noValue())", L"OK\n"},
      {L"mapped fn show x = print x\nshow #(1, 2); show 3", L"1\n2\n3\n"},
      {L"fn localVars = (tmp = 7; tmp)\nprint (localVars()); print tmp", L"7\n2: -- Runtime error: Unknown name: \"tmp\""},
      {L"total = 0\nfn bump = (total += 1)\nbump(); bump(); print total", L"2\n"},
      {L"x = 1\nfn seesGlobal = x\nfn caller = (local x = 99; seesGlobal())\nprint (caller())", L"1\n"},
      {L"fn outer a = (fn inner b = a + b; inner 10)\nprint (outer 5)", L"15\n"},
      {L"fn makeAdder n = (fn adder x = x + n)\nadd3 = makeAdder 3\nprint (add3 4)", L"7\n"},
      {L"(local fn sq x = x * x; print (sq 9))", L"81\n"},
      {L"fn two a b = a\ntwo 1", L"2: -- Argument count error: two wanted 2, got 1"},
      {L"fn k a b:1 = a\nk 1 c:2", L"2: -- Runtime error: k has no keyword argument #c"},
      {L"fn loop n = loop (n + 1)\nloop 0",
       L"1: -- Runtime error: call stack overflow: functions nested too deeply (a recursion without end?)"},
      {L"return 5", L"1: -- Runtime error: return outside a function"},
      {L"fn f x x = 1", L"1: -- Syntax error: at x, expected a parameter name used once"});
}

TEST_F(Language, Structs) {
  // Counter's tick can call tick2 declared after it, and b = a + 1 sees the a before it. The
  // self-linked Node prints its second level as "(Node ...)" instead of recursing forever.
  EXPECT_TABLE(
      {L"struct Pt (x, y = 0)\np = Pt x:3\nprint p; print p.x; print p.y", L"(Pt x:3 y:0)\n3\n0\n"},
      {L"struct Pt (x, y)\np = Pt 1 2\np.y = 5\nprint p", L"(Pt x:1 y:5)\n"},
      {L"struct Wall (len = 4, h = 3, fn area = len * h, fn grow k = (len *= k; this))\n"
       L"w = Wall(); print (w.area()); w.grow 2; print w.len; print (w.area())",
       L"12\n8\n24\n"},
      {L"struct Counter (n = 0, fn tick = (n += 1; tick2()), fn tick2 = n * 10)\nc = Counter()\nprint (c.tick())",
       L"10\n"},
      {L"struct S (a, on create do (a = \"made\"))\nprint (S()).a", L"\"made\"\n"},
      {L"struct S (a = 1, b = a + 1)\nprint (S()).b", L"2\n"},
      {L"struct S (a)\nS b:1", L"2: -- Runtime error: S has no member #b"},
      {L"struct S (a)\n(S()).nope", L"2: -- Unknown property: \"nope\" in (S a:undefined)"},
      {L"struct S (a,\n  b\n)\nprint (S 1 2)", L"(S a:1 b:2)\n"},
      {L"struct Node (next)\nk = Node(); k.next = k; print k", L"(Node next:(Node ...))\n"});
}

TEST_F(Language, TryCatchThrow) {
  EXPECT_TABLE(
      {L"try (print (1/0)) catch (print (getCurrentException()))", L"\"-- Runtime error: Divide by zero\"\n"},
      {L"try throw \"bad input\" catch print (getCurrentException())", L"\"bad input\"\n"},
      {L"x = try (throw \"v \" 5) catch getCurrentException()\nprint x", L"\"v 5\"\n"},
      {L"try (undefinedThing 1) catch ()\nprint \"after\"", L"\"after\"\n"},
      {L"throw \"stop here\"", L"1: -- Runtime error: stop here"},
      {L"try (\n throw \"inner\"\n) catch (\n throw()\n)", L"2: -- Runtime error: inner"},
      {L"try (1/0) catch (throw())", L"1: -- Runtime error: Divide by zero"},
      {L"throw()", L"1: -- Runtime error: throw() with nothing to throw again: it belongs in a catch"},
      {L"fn risky = throw \"deep\"\ntry risky() catch print (getCurrentException())", L"\"deep\"\n"},
      {L"try (try (1/0) catch (print 1; throw \"again\")) catch print (getCurrentException())",
       L"1\n\"again\"\n"},
      {L"for i in 1 to 3 do try (if i == 2 do throw \"two\"; print i) catch print \"caught\"",
       L"1\n\"caught\"\n3\n"});
}

TEST_F(Language, Case) {
  // A case without a matching label and without default yields undefined. String labels compare
  // with case, so "a" skips "A" and prints 2.
  EXPECT_TABLE(
      {L"fn kind x = case x of (1: \"one\"; 2: \"two\"; default: \"many\")\n"
       L"print (kind 1); print (kind 2); print (kind 9)",
       L"\"one\"\n\"two\"\n\"many\"\n"},
      {L"n = #b\ncase n of\n(\n  #a: print \"A\"\n  #b: print \"B\"\n)", L"\"B\"\n"},
      {L"x = 15\ncase of (\n  (x < 10): print \"small\"\n  (x < 20): print \"medium\"\n  default: print \"large\"\n)",
       L"\"medium\"\n"},
      {L"print (case 5 of (1: #one))", L"undefined\n"},
      {L"case \"a\" of (\"A\": print 1; \"a\": print 2)", L"2\n"},
      {L"case 1 of (1 print 2)", L"1: -- Syntax error: at print, expected :"});
}

TEST_F(Language, LoopControl) {
  // continue inside collect drops that item: where removes 3, continue drops 4, giving #(1, 2, 5).
  // exit inside a function called from a loop is refused, so loop control does not cross a call.
  EXPECT_TABLE(
      {L"for i in 1 to 10 do (if i == 3 do exit; print i)", L"1\n2\n"},
      {L"for i in 1 to 4 do (if mod i 2 == 0 do continue; print i)", L"1\n3\n"},
      {L"r = for i in 1 to 10 do (if i == 4 do exit with i * 100)\nprint r", L"400\n"},
      {L"print (for i in 1 to 5 where i != 3 collect (if i == 4 do continue; i))", L"#(1, 2, 5)\n"},
      {L"n = 0; while true do (n += 1; if n > 4 do exit); print n", L"5\n"},
      {L"n = 0; do (n += 1; if n < 3 do continue; exit) while true; print n", L"3\n"},
      {L"for x in #(1, 2, 3) do (if x == 2 do exit; print x)", L"1\n"},
      {L"fn f = exit\nfor i in 1 to 2 do f()", L"1: -- Runtime error: exit outside a loop"},
      {L"continue", L"1: -- Runtime error: continue outside a loop"});
}

TEST_F(Language, Contexts) {
  // Accepted contexts simply run their body and print. The local coordinate system and animate on
  // are refused as runtime errors, while unknown words are syntax errors.
  EXPECT_TABLE(
      {L"with undo off (print 1)", L"1\n"},
      {L"with undo \"Build\" on (print 2)", L"2\n"},
      {L"undo \"Build\" on print 3", L"3\n"},
      {L"undo off (print 4)", L"4\n"},
      {L"with redraw off, undo off (print 5)", L"5\n"},
      {L"with animate off print 6", L"6\n"},
      {L"at time 10 print 7", L"7\n"},
      {L"in coordsys world print 8", L"8\n"},
      {L"with quiet on print 9", L"9\n"},
      {L"in coordsys local print 1",
       L"1: -- Runtime error: in coordsys local is not supported: positions in bvnhost scripts are world positions"},
      {L"animate on print 1", L"1: -- Runtime error: animate on is not supported: bvnhost records no animation keys"},
      {L"with redraw maybe print 1", L"1: -- Syntax error: at maybe, expected on or off"},
      {L"with colour on print 1", L"1: -- Syntax error: at colour, expected undo, redraw, animate, quiet, time or coordsys after with"});
}

TEST_F(Language, StringStreams) {
  // format writes "a=1" with no newline and print appends "2\n", so the stream holds "a=12\n".
  EXPECT_TABLE(
      {L"ss = stringStream \"\"\nformat \"a=%\" 1 to:ss\nprint 2 to:ss\nprint (ss as string)", L"\"a=12\\n\"\n"},
      {L"ss = stringStream \"x\"; print ss", L"StringStream:\"x\"\n"},
      {L"print 1 to:5", L"1: -- Type error: print to: requires StringStream, got: 5"});
}

TEST_F(Language, IntegersStayIntegers) {
  // 2^62 fits in 64 bits and stays exact, but 3^40 (about 1.2e19) passes the 64-bit maximum (about
  // 9.2e18) and becomes a float. 9007199254740993 + 2 is exact past 2^53, where a double would
  // round. abs binds tighter than minus: (abs -9223372036854775807) - 1 gives ...806. mod takes
  // the dividend's sign: mod -7 3 is -1.
  EXPECT_TABLE(
      {L"for i in 3000000000 to 3000000002 do print i", L"3000000000L\n3000000001L\n3000000002L\n"},
      {L"print (mod 9223372036854775807 3)", L"1\n"},
      {L"print (mod -7 3); print (mod 7.5 2)", L"-1\n1.5\n"},
      {L"print (abs 3000000001); print (abs -2147483648)", L"3000000001L\n2147483648L\n"},
      {L"print (9223372036854775807 > 9223372036854775806)", L"true\n"},
      {L"print (2 ^ 62); print (3 ^ 40)", L"4611686018427387904L\n1.21577e+19\n"},
      {L"print (9007199254740993 + 2)", L"9007199254740995L\n"},
      {L"print (\"9007199254740993\" as integer64)", L"9007199254740993L\n"},
      {L"for i in 9223372036854775806 to 9223372036854775807 do print i",
       L"9223372036854775806L\n9223372036854775807L\n"},
      {L"print (abs -9223372036854775807 - 1)", L"9223372036854775806L\n"});
}

TEST_F(Language, TextFunctions) {
  // Positions count from 1. substring "facade" 2 3 takes three characters from the second, "aca";
  // a length of -1 runs to the end; a start past the end gives "". findString gives 5 for "_" in
  // "Wall_01".
  EXPECT_TABLE(
      {L"print (substring \"facade\" 2 3); print (substring \"facade\" 3 -1); print (substring \"ab\" 5 1)",
       L"\"aca\"\n\"cade\"\n\"\"\n"},
      {L"print (filterString \"a,b;;c\" \",;\")", L"#(\"a\", \"b\", \"c\")\n"},
      {L"print (filterString \"a,,b\" \",\" splitEmptyTokens:true)", L"#(\"a\", \"\", \"b\")\n"},
      {L"print (findString \"Wall_01\" \"_\"); print (findString \"abc\" \"x\")", L"5\nundefined\n"},
      {L"print (matchPattern \"Wall_01.obj\" pattern:\"wall*.OBJ\")", L"true\n"},
      {L"print (matchPattern \"Wall\" pattern:\"w?ll\" ignoreCase:false)", L"false\n"},
      {L"print (replace \"Box001\" 1 3 \"Wall\")", L"\"Wall001\"\n"},
      {L"print (substituteString \"a-b-c\" \"-\" \"+\")", L"\"a+b+c\"\n"},
      {L"print (toUpper \"abc\"); print (toLower \"ABC\")", L"\"ABC\"\n\"abc\"\n"},
      {L"print (trimLeft \"  x \"); print (trimRight \"  x \"); print (trimRight \"x--\" \"-\")",
       L"\"x \"\n\"  x\"\n\"x\"\n"},
      {L"print (formattedPrint 3.14159 format:\"8.3f\"); print (formattedPrint 42 format:\"05d\")",
       L"\"   3.142\"\n\"00042\"\n"},
      {L"formattedPrint 1 format:\"%n\"",
       L"1: -- Runtime error: formattedPrint: format must be flags, width, precision and one conversion, got: \"%n\""},
      {L"substring \"a\" 0 1", L"1: -- Runtime error: substring start must be 1 or more, got: 0"});
}

TEST_F(Language, ArrayAndNumberFunctions) {
  // makeUniqueArray treats #a and #A as one name and keeps the first. seed 7 before each random
  // makes both draws equal.
  EXPECT_TABLE(
      {L"a = #(3, 1, 2); sort a; print a", L"#(1, 2, 3)\n"},
      {L"a = #(\"b\", \"a\"); print (sort a)", L"#(\"a\", \"b\")\n"},
      {L"print (join #(1) #(2, 3))", L"#(1, 2, 3)\n"},
      {L"print (makeUniqueArray #(1, 2, 1, #a, #A))", L"#(1, 2, #a)\n"},
      {L"print (amin #(4, 2, 8)); print (amax 4 2 8); print (amax #())", L"2\n8\nundefined\n"},
      {L"a = #(1, #(2)); b = deepCopy a; b[2][1] = 9; print a; print b", L"#(1, #(2))\n#(1, #(9))\n"},
      {L"a = #(1, 3); insertItem 2 a 2; print a", L"#(1, 2, 3)\n"},
      {L"seed 7; a = random 1 6; seed 7; print (a == random 1 6)", L"true\n"},
      {L"r = random 1.0 2.0; print (r >= 1.0 and r <= 2.0)", L"true\n"},
      {L"t = timeStamp(); print (timeStamp() >= t)", L"true\n"},
      {L"sort #(1, \"a\")", L"1: -- Runtime error: No \"<\" function for \"a\""});
}

TEST_F(Language, FileFunctions) {
  namespace fs = std::filesystem;
  // The process id in the folder name keeps concurrent test runs apart.
  fs::path dir = fs::temp_directory_path() / ("listener_files_" + std::to_string(::getpid()));
  fs::create_directories(dir / "models");
  std::ofstream(dir / "models" / "b.obj") << "v 0 0 0\n";
  std::ofstream(dir / "models" / "a.OBJ") << "v 0 0 0\n";
  std::ofstream(dir / "models" / "notes.txt") << "x\n";
  listener::SetScriptOutputFolder(dir.string());
  std::wstring d = utf8_to_wide(dir.string());
  // getFiles returns a before b although b was made first, and it matches a.OBJ against *.obj. A
  // second copyFile onto an existing file returns false. makeDir returns true for a folder that
  // already exists, and false for a nested path without all:true.
  EXPECT_TABLE(
      {L"print (getFilenameFile \"C:\\\\work\\\\wall.01.obj\"); print (getFilenamePath \"C:\\\\work\\\\wall.obj\"); "
       L"print (getFilenameType \"a/b/wall.obj\")",
       L"\"wall.01\"\n\"C:\\\\work\\\\\"\n\".obj\"\n"},
      {L"for f in getFiles \"models/*.obj\" do print (getFilenameFile f)", L"\"a\"\n\"b\"\n"},
      {L"print (makeDir \"out/x\" all:true); print (doesFileExist \"out/x\")", L"true\ntrue\n"},
      {L"print (copyFile \"models/b.obj\" \"out/x/c.obj\"); print (copyFile \"models/b.obj\" \"out/x/c.obj\")",
       L"true\nfalse\n"},
      {L"print (renameFile \"out/x/c.obj\" \"out/x/d.obj\"); print (getFiles \"out/x/*\").count", L"true\n1\n"},
      {L"print (deleteFile \"out/x/d.obj\"); print (deleteFile \"out/x/d.obj\")", L"true\nfalse\n"},
      {L"print (makeDir \"out\"); print (makeDir \"out/a/b\")", L"true\nfalse\n"});
  // The absolute path is passed as an @ string so its separators are taken as written. trimRight
  // removes the trailing slash before getFilenameFile takes the last part.
  EXPECT_EQ(Run(L"for d in getDirectories @\"" + d + L"/*\" do print (getFilenameFile (trimRight d \"/\"))"),
            L"\"models\"\n\"out\"\n");
  // Resets the output folder so later tests do not resolve paths into the folder removed next.
  listener::SetScriptOutputFolder(".");
  fs::remove_all(dir);
  (void)d;
}

// Each chain has 30000 operators. With " - 1" the value goes 1, 0, ... down to 1 - 30000 = -29999.
// Evaluating such chains, and freeing their trees, must not use one stack frame per operator.
TEST(ListenerLimits, DeepChainsEvaluateAndFreeWithoutRecursion) {
  StringStream out;
  Interpreter interp(&out);
  struct {
    std::wstring link;
    std::wstring expect;
  } chains[] = {
      {L" + 1", L"30001"},   {L" - 1", L"-29999"},          {L" * 1", L"1"},
      {L" and true", L"true"}, {L" or false", L"true"},      {L" as string", L"\"1\""},
  };
  for (const auto& c : chains) {
    // The logical chains need a boolean first operand; the others start from 1.
    std::wstring first = c.link == L" and true" || c.link == L" or false" ? L"true" : L"1";
    std::wstring text = L"print (" + first;
    for (int i = 0; i < 30000; ++i) text += c.link;
    text += L")";
    out.clear();
    interp.Evaluate(text);
    std::wstring expect = c.expect;
    if (c.link == L" and true" || c.link == L" or false") expect = L"true";
    EXPECT_EQ(out.str(), expect + L"\n") << testing::PrintToString(c.link);
  }
  // a[1] holds a itself, so every one of the 30000 indexes yields a again, and the chain can run
  // its full length.
  std::wstring index = L"a = #(1); a[1] = a; x = a";
  for (int i = 0; i < 30000; ++i) index += L"[1]";
  EXPECT_NO_THROW(interp.Evaluate(index));
  std::wstring props = L"struct Link (next)\nn = Link(); n.next = n; x = n";
  for (int i = 0; i < 30000; ++i) props += L".next";
  EXPECT_NO_THROW(interp.Evaluate(props));
  // A tree that is never run is still freed without recursion.
  std::wstring never = L"if false do x = 1";
  // Exactly kMaxChain operators are accepted; the next test adds one more and is refused. Because
  // the if is false, the tree is built and freed without ever being evaluated.
  for (int i = 0; i < listener::kMaxChain; ++i) never += L"+1";
  EXPECT_NO_THROW(interp.Evaluate(never));
}

TEST(ListenerLimits, DeepStructChainsPrintWithoutRecursingToTheEnd) {
  StringStream out;
  Interpreter interp(&out);
  // 100000 nested nodes. Converting them to a string must stop long before the innermost, as the
  // 1000-character check confirms.
  interp.Evaluate(L"struct Node (next)\nk = Node()\nfor i in 1 to 100000 do k = Node next:k\ns = k as string");
  interp.Evaluate(L"print (s.count < 1000)");
  EXPECT_EQ(out.str(), L"true\n");
}

TEST(ListenerLimits, RefusesChainsPastTheStatedLimitWithASyntaxError) {
  std::wstring text = L"x = 1";
  // Using <= gives kMaxChain + 1 operators, one more than the parser allows.
  for (int i = 0; i <= listener::kMaxChain; ++i) text += L"+1";
  try {
    listener::Parse(text);
    FAIL() << "no error";
  } catch (const listener::SyntaxError& e) {
    EXPECT_EQ(e.message, L"-- Syntax error: at +, expected a shorter expression (more than 100000 chained operators)");
  }
}

TEST(ListenerLimits, NulByteIsRefusedNamingItsLine) {
  StringStream out, err;
  Interpreter interp(&out);
  std::wstring text = L"print 1\nprint 2\nprint \"a";
  text += L'\0';
  text += L"b\"\nprint 4";
  // Run takes a file name for error messages and returns false on failure, writing the error to
  // err rather than throwing.
  EXPECT_FALSE(interp.Run(text, L"s.ms", &err));
  EXPECT_EQ(out.str(), L"");  // nothing ran
  EXPECT_EQ(err.str(), L"s.ms:3: -- Syntax error: NUL byte (\\0) in the script; a script is text\n");
}

TEST(ListenerLimits, InterruptStopsTheRunAndIsNotCaught) {
  StringStream out;
  Interpreter interp(&out);
  // Requests an interrupt from inside the script when n reaches 5, as Ctrl+C would, and returns
  // &ok so the call itself succeeds.
  interp.AddBuiltin(L"pressCtrlC", [](Value**, int) -> Value* {
    Interpreter::RequestInterrupt();
    return &ok;
  });
  try {
    interp.Evaluate(L"n = 0\ntry (while true do (n += 1; if n == 5 do pressCtrlC())) catch (print \"caught\")");
    FAIL() << "not interrupted";
  } catch (const ScriptFailure& f) {
    EXPECT_EQ(f.message, L"** interrupted **");
    EXPECT_EQ(f.kind, ScriptFailure::Kind::Interrupt);
  }
  // Empty because the script's catch never ran: an interrupt passes through try.
  EXPECT_EQ(out.str(), L"");
  // The pending flag is cleared once the interrupt has ended the run, so the next Evaluate is not
  // stopped at once.
  EXPECT_FALSE(Interpreter::InterruptPending());
  interp.Evaluate(L"print n");  // the listener is usable again and kept its variables
  EXPECT_EQ(out.str(), L"5\n");
}

TEST(ListenerLimits, DecodesEveryByteOfAScript) {
  std::string bytes = "a\xff" "b\xc3\xa4" "c";
  bytes += '\0';
  bytes += "d\xe2\x82";
  // Invalid or incomplete UTF-8 becomes U+FFFD, one per byte, so the two bytes cut off at the end
  // give two. The NUL is kept as a character and left for the parser to refuse.
  EXPECT_EQ(listener::DecodeScriptText(bytes), std::wstring(L"a\uFFFDb\u00E4c") + L'\0' + L"d\uFFFD\uFFFD");
}

}  // namespace

namespace {

// The process's address space now, from /proc (bytes).
size_t AddressSpaceInUse() {
  // Reads lines of the form "Key: value kB" and keeps only VmSize, converted to bytes. It returns
  // 0 when that key is missing.
  std::ifstream status("/proc/self/status");
  std::string key;
  size_t kb = 0;
  while (status >> key) {
    if (key == "VmSize:") {
      status >> kb;
      break;
    }
    // Skips the rest of any other key's line, so the next read is the next key.
    status.ignore(1 << 20, '\n');
  }
  return kb * 1024;
}

// Runs in a child with at most `extra` bytes of address space beyond what it
// uses now; exits 0 when every step held.
void UnderMemoryLimit(size_t extra, const std::function<int()>& body) {
  // The limit is set inside the child that EXPECT_EXIT starts, so the test runner itself is never
  // limited. Exiting with body's result makes that number the child's exit code.
  rlimit limit{};
  limit.rlim_cur = limit.rlim_max = AddressSpaceInUse() + extra;
  setrlimit(RLIMIT_AS, &limit);
  std::exit(body());
}

// The address sanitizer's allocator reserves its shadow outside any address-space
// limit and ends the process where the host's would throw std::bad_alloc, so running
// out of memory cannot be tried under it.
class ListenerMemory : public ::testing::Test {
 protected:
  // Skips every test of this fixture when built with the address sanitizer.
  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "memory exhaustion is not tried under the address sanitizer";
#endif
  }
};

TEST_F(ListenerMemory, ExhaustionFreesTheStatementAndKeepsTheListenerUsable) {
  // Each early return gives a distinct code, so a failing exit code tells which check broke.
  EXPECT_EXIT(UnderMemoryLimit(256u << 20, [] {
                StringStream out;
                Interpreter interp(&out);
                interp.Evaluate(L"kept = #(1, 2, 3)");
                try {
                  interp.Evaluate(L"x = 1\nx = for i in 1 to 1000000000 collect i");
                  return 1;
                } catch (const ScriptFailure& f) {
                  if (f.message != L"-- Runtime error: out of memory" || f.line != 2) return 2;
                  if (f.kind != ScriptFailure::Kind::OutOfMemory) return 3;
                }
                // try does not hold on to an exhausted statement either.
                try {
                  // Out of memory passes through try just as an interrupt does, so "caught" is
                  // never printed.
                  interp.Evaluate(L"try (y = for i in 1 to 1000000000 collect #(i)) catch (print \"caught\")");
                  return 4;
                } catch (const ScriptFailure& f) {
                  if (f.kind != ScriptFailure::Kind::OutOfMemory) return 5;
                }
                // kept, made before both failures, and x still hold their values, so the
                // interpreter is usable after running out of memory.
                interp.Evaluate(L"print kept; print x");
                return out.str() == L"#(1, 2, 3)\n1\n" ? 0 : 6;
              }),
              ::testing::ExitedWithCode(0), "");
}

TEST_F(ListenerMemory, AStatementThatCannotBeReadForWantOfMemoryIsAnError) {
  EXPECT_EXIT(UnderMemoryLimit(256u << 20, [] {
                StringStream out;
                Interpreter interp(&out);
                // hog() keeps all the memory there is but a little, as a statement that
                // holds a large result does; the chain on the next line then cannot be read.
                static std::vector<void*> held;
                // Reserving the vector first means push_back inside hog never allocates, so only
                // the malloc calls use up memory.
                held.reserve(1 << 16);
                interp.AddBuiltin(L"hog", [](Value**, int) -> Value* {
                  // Takes 64 KB blocks until malloc fails or 65536 are held, then frees four (256
                  // KB) so there is a little room left.
                  while (held.size() < held.capacity()) {
                    void* p = std::malloc(64 << 10);
                    if (!p) break;
                    held.push_back(p);
                  }
                  for (int i = 0; i < 4 && !held.empty(); ++i) {
                    std::free(held.back());
                    held.pop_back();
                  }
                  return &ok;
                });
                std::wstring text = L"kept = 5\nhog()\nx = 1";
                for (int i = 0; i < 100000; ++i) text += L"+1";
                try {
                  interp.Evaluate(text);
                  return 1;
                } catch (const ScriptFailure& f) {
                  if (f.kind != ScriptFailure::Kind::OutOfMemory || f.line != 3) return 2;
                } catch (const std::bad_alloc&) {
                  return 3;
                }
                // Frees the held blocks so the last statement has memory to run.
                for (void* p : held) std::free(p);
                held.clear();
                interp.Evaluate(L"print kept");
                return out.str() == L"5\n" ? 0 : 4;
              }),
              ::testing::ExitedWithCode(0), "");
}

TEST_F(ListenerMemory, ParsingTakesMemoryInProportionToTheText) {
  // 6 MB of "x = 1" lines: the text itself (four bytes a character) fits in
  // the limit, the syntax tree of every line at once (850 MB) would not.
  EXPECT_EXIT(UnderMemoryLimit(150u << 20, [] {
                StringStream out;
                Interpreter interp(&out);
                std::wstring text;
                text.reserve((6u << 20) + 16);
                // 1<<20 lines of six characters each, 6 MiB of characters, reserved up front so
                // building the text does not grow it while the limit is in force.
                for (int i = 0; i < 1 << 20; ++i) text += L"x = 1\n";
                text += L"print x";
                try {
                  interp.Evaluate(text);
                } catch (const ScriptFailure& f) {
                  // Writes the failure to standard error so a failing run shows why; only the exit
                  // code is checked.
                  fprintf(stderr, "%ls at %d\n", f.message.c_str(), f.line);
                  return 2;
                } catch (const std::bad_alloc&) {
                  return 3;
                }
                return out.str() == L"1\n" ? 0 : 1;
              }),
              ::testing::ExitedWithCode(0), "");
}

}  // namespace

namespace {

// Does nothing when undone or redone; it exists only so each record can be counted.
struct CountingRestore : RestoreObj {
  void Restore(int) override {}
  void Redo() override {}
};

TEST(ListenerUndo, AnUndoBlockIsOneRecordAndUndoOffKeepsNone) {
  StringStream out;
  Interpreter interp(&out);
  interp.AddBuiltin(L"putRecord", [](Value**, int) -> Value* {
    // As a library class does for an action of its own.
    bool outer = !theHold.Holding();
    if (outer) theHold.Begin();
    theHold.Put(new CountingRestore());
    if (outer) theHold.Accept(L"Record");
    return &ok;
  });
  // theHold is global and outlives each test, so it is emptied before counting and again at the
  // end.
  theHold.ClearStacks();
  // Outside any undo block, each call makes its own record: 2.
  interp.Evaluate(L"putRecord(); putRecord()");
  EXPECT_EQ(theHold.UndoCount(), 2);
  // The three calls share one record, named by the block: 2 + 1 = 3.
  interp.Evaluate(L"undo \"Build row\" on (putRecord(); putRecord(); putRecord())");
  EXPECT_EQ(theHold.UndoCount(), 3);
  EXPECT_EQ(std::wstring(theHold.UndoName().data()), L"Build row");
  interp.Evaluate(L"with undo off (putRecord())");
  EXPECT_EQ(theHold.UndoCount(), 3);
  // A block that fails part way still closes its record.
  EXPECT_THROW(interp.Evaluate(L"undo \"Half\" on (putRecord(); 1/0)"), ScriptFailure);
  EXPECT_EQ(theHold.UndoCount(), 4);
  EXPECT_FALSE(theHold.Holding());
  theHold.ClearStacks();
}

}  // namespace
