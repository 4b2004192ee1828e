// Primitive registry, argument conventions, global names, hooks and the collector.
#include <gtest/gtest.h>
#include "maxscript/maxscript.h"

namespace {

// Serves both test.echo and globalEcho, so its count errors always name test.echo. It wants
// exactly one positional argument, with keywords allowed after it, and returns that argument times
// the scale keyword, which defaults to 1: 5 with scale 3 gives 15.
Value* echo_positional_count(Value** arg_list, int count) {
  check_arg_count_with_keys(test.echo, 1, count);
  Value* scale = key_arg_or_default(scale, new Integer(1));
  return new Integer(arg_list[0]->to_int() * scale->to_int());
}

// check_arg_count allows no keywords, so a keyword marker and its pair count as arguments: the
// four-value array is reported as "got 4".
Value* strict_one(Value** arg_list, int count) {
  check_arg_count(test.strict, 1, count);
  return &ok;
}

// The name is given as a string literal, yet the error text reads the same as for the token form:
// "test.literal wanted 2".
Value* literal_name(Value** arg_list, int count) {
  check_arg_count(_M("test.literal"), 2, count);
  return &ok;
}

// These register while statics are built. The three under struct test form the members list
// checked below. The last has no struct and is looked up with a null struct name.
Primitive echo_primitive(L"echo", L"test", echo_positional_count);
Primitive strict_primitive(L"strict", L"test", strict_one);
Primitive literal_primitive(L"literal", L"test", literal_name);
Primitive global_primitive(L"globalEcho", echo_positional_count);

// Returns the message of the MAXScriptException thrown by f, or "<no error>" if f returns
// normally. Exceptions of any other type pass through.
template <typename F>
std::wstring error_of(F&& f) {
  try {
    f();
  } catch (const MAXScriptException& e) {
    return e.message();
  }
  return L"<no error>";
}

// Both the struct name and the member name match without regard to case, and an unknown member
// gives nullptr.
TEST(Primitives, RegisterAtLoadAndAreFoundWithoutRegardToCase) {
  EXPECT_EQ(Primitive::find(L"TEST", L"Echo"), &echo_primitive);
  EXPECT_EQ(Primitive::find(nullptr, L"globalecho"), &global_primitive);
  EXPECT_EQ(Primitive::find(L"test", L"missing"), nullptr);
  auto members = Primitive::members(L"test");
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members[0], &echo_primitive);
  EXPECT_EQ(sprin1_string(&echo_primitive), L"test.echo()");
}

// The constructor registers and the destructor unregisters, so a primitive's lifetime bounds its
// visibility.
TEST(Primitives, UnregisterWhenTheirModuleUnloads) {
  {
    Primitive temporary(L"temp", L"test", strict_one);
    EXPECT_EQ(Primitive::find(L"test", L"temp"), &temporary);
  }
  EXPECT_EQ(Primitive::find(L"test", L"temp"), nullptr);
}

TEST(Primitives, StructsResolveAsGlobalsAndMembersAsProperties) {
  Value* test_struct = FindGlobal(L"Test");
  ASSERT_NE(test_struct, nullptr);
  EXPECT_EQ(test_struct->get_property(Name::intern(L"strict")), &strict_primitive);
  EXPECT_EQ(error_of([&] { test_struct->get_property(Name::intern(L"nope")); }),
            L"-- Unknown property: \"nope\" in #Struct:test");
  EXPECT_EQ(FindGlobal(L"noSuchGlobal"), nullptr);
}

