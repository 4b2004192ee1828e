// Strings and names.
#pragma once
#include <string>
#include "maxscript/kernel/value.h"

class String : public Value {
 public:
  explicit String(const MCHAR* s) : text(s ? s : _M("")) {}
  explicit String(std::wstring s) : text(std::move(s)) {}
  ValueMetaClass* tag() const override { return &String_class; }
  const MCHAR* to_string() override { return text.c_str(); }
  Name* to_name() override;
  // Quoted with the escapes the parser reads back.
  void sprin1(CharStream* s) override;
  void sprint(CharStream* s) override { s->puts(text.c_str()); }
  bool equals(Value* other) override;
  Value* get_property(Name* prop) override;  // count
  Value* get_index(Value* index) override;   // one-character string, 1-based

  std::wstring text;
};

// Interned symbols (#foo). Names compare without regard to case, as the host's do;
// the first spelling interned is the one printed. Interned names live for the session.
class Name : public Value {
 public:
  static Name* intern(const MCHAR* s);
  static Name* intern(const std::wstring& s) { return intern(s.c_str()); }
  ValueMetaClass* tag() const override { return &Name_class; }
  const MCHAR* to_string() override { return text.c_str(); }
  Name* to_name() override { return this; }
  void sprin1(CharStream* s) override;
  void sprint(CharStream* s) override { s->puts(text.c_str()); }
  // Equal names are the same object.
  bool equals(Value* other) override { return other == this; }

  const std::wstring text;

 private:
  explicit Name(std::wstring s) : text(std::move(s)) {}
};

// Case-insensitive text comparison and lower-case form, as the host matches names.
std::wstring lower_text(const std::wstring& s);
bool same_name(const MCHAR* a, const MCHAR* b);
