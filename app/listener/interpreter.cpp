// Evaluation of the listener's syntax tree.
#include "listener/interpreter.h"

#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <limits>
#include <new>
#include "listener/lexer.h"
#include "listener/parser.h"
#include "listener/script_values.h"
#include "hold.h"
#include "maxapi.h"

namespace listener {

// The message of the ScriptFailure that CheckInterrupt throws when an interrupt was requested.
const wchar_t* const kInterruptedMessage = L"** interrupted **";

namespace {

// The widest bit array a literal may ask for; more is a typing slip, not a set.
constexpr int kMaxBitIndex = 1 << 24;
// Chains shorter than this are evaluated by plain recursion; longer ones walk an
// explicit list so the stack does not grow with them.
constexpr int kShortChain = 64;
// Stack kept free below the deepest evaluation, for host functions and printing.
constexpr size_t kStackReserve = 512 * 1024;

// A volatile sig_atomic_t, so RequestInterrupt can set it from a signal handler. Running code
// polls it at statements, loop iterations and calls.
volatile std::sig_atomic_t g_interrupt = 0;

// Memory set aside so that an out-of-memory error can be handled: released
// before the failed statement's values are collected, taken again afterwards.
void*& MemoryReserve() {
  static void* reserve = nullptr;
  return reserve;
}
void TakeMemoryReserve() {
  // Allocates 4 MB only when no reserve is held, so repeated calls never hold two blocks.
  if (!MemoryReserve()) MemoryReserve() = std::malloc(4 << 20);
}
void ReleaseMemoryReserve() {
  // Freeing a null reserve does nothing, so releasing twice is harmless.
  std::free(MemoryReserve());
  MemoryReserve() = nullptr;
}

// Unwinds the evaluation without allocating, so that nothing needs memory until
// the statement's values are freed.
struct OutOfMemoryUnwind {
  // The line of the node where allocation failed; it is carried so the final error can name it.
  int line;
};

// exit, continue and return travel as exceptions to the loop or function they leave.
struct ControlFlow {
  // The line is kept so that an exit, continue or return reaching a place with no loop or function
  // can report where it came from.
  int line;
};
struct LoopExit : ControlFlow {
  // Null for a plain exit, which makes the loop give ok; set by exit with a value.
  Value* value;
};
struct LoopContinue : ControlFlow {};
struct FunctionReturn : ControlFlow {
  // The function's result; a bare return carries ok.
  Value* value;
};

// Turns each escaped percent back into a plain %. The raw text is kept only where format needs the
// marker.
std::wstring StringLiteral(const std::wstring& raw, bool keep_literal_percent) {
  if (keep_literal_percent) return raw;
  std::wstring s = raw;
  for (wchar_t& c : s)
    if (c == kLiteralPercent) c = L'%';
  return s;
}

const std::wstring& KeyOf(Node& n) {
  // Filled on first use; lower-casing makes variable names case-insensitive.
  if (n.key.empty()) n.key = lower_text(n.text);
  return n.key;
}

Name* NameOf(Node& n) {
  // Interned once per node, so loops reuse the same name.
  if (!n.name) n.name = Name::intern(n.text);
  return n.name;
}

// Each of these kinds has its left operand in kids[0], so a chain is followed by going down
// kids[0].
bool IsChainLink(const Node& n) {
  switch (n.kind) {
    case NodeKind::Binary: case NodeKind::And: case NodeKind::Or: case NodeKind::As:
    case NodeKind::Property: case NodeKind::Index:
      return true;
    default: return false;
  }
}

// Lowest frame address evaluation may reach: kStackReserve above the low end of the stack of the
// thread that calls this. The stack grows downward, so deeper frames have smaller addresses.
const char* StackFloor() {
  const char* top = static_cast<const char*>(__builtin_frame_address(0));
  pthread_attr_t attr;
  void* low = nullptr;
  size_t size = 0;
  // When the attributes cannot be read, low stays null and the fallback below is used.
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    pthread_attr_getstack(&attr, &low, &size);
    pthread_attr_destroy(&attr);
  }
  const char* floor = static_cast<const char*>(low) + kStackReserve;
  // An unlimited or unknown stack: assume the usual 8 MB below this frame.
  if (!low || floor >= top || static_cast<size_t>(top - floor) > (256u << 20)) floor = top - (8u << 20) + kStackReserve;
  return floor;
}

// A scope opened for a block or a loop, closed however the block ends (an error, exit,
// continue or return unwinding through it).
class ScopeFrame {
 public:
  // Remembers the depth at entry and pushes a fresh scope only when asked to, so a block that
  // opens no scope still uses the same guard.
  ScopeFrame(std::vector<Interpreter::ScopePtr>& scopes, bool open) : scopes_(scopes), size_(scopes.size()) {
    if (open) scopes_.push_back(std::make_shared<Interpreter::Scope>());
  }
  ~ScopeFrame() {
    // Drops this frame's scope and any scope pushed after it and left behind by an exception.
    if (scopes_.size() > size_) scopes_.resize(size_);
  }
  ScopeFrame(const ScopeFrame&) = delete;
  ScopeFrame& operator=(const ScopeFrame&) = delete;

 private:
  std::vector<Interpreter::ScopePtr>& scopes_;
  size_t size_;
};

}  // namespace

bool IsIntegral(const Value* v) { return is_integer(v) || is_integer64(v); }

// Values that fit in int become Integer, larger ones Integer64: 3000000000 becomes an Integer64.
Value* IntegerValue(int64_t v) {
  if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
    return new Integer(static_cast<int>(v));
  return new Integer64(v);
}

Interpreter::Interpreter(CharStream* out) : out_(out ? out : &stdout_stream_), stdout_stream_(stdout) {
  // scopes_[0] is the global scope. It is always present, and FindVariable, SetVariable and Store
  // reach it directly.
  scopes_.push_back(std::make_shared<Scope>());
  // The floor is measured once, for the thread running the constructor; CheckStack compares every
  // later frame against it.
  stack_floor_ = StackFloor();
  // The memory reserve is taken before any script runs, so the first out-of-memory already has
  // room to recover.
  TakeMemoryReserve();
  InstallBuiltins();
  InstallTextBuiltins(*this);
  InstallFileBuiltins(*this);
  InstallArrayBuiltins(*this);
}

Interpreter::~Interpreter() = default;

// The name is stored in lower case, so Lookup's lower-case key finds it. Adding a name twice
// points the name at the newer function.
void Interpreter::AddBuiltin(const wchar_t* name, NativeFunction::Body body) {
  NativeFunction& f = builtins_storage_.emplace_back(name, std::move(body));
  builtins_[lower_text(name)] = &f;
}

// ---- interrupts and limits -------------------------------------------------

