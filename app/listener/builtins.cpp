// The listener's own functions: output, array helpers, math and value constructors.
// The scene's functions (box, addModifier, classOf ...) come from the host's
// global registry instead.
#include <cmath>
#include <limits>
#include "listener/interpreter.h"
#include "listener/lexer.h"
#include "listener/script_values.h"

namespace listener {
namespace {

// sin, cos and tan take degrees: FloatFunction multiplies the argument by this before calling the
// C function, so sin 90 becomes std::sin(pi/2), which is 1.0.
constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

// Any value that is not an array is rejected with a TypeError naming the calling function, so
// callers can use the returned pointer as an array straight away.
Array* ArrayArg(const MCHAR* fn, Value* v) {
  if (!is_array(v)) throw TypeError(fn, v, &Array_class);
  return static_cast<Array*>(v);
}

// The stream a to: keyword names, or out without one.
CharStream* TargetStream(CharStream* out, const MCHAR* fn, Value** arg_list, int count) {
  // _get_key_arg searches only the name/value pairs after the keyword marker, so a positional
  // argument that happens to be the name #to is never taken for the target.
  Value* to = _get_key_arg(arg_list, count, Name::intern(L"to"));
  if (is_unsupplied(to)) return out;
  // Only a stringStream value is accepted; its embedded stream then receives the text in place of
  // the listener's output.
  if (!to->is_kind_of(&StringStream_class)) throw TypeError((std::wstring(fn) + L" to:").c_str(), to, &StringStream_class);
  return &static_cast<StringStreamValue*>(to)->stream;
}

// format "x = %, y = %\n" x y [to:stream]: each % takes the next argument's display text.
Value* Format(CharStream* out, Value** arg_list, int count) {
  // Only positional arguments count, so the to: pair is never consumed by a %. The format text
  // itself is the first of them.
  int positional = _count_with_keys(arg_list, count);
  if (positional < 1) throw ArgCountError(L"format", 1, positional);
  CharStream* target = TargetStream(out, L"format", arg_list, count);
  // EvalCall passes a literal format string raw, without the usual conversion, so an escaped
  // percent still arrives here as kLiteralPercent and can be told apart from a substituting %.
  std::wstring text = arg_list[0]->to_string(), result;
  int next = 1;
  for (wchar_t c : text) {
    // An escaped percent prints a % and uses up no argument.
    if (c == kLiteralPercent) {
      result += L'%';
    } else if (c == L'%') {
      // Example: format "% %" 1 has positional 2; the first % uses argument 1 and sets next to 2,
      // and at the second % 2 >= 2 throws. Extra arguments beyond the last % are ignored.
      if (next >= positional) throw RuntimeError(L"format: more % than arguments in ", arg_list[0]);
      result += sprint_string(arg_list[next++]);
    } else {
      result += c;
    }
  }
  // The text is built in full before anything is written, so a format that fails part way writes
  // nothing at all.
  target->puts(result.c_str());
  return &ok;
}

Value* Print(CharStream* out, Value** arg_list, int count) {
  // Exactly one positional argument plus the optional to: keyword.
  check_arg_count_with_keys(print, 1, count);
  CharStream* target = TargetStream(out, L"print", arg_list, count);
  // print uses the sprin1 form, while format substitutes the sprint_string form.
  arg_list[0]->sprin1(target);
  target->puts(L"\n");
  // Returning the argument lets print sit inside an expression without changing its value.
  return arg_list[0];
}

Value* Append(Value** arg_list, int count) {
  check_arg_count(append, 2, count);
  Array* arr = ArrayArg(L"append", arg_list[0]);
  // The array is changed in place and the same array is returned, not a copy.
  arr->append(arg_list[1]);
  return arr;
}

Value* DeleteItem(Value** arg_list, int count) {
  check_arg_count(deleteItem, 2, count);
  Array* arr = ArrayArg(L"deleteItem", arg_list[0]);
  // Index is 1-based.
  int i = arg_list[1]->to_int();
  if (i < 1 || i > arr->size) throw RuntimeError(L"deleteItem index out of range: ", arg_list[1]);
  // Items after the removed one shift left by one. With size 4 and i = 2: data[1] = data[2],
  // data[2] = data[3], then size becomes 3.
  for (int k = i - 1; k + 1 < arr->size; ++k) arr->data[k] = arr->data[k + 1];
  --arr->size;
  return arr;
}

Value* FindItem(Value** arg_list, int count) {
  check_arg_count(findItem, 2, count);
  Array* arr = ArrayArg(L"findItem", arg_list[0]);
  // The first item that equals the value wins, and its 1-based position is returned. A missing
  // value gives 0, which is never a valid index.
  for (int i = 0; i < arr->size; ++i)
    if (arr->data[i]->equals(arg_list[1])) return new Integer(i + 1);
  return new Integer(0);
}

// matrix3 1 (identity), matrix3 0 (zero) or matrix3 row1 row2 row3 row4.
Value* MakeMatrix3(Value** arg_list, int count) {
  // A single argument selects identity (1) or zero (0) through Matrix3's integer constructor.
  if (count == 1) {
    int kind = arg_list[0]->to_int();
    if (kind != 0 && kind != 1) throw RuntimeError(L"matrix3 needs 0, 1 or four rows, got: ", arg_list[0]);
    return new Matrix3Value(Matrix3(kind));
  }
  // Any count other than 1 must be exactly four rows, so two or three arguments raise an
  // argument-count error.
  check_arg_count(matrix3, 4, count);
  return new Matrix3Value(Matrix3(arg_list[0]->to_point3(), arg_list[1]->to_point3(), arg_list[2]->to_point3(),
                                  arg_list[3]->to_point3()));
}

Value* MakePoint3(Value** arg_list, int count) {
  check_arg_count(point3, 3, count);
  return new Point3Value(arg_list[0]->to_float(), arg_list[1]->to_float(), arg_list[2]->to_float());
}

Value* MakePoint2(Value** arg_list, int count) {
  check_arg_count(point2, 2, count);
  return new Point2Value(arg_list[0]->to_float(), arg_list[1]->to_float());
}

// One-argument math; integers stay integers where the result is whole by nature.
template <double (*F)(double)>
Value* FloatFunction(Value** arg_list, int count, const MCHAR* name, double scale) {
  // The name is used only in the error. scale is applied before F, and the double result is
  // narrowed to a Float, so floor 2.7 gives the Float 2.0, not an Integer.
  if (count != 1) throw ArgCountError(name, 1, count);
  return new Float(static_cast<float>(F(arg_list[0]->to_double() * scale)));
}

Value* Abs(Value** arg_list, int count) {
  check_arg_count(abs, 1, count);
  Value* v = arg_list[0];
  if (IsIntegral(v)) {
    int64_t i = v->to_int64();
    // The lowest int64 has no positive counterpart, so negating it would overflow.
    if (i == std::numeric_limits<int64_t>::min()) throw RuntimeError(L"Integer overflow");
    // IntegerValue keeps the result an Integer when it fits in int and uses Integer64 otherwise.
    return IntegerValue(i < 0 ? -i : i);
  }
  if (!is_number(v)) throw TypeError(L"abs", v, &Number_class);
  return new Float(std::fabs(v->to_float()));
}

// Whole numbers keep every digit; the sign follows the dividend, as fmod's does.
Value* Mod(Value** arg_list, int count) {
  check_arg_count(mod, 2, count);
  Value *a = arg_list[0], *b = arg_list[1];
  // Two integral operands stay exact in int64, with no trip through double.
  if (IsIntegral(a) && IsIntegral(b)) {
    int64_t x = a->to_int64(), y = b->to_int64();
    if (y == 0) throw RuntimeError(L"Divide by zero");
    // x % -1 is always 0, and INT64_MIN % -1 overflows in C++, so this case is answered without
    // dividing.
    if (y == -1) return new Integer(0);
    // C++ % truncates toward zero: mod -7 3 gives -1 and mod 7 -3 gives 1.
    return IntegerValue(x % y);
  }
  // Any float operand switches to fmod in double, narrowed to Float: mod 7.5 2 gives 1.5.
  double divisor = b->to_double();
  if (divisor == 0) throw RuntimeError(L"Divide by zero");
  return new Float(static_cast<float>(std::fmod(a->to_double(), divisor)));
}

}  // namespace

void Interpreter::InstallBuiltins() {
  // AddBuiltin stores each name in lower case, so scripts find these functions whatever case they
  // write.
  auto add = [this](const wchar_t* name, NativeFunction::Body body) { AddBuiltin(name, std::move(body)); };
  // print and format capture this so they reach out_, the interpreter's output stream, when they
  // are called.
  add(L"print", [this](Value** a, int n) { return Print(out_, a, n); });
  add(L"format", [this](Value** a, int n) { return Format(out_, a, n); });
  add(L"append", Append);
  add(L"deleteItem", DeleteItem);
  add(L"findItem", FindItem);
  add(L"matrix3", MakeMatrix3);
  add(L"point3", MakePoint3);
  add(L"point2", MakePoint2);
  add(L"abs", Abs);
  add(L"mod", Mod);
  add(L"sqrt", [](Value** a, int n) { return FloatFunction<std::sqrt>(a, n, L"sqrt", 1.0); });
  // Trig functions get the degree scale; sqrt, floor and ceil use 1.0 and take their argument as
  // it is.
  add(L"sin", [](Value** a, int n) { return FloatFunction<std::sin>(a, n, L"sin", kDegToRad); });
  add(L"cos", [](Value** a, int n) { return FloatFunction<std::cos>(a, n, L"cos", kDegToRad); });
  add(L"tan", [](Value** a, int n) { return FloatFunction<std::tan>(a, n, L"tan", kDegToRad); });
  add(L"floor", [](Value** a, int n) { return FloatFunction<std::floor>(a, n, L"floor", 1.0); });
  add(L"ceil", [](Value** a, int n) { return FloatFunction<std::ceil>(a, n, L"ceil", 1.0); });
  add(L"stringStream", [](Value** a, int n) -> Value* {
    check_arg_count(stringStream, 1, n);
    // The new stream starts with the argument's text.
    return new StringStreamValue(a[0]->to_string());
  });
  add(L"getCurrentException", [this](Value**, int n) -> Value* {
    check_arg_count(getCurrentException, 0, n);
    // Outside any catch, CurrentException gives an empty string. Inside one, it gives the
    // innermost caught failure's thrown text, or its message if nothing was thrown explicitly.
    return new String(CurrentException());
  });
}

}  // namespace listener
