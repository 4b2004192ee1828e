// Functions, structs and string streams made by scripts.
#include "listener/script_values.h"

#include <algorithm>

namespace listener {

// The class tag that every StringStreamValue reports; it derives from Value_class.
ValueMetaClass StringStream_class(_M("StringStream"), &Value_class);

namespace {
// Pushes every value bound in each captured scope, so the collector keeps alive the variables a
// function or struct definition may read when called later.
void TraceScopes(const std::vector<Interpreter::ScopePtr>& scopes, std::vector<Value*>& children) {
  for (const auto& scope : scopes)
    for (const auto& [name, v] : *scope) children.push_back(v);
}
}  // namespace

// ---- functions -------------------------------------------------------------

ScriptFunction::ScriptFunction(Interpreter& in, std::shared_ptr<Node> def, std::vector<Interpreter::ScopePtr> captured)
    : Function(def->text.c_str()), in_(in), def_(std::move(def)), captured_(std::move(captured)) {}

// Passes no instance scope; BoundMethod and StructInstance::call_method run the same CallFunction
// with the instance's member scope instead.
Value* ScriptFunction::apply(Value** arg_list, int count) { return in_.CallFunction(*this, arg_list, count, nullptr); }

void ScriptFunction::sprin1(CharStream* s) { s->printf(L"%ls()", name().c_str()); }

void ScriptFunction::gc_trace(std::vector<Value*>& children) { TraceScopes(captured_, children); }

BoundMethod::BoundMethod(Value* instance, ScriptFunction* fn)
    : Function(fn->name().c_str()), instance_(instance), fn_(fn) {}

Value* BoundMethod::apply(Value** arg_list, int count) {
  auto* instance = static_cast<StructInstance*>(instance_);
  // The instance's scope holds its members, "this" and its bound methods, so the method body sees
  // them as variables.
  return fn_->interpreter().CallFunction(*fn_, arg_list, count, instance->scope());
}

// Both are raw pointers, so a bound method held on its own must keep its instance and its function
// alive.
void BoundMethod::gc_trace(std::vector<Value*>& children) {
  children.push_back(instance_);
  children.push_back(fn_);
}

// ---- structs ---------------------------------------------------------------

StructDefValue::StructDefValue(Interpreter& in, std::shared_ptr<Node> def, std::vector<Interpreter::ScopePtr> captured)
    : ValueMetaClass(Name::intern(def->text)->to_string(), &Value_class),
      in_(in),
      def_(std::move(def)),
      captured_(std::move(captured)) {
  // Member names keep declaration order, and index i matches def_->keys[i]; positional arguments
  // and the default loop below rely on that.
  for (auto& [member, default_value] : def_->keys) members_.push_back(member);
  for (NodePtr& kid : def_->kids) {
    // The aliasing shared_ptr points at this method's node but shares ownership of the whole
    // definition tree, so the tree lives as long as any method does.
    auto* fn = new ScriptFunction(in_, std::shared_ptr<Node>(def_, kid.get()), captured_);
    // The creation handler is kept out of methods_, so it is never bound into instance scopes and
    // method() never finds it.
    if (kid->text == L"on create") on_create_ = fn;
    else methods_.emplace_back(lower_text(kid->text), fn);
  }
}

// Linear search; key must already be lower-case, as names are stored lower-cased.
ScriptFunction* StructDefValue::method(const std::wstring& key) const {
  for (const auto& [name, fn] : methods_)
    if (name == key) return fn;
  return nullptr;
}

// Name a:1 b:2, or values in member order; members not given take their defaults,
// worked out in order with the earlier members in scope.
Value* StructDefValue::apply(Value** arg_list, int count) {
  // Example: a struct with members x and y called with three positional values throws
  // ArgCountError(name, 2, 3).
  int positional = _count_with_keys(arg_list, count);
  if (positional > static_cast<int>(members_.size()))
    throw ArgCountError(name(), static_cast<int>(members_.size()), positional);
  // The scope is built before any member value, so defaults and the creation handler can read this
  // and call methods.
  auto scope = std::make_shared<Interpreter::Scope>();
  auto* instance = new StructInstance(this, scope);
  (*scope)[L"this"] = instance;
  for (const auto& [key, fn] : methods_) (*scope)[key] = new BoundMethod(instance, fn);
  std::vector<bool> given(members_.size(), false);
  for (int i = 0; i < positional; ++i) {
    (*scope)[lower_text(members_[static_cast<size_t>(i)])] = arg_list[i];
    given[static_cast<size_t>(i)] = true;
  }
  // Keyword arguments are read as key/value pairs from positional + 1 on; the i + 1 < count test
  // stops before a key that has no value after it.
  for (int i = positional + 1; i + 1 < count; i += 2) {
    std::wstring key = lower_text(arg_list[i]->to_string());
    // Matching is case-insensitive, and a key naming a member already given positionally
    // overwrites that value.
    auto at = std::find_if(members_.begin(), members_.end(), [&](const std::wstring& m) { return lower_text(m) == key; });
    if (at == members_.end()) throw RuntimeError((std::wstring(name()) + L" has no member ").c_str(), arg_list[i]);
    (*scope)[key] = arg_list[i + 1];
    given[static_cast<size_t>(at - members_.begin())] = true;
  }
  // Defaults see the instance (and this) while being worked out; the instance is
  // reachable from the scope, which the evaluator roots while it runs them.
  for (size_t i = 0; i < members_.size(); ++i) {
    if (given[i]) continue;
    std::wstring key = lower_text(members_[i]);
    (*scope)[key] = &undefined;
    if (Node* default_value = def_->keys[i].second.get())
      (*scope)[key] = in_.EvalInScopes(*default_value, def_, captured_, scope);
  }
  // Runs only after every member has a value; its result is discarded.
  if (on_create_) in_.CallFunction(*on_create_, nullptr, 0, scope);
  return instance;
}

void StructDefValue::sprin1(CharStream* s) { s->printf(L"#Struct:%ls", name()); }

void StructDefValue::gc_trace(std::vector<Value*>& children) {
  TraceScopes(captured_, children);
  // Method functions are raw pointers owned by nothing else, so the definition must trace them.
  for (const auto& [name, fn] : methods_) children.push_back(fn);
  if (on_create_) children.push_back(on_create_);
}

// Instances printed now, outermost first: an instance holding itself, or a long
// chain of them, prints as (Name ...) instead of recursing without end.
static std::vector<StructInstance*>& InstancesBeingPrinted() {
  static std::vector<StructInstance*> printing;
  return printing;
}
constexpr size_t kMaxPrintDepth = 32;

void StructInstance::sprin1(CharStream* s) {
  std::vector<StructInstance*>& printing = InstancesBeingPrinted();
  // Example: a Point whose x holds itself prints (Point x:(Point ...) y:2).
  if (printing.size() >= kMaxPrintDepth || std::find(printing.begin(), printing.end(), this) != printing.end()) {
    s->printf(L"(%ls ...)", def_->name());
    return;
  }
  printing.push_back(this);
  // The destructor pops the entry even when printing a member throws, so later prints start with
  // an accurate stack.
  struct Pop {
    std::vector<StructInstance*>& v;
    ~Pop() { v.pop_back(); }
  } pop{printing};
  s->printf(L"(%ls", def_->name());
  for (const std::wstring& member : def_->members()) {
    auto found = members_->find(lower_text(member));
    s->printf(L" %ls:", member.c_str());
    // A member missing from the scope prints as its name and colon with no value.
    if (found != members_->end()) found->second->sprin1(s);
  }
  s->puts(L")");
}

Value* StructInstance::get_property(Name* prop) {
  auto found = members_->find(lower_text(prop->text));
  // "this" lives in the scope but is refused as a property, so inst.this throws AccessorError.
  if (found == members_->end() || lower_text(prop->text) == L"this") throw AccessorError(this, prop);
  return found->second;
}

Value* StructInstance::set_property(Name* prop, Value* val) {
  std::wstring key = lower_text(prop->text);
  // Only declared members can be set; assigning to a method name, to "this" or to a new name
  // throws.
  bool member = std::any_of(def_->members().begin(), def_->members().end(),
                            [&](const std::wstring& m) { return lower_text(m) == key; });
  if (!member) throw AccessorError(this, prop);
  (*members_)[key] = val;
  return val;
}

Value* StructInstance::call_method(Name* method, Value** arg_list, int count) {
  // A declared method wins over a member of the same name; otherwise a member holding a function
  // is called.
  ScriptFunction* fn = def_->method(lower_text(method->text));
  if (fn) return def_->interpreter().CallFunction(*fn, arg_list, count, members_);
  Value* member = get_property(method);
  if (!member->is_function()) throw TypeError(_M("Call needs function or class"), member);
  return member->apply(arg_list, count);
}

void StructInstance::gc_trace(std::vector<Value*>& children) {
  // Tracing the definition keeps the struct and its methods alive while any instance is.
  children.push_back(def_);
  for (const auto& [name, v] : *members_) children.push_back(v);
}

void StringStreamValue::sprin1(CharStream* s) {
  s->puts(L"StringStream:");
  // The contents print in String's printed form after the StringStream: prefix.
  String(stream.str()).sprin1(s);
}

}  // namespace listener
