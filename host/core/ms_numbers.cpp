// Numbers and booleans.
#include <cmath>
#include <cwchar>
#include <limits>
#include "maxscript/maxscript.h"

Boolean true_value(true);
Boolean false_value(false);

std::wstring format_component(float f) {
  // nan and inf are spelt out instead of using swprintf's own text. %g keeps six significant
  // digits, so 1 gives "1" and 1234567 gives "1.23457e+06".
  if (std::isnan(f)) return _M("nan");
  if (std::isinf(f)) return f > 0 ? _M("inf") : _M("-inf");
  wchar_t buf[64];
  std::swprintf(buf, 64, L"%g", static_cast<double>(f));
  return buf;
}

std::wstring format_float(float f) {
  std::wstring s = format_component(f);
  // ".0" is added only when the text has no point, exponent or nan/inf letter. So 3 becomes "3.0",
  // while 2.5, 1e+06, nan and -inf are left as they are.
  if (s.find_first_of(L".eani") == std::wstring::npos) s += L".0";
  return s;
}

// Numbers compare by value across kinds, as 1 == 1.0 in scripts.
static bool number_equals(Value* self, Value* other) {
  if (!is_number(other)) return false;
  // A float on either side makes the comparison go through double, so 1 == 1.0. Otherwise both
  // sides compare as int64, so Integer 5 equals Integer64 5L.
  if (is_float(self) || is_float(other)) return self->to_double() == other->to_double();
  return self->to_int64() == other->to_int64();
}

void Integer::sprin1(CharStream* s) { s->printf(L"%d", value); }
bool Integer::equals(Value* other) { return number_equals(this, other); }

int Integer64::to_int() {
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
    throw ConversionError(this, _M("Integer"));
  return static_cast<int>(value);
}
// The L suffix marks a 64-bit integer in the printed text, as in 5L.
void Integer64::sprin1(CharStream* s) { s->printf(L"%lldL", static_cast<long long>(value)); }
bool Integer64::equals(Value* other) { return number_equals(this, other); }

int Float::to_int() {
  // The negated range test also rejects NaN, because every comparison with NaN is false.
  // 2147483648 itself is out of range.
  if (!(value >= -2147483648.0f && value < 2147483648.0f)) throw ConversionError(this, _M("Integer"));
  return static_cast<int>(value);
}
int64_t Float::to_int64() {
  // As a float the literal rounds to 2^63, so the upper bound excludes exactly the values that
  // would overflow int64.
  if (!(value >= -9.2233720e18f && value < 9.2233720e18f)) throw ConversionError(this, _M("Integer64"));
  return static_cast<int64_t>(value);
}
void Float::sprin1(CharStream* s) { s->puts(format_float(value).c_str()); }
bool Float::equals(Value* other) { return number_equals(this, other); }