// four holds positional 5, then the keyword marker and a Scale/3 pair. Applying it with count 1
// passes only the 5, so scale falls back to 1. Count 0 passes nothing and fails the check.
TEST(Arguments, PositionalCountsAndKeywords) {
  Value* four[] = {new Integer(5), &keyarg_marker_value, Name::intern(L"Scale"), new Integer(3)};
  EXPECT_EQ(echo_primitive.apply(four, 4)->to_int(), 15);  // keyword names ignore case
  EXPECT_EQ(echo_primitive.apply(four, 1)->to_int(), 5);   // default when not given
  Value* two[] = {new Integer(5), new Integer(6)};
  struct Case {
    Primitive* fn;
    Value** args;
    int count;
    const wchar_t* line;
  } cases[] = {
      {&echo_primitive, two, 2, L"-- Argument count error: test.echo wanted 1, got 2"},
      {&echo_primitive, four, 0, L"-- Argument count error: test.echo wanted 1, got 0"},
      // keywords are not allowed where only positional arguments are checked
      {&strict_primitive, four, 4, L"-- Argument count error: test.strict wanted 1, got 4"},
      {&literal_primitive, four, 1, L"-- Argument count error: test.literal wanted 2, got 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of([&] { c.fn->apply(c.args, c.count); }), c.line);
}

// The trailing "b" has no value after it, so looking it up yields unsupplied. The positional count
// is 0 because the marker is the first element.
TEST(Arguments, KeyLookupIgnoresDanglingPairs) {
  Value* args[] = {&keyarg_marker_value, Name::intern(L"a"), new Integer(1), Name::intern(L"b")};
  EXPECT_EQ(_get_key_arg(args, 4, Name::intern(L"a"))->to_int(), 1);
  EXPECT_EQ(_get_key_arg(args, 4, Name::intern(L"b")), &unsupplied);
  EXPECT_EQ(_count_with_keys(args, 4), 0);
}

// Registering a value under an existing name replaces the function, and name lookup ignores case.
TEST(Globals, FunctionsAndValuesRegisterAndReplace) {
  RegisterGlobalFunction(L"twice", [](Value** a, int n) -> Value* { return new Integer(a[0]->to_int() * 2); });
  Value* arg = new Integer(4);
  EXPECT_EQ(FindGlobal(L"TWICE")->apply(&arg, 1)->to_int(), 8);
  RegisterGlobalValue(L"twice", new Integer(1));
  EXPECT_TRUE(is_integer(FindGlobal(L"twice")));
  UnregisterGlobal(L"twice");
  EXPECT_EQ(FindGlobal(L"twice"), nullptr);
  EXPECT_EQ(ResolveNodePath(L"Box001"), &undefined);  // no scene installed
}

// frame is static so the captureless lambdas can reach it. AssignGlobal returns false for unknown
// names and throws for an accessor registered without a setter.
TEST(Globals, AccessorsRunHostCodeOnReadAndAssignment) {
  static int frame = 0;
  RegisterGlobalAccessor(L"sliderTime", [] { return new Integer(frame); },
                         [](Value* v) { frame = v->to_int(); return v; });
  RegisterGlobalAccessor(L"readOnlyThing", [] { return &ok; });
  EXPECT_TRUE(AssignGlobal(L"SliderTime", new Integer(12)));
  EXPECT_EQ(frame, 12);
  EXPECT_EQ(FindGlobal(L"slidertime")->to_int(), 12);
  EXPECT_FALSE(AssignGlobal(L"notAGlobal", &ok));
  EXPECT_EQ(error_of([] { AssignGlobal(L"readOnlyThing", &ok); }),
            L"-- Runtime error: Cannot assign to read-only global: readOnlyThing");
  UnregisterGlobal(L"sliderTime");
  UnregisterGlobal(L"readOnlyThing");
  EXPECT_EQ(FindGlobal(L"sliderTime"), nullptr);
}

// The name comparison ignores case, so "Answer" matches. Any other property throws AccessorError,
// which comes back as an "Unknown property" message naming the value's class.
Value* get_answer(Value* self, Name* prop) {
  if (same_name(prop->to_string(), L"answer")) return new Integer(42);
  throw AccessorError(self, prop);
}

TEST(Hooks, ClassHooksGiveValuesProperties) {
  MAXBitMap_class.get_hook = get_answer;
  auto* bm = new MAXBitMap(nullptr);
  EXPECT_EQ(bm->get_property(Name::intern(L"Answer"))->to_int(), 42);
  EXPECT_EQ(error_of([&] { bm->get_property(Name::intern(L"other")); }), L"-- Unknown property: \"other\" in BitMap");
  // Clearing the hook restores the class's default lookup, which the other tests rely on.
  MAXBitMap_class.get_hook = nullptr;
  EXPECT_EQ(error_of([&] { (new Integer(1))->apply(nullptr, 0); }),
            L"-- Type error: Call needs function or class, got: 1");
}

// Raises the shared counter on construction and lowers it on destruction, so the counter reads how
// many probes are alive.
struct Probe : Value {
  explicit Probe(int* alive) : alive_(alive) { ++*alive_; }
  ~Probe() override { --*alive_; }
  int* alive_;
};

// The first collect clears garbage left by earlier tests. Five probes are then alive. Collecting
// with kept as a root frees only the stray one, leaving 4. Collecting with no root frees the two
// reached through the arrays, leaving 2. Unregistering the global leaves only the heap-static one.
TEST(Collector, FreesOnlyWhatNothingReaches) {
  Collector::collect();
  int alive = 0;
  Array* kept = new Array();
  kept->append(new Probe(&alive));
  Array* nested = new Array();
  kept->append(nested);
  nested->append(new Probe(&alive));
  Value* pinned = (new Probe(&alive))->make_heap_static();
  new Probe(&alive);  // garbage
  RegisterGlobalValue(L"collectorProbe", new Probe(&alive));
  EXPECT_EQ(alive, 5);
  Collector::collect({kept});
  EXPECT_EQ(alive, 4);
  Collector::collect();  // the array is no longer a root
  EXPECT_EQ(alive, 2);
  EXPECT_TRUE(pinned->is_heap_static());
  UnregisterGlobal(L"collectorProbe");
  Collector::collect();
  EXPECT_EQ(alive, 1);
  // Statics are never freed; interned names survive.
  Name* n = Name::intern(L"survivor");
  Collector::collect();
  EXPECT_EQ(Name::intern(L"SURVIVOR"), n);
}

// Builds a chain of 200000 arrays, each holding the next. With root kept, nothing is freed.
// Without it, more than 200000 objects must be freed in a single collect.
TEST(Collector, DeeplyNestedArraysDoNotExhaustTheStack) {
  Array* root = new Array();
  Array* cur = root;
  for (int i = 0; i < 200000; ++i) {
    Array* next = new Array();
    cur->append(next);
    cur = next;
  }
  size_t before = Collector::live_count();
  Collector::collect({root});
  EXPECT_EQ(Collector::live_count(), before);
  Collector::collect();
  EXPECT_LT(Collector::live_count(), before - 200000);
}

}  // namespace

#ifdef MXS_TEST_MODULE
#include <dlfcn.h>

namespace {

// MXS_TEST_MODULE is a library path set at build time. Loading it must register the modtest
// primitives and struct global, and dlclose must remove both.
TEST(Primitives, ModulesLoadedLaterRegisterAndUnloadCleanly) {
  ASSERT_EQ(FindGlobal(L"modtest"), nullptr);
  void* module = dlopen(MXS_TEST_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  Primitive* answer = Primitive::find(L"modtest", L"answer");
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer->apply(nullptr, 0)->to_int(), 42);
  Value* modtest = FindGlobal(L"ModTest");
  ASSERT_NE(modtest, nullptr);
  EXPECT_EQ(modtest->get_property(Name::intern(L"answer")), answer);
  dlclose(module);
  EXPECT_EQ(Primitive::find(L"modtest", L"answer"), nullptr);
  EXPECT_EQ(FindGlobal(L"modtest"), nullptr);
}

}  // namespace
#endif