void Interpreter::RequestInterrupt() { g_interrupt = 1; }
bool Interpreter::InterruptPending() { return g_interrupt != 0; }
void Interpreter::ClearInterrupt() { g_interrupt = 0; }

void Interpreter::CheckInterrupt(int line) {
  if (!g_interrupt) return;
  // The flag is cleared before throwing, so the next run does not stop on the same request.
  g_interrupt = 0;
  throw ScriptFailure{kInterruptedMessage, line, ScriptFailure::Kind::Interrupt, {}};
}

// A frame address below the floor means evaluation has used nearly all of the stack, leaving too
// little of kStackReserve for host calls.
void Interpreter::CheckStack() {
  if (static_cast<const char*>(__builtin_frame_address(0)) < stack_floor_)
    throw RuntimeError(L"call stack overflow: functions nested too deeply (a recursion without end?)");
}

// ---- running ---------------------------------------------------------------

// The scopes and the tree a function call replaces, put back when it ends.
struct Interpreter::FrameGuard {
  Interpreter& in;
  size_t scopes, frame_base, function_scope;
  std::shared_ptr<Node> statement;
  // Records the scope depth, the visible frame base, the scope that takes new names, and the
  // owning tree when it is created.
  explicit FrameGuard(Interpreter& i)
      : in(i), scopes(i.scopes_.size()), frame_base(i.frame_base_), function_scope(i.function_scope_),
        statement(i.statement_) {}
  // Put back on every exit, including exceptions, so a failing call never leaves the caller seeing
  // the callee's scopes.
  ~FrameGuard() {
    in.scopes_.resize(scopes);
    in.frame_base_ = frame_base;
    in.function_scope_ = function_scope;
    in.statement_ = std::move(statement);
  }
};

namespace {

// Reads the whole text once for its syntax, keeping no tree.
void CheckSyntax(const std::wstring& source) {
  try {
    // A NUL character in the source is reported as a syntax error at its line.
    CheckNoNul(source);
  } catch (const SyntaxError& e) {
    throw ScriptFailure{e.message, e.line, ScriptFailure::Kind::Error, {}};
  }
  StatementReader check(source);
  try {
    // Every statement is parsed and thrown away, so a syntax error anywhere stops the run before
    // any statement has an effect.
    while (check.Next()) {
    }
  } catch (const SyntaxError& e) {
    throw ScriptFailure{e.message, e.line, ScriptFailure::Kind::Error, {}};
  } catch (const std::bad_alloc&) {
    // The reader's current line is reported for memory running out while parsing.
    throw ScriptFailure{L"-- Runtime error: out of memory", check.Line(), ScriptFailure::Kind::OutOfMemory, {}};
  }
}

}  // namespace

Value* Interpreter::Evaluate(const std::wstring& source) {
  // The whole text is read once for its syntax, keeping no tree, and then again
  // statement by statement as it runs.
  CheckSyntax(source);
  StatementReader reader(source);
  // Evaluate can run inside a script function (through fileIn), so the caller's frame is restored
  // when this source ends or fails.
  FrameGuard restore(*this);
  Value* last = &ok;
  while (true) {
    // Shared ownership lets functions and structs defined by the statement keep its tree alive
    // after the statement has run.
    std::shared_ptr<Node> statement;
    try {
      NodePtr next = reader.Next();
      if (!next) break;
      statement.reset(next.release());
    } catch (const SyntaxError& e) {
      throw ScriptFailure{e.message, e.line, ScriptFailure::Kind::Error, {}};
    } catch (const std::bad_alloc&) {
      // What earlier statements keep can leave too little to read the next one.
      throw ScriptFailure{L"-- Runtime error: out of memory", reader.Line(), ScriptFailure::Kind::OutOfMemory, {}};
    }
    // Each statement runs right after it is read, so an earlier statement's definitions are in
    // place for later ones.
    RunStatement(statement, &last);
  }
  // The last statement's value, or ok for source with no statements.
  return last;
}

// temps_ is left alone: Evaluate may run inside a function the script called
// (a fileIn), whose caller's values are still held there.
void Interpreter::RunStatement(const std::shared_ptr<Node>& statement, Value** last) {
  // statement_ is what EvalFnDef and EvalStructDef share ownership of.
  statement_ = statement;
  // Values held past this mark belong to this statement; recovery drops back to it.
  size_t mark = temps_.size();
  int line = statement->line;
  try {
    CheckInterrupt(line);
    // A collection can run here before each statement, with all scopes and held temporaries as
    // roots.
    SafePoint();
    *last = Eval(*statement);
    return;
  } catch (const OutOfMemoryUnwind& oom) {
    line = oom.line;
  } catch (const ScriptFailure& f) {
    // Other failures are passed on unchanged; only memory exhaustion leads to recovery here.
    if (f.kind != ScriptFailure::Kind::OutOfMemory) throw;
    line = f.line;
  } catch (const std::bad_alloc&) {
  } catch (const LoopExit& e) {
    // exit, continue or return reaching the top level become ordinary errors at the line where
    // they were written.
    throw ScriptFailure{L"-- Runtime error: exit outside a loop", e.line, ScriptFailure::Kind::Error, {}};
  } catch (const LoopContinue& e) {
    throw ScriptFailure{L"-- Runtime error: continue outside a loop", e.line, ScriptFailure::Kind::Error, {}};
  } catch (const FunctionReturn& e) {
    throw ScriptFailure{L"-- Runtime error: return outside a function", e.line, ScriptFailure::Kind::Error, {}};
  }
  // The reference to the failed statement's tree is released before recovery.
  statement_.reset();
  // Only after recovery is the failure thrown, so the error itself can allocate.
  RecoverFromOutOfMemory(mark);
  throw ScriptFailure{L"-- Runtime error: out of memory", line, ScriptFailure::Kind::OutOfMemory, {}};
}

// Frees what the failed statement made before anything allocates again; the
// reserve gives the collector room to work.
void Interpreter::RecoverFromOutOfMemory(size_t temps_mark) {
  // Values held since the mark belong to the failed statement and are dropped.
  temps_.resize(std::min(temps_mark, temps_.size()));
  // The reserve is freed first so the collector has memory to work with.
  ReleaseMemoryReserve();
  try {
    std::vector<Value*> roots(temps_.begin(), temps_.end());
    for (const ScopePtr& scope : scopes_)
      for (const auto& [name, v] : *scope) roots.push_back(v);
    Collector::collect(roots);
    // The next collection waits until the number of live values doubles, with a floor of 20000:
    // 15000 live values give 30000, and 5000 give 20000.
    next_collect_ = std::max<size_t>(20000, Collector::live_count() * 2);
  } catch (const std::bad_alloc&) {
  }
  // The reserve is taken again even when the collection itself ran out of memory.
  TakeMemoryReserve();
}

