// Numbers and booleans.
#pragma once
#include "maxscript/kernel/value.h"

class Integer : public Value {
 public:
  explicit Integer(int v) : value(v) {}
  static Integer* intern(int v) { return new Integer(v); }
  ValueMetaClass* tag() const override { return &Integer_class; }
  int to_int() override { return value; }
  int64_t to_int64() override { return value; }
  float to_float() override { return static_cast<float>(value); }
  double to_double() override { return value; }
  void sprin1(CharStream* s) override;
  bool equals(Value* other) override;

  int value;
};

class Integer64 : public Value {
 public:
  explicit Integer64(int64_t v) : value(v) {}
  static Integer64* intern(int64_t v) { return new Integer64(v); }
  ValueMetaClass* tag() const override { return &Integer64_class; }
  // Narrowing keeps the host's behaviour: values outside int raise a conversion error.
  int to_int() override;
  int64_t to_int64() override { return value; }
  float to_float() override { return static_cast<float>(value); }
  double to_double() override { return static_cast<double>(value); }
  void sprin1(CharStream* s) override;
  bool equals(Value* other) override;

  int64_t value;
};

class Float : public Value {
 public:
  explicit Float(float v) : value(v) {}
  static Float* intern(float v) { return new Float(v); }
  ValueMetaClass* tag() const override { return &Float_class; }
  // Truncates toward zero; NaN and values outside int raise a conversion error.
  int to_int() override;
  int64_t to_int64() override;
  float to_float() override { return value; }
  double to_double() override { return value; }
  void sprin1(CharStream* s) override;
  bool equals(Value* other) override;

  float value;
};

class Boolean : public Value {
 public:
  explicit Boolean(bool v) : value(v) {}
  ValueMetaClass* tag() const override { return &Boolean_class; }
  BOOL to_bool() override { return value ? TRUE : FALSE; }
  void sprin1(CharStream* s) override { s->puts(value ? _M("true") : _M("false")); }

  bool value;
};

extern Boolean true_value;
extern Boolean false_value;

#define bool_result(b) ((b) ? static_cast<Value*>(&true_value) : static_cast<Value*>(&false_value))

// Text of a float as the host prints a number: "%g", with ".0" added to whole values.
std::wstring format_float(float f);
// Text of a float as the host prints a point component: "%g" alone.
std::wstring format_component(float f);
