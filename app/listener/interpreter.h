// The listener: runs scripts of the host's script language subset against the
// script runtime. Scene functions, node paths and node properties come from the
// runtime's registries (RegisterGlobalFunction, RegisterGlobalValue,
// SetNodePathResolver, the property hooks on value classes), so the scene layer
// plugs in without touching the language.
#pragma once
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>
#include "listener/ast.h"
#include "maxscript/maxscript.h"

namespace listener {

class ScriptFunction;

// The first error of a run: the host's line ("-- Type error: ...") and the script
// line it happened on.
struct ScriptFailure {
  enum class Kind {
    Error,        // a script error: try/catch catches it
    Interrupt,    // the user pressed Ctrl-C: stops the whole run
    OutOfMemory,  // stops the whole run after freeing what the statement held
  };
  std::wstring message;
  int line = 0;
  Kind kind = Kind::Error;
  std::wstring thrown;  // the text a script's throw gave, for getCurrentException
};

// The message a run stops with when interrupted.
extern const wchar_t* const kInterruptedMessage;

class Interpreter {
 public:
  using Scope = std::unordered_map<std::wstring, Value*>;
  using ScopePtr = std::shared_ptr<Scope>;

  // Output of print and format goes to out (standard output when null).
  explicit Interpreter(CharStream* out = nullptr);
  ~Interpreter();
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

  // Runs source and returns the value of its last top-level expression.
  // The whole text is checked for syntax first, so a script with a syntax error
  // runs nothing; then each top-level expression is read and run in turn and its
  // tree freed. Stops at the first error and throws it as ScriptFailure. Variables
  // persist between calls, as they do at the listener prompt. The returned value
  // stays valid until the next call. A host function called by a script may call
  // Evaluate again (to run another file); the values that function holds itself
  // must be pinned, as the nested run collects garbage.
  Value* Evaluate(const std::wstring& source);

  // Runs source; on the first error writes "<source_name>:<line>: <message>" and a
  // new line to err and returns false.
  bool Run(const std::wstring& source, const std::wstring& source_name, CharStream* err);

  // "<source_name>:<line>: -- Runtime error: ..."
  static std::wstring FormatFailure(const ScriptFailure& f, const std::wstring& source_name);

  // Asks the running script to stop at its next step (safe to call from a signal
  // handler). The run then fails with kInterruptedMessage.
  static void RequestInterrupt();
  // True once an interrupt was asked for and not yet reported.
  static bool InterruptPending();
  // Forgets an interrupt asked for while no script ran.
  static void ClearInterrupt();

  // Script-global variables (names without regard to case). Get returns nullptr when unset.
  Value* GetVariable(const std::wstring& name) const;
  void SetVariable(const std::wstring& name, Value* v);

  // Adds one of the listener's own functions (found after variables and host globals).
  void AddBuiltin(const wchar_t* name, NativeFunction::Body body);

  // Calls a script function; self is the member scope of a struct instance for methods.
  Value* CallFunction(ScriptFunction& fn, Value** arg_list, int count, const ScopePtr& self);

  // Evaluates expr as a function defined in owner's tree would: with the captured
  // scopes and self (a struct's member scope) visible.
  Value* EvalInScopes(Node& expr, const std::shared_ptr<Node>& owner, const std::vector<ScopePtr>& captured,
                      const ScopePtr& self);

  // The text of the error the innermost running catch handles ("" outside catch).
  const std::wstring& CurrentException() const;

  CharStream* output() const { return out_; }
  // Collects at every safe point instead of when the heap has grown (tests use it
  // to prove that every value the evaluator holds is rooted).
  void set_collect_always(bool on) { collect_always_ = on; }

 private:
  friend class RootScope;
  struct FrameGuard;

  Value* Eval(Node& n);
  Value* EvalNode(Node& n);
  Value* EvalChain(Node& n);
  Value* ChainStep(Node& link, Value* left);
  Value* EvalBlock(Node& n, bool new_scope);
  Value* EvalCall(Node& n);
  Value* EvalAssign(Node& n);
  void Store(Node& target, Value* value);
  Value* EvalForRange(Node& n);
  Value* EvalForIn(Node& n);
  // Runs one loop pass; false when the body asked to leave the loop (exit).
  bool EvalLoopBody(Node& n, Array* collected, Value** exit_value);
  Value* EvalBitArray(Node& n);
  Value* EvalFnDef(Node& n);
  Value* EvalStructDef(Node& n);
  Value* EvalTry(Node& n);
  Value* EvalThrow(Node& n);
  Value* EvalCase(Node& n);
  Value* EvalContext(Node& n);
  Value* Lookup(const std::wstring& name, const std::wstring& key);
  Value** FindVariable(const std::wstring& key);
  void DefineInCurrentScope(const std::wstring& key, Value* v);
  bool Condition(Node& n);
  void SafePoint();
  void CheckInterrupt(int line);
  void CheckStack();
  void InstallBuiltins();
  std::vector<ScopePtr> VisibleScopes() const;
  void RunStatement(const std::shared_ptr<Node>& statement, Value** last);
  void RecoverFromOutOfMemory(size_t temps_mark);

  CharStream* out_;
  FileStream stdout_stream_;
  std::vector<ScopePtr> scopes_;  // [0] holds the script globals
  size_t frame_base_ = 1;         // first scope the running function sees besides the globals
  size_t function_scope_ = 0;     // the running function's own scope (0: none, at top level)
  std::shared_ptr<Node> statement_;  // owner of the tree being run (kept by functions defined in it)
  std::vector<Value*> temps_;        // values the evaluator holds while evaluating others
  std::vector<ScriptFailure> exceptions_;  // errors being handled by catch, innermost last
  std::deque<NativeFunction> builtins_storage_;  // not heap values: never collected
  std::unordered_map<std::wstring, Value*> builtins_;
  bool collect_always_ = false;
  size_t next_collect_ = 20000;
  const char* stack_floor_ = nullptr;  // below this, evaluation stops with an error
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
// Integer and Integer64 alike.
bool IsIntegral(const Value* v);
// An Integer where the value fits, an Integer64 otherwise.
Value* IntegerValue(int64_t v);

// * matches any run of characters, ? any one.
bool WildcardMatch(const std::wstring& text, const std::wstring& pattern, bool ignore_case);
// Where relative paths of the file functions are written (and looked up second).
void SetScriptOutputFolder(const std::string& folder);

// The listener's function groups, each in its own file.
void InstallTextBuiltins(Interpreter& in);
void InstallFileBuiltins(Interpreter& in);
void InstallArrayBuiltins(Interpreter& in);

}  // namespace listener