bool Interpreter::Run(const std::wstring& source, const std::wstring& source_name, CharStream* err) {
  // Only ScriptFailure is turned into a false result and a message; any other exception goes to
  // the caller.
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
  // collect_always_ forces a collection at every safe point. Otherwise one runs only once the live
  // count reaches next_collect_.
  if (!collect_always_ && Collector::live_count() < next_collect_) return;
  std::vector<Value*> roots(temps_.begin(), temps_.end());
  for (const ScopePtr& scope : scopes_)
    for (const auto& [name, v] : *scope) roots.push_back(v);
  Collector::collect(roots);
  next_collect_ = std::max<size_t>(20000, Collector::live_count() * 2);
}

// ---- variables -------------------------------------------------------------

// The running function's scopes, innermost first, then the globals.
Value** Interpreter::FindVariable(const std::wstring& key) {
  // Searches from the innermost scope down to frame_base_, so a function sees its own frame, its
  // captured scopes and self, but never its caller's locals.
  for (size_t i = scopes_.size(); i-- > frame_base_;) {
    auto found = scopes_[i]->find(key);
    if (found != scopes_[i]->end()) return &found->second;
  }
  // The globals are visible from every frame, even though frame_base_ usually skips them.
  auto found = scopes_[0]->find(key);
  return found == scopes_[0]->end() ? nullptr : &found->second;
}

Value* Interpreter::GetVariable(const std::wstring& name) const {
  // Only global variables are read; locals of a running function are not visible through this.
  auto found = scopes_[0]->find(lower_text(name));
  return found == scopes_[0]->end() ? nullptr : found->second;
}

void Interpreter::SetVariable(const std::wstring& name, Value* v) { (*scopes_[0])[lower_text(name)] = v; }

void Interpreter::DefineInCurrentScope(const std::wstring& key, Value* v) { (*scopes_.back())[key] = v; }

std::vector<Interpreter::ScopePtr> Interpreter::VisibleScopes() const {
  // Index 0 is left out because the globals are always reachable. The captured list is this
  // frame's scopes from its base upward.
  size_t from = std::max<size_t>(frame_base_, 1);
  return std::vector<ScopePtr>(scopes_.begin() + static_cast<std::ptrdiff_t>(std::min(from, scopes_.size())),
                               scopes_.end());
}

// Script variables first, then the host's globals, then the listener's own functions.
Value* Interpreter::Lookup(const std::wstring& name, const std::wstring& key) {
  // Script variables hide host globals and builtins of the same name.
  if (Value** v = FindVariable(key)) return *v;
  if (Value* g = FindGlobal(name.c_str())) return g;
  auto b = builtins_.find(key);
  if (b != builtins_.end()) return b->second;
  throw RuntimeError((L"Unknown name: \"" + name + L"\"").c_str());
}

const std::wstring& Interpreter::CurrentException() const {
  static const std::wstring none;
  if (exceptions_.empty()) return none;
  const ScriptFailure& f = exceptions_.back();
  // A script throw keeps its own text in thrown; other failures give their message.
  return f.thrown.empty() ? f.message : f.thrown;
}

// ---- evaluation ------------------------------------------------------------

// Errors take the line of the innermost node they come from.
template <typename F>
static Value* AtLine(int line, F&& body) {
  try {
    return body();
  } catch (const ScriptFailure&) {
    // Failures and control flow already carry their own line, so they pass through without being
    // wrapped again.
    throw;
  } catch (const ControlFlow&) {
    throw;
  } catch (const OutOfMemoryUnwind&) {
    throw;
  } catch (const MAXScriptException& e) {
    // Host exceptions take the line of this node.
    throw ScriptFailure{e.message(), line, ScriptFailure::Kind::Error, {}};
  } catch (const std::bad_alloc&) {
    // A bad_alloc becomes OutOfMemoryUnwind, which needs no allocation, so unwinding cannot fail
    // in turn.
    throw OutOfMemoryUnwind{line};
  } catch (const std::exception& e) {
    throw ScriptFailure{L"-- Runtime error: " + utf8_to_wide(e.what()), line, ScriptFailure::Kind::Error, {}};
  } catch (...) {
    throw ScriptFailure{L"-- Unknown system exception", line, ScriptFailure::Kind::Error, {}};
  }
}

Value* Interpreter::Eval(Node& n) {
  return AtLine(n.line, [&]() -> Value* {
    // Every node checks stack depth, so deep recursion in scripts becomes a script error rather
    // than a crash.
    CheckStack();
    Value* v = EvalNode(n);
    // A node that yields null reads as undefined, so callers never get a null value.
    return v ? v : &undefined;
  });
}

bool Interpreter::Condition(Node& n) { return Eval(n)->to_bool() != FALSE; }

