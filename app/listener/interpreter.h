// The listener: runs scripts of the host's script language subset against the
// script runtime. Scene functions, node paths and node properties come from the
// runtime's registries (RegisterGlobalFunction, RegisterGlobalValue,
// SetNodePathResolver, the property hooks on value classes), so the scene layer
// plugs in without touching the language.
#pragma once
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>
#include "listener/ast.h"
#include "maxscript/maxscript.h"

namespace listener {

// The first error of a run: the host's line ("-- Type error: ...") and the script
// line it happened on.
struct ScriptFailure {
  std::wstring message;
  int line = 0;
};

class Interpreter {
 public:
  // Output of print and format goes to out (standard output when null).
  explicit Interpreter(CharStream* out = nullptr);
  ~Interpreter();
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

  // Runs source and returns the value of its last top-level expression.
  // Stops at the first error and throws it as ScriptFailure. Variables persist
  // between calls, as they do at the listener prompt. The returned value stays
  // valid until the next call. A host function called by a script may call
  // Evaluate again (to run another file); the values that function holds itself
  // must be pinned, as the nested run collects garbage.
  Value* Evaluate(const std::wstring& source);

  // Runs source; on the first error writes "<source_name>:<line>: <message>" and a
  // new line to err and returns false.
  bool Run(const std::wstring& source, const std::wstring& source_name, CharStream* err);

  // "<source_name>:<line>: -- Runtime error: ..."
  static std::wstring FormatFailure(const ScriptFailure& f, const std::wstring& source_name);

  // Script-global variables (names without regard to case). Get returns nullptr when unset.
  Value* GetVariable(const std::wstring& name) const;
  void SetVariable(const std::wstring& name, Value* v);

  CharStream* output() const { return out_; }
  // Collects at every safe point instead of when the heap has grown (tests use it
  // to prove that every value the evaluator holds is rooted).
  void set_collect_always(bool on) { collect_always_ = on; }

 private:
  friend class RootScope;
  using Scope = std::unordered_map<std::wstring, Value*>;

  Value* Eval(Node& n);
  Value* EvalNode(Node& n);
  Value* EvalBlock(Node& n, bool new_scope);
  Value* EvalCall(Node& n);
  Value* EvalAssign(Node& n);
  void Store(Node& target, Value* value);
  Value* EvalForRange(Node& n);
  Value* EvalForIn(Node& n);
  Value* EvalLoopBody(Node& n, Array* collected);
  Value* EvalBitArray(Node& n);
  Value* Lookup(const std::wstring& name, const std::wstring& key);
  Value** FindVariable(const std::wstring& key);
  bool Condition(Node& n);
  void SafePoint();
  void InstallBuiltins();

  CharStream* out_;
  FileStream stdout_stream_;
  std::vector<Scope> scopes_;           // [0] holds the script globals
  std::vector<Value*> temps_;           // values the evaluator holds while evaluating others
  std::deque<NativeFunction> builtins_storage_;  // not heap values: never collected
  std::unordered_map<std::wstring, Value*> builtins_;
  bool collect_always_ = false;
  size_t next_collect_ = 20000;
};

// Keeps values alive across safe points while the evaluator holds them in C++;
// releases them all when it goes out of scope.
class RootScope {
 public:
  explicit RootScope(Interpreter& in) : in_(in), mark_(in.temps_.size()) {}
  ~RootScope() { in_.temps_.resize(mark_); }
  RootScope(const RootScope&) = delete;
  RootScope& operator=(const RootScope&) = delete;
  Value* hold(Value* v) {
    in_.temps_.push_back(v);
    return v;
  }

 private:
  Interpreter& in_;
  size_t mark_;
};

// Arithmetic and comparison of the language, shared with builtins.
Value* Arithmetic(const std::wstring& op, Value* a, Value* b);
Value* Compare(const std::wstring& op, Value* a, Value* b);
Value* Negate(Value* v);
Value* ConvertAs(Value* v, const std::wstring& class_name);

}  // namespace listener
