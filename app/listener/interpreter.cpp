// Evaluation of the listener's syntax tree.
#include "listener/interpreter.h"

#include <cmath>
#include <limits>
#include <new>
#include "listener/lexer.h"
#include "listener/parser.h"

namespace listener {
namespace {

// The widest bit array a literal may ask for; more is a typing slip, not a set.
constexpr int kMaxBitIndex = 1 << 24;

std::wstring StringLiteral(const std::wstring& raw, bool keep_literal_percent) {
  if (keep_literal_percent) return raw;
  std::wstring s = raw;
  for (wchar_t& c : s)
    if (c == kLiteralPercent) c = L'%';
  return s;
}

Value* IntegerValue(int64_t v) {
  if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
    return new Integer(static_cast<int>(v));
  return new Integer64(v);
}

const std::wstring& KeyOf(Node& n) {
  if (n.key.empty()) n.key = lower_text(n.text);
  return n.key;
}

Name* NameOf(Node& n) {
  if (!n.name) n.name = Name::intern(n.text);
  return n.name;
}

}  // namespace

Interpreter::Interpreter(CharStream* out) : out_(out ? out : &stdout_stream_), stdout_stream_(stdout) {
  scopes_.emplace_back();
  InstallBuiltins();
}

Interpreter::~Interpreter() = default;

// ---- running ---------------------------------------------------------------

Value* Interpreter::Evaluate(const std::wstring& source) {
  NodePtr program;
  try {
    program = Parse(source);
  } catch (const SyntaxError& e) {
    throw ScriptFailure{e.message, e.line};
  }
  // temps_ is left alone: Evaluate may run inside a function the script called
  // (a fileIn), whose caller's values are still held there.
  Value* last = &ok;
  for (NodePtr& statement : program->kids) {
    SafePoint();
    last = Eval(*statement);
  }
  return last;
}

bool Interpreter::Run(const std::wstring& source, const std::wstring& source_name, CharStream* err) {
  try {
    Evaluate(source);
    return true;
  } catch (const ScriptFailure& f) {
    if (err) {
      err->puts(FormatFailure(f, source_name).c_str());
      err->puts(L"\n");
    }
    return false;
  }
}

std::wstring Interpreter::FormatFailure(const ScriptFailure& f, const std::wstring& source_name) {
  return source_name + L":" + std::to_wstring(f.line) + L": " + f.message;
}

void Interpreter::SafePoint() {
  if (!collect_always_ && Collector::live_count() < next_collect_) return;
  std::vector<Value*> roots(temps_.begin(), temps_.end());
  for (const Scope& scope : scopes_)
    for (const auto& [name, v] : scope) roots.push_back(v);
  Collector::collect(roots);
  next_collect_ = std::max<size_t>(20000, Collector::live_count() * 2);
}

// ---- variables -------------------------------------------------------------

Value** Interpreter::FindVariable(const std::wstring& key) {
  for (auto it = scopes_.rbegin(); it != scopes_.rend(); ++it) {
    auto found = it->find(key);
    if (found != it->end()) return &found->second;
  }
  return nullptr;
}

Value* Interpreter::GetVariable(const std::wstring& name) const {
  auto found = scopes_[0].find(lower_text(name));
  return found == scopes_[0].end() ? nullptr : found->second;
}

void Interpreter::SetVariable(const std::wstring& name, Value* v) { scopes_[0][lower_text(name)] = v; }

// Script variables first, then the host's globals, then the listener's own functions.
Value* Interpreter::Lookup(const std::wstring& name, const std::wstring& key) {
  if (Value** v = FindVariable(key)) return *v;
  if (Value* g = FindGlobal(name.c_str())) return g;
  auto b = builtins_.find(key);
  if (b != builtins_.end()) return b->second;
  throw RuntimeError((L"Unknown name: \"" + name + L"\"").c_str());
}

// ---- evaluation ------------------------------------------------------------

// Errors take the line of the innermost node they come from.
Value* Interpreter::Eval(Node& n) {
  try {
    Value* v = EvalNode(n);
    return v ? v : &undefined;
  } catch (const ScriptFailure&) {
    throw;
  } catch (const MAXScriptException& e) {
    throw ScriptFailure{e.message(), n.line};
  } catch (const std::bad_alloc&) {
    throw ScriptFailure{L"-- Runtime error: out of memory", n.line};
  } catch (const std::exception& e) {
    throw ScriptFailure{L"-- Runtime error: " + utf8_to_wide(e.what()), n.line};
  } catch (...) {
    throw ScriptFailure{L"-- Unknown system exception", n.line};
  }
}

bool Interpreter::Condition(Node& n) { return Eval(n)->to_bool() != FALSE; }

Value* Interpreter::EvalNode(Node& n) {
  switch (n.kind) {
    case NodeKind::Integer: return IntegerValue(n.integer);
    case NodeKind::Float: return new Float(static_cast<float>(n.number));
    case NodeKind::String: return new String(StringLiteral(n.text, false));
    case NodeKind::NameLit: return Name::intern(n.text);
    case NodeKind::True: return &true_value;
    case NodeKind::False: return &false_value;
    case NodeKind::Undefined: return &undefined;
    case NodeKind::Ok: return &ok;
    case NodeKind::Unsupplied: return &unsupplied;
    case NodeKind::ArrayLit: {
      RootScope roots(*this);
      auto* arr = static_cast<Array*>(roots.hold(new Array(static_cast<int>(n.kids.size()))));
      for (NodePtr& k : n.kids) arr->append(Eval(*k));
      return arr;
    }
    case NodeKind::BitArrayLit: return EvalBitArray(n);
    case NodeKind::Range: throw RuntimeError(L"a range a..b is only allowed inside #{}");
    case NodeKind::PointLit: {
      float c[3] = {0, 0, 0};
      for (size_t i = 0; i < n.kids.size(); ++i) c[i] = Eval(*n.kids[i])->to_float();
      if (n.kids.size() == 2) return new Point2Value(c[0], c[1]);
      return new Point3Value(c[0], c[1], c[2]);
    }
    case NodeKind::Var: return Lookup(n.text, KeyOf(n));
    case NodeKind::Path: return ResolveNodePath(n.text.c_str());
    case NodeKind::Property: {
      RootScope roots(*this);
      Value* obj = roots.hold(Eval(*n.kids[0]));
      return obj->get_property(NameOf(n));
    }
    case NodeKind::Index: {
      RootScope roots(*this);
      Value* obj = roots.hold(Eval(*n.kids[0]));
      Value* index = roots.hold(Eval(*n.kids[1]));
      return obj->get_index(index);
    }
    case NodeKind::Call: return EvalCall(n);
    case NodeKind::Assign: return EvalAssign(n);
    case NodeKind::Local: {
      Value* v = n.kids.empty() ? &undefined : Eval(*n.kids[0]);
      Scope& scope = n.integer ? scopes_.front() : scopes_.back();
      scope[KeyOf(n)] = v;
      return v;
    }
    case NodeKind::If: {
      if (Condition(*n.kids[0])) return Eval(*n.kids[1]);
      return n.kids.size() > 2 ? Eval(*n.kids[2]) : &undefined;
    }
    case NodeKind::ForRange: return EvalForRange(n);
    case NodeKind::ForIn: return EvalForIn(n);
    case NodeKind::While:
      while (Condition(*n.kids[0])) {
        Eval(*n.kids[1]);
        SafePoint();
      }
      return &ok;
    case NodeKind::DoWhile:
      do {
        Eval(*n.kids[0]);
        SafePoint();
      } while (Condition(*n.kids[1]));
      return &ok;
    case NodeKind::Block: return EvalBlock(n, true);
    case NodeKind::Binary: {
      RootScope roots(*this);
      Value* a = roots.hold(Eval(*n.kids[0]));
      Value* b = roots.hold(Eval(*n.kids[1]));
      const std::wstring& op = n.text;
      if (op == L"+" || op == L"-" || op == L"*" || op == L"/" || op == L"^") return Arithmetic(op, a, b);
      return Compare(op, a, b);
    }
    case NodeKind::And: return bool_result(Condition(*n.kids[0]) && Condition(*n.kids[1]));
    case NodeKind::Or: return bool_result(Condition(*n.kids[0]) || Condition(*n.kids[1]));
    case NodeKind::Not: return bool_result(!Condition(*n.kids[0]));
    case NodeKind::Negate: return Negate(Eval(*n.kids[0]));
    case NodeKind::As: return ConvertAs(Eval(*n.kids[0]), n.text);
  }
  return &undefined;
}

Value* Interpreter::EvalBlock(Node& n, bool new_scope) {
  if (new_scope) scopes_.emplace_back();
  struct PopScope {
    std::vector<Scope>& scopes;
    bool active;
    ~PopScope() {
      if (active) scopes.pop_back();
    }
  } pop{scopes_, new_scope};
  Value* last = &undefined;
  for (NodePtr& k : n.kids) last = Eval(*k);
  return last;
}

// Positional arguments, then the keyword marker and name/value pairs, as primitives expect.
Value* Interpreter::EvalCall(Node& n) {
  RootScope roots(*this);
  Node& callee = *n.kids[0];
  Value* target = nullptr;
  Value* fn = nullptr;
  if (callee.kind == NodeKind::Property) target = roots.hold(Eval(*callee.kids[0]));
  else fn = roots.hold(Eval(callee));
  // format keeps \% apart from the % it substitutes.
  bool is_format = callee.kind == NodeKind::Var && lower_text(callee.text) == L"format";
  std::vector<Value*> args;
  for (size_t i = 1; i < n.kids.size(); ++i) {
    Node& arg = *n.kids[i];
    if (is_format && i == 1 && arg.kind == NodeKind::String) args.push_back(roots.hold(new String(arg.text)));
    else args.push_back(roots.hold(Eval(arg)));
  }
  if (!n.keys.empty()) {
    args.push_back(&keyarg_marker_value);
    for (auto& [key, value] : n.keys) {
      args.push_back(Name::intern(key));
      args.push_back(roots.hold(Eval(*value)));
    }
  }
  int count = static_cast<int>(args.size());
  Value** arg_list = args.empty() ? nullptr : args.data();
  if (target) return target->call_method(NameOf(callee), arg_list, count);
  return fn->apply(arg_list, count);
}

Value* Interpreter::EvalAssign(Node& n) {
  RootScope roots(*this);
  Node& target = *n.kids[0];
  Value* value = roots.hold(Eval(*n.kids[1]));
  if (n.text != L"=") {
    Value* old = roots.hold(Eval(target));
    value = roots.hold(Arithmetic(n.text.substr(0, 1), old, value));
  }
  Store(target, value);
  return value;
}

// Points and matrices are values: setting b.pos.x changes a copy, which is
// written back to b.pos.
static bool IsValueType(Value* v) { return is_point3(v) || is_point2(v) || is_matrix3(v); }
static bool IsLocation(const Node& n) { return n.kind == NodeKind::Property || n.kind == NodeKind::Index || n.kind == NodeKind::Var; }

void Interpreter::Store(Node& target, Value* value) {
  RootScope roots(*this);
  switch (target.kind) {
    case NodeKind::Var: {
      const std::wstring& key = KeyOf(target);
      if (Value** slot = FindVariable(key)) *slot = value;
      else if (!AssignGlobal(target.text.c_str(), value)) scopes_.front()[key] = value;
      return;
    }
    case NodeKind::Property: {
      Value* obj = roots.hold(Eval(*target.kids[0]));
      obj->set_property(NameOf(target), value);
      if (IsValueType(obj) && IsLocation(*target.kids[0]) && target.kids[0]->kind != NodeKind::Var)
        Store(*target.kids[0], obj);
      return;
    }
    case NodeKind::Index: {
      Value* obj = roots.hold(Eval(*target.kids[0]));
      Value* index = roots.hold(Eval(*target.kids[1]));
      obj->put_index(index, value);
      return;
    }
    default: throw RuntimeError(L"Cannot assign to this expression");
  }
}

Value* Interpreter::EvalLoopBody(Node& n, Array* collected) {
  if (n.where_clause && !Condition(*n.where_clause)) return &ok;
  Value* v = Eval(*n.kids.back());
  if (collected) collected->append(v);
  return v;
}

Value* Interpreter::EvalForRange(Node& n) {
  RootScope roots(*this);
  Value* from = roots.hold(Eval(*n.kids[0]));
  Value* to = roots.hold(Eval(*n.kids[1]));
  Value* by = n.kids.size() > 3 ? roots.hold(Eval(*n.kids[2])) : nullptr;
  Array* collected = n.collect ? static_cast<Array*>(roots.hold(new Array())) : nullptr;
  bool integral = is_integer(from) && is_integer(to) && (!by || is_integer(by));
  double start = from->to_double(), end = to->to_double(), step = by ? by->to_double() : 1.0;
  if (step == 0.0 || std::isnan(step)) throw RuntimeError(L"for loop step must not be zero");
  const std::wstring& key = KeyOf(n);
  scopes_.emplace_back();
  struct PopScope {
    std::vector<Scope>& scopes;
    ~PopScope() { scopes.pop_back(); }
  } pop{scopes_};
  // Counting iterations keeps float loops from drifting past their end.
  double span = (end - start) / step;
  if (span < 0) return collected ? static_cast<Value*>(collected) : &ok;
  if (span > 1e12) throw RuntimeError(L"for loop with too many iterations");
  auto iterations = static_cast<int64_t>(std::floor(span + 1e-9)) + 1;
  for (int64_t i = 0; i < iterations; ++i) {
    double x = start + static_cast<double>(i) * step;
    scopes_.back()[key] = integral ? IntegerValue(static_cast<int64_t>(std::llround(x))) : new Float(static_cast<float>(x));
    SafePoint();
    EvalLoopBody(n, collected);
  }
  return collected ? static_cast<Value*>(collected) : &ok;
}

// Arrays, bit arrays (their set indices) and anything with count and [i].
Value* Interpreter::EvalForIn(Node& n) {
  RootScope roots(*this);
  Value* source = roots.hold(Eval(*n.kids[0]));
  Array* collected = n.collect ? static_cast<Array*>(roots.hold(new Array())) : nullptr;
  const std::wstring& key = KeyOf(n);
  scopes_.emplace_back();
  struct PopScope {
    std::vector<Scope>& scopes;
    ~PopScope() { scopes.pop_back(); }
  } pop{scopes_};
  auto visit = [&](Value* item) {
    scopes_.back()[key] = item;  // rooted before the safe point
    SafePoint();
    EvalLoopBody(n, collected);
  };
  if (is_array(source)) {
    auto* arr = static_cast<Array*>(source);
    for (int i = 0; i < arr->size; ++i) visit(arr->data[i]);
  } else if (is_bitarray(source)) {
    BitArray bits = source->to_bitarray();  // a copy: the body may change the original
    for (int i = 0; i < bits.GetSize(); ++i)
      if (bits[i]) visit(new Integer(i + 1));
  } else {
    int count = source->get_property(Name::intern(L"count"))->to_int();
    for (int i = 1; i <= count; ++i) visit(source->get_index(new Integer(i)));
  }
  return collected ? static_cast<Value*>(collected) : &ok;
}

Value* Interpreter::EvalBitArray(Node& n) {
  std::vector<std::pair<int, int>> ranges;
  int size = 0;
  for (NodePtr& k : n.kids) {
    int lo, hi;
    if (k->kind == NodeKind::Range) {
      lo = Eval(*k->kids[0])->to_int();
      hi = Eval(*k->kids[1])->to_int();
    } else {
      lo = hi = Eval(*k)->to_int();
    }
    if (lo < 1 || hi < lo) throw RuntimeError(L"bit array items must be positive ranges, got: ", new Integer(lo < 1 ? lo : hi));
    if (hi > kMaxBitIndex) throw RuntimeError(L"bit array index too large: ", new Integer(hi));
    ranges.emplace_back(lo, hi);
    size = std::max(size, hi);
  }
  auto* v = new BitArrayValue(size);
  for (auto [lo, hi] : ranges)
    for (int i = lo; i <= hi; ++i) v->bits.Set(i - 1);
  return v;
}

// ---- operators -------------------------------------------------------------

static Value* NumberResult(double v, bool integral) {
  if (integral && v >= -9.2e18 && v <= 9.2e18) return IntegerValue(static_cast<int64_t>(v));
  return new Float(static_cast<float>(v));
}

static Value* IntegerArithmetic(wchar_t op, int64_t a, int64_t b) {
  int64_t r = 0;
  bool overflow = false;
  switch (op) {
    case L'+': overflow = __builtin_add_overflow(a, b, &r); break;
    case L'-': overflow = __builtin_sub_overflow(a, b, &r); break;
    case L'*': overflow = __builtin_mul_overflow(a, b, &r); break;
    case L'/':
      if (b == 0) throw RuntimeError(L"Divide by zero");
      if (a == std::numeric_limits<int64_t>::min() && b == -1) overflow = true;
      else r = a / b;
      break;
    case L'^': {
      double p = std::pow(static_cast<double>(a), static_cast<double>(b));
      return NumberResult(p, b >= 0 && std::fabs(p) < 9.2e18);
    }
  }
  if (overflow) throw RuntimeError(L"Integer overflow");
  return IntegerValue(r);
}

static Value* FloatArithmetic(wchar_t op, double a, double b) {
  switch (op) {
    case L'+': return new Float(static_cast<float>(a + b));
    case L'-': return new Float(static_cast<float>(a - b));
    case L'*': return new Float(static_cast<float>(a * b));
    case L'/':
      if (b == 0) throw RuntimeError(L"Divide by zero");
      return new Float(static_cast<float>(a / b));
    default: return new Float(static_cast<float>(std::pow(a, b)));
  }
}

template <typename P, typename V>
static Value* PointArithmetic(wchar_t op, Value* a, Value* b, P (Value::*get)()) {
  bool a_point = dynamic_cast<V*>(a) != nullptr, b_point = dynamic_cast<V*>(b) != nullptr;
  if (a_point && b_point) {
    P p = (a->*get)(), q = (b->*get)();
    switch (op) {
      case L'+': return new V(p + q);
      case L'-': return new V(p - q);
      case L'*': return new V(p * q);
      case L'/': return new V(p / q);
    }
  } else if (a_point && is_number(b) && (op == L'*' || op == L'/')) {
    float f = b->to_float();
    if (op == L'/' && f == 0) throw RuntimeError(L"Divide by zero");
    return new V(op == L'*' ? (a->*get)() * f : (a->*get)() / f);
  } else if (b_point && is_number(a) && op == L'*') {
    return new V((b->*get)() * a->to_float());
  }
  return nullptr;
}

Value* Arithmetic(const std::wstring& op_text, Value* a, Value* b) {
  wchar_t op = op_text.empty() ? L'?' : op_text[0];
  if (is_number(a) && is_number(b)) {
    if (is_float(a) || is_float(b)) return FloatArithmetic(op, a->to_double(), b->to_double());
    return IntegerArithmetic(op, a->to_int64(), b->to_int64());
  }
  if (op == L'+' && is_string(a)) return new String(std::wstring(a->to_string()) + b->to_string());
  if (op == L'*' && is_point3(a) && is_matrix3(b)) return new Point3Value(a->to_point3() * b->to_matrix3());
  if (op == L'*' && is_matrix3(a) && is_matrix3(b)) return new Matrix3Value(a->to_matrix3() * b->to_matrix3());
  if (Value* r = PointArithmetic<Point3, Point3Value>(op, a, b, &Value::to_point3)) return r;
  if (Value* r = PointArithmetic<Point2, Point2Value>(op, a, b, &Value::to_point2)) return r;
  throw RuntimeError((L"No \"" + op_text + L"\" function for ").c_str(), a);
}

Value* Negate(Value* v) {
  if (is_float(v)) return new Float(-v->to_float());
  if (is_number(v)) return IntegerArithmetic(L'-', 0, v->to_int64());
  if (is_point3(v)) return new Point3Value(-v->to_point3());
  if (is_point2(v)) return new Point2Value(-v->to_point2());
  throw RuntimeError(L"No \"-\" function for ", v);
}

Value* Compare(const std::wstring& op, Value* a, Value* b) {
  if (op == L"==") return bool_result(a->equals(b));
  if (op == L"!=") return bool_result(!a->equals(b));
  int order;
  if (is_number(a) && is_number(b)) {
    double x = a->to_double(), y = b->to_double();
    order = x < y ? -1 : (x > y ? 1 : 0);
    if (std::isnan(x) || std::isnan(y)) return &false_value;
  } else if (is_string(a) && is_string(b)) {
    int c = std::wstring(a->to_string()).compare(b->to_string());
    order = c < 0 ? -1 : (c > 0 ? 1 : 0);
  } else {
    throw RuntimeError((L"No \"" + op + L"\" function for ").c_str(), a);
  }
  if (op == L"<") return bool_result(order < 0);
  if (op == L">") return bool_result(order > 0);
  if (op == L"<=") return bool_result(order <= 0);
  return bool_result(order >= 0);
}

// Text that does not read as a number converts to undefined, as the host's does.
Value* ConvertAs(Value* v, const std::wstring& class_name) {
  std::wstring cls = lower_text(class_name);
  if (cls == L"string") return new String(sprint_string(v));
  if (cls == L"name") return Name::intern(sprint_string(v));
  if (cls == L"integer" || cls == L"float") {
    if (is_string(v)) {
      std::wstring text = v->to_string();
      wchar_t* end = nullptr;
      double d = std::wcstod(text.c_str(), &end);
      while (end && *end == L' ') ++end;
      if (text.empty() || !end || *end != 0) return &undefined;
      if (cls == L"float") return new Float(static_cast<float>(d));
      if (!(d >= -2147483648.0 && d < 2147483648.0)) return &undefined;
      return new Integer(static_cast<int>(d));
    }
    if (cls == L"float") return new Float(v->to_float());
    return new Integer(v->to_int());
  }
  if (cls == L"point3") return new Point3Value(v->to_point3());
  if (cls == L"point2") return new Point2Value(v->to_point2());
  if (cls == L"array" && is_bitarray(v)) {
    auto* arr = new Array();
    BitArray& bits = v->to_bitarray();
    for (int i = 0; i < bits.GetSize(); ++i)
      if (bits[i]) arr->append(new Integer(i + 1));
    return arr;
  }
  throw ConversionError(v, class_name.c_str());
}

}  // namespace listener