Value* Interpreter::EvalNode(Node& n) {
  switch (n.kind) {
    case NodeKind::Integer: return IntegerValue(n.integer);
    case NodeKind::Float: return new Float(static_cast<float>(n.number));
    // Ordinary string literals turn escaped percents back into % at this point.
    case NodeKind::String: return new String(StringLiteral(n.text, false));
    case NodeKind::NameLit: return Name::intern(n.text);
    case NodeKind::True: return &true_value;
    case NodeKind::False: return &false_value;
    case NodeKind::Undefined: return &undefined;
    case NodeKind::Ok: return &ok;
    case NodeKind::Unsupplied: return &unsupplied;
    case NodeKind::ArrayLit: {
      RootScope roots(*this);
      // The array is held while its items are evaluated, since an item's evaluation can reach a
      // safe point.
      auto* arr = static_cast<Array*>(roots.hold(new Array(static_cast<int>(n.kids.size()))));
      for (NodePtr& k : n.kids) arr->append(Eval(*k));
      return arr;
    }
    case NodeKind::BitArrayLit: return EvalBitArray(n);
    // Range nodes are read directly by EvalBitArray; anywhere else they are an error.
    case NodeKind::Range: throw RuntimeError(L"a range a..b is only allowed inside #{}");
    case NodeKind::PointLit: {
      float c[3] = {0, 0, 0};
      // The parser produces two or three kids. Missing components stay 0, and two kids give a
      // Point2.
      for (size_t i = 0; i < n.kids.size(); ++i) c[i] = Eval(*n.kids[i])->to_float();
      if (n.kids.size() == 2) return new Point2Value(c[0], c[1]);
      return new Point3Value(c[0], c[1], c[2]);
    }
    case NodeKind::Var: return Lookup(n.text, KeyOf(n));
    case NodeKind::Path: return ResolveNodePath(n.text.c_str());
    case NodeKind::Binary: case NodeKind::And: case NodeKind::Or: case NodeKind::As:
    case NodeKind::Property: case NodeKind::Index:
      return EvalChain(n);
    case NodeKind::Call: return EvalCall(n);
    case NodeKind::Assign: return EvalAssign(n);
    case NodeKind::Local: {
      Value* v = n.kids.empty() ? &undefined : Eval(*n.kids[0]);
      // integer 1 marks a global declaration, which always goes to scope 0.
      if (n.integer) (*scopes_[0])[KeyOf(n)] = v;
      else DefineInCurrentScope(KeyOf(n), v);
      return v;
    }
    case NodeKind::If: {
      if (Condition(*n.kids[0])) return Eval(*n.kids[1]);
      return n.kids.size() > 2 ? Eval(*n.kids[2]) : &undefined;
    }
    case NodeKind::ForRange: return EvalForRange(n);
    case NodeKind::ForIn: return EvalForIn(n);
    case NodeKind::While:
    case NodeKind::DoWhile: {
      // While tests its condition before the first pass; DoWhile runs the body once before
      // testing.
      bool test_first = n.kind == NodeKind::While;
      Node& cond = *n.kids[test_first ? 0 : 1];
      Node& body = *n.kids[test_first ? 1 : 0];
      if (test_first && !Condition(cond)) return &ok;
      do {
        CheckInterrupt(n.line);
        // Interrupt checks and collection happen once per iteration, so an endless loop can still
        // be stopped and its garbage freed.
        SafePoint();
        try {
          Eval(body);
        } catch (const LoopContinue&) {
        } catch (const LoopExit& e) {
          // exit with a value returns that value, and a plain exit returns ok. A loop that ends
          // normally always gives ok.
          return e.value ? e.value : &ok;
        }
      } while (Condition(cond));
      return &ok;
    }
    // integer 0 opens a new scope for the block; nonzero runs it in the current one.
    case NodeKind::Block: return EvalBlock(n, n.integer == 0);
    case NodeKind::Not: return bool_result(!Condition(*n.kids[0]));
    case NodeKind::Negate: return Negate(Eval(*n.kids[0]));
    case NodeKind::FnDef: return EvalFnDef(n);
    case NodeKind::StructDef: return EvalStructDef(n);
    // A bare return carries ok.
    case NodeKind::Return: throw FunctionReturn{{n.line}, n.kids.empty() ? &ok : Eval(*n.kids[0])};
    case NodeKind::Exit: throw LoopExit{{n.line}, n.kids.empty() ? nullptr : Eval(*n.kids[0])};
    case NodeKind::Continue: throw LoopContinue{{n.line}};
    case NodeKind::Try: return EvalTry(n);
    case NodeKind::Throw: return EvalThrow(n);
    case NodeKind::Case: return EvalCase(n);
    // A Default label reached as an expression evaluates to undefined.
    case NodeKind::Default: return &undefined;
    case NodeKind::Context: return EvalContext(n);
  }
  return &undefined;
}

// One operator of a chain applied to the value of everything left of it.
Value* Interpreter::ChainStep(Node& link, Value* left) {
  RootScope roots(*this);
  // left is held while the right operand is evaluated.
  roots.hold(left);
  switch (link.kind) {
    case NodeKind::Binary: {
      Value* right = roots.hold(Eval(*link.kids[1]));
      const std::wstring& op = link.text;
      // The five arithmetic operators go to Arithmetic; every other operator is a comparison.
      if (op == L"+" || op == L"-" || op == L"*" || op == L"/" || op == L"^") return Arithmetic(op, left, right);
      return Compare(op, left, right);
    }
    // Short-circuit: the right side is evaluated only when the left is true; for Or, only when it
    // is false.
    case NodeKind::And: return bool_result(left->to_bool() && Condition(*link.kids[1]));
    case NodeKind::Or: return bool_result(left->to_bool() || Condition(*link.kids[1]));
    case NodeKind::As: return ConvertAs(left, link.text);
    case NodeKind::Property: return left->get_property(NameOf(link));
    case NodeKind::Index: {
      Value* index = roots.hold(Eval(*link.kids[1]));
      return left->get_index(index);
    }
    // Not reached from EvalChain, since callers pass only chain kinds.
    default: return Eval(link);
  }
}

// a + b + c ... nests to the left; a long chain is walked with a list of its
// links rather than by recursion.
Value* Interpreter::EvalChain(Node& top) {
  int depth = 0;
  Node* bottom = &top;
  // Counts at most kShortChain + 1 links down the left spine, so a short chain costs little to
  // measure.
  while (IsChainLink(*bottom) && depth <= kShortChain) {
    bottom = bottom->kids[0].get();
    ++depth;
  }
  // A short chain recurses: evaluating kids[0] re-enters EvalChain for the link below.
  if (depth <= kShortChain) return ChainStep(top, Eval(*top.kids[0]));
  std::vector<Node*> links;
  for (Node* link = &top; IsChainLink(*link); link = link->kids[0].get()) links.push_back(link);
  RootScope roots(*this);
  // Only the operand at the bottom of the chain is evaluated directly.
  Value* value = roots.hold(Eval(*links.back()->kids[0]));
  // Links are applied from the bottom up. For a+b+c the list is [(+c), (+b)], so the value goes a,
  // then a+b, then a+b+c.
  for (auto it = links.rbegin(); it != links.rend(); ++it) {
    Node& link = **it;
    // Each step is wrapped so its errors carry the link's line, and each intermediate value is
    // held until the chain ends.
    value = roots.hold(AtLine(link.line, [&] { return ChainStep(link, value); }));
  }
  return value;
}

Value* Interpreter::EvalBlock(Node& n, bool new_scope) {
  ScopeFrame frame(scopes_, new_scope);
  Value* last = &undefined;
  for (NodePtr& k : n.kids) {
    // An interrupt is checked before each statement of the block.
    CheckInterrupt(k->line);
    last = Eval(*k);
  }
  return last;
}

// Positional arguments, then the keyword marker and name/value pairs, as primitives expect.
Value* Interpreter::EvalCall(Node& n) {
  RootScope roots(*this);
  Node& callee = *n.kids[0];
  Value* target = nullptr;
  Value* fn = nullptr;
  // A method call evaluates only the object; the method is found by name when it is called.
  if (callee.kind == NodeKind::Property) target = roots.hold(Eval(*callee.kids[0]));
  else fn = roots.hold(Eval(callee));
  // format keeps \% apart from the % it substitutes.
  bool is_format = callee.kind == NodeKind::Var && KeyOf(callee) == L"format";
  std::vector<Value*> args;
  for (size_t i = 1; i < n.kids.size(); ++i) {
    Node& arg = *n.kids[i];
    // The literal format text is passed without percent conversion so Format can tell \% from %.
    if (is_format && i == 1 && arg.kind == NodeKind::String) args.push_back(roots.hold(new String(arg.text)));
    else args.push_back(roots.hold(Eval(arg)));
  }
  if (!n.keys.empty()) {
    // Keyword arguments follow the positional ones as a marker and then name/value pairs;
    // _count_with_keys counts up to the marker.
    args.push_back(&keyarg_marker_value);
    for (auto& [key, value] : n.keys) {
      args.push_back(Name::intern(key));
      args.push_back(roots.hold(Eval(*value)));
    }
  }
  CheckInterrupt(n.line);
  int count = static_cast<int>(args.size());
  // A call with no arguments gets a null list.
  Value** arg_list = args.empty() ? nullptr : args.data();
  if (target) return target->call_method(NameOf(callee), arg_list, count);
  return fn->apply(arg_list, count);
}

