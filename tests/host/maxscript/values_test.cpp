// Script values: conversions, printing, arrays, names and the errors they raise.
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include "maxscript/maxscript.h"

namespace {

// Renders the quoted, escaped form used for script source, as opposed to the display form that
// sprint_string gives at the end of the first test.
std::wstring printed(Value* v) { return sprin1_string(v); }

template <typename F>
std::wstring error_of(F&& f) {
  try {
    f();
  } catch (const MAXScriptException& e) {
    return e.message();
  }
  return L"<no error>";
}

// Each case pairs a value with its exact printed text. 64-bit integers carry an L suffix. Whole
// floats keep ".0" (10.0), while 1e10 switches to exponent form. Strings escape quotes, newlines
// and backslashes. Names print with a leading #.
TEST(ScriptValues, PrintInTheHostsForms) {
  Array* arr = new Array();
  arr->append(new Integer(1));
  arr->append(new String(L"a\"b"));
  arr->append(Name::intern(L"foo"));
  BitArrayValue* bits = new BitArrayValue(8);
  // Bits are set zero-based but print one-based, with runs of three or more collapsed: bits
  // 0,1,2,4,6,7 print as #{1..3, 5, 7, 8}. The pair 7, 8 stays as two separate items.
  for (int i : {0, 1, 2, 4, 6, 7}) bits->bits.Set(i);
  Matrix3 m;
  // Only the translation is set, so the matrix prints as three identity rows followed by
  // [1.5,0,-2].
  m.SetTrans(Point3(1.5f, 0.0f, -2.0f));
  struct Case {
    Value* value;
    const wchar_t* text;
  } cases[] = {
      {new Integer(-42), L"-42"},
      {new Integer64(1LL << 40), L"1099511627776L"},
      {new Float(2.5f), L"2.5"},
      {new Float(10.0f), L"10.0"},
      {new Float(1e10f), L"1e+10"},
      {&true_value, L"true"},
      {&undefined, L"undefined"},
      {&ok, L"OK"},
      {new String(L"line\nnext\\"), L"\"line\\nnext\\\\\""},
      {arr, L"#(1, \"a\\\"b\", #foo)"},
      {new Array(), L"#()"},
      {bits, L"#{1..3, 5, 7, 8}"},
      {new BitArrayValue(), L"#{}"},
      {new Point3Value(0.0f, 0.5f, 10.0f), L"[0,0.5,10]"},
      {new Point2Value(-1.0f, 2.0f), L"[-1,2]"},
      {new Matrix3Value(m), L"(matrix3 [1,0,0] [0,1,0] [0,0,1] [1.5,0,-2])"},
  };
  for (const Case& c : cases) EXPECT_EQ(printed(c.value), c.text);
  // The display form shows a string's text as it is.
  EXPECT_EQ(sprint_string(new String(L"a\"b")), L"a\"b");
}

TEST(ScriptValues, ConversionsAcceptTheirKindsAndRefuseOthers) {
  EXPECT_EQ((new Integer(7))->to_float(), 7.0f);
  // Float to Integer conversion does not round: -2.9 becomes -2.
  EXPECT_EQ((new Float(-2.9f))->to_int(), -2);  // truncates toward zero
  EXPECT_EQ((new Integer64(5))->to_int(), 5);
  EXPECT_STREQ(Name::intern(L"corner")->to_string(), L"corner");
  // A Point2 widens to a Point3 with z set to 0.
  EXPECT_EQ((new Point2Value(1, 2))->to_point3(), Point3(1, 2, 0));
  // to_name interns the text without regard to case, so "Smooth" yields the same Name pointer as
  // interning "smooth".
  EXPECT_EQ((new String(L"Smooth"))->to_name(), Name::intern(L"smooth"));
  EXPECT_TRUE(true_value.to_bool());

  // Each refusal must throw. The message shows the value in its printed form, with quotes for a
  // string and an L suffix for a 64-bit integer, plus the target class. Floats beyond Integer
  // range and NaN are refused rather than wrapped.
  struct Refusal {
    std::function<void()> convert;
    const wchar_t* message;
  } refusals[] = {
      {[] { (new String(L"12"))->to_int(); }, L"-- Unable to convert: \"12\" to type: Integer"},
      {[] { (new Integer(1))->to_bool(); }, L"-- Unable to convert: 1 to type: BooleanClass"},
      {[] { undefined.to_string(); }, L"-- Unable to convert: undefined to type: String"},
      {[] { (new Integer(3))->to_point3(); }, L"-- Unable to convert: 3 to type: Point3"},
      {[] { (new Integer(3))->to_node(); }, L"-- Unable to convert: 3 to type: Node"},
      {[] { (new Float(1e20f))->to_int(); }, L"-- Unable to convert: 1e+20 to type: Integer"},
      {[] { (new Float(NAN))->to_int(); }, L"-- Unable to convert: nan to type: Integer"},
      {[] { (new Integer64(1LL << 40))->to_int(); }, L"-- Unable to convert: 1099511627776L to type: Integer"},
  };
  for (const Refusal& r : refusals) EXPECT_EQ(error_of(r.convert), r.message);
}

TEST(ScriptValues, TypePredicatesFollowTheClassTree) {
  Value* i = new Integer(1);
  EXPECT_TRUE(is_integer(i));
  EXPECT_TRUE(is_number(i));
  EXPECT_TRUE(is_number(new Float(1)));
  EXPECT_FALSE(is_float(i));
  EXPECT_FALSE(is_string(Name::intern(L"x")));
  EXPECT_TRUE(is_name(Name::intern(L"x")));
  // A null pointer is accepted and simply answers false.
  EXPECT_FALSE(is_array(nullptr));
  // equals compares numbers by value across the Integer and Float classes.
  EXPECT_TRUE((new Integer(1))->equals(new Float(1.0f)));  // 1 == 1.0
}

TEST(ScriptValues, NamesAreInternedWithoutRegardToCase) {
  // Lookups in any case return the object interned here, and it prints with this spelling: the
  // all-capitals lookup still prints #BezierCorner.
  Name* a = Name::intern(L"BezierCorner");
  EXPECT_EQ(a, Name::intern(L"beziercorner"));
  EXPECT_EQ(printed(Name::intern(L"BEZIERCORNER")), L"#BezierCorner");
  EXPECT_NE(a, Name::intern(L"bezier"));
}

TEST(ScriptValues, ArraysIndexFromOneAndGrowOnPut) {
  Array* a = new Array();
  // Putting at index 3 of an empty array grows it to size 3, and slots 1 and 2 read undefined.
  a->put_index(new Integer(3), new Integer(9));
  EXPECT_EQ(a->size, 3);
  // get is the zero-based raw accessor, so get(0) is script index 1.
  EXPECT_EQ(a->get(0), &undefined);
  EXPECT_EQ(a->get_index(new Integer(3))->to_int(), 9);
  EXPECT_EQ(a->get_index(new Integer(10)), &undefined);  // past the end reads undefined
  // Property names match without regard to case: both "Count" and "count" reach the size.
  EXPECT_EQ(a->get_property(Name::intern(L"Count"))->to_int(), 3);
  EXPECT_EQ(error_of([&] { a->get_index(new Integer(0)); }),
            L"-- Runtime error: Array index must be positive number, got: 0");
  // 1 << 30 = 1073741824 is refused with an error instead of growing the array to that size.
  EXPECT_EQ(error_of([&] { a->put_index(new Integer(1 << 30), &ok); }),
            L"-- Runtime error: Array index too large: 1073741824");
  // Setting count lower shrinks the array, here from 3 to 1.
  a->set_property(Name::intern(L"count"), new Integer(1));
  EXPECT_EQ(a->size, 1);
}

TEST(ScriptValues, PrintingSelfContainingAndHugeArraysStaysBounded) {
  Array* a = new Array();
  a->append(new Integer(1));
  // The array holds itself, so the inner reference prints as #(...) instead of recursing.
  a->append(a);
  EXPECT_EQ(printed(a), L"#(1, #(...))");
  Array* deep = new Array();
  // Builds 100000 levels, each holding the previous level twice.
  for (int i = 0; i < 100000; ++i) {
    Array* outer = new Array();
    outer->append(deep);
    outer->append(deep);  // shared, not cyclic: printing it in full would be 2^100000 items
    deep = outer;
  }
  std::wstring text = printed(deep);
  // The two-million-character limit shows that printing is cut off, and the #(...) marker shows
  // the same elision is used for this case.
  EXPECT_LT(text.size(), 2000000u);
  EXPECT_NE(text.find(L"#(...)"), std::wstring::npos);
}

TEST(ScriptValues, BitArraysReadAndSetOneBasedBits) {
  auto* b = new BitArrayValue(2);
  b->put_index(new Integer(5), &true_value);  // grows, as the host's does
  // The array grows to exactly the written one-based index: size 5 after setting bit 5.
  EXPECT_EQ(b->bits.GetSize(), 5);
  EXPECT_EQ(b->get_index(new Integer(5)), &true_value);
  // An unset bit reads false_value, not undefined as with arrays.
  EXPECT_EQ(b->get_index(new Integer(1)), &false_value);
  EXPECT_EQ(printed(b), L"#{5}");
}

TEST(ScriptValues, PropertiesOfPointsAndMatrices) {
  auto* p = new Point3Value(1, 2, 3);
  // An Integer is accepted for a float component.
  p->set_property(Name::intern(L"z"), new Integer(7));
  EXPECT_EQ(p->p, Point3(1, 2, 7));
  EXPECT_EQ(p->get_property(Name::intern(L"Y"))->to_float(), 2.0f);
  auto* m = new Matrix3Value(Matrix3());
  // Setting pos on a matrix sets its translation from the point's value.
  m->set_property(Name::intern(L"pos"), p);
  EXPECT_EQ(m->m.GetTrans(), Point3(1, 2, 7));
  // The error names the property in quotes and its owner in printed form.
  EXPECT_EQ(error_of([&] { p->get_property(Name::intern(L"w")); }), L"-- Unknown property: \"w\" in [1,2,7]");
}

TEST(ScriptErrors, PrintTheHostsLines) {
  struct Case {
    std::function<void()> raise;
    const wchar_t* line;
  } cases[] = {
      {[] { throw ArgCountError(L"bvn.spl2str", 1, 2); }, L"-- Argument count error: bvn.spl2str wanted 1, got 2"},
      {[] { throw TypeError(L"bvn.polyline", new Integer(5), &MAXNode_class); },
       L"-- Type error: bvn.polyline requires Node, got: 5"},
      {[] { throw TypeError(L"Call needs function or class", &undefined); },
       L"-- Type error: Call needs function or class, got: undefined"},
      {[] { throw RuntimeError(L"No file"); }, L"-- Runtime error: No file"},
      {[] { throw RuntimeError(L"Bad value: ", new String(L"x"), L" here"); }, L"-- Runtime error: Bad value: \"x\" here"},
      {[] { throw ConversionError(&ok, L"Float"); }, L"-- Unable to convert: OK to type: Float"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.raise), c.line);
  try {
    // The same exceptions are also std::exception, whose what() gives the identical line as narrow
    // text.
    throw ArgCountError(L"f", 2, 3);
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "-- Argument count error: f wanted 2, got 3");
  }
}

