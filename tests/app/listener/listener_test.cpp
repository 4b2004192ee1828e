// The listener's language, construct by construct: each case is a script and the
// text it prints, or the first error it stops with.
#include <gtest/gtest.h>
#include <map>
#include "listener/interpreter.h"
#include "listener/parser.h"

using listener::Interpreter;
using listener::ScriptFailure;

namespace {

// ---- a stand-in scene reached only through the runtime's extension points ----

struct FakeModifier : Value {
  // Value the fake modifier reports for numx until a script assigns it; get_property wraps it in a
  // new Float on each read, and set_property stores it through to_float.
  float numx = 1.0f;
  // Counts Update calls so a test can check, after its table has run, how many calls the script
  // made.
  int updates = 0;
  // Only numx is handled here; every other name goes to the base Value, which produces the
  // "Unknown property" errors the tables expect.
  Value* get_property(Name* prop) override {
    if (same_name(prop->to_string(), L"numx")) return new Float(numx);
    return Value::get_property(prop);
  }
  Value* set_property(Name* prop, Value* v) override {
    if (!same_name(prop->to_string(), L"numx")) return Value::set_property(prop, v);
    numx = v->to_float();
    return v;
  }
  // Update takes no arguments: check_arg_count raises the argument count error for any other count
  // before the counter moves, and a call that passes returns ok.
  Value* call_method(Name* method, Value** arg_list, int count) override {
    if (!same_name(method->to_string(), L"Update")) return Value::call_method(method, arg_list, count);
    check_arg_count(Update, 0, count);
    ++updates;
    return &ok;
  }
  void sprin1(CharStream* s) override { s->puts(L"K_Array:K_Array"); }
};

// Node the scripts reach as $Box001 or $, holding one position and an Array whose first item is
// the fake modifier.
struct FakeNode : Value {
  Point3 pos;
  Array* modifiers;
  // The modifier is appended here, so $Box001.modifiers[1] in a script is the FakeModifier passed
  // in.
  explicit FakeNode(FakeModifier* m) : modifiers(new Array()) { modifiers->append(m); }
  Value* get_property(Name* prop) override {
    if (same_name(prop->to_string(), L"pos")) return new Point3Value(pos);
    // The same Array is returned on each read, so assigning a property of an element changes the
    // modifier this node holds.
    if (same_name(prop->to_string(), L"modifiers")) return modifiers;
    return Value::get_property(prop);
  }
  Value* set_property(Name* prop, Value* v) override {
    if (!same_name(prop->to_string(), L"pos")) return Value::set_property(prop, v);
    pos = v->to_point3();
    return v;
  }
  // Reports the modifiers Array as a child so a collection that reaches the node also keeps the
  // array and the modifier inside it.
  void gc_trace(std::vector<Value*>& children) override { children.push_back(modifiers); }
  void sprin1(CharStream* s) override { s->puts(L"$Box:Box001"); }
};

// Rebuilt by each SetUp, so every test starts with numx 1, no updates and a zero position.
FakeModifier* the_modifier = nullptr;
FakeNode* the_node = nullptr;

// The resolver SetUp installs for $ paths: Box001, or an empty path as in $.modifiers, gives the
// fake node, and any other name gives undefined, which is why $Nothing prints undefined.
Value* ResolvePath(const MCHAR* path) {
  if (same_name(path, L"Box001") || path[0] == 0) return the_node;
  return &undefined;
}

// Echoes its arguments: positional ones in order, then key=value pairs.
Value* Probe(Value** arg_list, int count) {
  std::wstring text;
  // Number of positional arguments; the keyword loop starts one past it, skipping the slot at that
  // index, and reads name and value in pairs. For echo 1 map:false this is 1, and arg_list[2],
  // arg_list[3] give "1 map=false ".
  int positional = _count_with_keys(arg_list, count);
  for (int i = 0; i < positional; ++i) text += sprin1_string(arg_list[i]) + L" ";
  for (int i = positional + 1; i + 1 < count; i += 2)
    text += sprint_string(arg_list[i]) + L"=" + sprin1_string(arg_list[i + 1]) + L" ";
  return new String(text);
}

// Wants exactly one positional argument while allowing keywords: tst.strict 1 key:2 returns 1,
// while tst.strict 1 2 and tst.strict() raise the argument count error.
Value* Strict(Value** arg_list, int count) {
  check_arg_count_with_keys(tst.strict, 1, count);
  return arg_list[0];
}

// Registered under the tst prefix, so scripts call these as tst.probe and tst.strict, in any
// letter case.
Primitive probe_primitive(L"probe", L"tst", Probe);
Primitive strict_primitive(L"strict", L"tst", Strict);

class Listener : public ::testing::Test {
 protected:
  // Order matters: the modifier must exist before the node that holds it, and both must be
  // registered and resolvable before any script runs.
  void SetUp() override {
    the_modifier = new FakeModifier();
    the_node = new FakeNode(the_modifier);
    RegisterGlobalValue(L"fakeSceneNode", the_node);  // keeps the scene alive across collections
    SetNodePathResolver(ResolvePath);
    RegisterGlobalFunction(L"echo", Probe);
    interp.set_collect_always(true);  // any value the evaluator forgets to root gets freed
  }
  // Undoes each registration SetUp made so the next test can register the same names again with
  // new objects.
  void TearDown() override {
    SetNodePathResolver(nullptr);
    UnregisterGlobal(L"fakeSceneNode");
    UnregisterGlobal(L"echo");
  }