Value* Interpreter::EvalAssign(Node& n) {
  RootScope roots(*this);
  Node& target = *n.kids[0];
  Value* value = roots.hold(Eval(*n.kids[1]));
  if (n.text != L"=") {
    // Compound assignment evaluates the new value first, then the old one: x += 1 has text "+=",
    // so "+" is applied to the old x and 1.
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
      // An existing variable is updated where it lives, else a host global of that name; only then
      // is a new variable made.
      if (Value** slot = FindVariable(key)) *slot = value;
      else if (AssignGlobal(target.text.c_str(), value)) return;
      // A new name inside a function is the function's own; elsewhere script-wide.
      else if (function_scope_ != 0) (*scopes_[function_scope_])[key] = value;
      else (*scopes_[0])[key] = value;
      return;
    }
    case NodeKind::Property: {
      Value* obj = roots.hold(Eval(*target.kids[0]));
      obj->set_property(NameOf(target), value);
      // A point or matrix read through a property or index may be a copy, so the changed value is
      // stored back into its location. A variable already holds the object that was changed.
      if (IsValueType(obj) && IsLocation(*target.kids[0]) && target.kids[0]->kind != NodeKind::Var)
        Store(*target.kids[0], obj);
      return;
    }
    case NodeKind::Index: {
      Value* obj = roots.hold(Eval(*target.kids[0]));
      Value* index = roots.hold(Eval(*target.kids[1]));
      // put_index stores the value at the given index of the object.
      obj->put_index(index, value);
      return;
    }
    default: throw RuntimeError(L"Cannot assign to this expression");
  }
}

// Returns false only when the body exits, with exit_value set. continue and normal ends return
// true.
bool Interpreter::EvalLoopBody(Node& n, Array* collected, Value** exit_value) {
  CheckInterrupt(n.line);
  SafePoint();
  // An iteration whose where clause is false skips the body and adds nothing to collect.
  if (n.where_clause && !Condition(*n.where_clause)) return true;
  Value* v;
  try {
    v = Eval(*n.kids.back());
  } catch (const LoopContinue&) {
    return true;
  } catch (const LoopExit& e) {
    *exit_value = e.value;
    return false;
  }
  // With collect, each body value is appended, undefined included.
  if (collected) collected->append(v);
  return true;
}

Value* Interpreter::EvalForRange(Node& n) {
  RootScope roots(*this);
  Value* from = roots.hold(Eval(*n.kids[0]));
  Value* to = roots.hold(Eval(*n.kids[1]));
  // Kids are from, to, an optional by, and the body last, so four kids mean a step was given.
  Value* by = n.kids.size() > 3 ? roots.hold(Eval(*n.kids[2])) : nullptr;
  Array* collected = n.collect ? static_cast<Array*>(roots.hold(new Array())) : nullptr;
  const std::wstring& key = KeyOf(n);
  // The loop variable lives in its own scope, which is dropped when the loop ends or unwinds.
  ScopeFrame frame(scopes_, true);
  Scope& scope = *scopes_.back();
  Value* exit_value = nullptr;
  auto result = [&]() -> Value* {
    // An exit with a value takes precedence over the collected array.
    if (exit_value) return exit_value;
    return collected ? static_cast<Value*>(collected) : &ok;
  };
  if (IsIntegral(from) && IsIntegral(to) && (!by || IsIntegral(by))) {
    // Whole numbers count exactly, past 2^53 too.
    int64_t i = from->to_int64(), end = to->to_int64(), step = by ? by->to_int64() : 1;
    // A zero step would never reach the end.
    if (step == 0) throw RuntimeError(L"for loop step must not be zero");
    while (step > 0 ? i <= end : i >= end) {
      scope[key] = IntegerValue(i);
      if (!EvalLoopBody(n, collected, &exit_value)) break;
      // When the next value would overflow, the loop stops instead of wrapping around, so for i =
      // 1 to (the largest int64) ends.
      if (__builtin_add_overflow(i, step, &i)) break;
    }
    return result();
  }
  double start = from->to_double(), end = to->to_double(), step = by ? by->to_double() : 1.0;
  // A NaN step is rejected like zero, since it could never reach the end.
  if (step == 0.0 || std::isnan(step)) throw RuntimeError(L"for loop step must not be zero");
  // Counting iterations keeps float loops from drifting past their end.
  double span = (end - start) / step;
  // A negative or NaN span runs no iterations: for i = 5 to 1 has span -4.
  if (!(span >= 0)) return result();
  // A loop of more than 1e12 iterations is rejected before it starts.
  if (span > 1e12) throw RuntimeError(L"for loop with too many iterations");
  // The small tolerance absorbs rounding: for x = 0 to 1 by 0.1 gives a span of about 10, so 11
  // iterations. Each value is start + i * step, never a running sum.
  auto iterations = static_cast<int64_t>(std::floor(span + 1e-9)) + 1;
  for (int64_t i = 0; i < iterations; ++i) {
    scope[key] = new Float(static_cast<float>(start + static_cast<double>(i) * step));
    if (!EvalLoopBody(n, collected, &exit_value)) break;
  }
  return result();
}

// Arrays, bit arrays (their set indices) and anything with count and [i].
Value* Interpreter::EvalForIn(Node& n) {
  RootScope roots(*this);
  Value* source = roots.hold(Eval(*n.kids[0]));
  Array* collected = n.collect ? static_cast<Array*>(roots.hold(new Array())) : nullptr;
  const std::wstring& key = KeyOf(n);
  ScopeFrame frame(scopes_, true);
  Scope& scope = *scopes_.back();
  Value* exit_value = nullptr;
  auto visit = [&](Value* item) {
    scope[key] = item;  // rooted before the safe point
    return EvalLoopBody(n, collected, &exit_value);
  };
  if (is_array(source)) {
    auto* arr = static_cast<Array*>(source);
    for (int i = 0; i < arr->size; ++i)
      if (!visit(arr->data[i])) break;
  } else if (is_bitarray(source)) {
    BitArray bits = source->to_bitarray();  // a copy: the body may change the original
    for (int i = 0; i < bits.GetSize(); ++i)
      if (bits[i] && !visit(new Integer(i + 1))) break;
  } else {
    // Any other value is walked through its count property and index 1 up to count.
    int count = source->get_property(Name::intern(L"count"))->to_int();
    for (int i = 1; i <= count; ++i)
      if (!visit(source->get_index(new Integer(i)))) break;
  }
  if (exit_value) return exit_value;
  return collected ? static_cast<Value*>(collected) : &ok;
}

