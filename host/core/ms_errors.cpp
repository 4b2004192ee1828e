// The host's script errors and the lines it prints for them.
#include "maxscript/maxscript.h"

// The wide line and its UTF-8 form are both built once when the error is constructed, so reporting
// it later needs no conversion.
MAXScriptException::MAXScriptException(std::wstring line)
    : line_(std::move(line)), utf8_(wide_to_utf8(line_)) {}

// A null value is shown as undefined, so no error message ever dereferences a null value.
static std::wstring value_text(Value* v) { return v ? sprin1_string(v) : std::wstring(_M("undefined")); }

// A null function name becomes empty. For example ("foo", 2, 3) gives "-- Argument count error:
// foo wanted 2, got 3".
ArgCountError::ArgCountError(const MCHAR* fn, int wanted, int got)
    : MAXScriptException(std::wstring(_M("-- Argument count error: ")) + (fn ? fn : _M("")) +
                         _M(" wanted ") + std::to_wstring(wanted) + _M(", got ") + std::to_wstring(got)),
      fn_(fn ? fn : _M("")),
      wanted_(wanted),
      got_(got) {}

static std::wstring type_error_line(const MCHAR* reason, Value* val, ValueMetaClass* wanted) {
  std::wstring line = _M("-- Type error: ");
  line += reason ? reason : _M("");
  // The " requires" part appears only when a class is given. ("bad arg", 5, &Float_class) gives
  // "-- Type error: bad arg requires Float, got: 5".
  if (wanted) {
    line += _M(" requires ");
    line += wanted->name();
  }
  return line + _M(", got: ") + value_text(val);
}

TypeError::TypeError(const MCHAR* reason, Value* val, ValueMetaClass* wanted)
    : MAXScriptException(type_error_line(reason, val, wanted)) {}

ConversionError::ConversionError(Value* val, const MCHAR* type_name)
    : MAXScriptException(std::wstring(_M("-- Unable to convert: ")) + value_text(val) + _M(" to type: ") +
                         (type_name ? type_name : _M(""))) {}

static std::wstring runtime_line(const MCHAR* s1, Value* val, bool with_value, const MCHAR* s2) {
  std::wstring line = _M("-- Runtime error: ");
  if (s1) line += s1;
  // with_value, not val, decides whether a value is shown, so the constructors taking a Value
  // print a null one as undefined.
  if (with_value) line += value_text(val);
  if (s2) line += s2;
  return line;
}

RuntimeError::RuntimeError(const MCHAR* s1) : MAXScriptException(runtime_line(s1, nullptr, false, nullptr)) {}
RuntimeError::RuntimeError(const MCHAR* s1, const MCHAR* s2)
    : MAXScriptException(runtime_line(s1, nullptr, false, s2)) {}
RuntimeError::RuntimeError(const MCHAR* s1, Value* val) : MAXScriptException(runtime_line(s1, val, true, nullptr)) {}
RuntimeError::RuntimeError(const MCHAR* s1, Value* val, const MCHAR* s2)
    : MAXScriptException(runtime_line(s1, val, true, s2)) {}
// Only the value follows the prefix, for example "-- Runtime error: #(1, 2)".
RuntimeError::RuntimeError(Value* val) : MAXScriptException(runtime_line(nullptr, val, true, nullptr)) {}

AccessorError::AccessorError(Value* target, Name* prop)
    : MAXScriptException(std::wstring(_M("-- Unknown property: \"")) + (prop ? prop->text : std::wstring()) +
                         _M("\" in ") + value_text(target)) {}

void deletion_check(MAXNode* v) {
  // A null node passes. Only a node that reports itself deleted throws.
  if (v && v->is_deleted()) throw RuntimeError(MXS_DELETED_OBJECT_MESSAGE);
}
