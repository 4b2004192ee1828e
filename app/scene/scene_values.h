// Script values of the host application for what is not a node: objects and
// modifiers (wrapping a reference target), classes (callable to create an
// instance) and published interfaces.
#pragma once
#include <string>

#include "ifnpub.h"
#include "maxscript/maxscript.h"
#include "ref.h"

class ClassDesc;

// Holds a reference to its target, as the host's wrappers do, so a modifier
// made by a script lives while the script can reach it.
class RefTargValue : public Value {
 public:
  explicit RefTargValue(ReferenceTarget* t);
  ~RefTargValue() override;
  ReferenceTarget* target() const;
  void sprin1(CharStream* s) override;
  bool equals(Value* other) override;
  Value* get_property(Name* prop) override;
  Value* set_property(Name* prop, Value* val) override;
  Value* call_method(Name* method, Value** arg_list, int count) override;

 private:
  class Holder;
  Holder* holder_;
};

// A class of the library or a host primitive; applying it creates an instance.
class ClassValue : public Value {
 public:
  typedef Value* (*Factory)(ClassValue* cls, Value** arg_list, int count);
  ClassValue(std::wstring name, ClassDesc* cd, Factory make) : name_(std::move(name)), cd_(cd), make_(make) {}
  void sprin1(CharStream* s) override { s->puts(name_.c_str()); }
  Value* apply(Value** arg_list, int count) override;
  bool is_function() const override { return true; }
  const std::wstring& name() const { return name_; }
  ClassDesc* desc() const { return cd_; }

 private:
  std::wstring name_;
  ClassDesc* cd_;
  Factory make_;
};

// A published interface: properties through its getters and setters, functions by name.
class InterfaceValue : public Value {
 public:
  explicit InterfaceValue(FPInterface* fpi) : fpi_(fpi) {}
  void sprin1(CharStream* s) override;
  Value* get_property(Name* prop) override;
  Value* set_property(Name* prop, Value* val) override;
  Value* call_method(Name* method, Value** arg_list, int count) override;

 private:
  FPInterface* fpi_;
};

// Sets parameters of an object's blocks from keyword arguments (name:value pairs).
void ApplyKeywordParams(ReferenceTarget* t, Value** arg_list, int count);
// Calls a published function of an interface with script arguments.
Value* InvokePublished(FPInterface* fpi, const FPFunctionDef& fn, Value** arg_list, int count);
Value* FPValueToScript(const FPValue& v);

// Throws the host's error naming the loop when maker referencing target would close a
// dependency loop (the reference system would refuse it); what says what was asked.
void RefuseDependencyLoop(ReferenceTarget* target, ReferenceMaker* maker, const std::wstring& what);