Value* Interpreter::EvalBitArray(Node& n) {
  // All ranges are checked first so the size is known before the array is made.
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
    // Indices start at 1 and ranges may not run backward: #{3..1} is rejected.
    if (lo < 1 || hi < lo) throw RuntimeError(L"bit array items must be positive ranges, got: ", new Integer(lo < 1 ? lo : hi));
    if (hi > kMaxBitIndex) throw RuntimeError(L"bit array index too large: ", new Integer(hi));
    ranges.emplace_back(lo, hi);
    size = std::max(size, hi);
  }
  // The bit array is as long as its largest index: #{2, 5..7} makes 7 bits with 2, 5, 6 and 7 set.
  auto* v = new BitArrayValue(size);
  for (auto [lo, hi] : ranges)
    for (int i = lo; i <= hi; ++i) v->bits.Set(i - 1);
  return v;
}

// ---- functions and structs -------------------------------------------------

Value* Interpreter::EvalFnDef(Node& n) {
  // The aliasing pointer shares ownership of the whole statement tree while pointing at this node,
  // so the body stays valid after the statement is done. The scopes visible now are captured.
  auto* fn = new ScriptFunction(*this, std::shared_ptr<Node>(statement_, &n), VisibleScopes());
  // Bit 2 marks a local fn, whose declaration stores it; bit 1 marks a mapped one.
  if (n.integer & 2) return fn;  // local fn: the declaration stores it
  // At top level a function is script-wide; inside a block or function, local to it.
  if (scopes_.size() == 1) (*scopes_[0])[KeyOf(n)] = fn;
  else DefineInCurrentScope(KeyOf(n), fn);
  return fn;
}

Value* Interpreter::EvalStructDef(Node& n) {
  auto* def = new StructDefValue(*this, std::shared_ptr<Node>(statement_, &n), VisibleScopes());
  // At top level a struct is script-wide; elsewhere it belongs to the current scope.
  if (scopes_.size() == 1) (*scopes_[0])[KeyOf(n)] = def;
  else DefineInCurrentScope(KeyOf(n), def);
  return def;
}

Value* Interpreter::CallFunction(ScriptFunction& fn, Value** arg_list, int count, const ScopePtr& self) {
  Node& def = fn.def();
  int positional = _count_with_keys(arg_list, count);
  // mapped fn: an array as first argument calls the function once per element.
  if (fn.mapped() && positional >= 1 && is_array(arg_list[0])) {
    // Each element is passed in place of the first argument and every other argument is kept.
    // Results are discarded and the call gives ok.
    RootScope roots(*this);
    auto* items = static_cast<Array*>(roots.hold(arg_list[0]));
    std::vector<Value*> args(arg_list, arg_list + count);
    for (int i = 0; i < items->size; ++i) {
      args[0] = items->data[i];
      CallFunction(fn, args.data(), count, self);
    }
    return &ok;
  }
  // The positional count must match the parameter list exactly; keyword arguments are checked
  // separately.
  if (positional != static_cast<int>(def.names.size()))
    throw ArgCountError(fn.name().c_str(), static_cast<int>(def.names.size()), positional);
  CheckStack();
  FrameGuard guard(*this);
  // Only scopes pushed from here on (captured scopes, self, the new frame) plus the globals are
  // visible to the body.
  frame_base_ = scopes_.size();
  for (const ScopePtr& s : fn.captured()) scopes_.push_back(s);
  if (self) scopes_.push_back(self);
  auto frame = std::make_shared<Scope>();
  scopes_.push_back(frame);
  // New names assigned in the body go to this frame, as Store reads function_scope_.
  function_scope_ = scopes_.size() - 1;
  // Functions defined inside the body share ownership of the tree that owns this definition.
  statement_ = fn.def_owner();
  // Parameters are keyed in lower case to match KeyOf.
  for (size_t i = 0; i < def.names.size(); ++i) (*frame)[lower_text(def.names[i])] = arg_list[i];
  // Pairs start one past the marker. i + 1 < count ignores a trailing name without a value.
  for (int i = positional + 1; i + 1 < count; i += 2) {
    std::wstring key = lower_text(arg_list[i]->to_string());
    bool known = std::any_of(def.keys.begin(), def.keys.end(),
                             [&](const auto& kv) { return lower_text(kv.first) == key; });
    // A keyword the definition does not declare is an error naming it.
    if (!known)
      throw RuntimeError((fn.name() + L" has no keyword argument ").c_str(), arg_list[i]);
    (*frame)[key] = arg_list[i + 1];
  }
  // Defaults are evaluated in the function's frame, after all arguments are bound, so a default
  // can use the parameters.
  for (auto& [name, default_value] : def.keys) {
    std::wstring key = lower_text(name);
    if (frame->count(key)) continue;
    (*frame)[key] = &unsupplied;  // rooted while the default is worked out
    (*frame)[key] = default_value ? Eval(*default_value) : &unsupplied;
  }
  try {
    return Eval(*def.kids[0]);
  } catch (const FunctionReturn& r) {
    // A return's value becomes the call's result; falling off the end gives the body's last value.
    return r.value;
  } catch (const LoopExit& e) {
    throw ScriptFailure{L"-- Runtime error: exit outside a loop", e.line, ScriptFailure::Kind::Error, {}};
  } catch (const LoopContinue& e) {
    throw ScriptFailure{L"-- Runtime error: continue outside a loop", e.line, ScriptFailure::Kind::Error, {}};
  }
}

Value* Interpreter::EvalInScopes(Node& expr, const std::shared_ptr<Node>& owner,
                                 const std::vector<ScopePtr>& captured, const ScopePtr& self) {
  FrameGuard guard(*this);
  frame_base_ = scopes_.size();
  for (const ScopePtr& s : captured) scopes_.push_back(s);
  if (self) scopes_.push_back(self);
  // function_scope_ 0 sends new names assigned by the expression to the globals; no frame of its
  // own is pushed.
  function_scope_ = 0;
  statement_ = owner;
  return Eval(expr);
}

// ---- errors ----------------------------------------------------------------

Value* Interpreter::EvalTry(Node& n) {
  ScriptFailure caught;
  try {
    return Eval(*n.kids[0]);
  } catch (const ScriptFailure& f) {
    // Only ordinary errors are caught: interrupts and exhaustion are rethrown.
    if (f.kind != ScriptFailure::Kind::Error) throw;  // interrupts and exhaustion stop the run
    // The failure is copied out so the catch body runs outside the C++ handler.
    caught = f;
  }
  // The caught failure is pushed so throw() and getCurrentException inside the catch body can see
  // it.
  exceptions_.push_back(caught);
  // The pop runs however the catch body ends, nested try blocks included.
  struct Pop {
    std::vector<ScriptFailure>& v;
    ~Pop() { v.pop_back(); }
  } pop{exceptions_};
  return Eval(*n.kids[1]);
}

