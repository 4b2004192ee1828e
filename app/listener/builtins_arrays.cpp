// Array, random-number and clock functions of the listener.
#include <algorithm>
#include <chrono>
#include <random>
#include <unordered_map>
#include "listener/interpreter.h"

namespace listener {
namespace {

Array* ArrayArg(const MCHAR* fn, Value* v) {
  if (!is_array(v)) throw TypeError(fn, v, &Array_class);
  return static_cast<Array*>(v);
}

// Numbers with numbers and strings with strings; anything else has no order.
bool Less(Value* a, Value* b) { return Compare(L"<", a, b) == &true_value; }

// sort arr: in place, ascending; numbers and strings only, not mixed.
Value* Sort(Value** arg_list, int count) {
  check_arg_count(sort, 1, count);
  Array* arr = ArrayArg(L"sort", arg_list[0]);
  std::stable_sort(arr->data, arr->data + arr->size, Less);
  return arr;
}

// join a b: b's items appended to a.
Value* Join(Value** arg_list, int count) {
  check_arg_count(join, 2, count);
  Array* a = ArrayArg(L"join", arg_list[0]);
  Array* b = ArrayArg(L"join", arg_list[1]);
  int n = b->size;  // a and b may be the same array
  for (int i = 0; i < n; ++i) a->append(b->data[i]);
  return a;
}

// makeUniqueArray arr: a new array with each value once, first occurrences in order.
Value* MakeUniqueArray(Value** arg_list, int count) {
  check_arg_count(makeUniqueArray, 1, count);
  Array* arr = ArrayArg(L"makeUniqueArray", arg_list[0]);
  auto* out = new Array();
  for (int i = 0; i < arr->size; ++i) {
    bool seen = false;
    for (int k = 0; k < out->size && !seen; ++k) seen = out->data[k]->equals(arr->data[i]);
    if (!seen) out->append(arr->data[i]);
  }
  return out;
}

// amin / amax: of an array, or of the arguments; undefined for none.
Value* Extreme(Value** arg_list, int count, bool want_max) {
  Value** items = arg_list;
  int n = count;
  if (count == 1 && is_array(arg_list[0])) {
    items = static_cast<Array*>(arg_list[0])->data;
    n = static_cast<Array*>(arg_list[0])->size;
  }
  if (n == 0) return &undefined;
  Value* best = items[0];
  for (int i = 1; i < n; ++i)
    if (want_max ? Less(best, items[i]) : Less(items[i], best)) best = items[i];
  return best;
}

// deepCopy arr: nested arrays copied too, shared ones once; an explicit work list,
// so depth costs no stack.
Value* DeepCopy(Value** arg_list, int count) {
  check_arg_count(deepCopy, 1, count);
  Array* source = ArrayArg(L"deepCopy", arg_list[0]);
  std::unordered_map<Array*, Array*> copies;
  std::vector<Array*> pending;
  auto copy_of = [&](Array* a) {
    auto found = copies.find(a);
    if (found != copies.end()) return found->second;
    auto* c = new Array(a->size);
    copies[a] = c;
    pending.push_back(a);
    return c;
  };
  Array* root = copy_of(source);
  // New arrays stay reachable from root as they are filled; nothing here reaches a safe point.
  while (!pending.empty()) {
    Array* a = pending.back();
    pending.pop_back();
    Array* c = copies[a];
    for (int i = 0; i < a->size; ++i) {
      Value* v = a->data[i];
      c->append(is_array(v) ? copy_of(static_cast<Array*>(v)) : v);
    }
  }
  return root;
}

// insertItem value arr index: index from 1 up to one past the end.
Value* InsertItem(Value** arg_list, int count) {
  check_arg_count(insertItem, 3, count);
  Array* arr = ArrayArg(L"insertItem", arg_list[1]);
  int64_t at = arg_list[2]->to_int64();
  if (at < 1 || at > static_cast<int64_t>(arr->size) + 1) throw RuntimeError(L"insertItem index out of range: ", arg_list[2]);
  arr->append(&undefined);
  for (int k = arr->size - 1; k >= static_cast<int>(at); --k) arr->data[k] = arr->data[k - 1];
  arr->data[at - 1] = arg_list[0];
  return &ok;
}

std::mt19937_64& Generator() {
  static std::mt19937_64 gen{std::random_device{}()};
  return gen;
}

// random a b: an integer in a..b when both are integers, else a float.
Value* Random(Value** arg_list, int count) {
  check_arg_count(random, 2, count);
  Value *a = arg_list[0], *b = arg_list[1];
  if (IsIntegral(a) && IsIntegral(b)) {
    int64_t lo = a->to_int64(), hi = b->to_int64();
    if (lo > hi) std::swap(lo, hi);
    return IntegerValue(std::uniform_int_distribution<int64_t>(lo, hi)(Generator()));
  }
  if (is_point3(a) && is_point3(b)) {
    Point3 p = a->to_point3(), q = b->to_point3();
    auto pick = [](float x, float y) {
      return x == y ? x : std::uniform_real_distribution<float>(std::min(x, y), std::max(x, y))(Generator());
    };
    return new Point3Value(pick(p.x, q.x), pick(p.y, q.y), pick(p.z, q.z));
  }
  double lo = a->to_double(), hi = b->to_double();
  if (!std::isfinite(lo) || !std::isfinite(hi)) throw RuntimeError(L"random needs finite bounds, got: ", a);
  if (lo > hi) std::swap(lo, hi);
  if (lo == hi) return new Float(static_cast<float>(lo));
  return new Float(static_cast<float>(std::uniform_real_distribution<double>(lo, hi)(Generator())));
}

Value* Seed(Value** arg_list, int count) {
  check_arg_count(seed, 1, count);
  Generator().seed(static_cast<uint64_t>(arg_list[0]->to_int64()));
  return &ok;
}

// timeStamp: milliseconds on a steady clock, for measuring spans.
Value* TimeStamp(Value** arg_list, int count) {
  check_arg_count(timeStamp, 0, count);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
  return IntegerValue(ms.count());
}

}  // namespace

void InstallArrayBuiltins(Interpreter& in) {
  in.AddBuiltin(L"sort", Sort);
  in.AddBuiltin(L"join", Join);
  in.AddBuiltin(L"makeUniqueArray", MakeUniqueArray);
  in.AddBuiltin(L"amin", [](Value** a, int n) { return Extreme(a, n, false); });
  in.AddBuiltin(L"amax", [](Value** a, int n) { return Extreme(a, n, true); });
  in.AddBuiltin(L"deepCopy", DeepCopy);
  in.AddBuiltin(L"insertItem", InsertItem);
  in.AddBuiltin(L"random", Random);
  in.AddBuiltin(L"seed", Seed);
  in.AddBuiltin(L"timeStamp", TimeStamp);
}

}  // namespace listener
