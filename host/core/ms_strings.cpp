// Strings and interned names.
#include <cwctype>
#include <unordered_map>
#include "maxscript/maxscript.h"

std::wstring lower_text(const std::wstring& s) {
  std::wstring r = s;
  // Lowers each wchar_t with towlower, so the result depends on the current C locale.
  for (wchar_t& c : r) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return r;
}

bool same_name(const MCHAR* a, const MCHAR* b) {
  // Two nulls count as the same name; one null against a string does not.
  if (!a || !b) return a == b;
  return lower_text(a) == lower_text(b);
}

// Interning ignores case, so "Foo" and "foo" give the same Name object.
Name* String::to_name() { return Name::intern(text); }

void String::sprin1(CharStream* s) {
  std::wstring out = L"\"";
  for (wchar_t c : text) {
    switch (c) {
      case L'"': out += L"\\\""; break;
      case L'\\': out += L"\\\\"; break;
      case L'\n': out += L"\\n"; break;
      case L'\t': out += L"\\t"; break;
      case L'\r': out += L"\\r"; break;
      // Only quote, backslash, newline, tab and carriage return are escaped; other characters are
      // written as they are.
      default: out += c;
    }
  }
  out += L'"';
  s->puts(out.c_str());
}

bool String::equals(Value* other) { return is_string(other) && static_cast<String*>(other)->text == text; }

Value* String::get_property(Name* prop) {
  if (same_name(prop->to_string(), _M("count"))) return new Integer(static_cast<int>(text.size()));
  return Value::get_property(prop);
}

Value* String::get_index(Value* index) {
  int i = index->to_int();
  // Indexes from 1. Index 0 or one past the end throws, whereas an array read past its end gives
  // undefined.
  if (i < 1 || static_cast<size_t>(i) > text.size())
    throw RuntimeError(_M("String index out of bounds: "), index);
  return new String(text.substr(static_cast<size_t>(i - 1), 1));
}

Name* Name::intern(const MCHAR* s) {
  // Leaked on purpose: names are referred to until the process ends.
  static auto* table = new std::unordered_map<std::wstring, Name*>();
  // The table key is lowered, but a Name keeps the spelling it was first interned with. It is
  // pinned, so the collector never frees it.
  std::wstring key = lower_text(s ? s : L"");
  auto it = table->find(key);
  if (it != table->end()) return it->second;
  Name* n = new Name(s ? s : L"");
  n->make_heap_static();
  table->emplace(key, n);
  return n;
}

void Name::sprin1(CharStream* s) {
  s->putch(L'#');
  // Prints as # followed by the stored spelling, for example #Foo.
  s->puts(text.c_str());
}
