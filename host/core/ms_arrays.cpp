// Arrays and bit arrays.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <new>
#include "maxscript/maxscript.h"

// Scripts index from 1; anything else (0, negatives, non-integers) is refused.
static int script_index(Value* index) {
  int i = index->to_int();
  if (i < 1) throw RuntimeError(_M("Array index must be positive number, got: "), index);
  return i;
}

// Growing past this would exhaust memory on a typing slip such as a[100000000] = 1.
static const int kMaxScriptArraySize = 1 << 24;

Array::Array(int initial_capacity) {
  if (initial_capacity > 0) reserve(initial_capacity);
}

Array::~Array() { std::free(data); }

void Array::reserve(int n) {
  if (n <= capacity_) return;
  int cap = capacity_ ? capacity_ : 4;
  while (cap < n) cap = cap > INT_MAX / 2 ? n : cap * 2;
  void* grown = std::realloc(data, sizeof(Value*) * static_cast<size_t>(cap));
  if (!grown) throw std::bad_alloc();
  data = static_cast<Value**>(grown);
  capacity_ = cap;
}

Value* Array::append(Value* v) {
  reserve(size + 1);
  data[size++] = v ? v : &undefined;
  return v;
}

Value* Array::get(int i) const { return i >= 0 && i < size ? data[i] : &undefined; }

Value* Array::put(int i, Value* v) {
  if (i < 0) throw RuntimeError(_M("Array index must be positive number, got: "), new Integer(i + 1));
  if (i >= kMaxScriptArraySize) throw RuntimeError(_M("Array index too large: "), new Integer(i + 1));
  if (i >= size) {
    reserve(i + 1);
    while (size <= i) data[size++] = &undefined;
  }
  data[i] = v ? v : &undefined;
  return v;
}

namespace {
// Printing is bounded: an array that contains itself prints "#(...)" where it
// recurs, nesting stops at a fixed depth, and one print writes at most a fixed
// number of elements, so no script value can exhaust the stack or the output.
constexpr int kMaxPrintDepth = 64;
constexpr long kMaxPrintedElements = 100000;
thread_local std::vector<const Array*> arrays_being_printed;
thread_local long elements_left = 0;
}  // namespace

void Array::sprin1(CharStream* s) {
  bool outermost = arrays_being_printed.empty();
  if (outermost) elements_left = kMaxPrintedElements;
  bool recurs = std::find(arrays_being_printed.begin(), arrays_being_printed.end(), this) != arrays_being_printed.end();
  if (recurs || static_cast<int>(arrays_being_printed.size()) >= kMaxPrintDepth) {
    s->puts(L"#(...)");
    return;
  }
  arrays_being_printed.push_back(this);
  struct Pop {
    ~Pop() { arrays_being_printed.pop_back(); }
  } pop;
  s->puts(L"#(");
  for (int i = 0; i < size; ++i) {
    if (i) s->puts(L", ");
    if (--elements_left < 0) {
      s->puts(L"...");
      break;
    }
    data[i]->sprin1(s);
  }
  s->puts(L")");
}

Value* Array::get_property(Name* prop) {
  if (same_name(prop->to_string(), _M("count"))) return new Integer(size);
  return Value::get_property(prop);
}

Value* Array::set_property(Name* prop, Value* val) {
  if (!same_name(prop->to_string(), _M("count"))) return Value::set_property(prop, val);
  int n = val->to_int();
  if (n < 0) throw RuntimeError(_M("Array count must not be negative, got: "), val);
  if (n < size) size = n;
  else if (n > size) put(n - 1, &undefined);
  return val;
}

// Past the end reads undefined, as the host's arrays do.
Value* Array::get_index(Value* index) { return get(script_index(index) - 1); }

Value* Array::put_index(Value* index, Value* val) { return put(script_index(index) - 1, val); }

void Array::gc_trace(std::vector<Value*>& children) { children.insert(children.end(), data, data + size); }

// ---- bit arrays ------------------------------------------------------------

// #{1..3, 5}: runs of three or more set bits as ranges.
void BitArrayValue::sprin1(CharStream* s) {
  s->puts(L"#{");
  bool first = true;
  int n = bits.GetSize();
  for (int i = 0; i < n;) {
    if (!bits[i]) { ++i; continue; }
    int j = i;
    while (j + 1 < n && bits[j + 1]) ++j;
    if (!first) s->puts(L", ");
    first = false;
    if (j - i >= 2) s->printf(L"%d..%d", i + 1, j + 1);
    else if (j == i) s->printf(L"%d", i + 1);
    else s->printf(L"%d, %d", i + 1, j + 1);
    i = j + 1;
  }
  s->puts(L"}");
}

Value* BitArrayValue::get_property(Name* prop) {
  if (same_name(prop->to_string(), _M("count"))) return new Integer(bits.GetSize());
  if (same_name(prop->to_string(), _M("numberSet"))) return new Integer(bits.NumberSet());
  return Value::get_property(prop);
}

Value* BitArrayValue::get_index(Value* index) { return bool_result(bits[script_index(index) - 1]); }

Value* BitArrayValue::put_index(Value* index, Value* val) {
  int i = script_index(index);
  if (i > kMaxScriptArraySize) throw RuntimeError(_M("BitArray index too large: "), index);
  if (i > bits.GetSize()) bits.SetSize(i, 1);
  bits.Set(i - 1, val->to_bool() != FALSE);
  return val;
}

bool BitArrayValue::equals(Value* other) {
  return is_bitarray(other) && static_cast<BitArrayValue*>(other)->bits == bits;
}