TEST(ScriptErrors, DeletedNodesRaiseTheDeletedObjectError) {
  INode* fake = reinterpret_cast<INode*>(0x1000);  // never dereferenced
  auto* a = new MAXNode(fake);
  auto* b = new MAXNode(fake);
  EXPECT_EQ(a->to_node(), fake);
  // Deleting the INode marks both wrappers that share it, not only one of them.
  MAXNode::node_deleted(fake);
  EXPECT_TRUE(a->is_deleted());
  EXPECT_TRUE(b->is_deleted());
  // Once deleted, to_node raises an error instead of returning the old pointer.
  EXPECT_EQ(error_of([&] { b->to_node(); }), L"-- Runtime error: Attempt to access deleted scene object");
}

TEST(ScriptValues, UnicodeTextSurvivesUtf8RoundTrip) {
  // Covers two- and three-byte UTF-8 sequences and a four-byte character beyond U+FFFF.
  std::wstring text = L"\u4e2d\u6587 caf\u00e9 \U0001F600";
  EXPECT_EQ(utf8_to_wide(wide_to_utf8(text)), text);
  // Truncated and stray bytes become replacement characters, never a read past the end.
  EXPECT_EQ(utf8_to_wide(std::string("a\xe4\xb8", 3)), L"a\uFFFD\uFFFD");
  // 0xFF never occurs in valid UTF-8 and yields one replacement character.
  EXPECT_EQ(utf8_to_wide(std::string("\xff", 1)), L"\uFFFD");
}

}  // namespace
