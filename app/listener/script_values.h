// Values the script language makes itself: functions and structs defined by
// scripts, their instances, and string streams.
#pragma once
#include <memory>
#include <string>
#include <vector>
#include "listener/ast.h"
#include "listener/interpreter.h"
#include "maxscript/maxscript.h"

namespace listener {

// fn name a b key:default = body. Keeps the syntax tree it was defined in alive,
// and the scopes it was defined in, so it sees their variables when called later.
class ScriptFunction : public Function {
 public:
  ScriptFunction(Interpreter& in, std::shared_ptr<Node> def, std::vector<Interpreter::ScopePtr> captured);
  Value* apply(Value** arg_list, int count) override;
  void sprin1(CharStream* s) override;
  void gc_trace(std::vector<Value*>& children) override;

  Node& def() const { return *def_; }
  const std::shared_ptr<Node>& def_owner() const { return def_; }
  const std::vector<Interpreter::ScopePtr>& captured() const { return captured_; }
  bool mapped() const { return (def_->integer & 1) != 0; }
  Interpreter& interpreter() const { return in_; }

 private:
  Interpreter& in_;
  std::shared_ptr<Node> def_;
  std::vector<Interpreter::ScopePtr> captured_;
};

// A struct instance's method, read as a value (inst.method): calling it runs the
// method with the instance's members in scope.
class BoundMethod : public Function {
 public:
  BoundMethod(Value* instance, ScriptFunction* fn);
  Value* apply(Value** arg_list, int count) override;
  void gc_trace(std::vector<Value*>& children) override;

 private:
  Value* instance_;
  ScriptFunction* fn_;
};

class StructInstance;

// struct Name (members, methods): the class of its instances; calling it makes one
// (Name a:1 b:2, or positional values in member order).
class StructDefValue : public ValueMetaClass {
 public:
  StructDefValue(Interpreter& in, std::shared_ptr<Node> def, std::vector<Interpreter::ScopePtr> captured);
  Value* apply(Value** arg_list, int count) override;
  bool is_function() const override { return true; }
  void sprin1(CharStream* s) override;
  void gc_trace(std::vector<Value*>& children) override;

  const std::vector<std::wstring>& members() const { return members_; }
  ScriptFunction* method(const std::wstring& key) const;
  Interpreter& interpreter() const { return in_; }

 private:
  Interpreter& in_;
  std::shared_ptr<Node> def_;
  std::vector<Interpreter::ScopePtr> captured_;
  std::vector<std::wstring> members_;  // as written, in order
  std::vector<std::pair<std::wstring, ScriptFunction*>> methods_;  // lower-case name
  ScriptFunction* on_create_ = nullptr;
};

class StructInstance : public Value {
 public:
  StructInstance(StructDefValue* def, Interpreter::ScopePtr members) : def_(def), members_(std::move(members)) {}
  ValueMetaClass* tag() const override { return def_; }
  void sprin1(CharStream* s) override;
  Value* get_property(Name* prop) override;
  Value* set_property(Name* prop, Value* val) override;
  Value* call_method(Name* method, Value** arg_list, int count) override;
  void gc_trace(std::vector<Value*>& children) override;

  StructDefValue* def() const { return def_; }
  const Interpreter::ScopePtr& scope() const { return members_; }

 private:
  StructDefValue* def_;
  Interpreter::ScopePtr members_;  // member values by lower-case name, and "this"
};

extern ValueMetaClass StringStream_class;

// stringStream "": a text print and format write to with to:.
class StringStreamValue : public Value {
 public:
  explicit StringStreamValue(std::wstring text) { stream.puts(text.c_str()); }
  ValueMetaClass* tag() const override { return &StringStream_class; }
  const MCHAR* to_string() override { return stream.to_string(); }
  void sprin1(CharStream* s) override;
  void sprint(CharStream* s) override { s->puts(stream.to_string()); }

  StringStream stream;
};

}  // namespace listener