  // What the script prints, or its first error as "line: message".
  std::wstring Run(const std::wstring& script) {
    // Cleared on each call, so a table row compares only the text its own script printed.
    out.clear();
    try {
      interp.Evaluate(script);
      return out.str();
    } catch (const ScriptFailure& f) {
      // Text printed before the failure is kept in front of the error, as in "1\n2: -- Runtime
      // error: ...".
      return out.str() + std::to_wstring(f.line) + L": " + f.message;
    }
  }

  StringStream out;
  // Declared after out, so out is constructed before interp is handed its address.
  Interpreter interp{&out};
};

// One table row: a script and the exact text Run must return for it.
struct Case {
  const wchar_t* script;
  const wchar_t* printed;
};


// Expands to a loop over the rows; each failed EXPECT_EQ also prints the script so the row can be
// found.
#define EXPECT_TABLE(...)                                                     \
  for (const Case& c : std::initializer_list<Case>{__VA_ARGS__})              \
  EXPECT_EQ(Run(c.script), c.printed) << "script: " << testing::PrintToString(std::wstring(c.script))

TEST_F(Listener, Literals) {
  EXPECT_TABLE(
      {L"print 42", L"42\n"},
      {L"print -7", L"-7\n"},
      {L"print 0x1F", L"31\n"},
      {L"print 3000000000", L"3000000000L\n"},
      {L"print 2.5", L"2.5\n"},
      {L"print .5e1", L"5.0\n"},
      {L"print \"a\\tb\\\"c\\\\\"", L"\"a\\tb\\\"c\\\\\"\n"},
      {L"print @\"C:\\temp\\x\"", L"\"C:\\\\temp\\\\x\"\n"},
      {L"print #corner", L"#corner\n"},
      {L"print true; print FALSE; print undefined; print ok", L"true\nfalse\nundefined\nOK\n"},
      {L"print #(1, 2.5, \"s\", #(#n))", L"#(1, 2.5, \"s\", #(#n))\n"},
      {L"print #()", L"#()\n"},
      {L"print #{1..3, 5, 9}", L"#{1..3, 5, 9}\n"},
      {L"print #{}", L"#{}\n"},
      {L"print [1, 2.5]", L"[1,2.5]\n"},
      {L"print [1, 2, -3]", L"[1,2,-3]\n"},
      {L"print (matrix3 [1,0,0] [0,1,0] [0,0,1] [10,20,30])",
       L"(matrix3 [1,0,0] [0,1,0] [0,0,1] [10,20,30])\n"},
      {L"print (matrix3 1)", L"(matrix3 [1,0,0] [0,1,0] [0,0,1] [0,0,0])\n"});
}

// Rows share one interpreter, so a variable set in an earlier row stays visible in later ones.
TEST_F(Listener, VariablesAndAssignment) {
  EXPECT_TABLE(
      {L"x = 5\nprint x", L"5\n"},
      {L"X = 5; print x", L"5\n"},  // names ignore case
      {L"a = b = 3; print (a + b)", L"6\n"},
      {L"n = 1; n += 2; n *= 5; n -= 1; n /= 2; print n", L"7\n"},
      {L"arr = #(1, 2); arr[2] = 9; arr[4] = 1; print arr", L"#(1, 9, undefined, 1)\n"},
      {L"p = [1, 2, 3]; p.z = 7; print p; print p.x", L"[1,2,7]\n1.0\n"},
      {L"m = matrix3 1; m.pos = [1,2,3]; m.pos.z = 9; print m.row4", L"[1,2,9]\n"},
      {L"(local t = 5; print t)\nprint t", L"5\n2: -- Runtime error: Unknown name: \"t\""},
      {L"(global g = 5)\nprint g", L"5\n"});
}

TEST_F(Listener, Operators) {
  EXPECT_TABLE(
      {L"print (1 + 2 * 3)", L"7\n"},
      {L"print ((1 + 2) * 3)", L"9\n"},
      {L"print (7 / 2)", L"3\n"},
      {L"print (7 / 2.0)", L"3.5\n"},
      {L"print (2 ^ 10)", L"1024\n"},
      {L"print (-2 - -3)", L"1\n"},
      {L"print ([1,2,3] + [1,1,1] * 2)", L"[3,4,5]\n"},
      {L"print ([1,0,0] * (matrix3 [0,1,0] [-1,0,0] [0,0,1] [5,0,0]))", L"[5,1,0]\n"},
      {L"print (\"ab\" + \"cd\")", L"\"abcd\"\n"},
      {L"print (1 == 1.0); print (#a == #A); print (\"a\" != \"a\")", L"true\ntrue\nfalse\n"},
      {L"print (2 < 3 and 3 <= 3); print (not (1 > 2) or false)", L"true\ntrue\n"},
      {L"print (12 as string); print (\"12\" as integer); print (\"x\" as float)", L"\"12\"\n12\nundefined\n"},
      {L"print (#{1,3} as array)", L"#(1, 3)\n"},
      {L"print -[1, -2, 3]; print -2.5; print (-\"a\")", L"[-1,2,-3]\n-2.5\n1: -- Runtime error: No \"-\" function for \"a\""},
      {L"print (1 / 0)", L"1: -- Runtime error: Divide by zero"},
      {L"print (2147483647 * 2147483647 * 4)", L"1: -- Runtime error: Integer overflow"},
      {L"print (1 + \"a\")", L"1: -- Runtime error: No \"+\" function for 1"},
      {L"print (\"a\" + 1)", L"1: -- Unable to convert: 1 to type: String"});
}

// echo and tst.probe both run Probe, so these rows show how the parser splits a call into
// positional and keyword arguments.
TEST_F(Listener, CallsPassPositionalAndKeywordArguments) {
  EXPECT_TABLE(
      {L"print (echo 1 \"two\" #three)", L"\"1 \\\"two\\\" #three \"\n"},
      {L"print (echo [1,2,3] map:false width:-5 pos:[0,0,10])", L"\"[1,2,3] map=false width=-5 pos=[0,0,10] \"\n"},
      {L"print (tst.probe $Box001 map:false)", L"\"$Box:Box001 map=false \"\n"},
      {L"print (TST.PROBE 1)", L"\"1 \"\n"},
      // a call takes operands only: print a + b prints a
      {L"x = print 1 + 1; print x", L"1\n2\n"},
      {L"arr = #(5, 6); print arr[2]", L"6\n"},
      {L"print (echo())", L"\"\"\n"},
      {L"print (tst.strict 1 key:2)", L"1\n"},
      {L"print (echo on:true for:1)", L"\"on=true for=1 \"\n"},  // any word names a keyword
      {L"tst.strict 1 2", L"1: -- Argument count error: tst.strict wanted 1, got 2"},
      {L"print (sin 90); print (abs -3); print (mod 7 3); print (sqrt 16)", L"1.0\n3\n1\n4.0\n"});
}

// These rows change the shared fake node, so later rows see positions set by earlier ones, such as
// [0,0,10] before the x assignment.
TEST_F(Listener, ScenePropertiesThroughExtensionHooks) {
  EXPECT_TABLE(
      {L"$Box001.pos = [0,0,10]; print $Box001.pos", L"[0,0,10]\n"},
      {L"$Box001.pos.x = 4; print $Box001.pos", L"[4,0,10]\n"},
      {L"$Box001.modifiers[1].numx = 2.5; print $Box001.modifiers[1].numx", L"2.5\n"},
      {L"b = $Box001; b.pos = [1,2,3]; print b.pos", L"[1,2,3]\n"},
      {L"$.modifiers[1].Update(); $.modifiers[1].Update()", L""},
      {L"print $Nothing", L"undefined\n"},
      {L"$Box001.height = 3", L"1: -- Unknown property: \"height\" in $Box:Box001"},
      {L"$Nothing.pos = [0,0,0]", L"1: -- Unknown property: \"pos\" in undefined"});
  // Two comes from the row that calls Update twice through $; no other row in this test calls it.
  EXPECT_EQ(the_modifier->updates, 2);
}

TEST_F(Listener, HostGlobalsAreAssignedThroughTheirAccessors) {
  // Static so the captureless lambdas below can read and write it.
  static int frame = 0;
  RegisterGlobalAccessor(L"sliderTime", [] { return new Integer(frame); },
                         [](Value* v) { frame = v->to_int(); return v; });
  EXPECT_EQ(Run(L"sliderTime = 25; print sliderTime"), L"25\n");
  EXPECT_EQ(frame, 25);
  // The local assignment inside the parentheses leaves the host value at 25, and the global
  // accessor still serves the print.
  EXPECT_EQ(Run(L"(local sliderTime = 3); print sliderTime"), L"25\n");  // a local shadows, the host keeps its own
  UnregisterGlobal(L"sliderTime");
}

TEST_F(Listener, Conditionals) {
  EXPECT_TABLE(
      {L"if 1 < 2 then print \"yes\" else print \"no\"", L"\"yes\"\n"},
      {L"if 1 > 2 then print \"yes\" else print \"no\"", L"\"no\"\n"},
      {L"x = if false then 1; print x", L"undefined\n"},
      {L"if true do print 1", L"1\n"},
      {L"if 1 > 2 then\n  print 1\nelse\n  print 2", L"2\n"},
      {L"y = if true then 1 else 2\nprint y", L"1\n"},
      {L"if 1 then print 1", L"1: -- Unable to convert: 1 to type: BooleanClass"});
}

TEST_F(Listener, Loops) {
  EXPECT_TABLE(
      {L"for i in 1 to 3 do print i", L"1\n2\n3\n"},
      {L"for i = 10 to 1 by -4 do print i", L"10\n6\n2\n"},
      {L"for i in 0 to 1 by 0.25 do format \"% \" i", L"0.0 0.25 0.5 0.75 1.0 "},
      {L"for i in 3 to 1 do print i", L""},
      {L"for x in #(#a, \"b\") do print x", L"#a\n\"b\"\n"},
      {L"for i in #{2, 4} do print i", L"2\n4\n"},
      {L"for c in \"ab\" do print c", L"\"a\"\n\"b\"\n"},
      {L"print (for i in 1 to 6 where mod i 2 == 0 collect i * i)", L"#(4, 16, 36)\n"},
      {L"n = 0; while n < 3 do n += 1; print n", L"3\n"},
      {L"n = 0; do n += 2 while n < 5; print n", L"6\n"},
      {L"for i in 1 to 3 by 0 do print i", L"1: -- Runtime error: for loop step must not be zero"},
      {L"for i in 5 do print i", L"1: -- Unknown property: \"count\" in 5"});
}

TEST_F(Listener, BlocksAndComments) {
  EXPECT_TABLE(
      {L"(\n  a = 1\n  b = 2\n  print (a + b)\n)", L"3\n"},
      {L"x = (1; 2; 3); print x", L"3\n"},
      {L"print 1 -- a comment\n-- another\nprint 2", L"1\n2\n"},
      {L"print /* inline */ 1\n/* across\nlines */ print 2", L"1\n2\n"},
      {L"print \\\n  5", L"5\n"});
}

TEST_F(Listener, PrintAndFormat) {
  EXPECT_TABLE(
      {L"format \"% and %\\n\" 1 \"two\"", L"1 and two\n"},
      {L"format \"100\\% of %\\n\" #all", L"100% of all\n"},
      {L"format \"%\" [1,2,3]", L"[1,2,3]"},
      {L"s = \"50\\%\"; print s", L"\"50%\"\n"},
      {L"x = print \"s\"; print x", L"\"s\"\n\"s\"\n"},
      {L"format \"% %\" 1", L"1: -- Runtime error: format: more % than arguments in \"% %\""},
      {L"print 1 2", L"1: -- Argument count error: print wanted 1, got 2"});
}

// Each row checks that earlier lines run and print, then the script stops at the first error and
// reports its line.
TEST_F(Listener, ErrorsNameTheirLineAndStopTheScript) {
  EXPECT_TABLE(
      {L"print 1\nnoSuchThing 2\nprint 3", L"1\n2: -- Runtime error: Unknown name: \"noSuchThing\""},
      {L"print 1\n\n  print (1 +)\nprint 2", L"3: -- Syntax error: at ), expected <factor>"},
      {L"x = \"open", L"1: -- Syntax error: unterminated string"},
      {L"/* never closed\nprint 1", L"1: -- Syntax error: unterminated comment /* ... */"},
      {L"print [1,2,3,4]", L"1: -- Syntax error: at [, expected [x,y] or [x,y,z]"},
      {L"print 1 ? 2", L"1: -- Syntax error: unexpected character '?'"},
      {L"5 = 3", L"1: -- Syntax error: at =, expected <end of expression> (only variables, properties and elements can be assigned)"},
      {L"arr = #(1)\narr[0]", L"2: -- Runtime error: Array index must be positive number, got: 0"},
      {L"(\n  x = 1\n  x.foo\n)", L"3: -- Unknown property: \"foo\" in 1"},
      {L"5 6", L"1: -- Type error: Call needs function or class, got: 5"},
      {L"print #{0}", L"1: -- Runtime error: bit array items must be positive ranges, got: 0"},
      {L"print 99999999999999999999", L"1: -- Syntax error: number too large: 99999999999999999999"},
      {L"rollout r \"R\" ()", L"1: -- Syntax error: \"rollout\" is not part of the listener's language"},
      {L"x = 1\nmacroScript m ()", L"2: -- Syntax error: \"macroScript\" is not part of the listener's language"},
      {L"print 1.2.3", L"1: -- Syntax error: at 1.2.., bad number"},
      {L"x = 5; print (x -1)", L"1: -- Type error: Call needs function or class, got: 5"},
      {L"x = 5; print (x - 1); print (x-1)", L"4\n4\n"});
}

TEST_F(Listener, RunReportsTheFirstErrorWithTheSourceName) {
  StringStream err;
  // Run returns true on success and false on the first error, writing that error prefixed with the
  // source name and line to the given stream.
  EXPECT_TRUE(interp.Run(L"print 1", L"ok.ms", &err));
  EXPECT_FALSE(interp.Run(L"print 1\ntst.strict()", L"demo.ms", &err));
  EXPECT_EQ(err.str(), L"demo.ms:2: -- Argument count error: tst.strict wanted 1, got 0\n");
}

TEST_F(Listener, VariablesPersistBetweenEvaluationsAndSurviveCollection) {
  interp.Evaluate(L"keep = #(1, #(2, 3))");
  // Live object count once keep is assigned; the loop below creates thousands of arrays, and the
  // bound of 100 extra shows that collect_always frees them while the loop runs.
  size_t before = Collector::live_count();
  interp.Evaluate(L"for i in 1 to 2000 do (tmp = #(i, i))");
  EXPECT_LT(Collector::live_count(), before + 100);  // loop garbage is collected as it runs
  EXPECT_EQ(Run(L"print keep"), L"#(1, #(2, 3))\n");
  // Looking up KEEP in capitals finds keep, since names ignore case.
  EXPECT_EQ(sprin1_string(interp.GetVariable(L"KEEP")), L"#(1, #(2, 3))");
}

TEST_F(Listener, HostFunctionsMayRunNestedScripts) {
  Interpreter* self = &interp;
  // self is captured so the host function can run a second Evaluate on the same interpreter while
  // the outer call is still evaluating its arguments.
  RegisterGlobalFunction(L"runNested", [self](Value** a, int n) -> Value* {
    return self->Evaluate(a[0]->to_string());
  });
  // The outer call's other arguments must survive the nested run's collections.
  EXPECT_EQ(Run(L"print (echo #(1, 2) (runNested \"for i in 1 to 50 collect #(i)\") [3,4,5])"),
            L"\"#(1, 2) #(#(1), #(2), #(3), #(4), #(5), #(6), #(7), #(8), #(9), #(10), #(11), #(12), #(13), #(14), "
            L"#(15), #(16), #(17), #(18), #(19), #(20), #(21), #(22), #(23), #(24), #(25), #(26), #(27), #(28), #(29), "
            L"#(30), #(31), #(32), #(33), #(34), #(35), #(36), #(37), #(38), #(39), #(40), #(41), #(42), #(43), #(44), "
            L"#(45), #(46), #(47), #(48), #(49), #(50)) [3,4,5] \"\n");
  UnregisterGlobal(L"runNested");
}

// NeedsMoreInput returns true for open parentheses, unclosed arrays, strings and comments, a
// dangling operator, and a then or do with nothing after it; "print )" is false because more input
// cannot complete it.
TEST(ListenerParser, TellsAPromptWhenALineIsUnfinished) {
  struct {
    const wchar_t* text;
    bool more;
  } cases[] = {
      {L"print 1", false},      {L"(\n print 1", true}, {L"x = #(1,", true},  {L"if a then", true},
      {L"s = \"abc", true},     {L"/* note", true},      {L"x = 1 +", true},    {L"print )", false},
      {L"for i in 1 to 3 do", true},
  };
  for (const auto& c : cases) EXPECT_EQ(listener::NeedsMoreInput(c.text), c.more) << testing::PrintToString(std::wstring(c.text));
}

TEST(ListenerParser, RefusesNestingTooDeepForTheStack) {
  // 100000 open parentheses; the parser must raise a SyntaxError mentioning "less nesting" instead
  // of recursing that deep.
  std::wstring deep(100000, L'(');
  try {
    listener::Parse(deep);
    FAIL() << "no error";
  } catch (const listener::SyntaxError& e) {
    EXPECT_NE(e.message.find(L"less nesting"), std::wstring::npos);
  }
}

}  // namespace
