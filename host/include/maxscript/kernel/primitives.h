// Callable values, the registry of primitives and the host's global names.
//
// A primitive is a static object in the module that defines it: constructing it
// registers it, destroying it (module unload) removes it. The registry lives in
// the host library and is built on first use, so modules loaded at any time
// (before or after the host has started) register the same way.
#pragma once
#include <functional>
#include <string>
#include <vector>
#include "maxscript/kernel/value.h"

// The host's primitive signature: argument values and their count in, one value out.
typedef Value* (*value_cf)(Value** arg_list, int count);

class Function : public Value {
 public:
  explicit Function(const MCHAR* name, const MCHAR* struct_name = nullptr);
  ValueMetaClass* tag() const override { return &Function_class; }
  bool is_function() const override { return true; }
  void sprin1(CharStream* s) override;  // bvn.mesh2str()
  const std::wstring& name() const { return name_; }
  const std::wstring& struct_name() const { return struct_name_; }

 private:
  std::wstring name_;
  std::wstring struct_name_;
};

class Primitive : public Function {
 public:
  // A global primitive, called as name.
  Primitive(const MCHAR* name, value_cf fn);
  // A member of a struct, called as structName.name.
  Primitive(const MCHAR* name, const MCHAR* structName, value_cf fn);
  ~Primitive() override;
  Value* apply(Value** arg_list, int count) override;

  // Case-insensitive lookup; structName null or empty finds global primitives.
  static Primitive* find(const MCHAR* structName, const MCHAR* name);
  // Registered primitives of a struct, in registration order.
  static std::vector<Primitive*> members(const MCHAR* structName);
  static std::vector<std::wstring> struct_names();

 private:
  value_cf fn_;
};

// A function given as any callable (used by the host's own scene functions).
class NativeFunction : public Function {
 public:
  typedef std::function<Value*(Value** arg_list, int count)> Body;
  NativeFunction(const MCHAR* name, Body body) : Function(name), body_(std::move(body)) {}
  Value* apply(Value** arg_list, int count) override { return body_(arg_list, count); }

 private:
  Body body_;
};

// A struct of primitives as a value: bvn is one, and bvn.mesh2str its member.
class StructDef : public Value {
 public:
  explicit StructDef(const MCHAR* name) : name_(name) {}
  ValueMetaClass* tag() const override { return &Struct_class; }
  Value* get_property(Name* prop) override;
  void sprin1(CharStream* s) override;
  const std::wstring& name() const { return name_; }

 private:
  std::wstring name_;
};

// Global names the host defines besides primitives: scene functions, interfaces,
// constants. Registered values are kept alive for the session. Names are matched
// without regard to case; registering a name again replaces it.
// fn may be a value_cf or any callable of that signature.
void RegisterGlobalFunction(const MCHAR* name, NativeFunction::Body fn);
void RegisterGlobalValue(const MCHAR* name, Value* v);
// A global whose reading and assignment run host code (sliderTime = 10). Without a
// setter the global is read-only and assigning it is a runtime error.
typedef std::function<Value*()> GlobalGetter;
typedef std::function<Value*(Value* v)> GlobalSetter;
void RegisterGlobalAccessor(const MCHAR* name, GlobalGetter get, GlobalSetter set = nullptr);
void UnregisterGlobal(const MCHAR* name);
// Assigns a registered global accessor; false when name is not one (the caller then
// makes a script variable). Raises the host's error for a read-only global.
bool AssignGlobal(const MCHAR* name, Value* v);
// A registered global accessor's value, a registered global value or function, a
// global primitive, or a struct of primitives, in that order; nullptr when the name
// is unknown.
Value* FindGlobal(const MCHAR* name);
// Every registered global name (for listings and completion), sorted.
std::vector<std::wstring> GlobalNames();

// How $name and $ (the current selection) resolve: installed by the scene layer.
// Without a resolver every path gives undefined.
typedef Value* (*node_path_resolver)(const MCHAR* path);
void SetNodePathResolver(node_path_resolver fn);
Value* ResolveNodePath(const MCHAR* path);
