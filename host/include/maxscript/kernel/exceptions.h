// The script errors the host raises, as C++ exceptions. Each carries the line the
// host prints for it ("-- Type error: ..."), fixed when it is thrown, so the
// values it names may be collected afterwards.
#pragma once
#include <exception>
#include <string>
#include "maxscript/kernel/value.h"

class MAXScriptException : public std::exception {
 public:
  explicit MAXScriptException(std::wstring line);
  // The printed line without a trailing newline, e.g. "-- Runtime error: ...".
  const std::wstring& message() const { return line_; }
  void sprin1(CharStream* s) const { s->puts(line_.c_str()); }
  const char* what() const noexcept override { return utf8_.c_str(); }

 private:
  std::wstring line_;
  std::string utf8_;
};

// "-- Argument count error: <fn> wanted <n>, got <m>".
class ArgCountError : public MAXScriptException {
 public:
  ArgCountError(const MCHAR* fn, int wanted, int got);
  const std::wstring& function_name() const { return fn_; }
  int wanted() const { return wanted_; }
  int got() const { return got_; }

 private:
  std::wstring fn_;
  int wanted_, got_;
};

// "-- Type error: <reason> requires <Class>, got: <value>", or without a class
// "-- Type error: <reason>, got: <value>".
class TypeError : public MAXScriptException {
 public:
  TypeError(const MCHAR* reason, Value* val, ValueMetaClass* wanted = nullptr);
};

// "-- Unable to convert: <value> to type: <type>".
class ConversionError : public MAXScriptException {
 public:
  ConversionError(Value* val, const MCHAR* type_name);
};

// "-- Runtime error: <text><value><text>".
class RuntimeError : public MAXScriptException {
 public:
  explicit RuntimeError(const MCHAR* s1);
  RuntimeError(const MCHAR* s1, const MCHAR* s2);
  RuntimeError(const MCHAR* s1, Value* val);
  RuntimeError(const MCHAR* s1, Value* val, const MCHAR* s2);
  explicit RuntimeError(Value* val);
};

// "-- Unknown property: "<prop>" in <value>".
class AccessorError : public MAXScriptException {
 public:
  AccessorError(Value* target, Name* prop);
};

// The message of a runtime error on a node that was deleted from the scene.
#define MXS_DELETED_OBJECT_MESSAGE _M("Attempt to access deleted scene object")