Value* Interpreter::EvalThrow(Node& n) {
  if (n.kids.empty()) {
    if (exceptions_.empty()) throw RuntimeError(L"throw() with nothing to throw again: it belongs in a catch");
    throw exceptions_.back();  // where it first happened
  }
  RootScope roots(*this);
  // The first argument's display text is the message; a second argument is appended in its printed
  // form.
  std::wstring text = sprint_string(roots.hold(Eval(*n.kids[0])));
  if (n.kids.size() > 1) text += sprin1_string(roots.hold(Eval(*n.kids[1])));
  // The thrown text is kept separately so getCurrentException gives it without the "-- Runtime
  // error: " prefix.
  throw ScriptFailure{L"-- Runtime error: " + text, n.line, ScriptFailure::Kind::Error, text};
}

Value* Interpreter::EvalCase(Node& n) {
  RootScope roots(*this);
  // With a subject, each label is compared to it with equals; without one, the first label that is
  // true wins.
  Value* subject = n.where_clause ? roots.hold(Eval(*n.where_clause)) : nullptr;
  Node* fallback = nullptr;
  for (size_t i = 0; i + 1 < n.kids.size(); i += 2) {
    Node& label = *n.kids[i];
    // A default label is remembered wherever it appears and is used only when no other label
    // matches.
    if (label.kind == NodeKind::Default) {
      fallback = n.kids[i + 1].get();
      continue;
    }
    bool match = subject ? subject->equals(roots.hold(Eval(label))) : Condition(label);
    if (match) return Eval(*n.kids[i + 1]);
  }
  return fallback ? Eval(*fallback) : &undefined;
}

// with undo / redraw / animate / quiet, at time, in coordsys: the body runs with the
// context set and the context is put back however the body ends.
Value* Interpreter::EvalContext(Node& n) {
  Node& body = *n.kids.back();
  bool on = n.integer != 0;
  if (n.text == L"undo") {
    // The optional argument names the undo record; it defaults to "Script".
    std::wstring label = n.kids.size() > 1 ? sprint_string(Eval(*n.kids[0])) : L"Script";
    if (!on) {
      // undo off suspends recording for the body and resumes it on any exit.
      theHold.Suspend();
      struct Resume {
        ~Resume() { theHold.Resume(); }
      } resume;
      return Eval(body);
    }
    // One undo record for the whole block, also when the block fails part way.
    theHold.Begin();
    struct Accept {
      std::wstring label;
      ~Accept() { theHold.Accept(label.c_str()); }
    } accept{label};
    return Eval(body);
  }
  if (n.text == L"time") {
    RootScope roots(*this);
    Value* t = roots.hold(Eval(*n.kids[0]));
    double frames = t->to_double();
    // Non-finite times and times beyond 400000 frames are rejected before the scene time changes.
    if (!std::isfinite(frames) || std::fabs(frames) > 4.0e5) throw RuntimeError(L"at time: time out of range: ", t);
    Interface* ip = GetCOREInterface();
    TimeValue before = ip->GetTime();
    // Frames become ticks, rounded to the nearest tick.
    ip->SetTime(static_cast<TimeValue>(std::lround(frames * GetTicksPerFrame())));
    struct Restore {
      Interface* ip;
      TimeValue t;
      // The previous time is put back however the body ends.
      ~Restore() { ip->SetTime(t); }
    } restore{ip, before};
    return Eval(body);
  }
  if (n.text == L"coordsys") {
    const std::wstring& system = n.kids[0]->text;
    // Only world is accepted, case-insensitively.
    if (lower_text(system) != L"world")
      throw RuntimeError((L"in coordsys " + system +
                          L" is not supported: positions in bvnhost scripts are world positions").c_str());
    return Eval(body);
  }
  if (n.text == L"animate" && on)
    throw RuntimeError(L"animate on is not supported: bvnhost records no animation keys");
  return Eval(body);  // redraw, quiet, animate off: nothing to draw, ask or record here
}

// ---- operators -------------------------------------------------------------

static Value* IntegerPower(int64_t base, int64_t exponent) {
  // A negative exponent gives a Float: 2 ^ -1 gives 0.5.
  if (exponent < 0) return new Float(static_cast<float>(std::pow(static_cast<double>(base), static_cast<double>(exponent))));
  // Square and multiply. For 3 ^ 5: e = 5 gives result 3 and b 9; e = 2 gives b 81; e = 1 gives
  // result 243.
  int64_t result = 1, b = base;
  bool overflow = false;
  for (int64_t e = exponent; e > 0 && !overflow; e >>= 1) {
    if (e & 1) overflow = __builtin_mul_overflow(result, b, &result);
    // The base is not squared after the last bit, so a square that would never be used cannot
    // report overflow.
    if (e > 1 && !overflow) overflow = __builtin_mul_overflow(b, b, &b);
  }
  // Past 64 bits a power is a float, as in the host.
  if (overflow) return new Float(static_cast<float>(std::pow(static_cast<double>(base), static_cast<double>(exponent))));
  return IntegerValue(result);
}

static Value* IntegerArithmetic(wchar_t op, int64_t a, int64_t b) {
  int64_t r = 0;
  bool overflow = false;
  switch (op) {
    case L'+': overflow = __builtin_add_overflow(a, b, &r); break;
    case L'-': overflow = __builtin_sub_overflow(a, b, &r); break;
    case L'*': overflow = __builtin_mul_overflow(a, b, &r); break;
    case L'/':
      // Integer division truncates toward zero: 7 / 2 gives 3.
      if (b == 0) throw RuntimeError(L"Divide by zero");
      // The lowest int64 divided by -1 has no int64 result, so it counts as overflow.
      if (a == std::numeric_limits<int64_t>::min() && b == -1) overflow = true;
      else r = a / b;
      break;
    case L'^': return IntegerPower(a, b);
  }
  // Integer overflow is an error, except for ^, which turns into a Float.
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
    // Any other operator character reaches pow here.
    default: return new Float(static_cast<float>(std::pow(a, b)));
  }
}

template <typename P, typename V>
static Value* PointArithmetic(wchar_t op, Value* a, Value* b, P (Value::*get)()) {
  // dynamic_cast keeps the two point families apart, so a Point2 never combines with a Point3.
  bool a_point = dynamic_cast<V*>(a) != nullptr, b_point = dynamic_cast<V*>(b) != nullptr;
  if (a_point && b_point) {
    P p = (a->*get)(), q = (b->*get)();
    switch (op) {
      case L'+': return new V(p + q);
      case L'-': return new V(p - q);
      // Point with point works per component, multiplication and division included.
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
  // Null tells Arithmetic to try the next rule.
  return nullptr;
}

Value* Arithmetic(const std::wstring& op_text, Value* a, Value* b) {
  // Only the first character decides; empty text becomes '?', which no rule accepts.
  wchar_t op = op_text.empty() ? L'?' : op_text[0];
  if (is_number(a) && is_number(b)) {
    // One float operand makes the result a Float: 1 + 2.5 gives 3.5. Two integers stay exact.
    if (is_float(a) || is_float(b)) return FloatArithmetic(op, a->to_double(), b->to_double());
    return IntegerArithmetic(op, a->to_int64(), b->to_int64());
  }
  // A string on the left joins the right side's text, whatever the right side's type.
  if (op == L'+' && is_string(a)) return new String(std::wstring(a->to_string()) + b->to_string());
  if (op == L'*' && is_point3(a) && is_matrix3(b)) return new Point3Value(a->to_point3() * b->to_matrix3());
  if (op == L'*' && is_matrix3(a) && is_matrix3(b)) return new Matrix3Value(a->to_matrix3() * b->to_matrix3());
  if (Value* r = PointArithmetic<Point3, Point3Value>(op, a, b, &Value::to_point3)) return r;
  if (Value* r = PointArithmetic<Point2, Point2Value>(op, a, b, &Value::to_point2)) return r;
  throw RuntimeError((L"No \"" + op_text + L"\" function for ").c_str(), a);
}

Value* Negate(Value* v) {
  if (is_float(v)) return new Float(-v->to_float());
  // Negating an integer goes through IntegerArithmetic, so negating the lowest int64 raises an
  // overflow error.
  if (is_number(v)) return IntegerArithmetic(L'-', 0, v->to_int64());
  if (is_point3(v)) return new Point3Value(-v->to_point3());
  if (is_point2(v)) return new Point2Value(-v->to_point2());
  throw RuntimeError(L"No \"-\" function for ", v);
}

Value* Compare(const std::wstring& op, Value* a, Value* b) {
  // Equality works for any pair of values; only ordering is limited to numbers and strings.
  if (op == L"==") return bool_result(a->equals(b));
  if (op == L"!=") return bool_result(!a->equals(b));
  int order;
  if (IsIntegral(a) && IsIntegral(b)) {
    int64_t x = a->to_int64(), y = b->to_int64();  // exact past 2^53
    order = x < y ? -1 : (x > y ? 1 : 0);
  } else if (is_number(a) && is_number(b)) {
    double x = a->to_double(), y = b->to_double();
    // Any comparison with NaN is false.
    if (std::isnan(x) || std::isnan(y)) return &false_value;
    order = x < y ? -1 : (x > y ? 1 : 0);
  } else if (is_string(a) && is_string(b)) {
    // Strings order by character code, with case counted.
    int c = std::wstring(a->to_string()).compare(b->to_string());
    order = c < 0 ? -1 : (c > 0 ? 1 : 0);
  } else {
    throw RuntimeError((L"No \"" + op + L"\" function for ").c_str(), a);
  }
  if (op == L"<") return bool_result(order < 0);
  if (op == L">") return bool_result(order > 0);
  if (op == L"<=") return bool_result(order <= 0);
  // Every other operator text reaches the >= test.
  return bool_result(order >= 0);
}

// Text that does not read as a number converts to undefined, as the host's does.
Value* ConvertAs(Value* v, const std::wstring& class_name) {
  std::wstring cls = lower_text(class_name);
  // The value's display text is used for both string and name.
  if (cls == L"string") return new String(sprint_string(v));
  if (cls == L"name") return Name::intern(sprint_string(v));
  if (cls == L"integer" || cls == L"float" || cls == L"integer64" || cls == L"double") {
    bool want_float = cls == L"float" || cls == L"double";
    if (is_string(v)) {
      std::wstring text = v->to_string();
      wchar_t* end = nullptr;
      const wchar_t* start = text.c_str();
      // Text containing '.', 'e' or 'E' is read as a double even for integer, so "3.7" as integer
      // gives 3 and "1e3" gives 1000.
      bool integral = !want_float && text.find_first_of(L".eE") == std::wstring::npos;
      if (integral) {
        errno = 0;
        long long i = std::wcstoll(start, &end, 10);
        while (end && *end == L' ') ++end;
        // Leading white space is skipped by wcstoll, and only trailing spaces are allowed: "12a"
        // gives undefined, as does a value out of long long range.
        if (text.empty() || !end || *end != 0 || errno == ERANGE) return &undefined;
        // integer must fit in int; larger values need integer64.
        if (cls == L"integer" && (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max()))
          return &undefined;
        return IntegerValue(i);
      }
      double d = std::wcstod(start, &end);
      while (end && *end == L' ') ++end;
      if (text.empty() || !end || *end != 0) return &undefined;
      if (want_float) return new Float(static_cast<float>(d));
      // The range is checked before the cast, so "1e10" as integer gives undefined.
      if (!(d >= -2147483648.0 && d < 2147483648.0)) return &undefined;
      return new Integer(static_cast<int>(d));
    }
    if (want_float) return new Float(v->to_float());
    // integer64 always gives an Integer64; integer gives an Integer or an Integer64 by size.
    if (IsIntegral(v)) return cls == L"integer64" ? static_cast<Value*>(new Integer64(v->to_int64())) : IntegerValue(v->to_int64());
    if (cls == L"integer64") return new Integer64(v->to_int64());
    return new Integer(v->to_int());
  }
  if (cls == L"point3") return new Point3Value(v->to_point3());
  if (cls == L"point2") return new Point2Value(v->to_point2());
  // A bit array converts to an array of the 1-based indices of its set bits.
  if (cls == L"array" && is_bitarray(v)) {
    auto* arr = new Array();
    BitArray& bits = v->to_bitarray();
    for (int i = 0; i < bits.GetSize(); ++i)
      if (bits[i]) arr->append(new Integer(i + 1));
    return arr;
  }
  if (cls == L"bitarray" && is_array(v)) {
    auto* arr = static_cast<Array*>(v);
    int size = 0;
    for (int i = 0; i < arr->size; ++i) {
      // Every item is checked first so the size is known and nothing is built for bad input.
      int k = arr->data[i]->to_int();
      if (k < 1 || k > kMaxBitIndex) throw RuntimeError(L"bit array items must be positive, got: ", arr->data[i]);
      size = std::max(size, k);
    }
    auto* bits = new BitArrayValue(size);
    // Duplicate indices simply set the same bit again.
    for (int i = 0; i < arr->size; ++i) bits->bits.Set(arr->data[i]->to_int() - 1);
    return bits;
  }
  // Any other pair of value and class is a conversion error.
  throw ConversionError(v, class_name.c_str());
}

}  // namespace listener
