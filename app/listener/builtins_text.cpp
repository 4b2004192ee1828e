// String functions of the listener: cutting, searching, matching and case.
#include <algorithm>
#include <cwctype>
#include <cwchar>
#include "listener/interpreter.h"

namespace listener {
namespace {

// Names are accepted wherever text is, so #abc and "abc" work alike. Anything else is a TypeError
// naming the function.
std::wstring TextArg(const MCHAR* fn, Value* v) {
  if (!is_string(v) && !is_name(v)) throw TypeError(fn, v, &String_class);
  return v->to_string();
}

// Counts only positional arguments. When the count is outside low..high, the error reports the
// bound that was broken: trimLeft with three positional arguments expects 2.
int Positional(const MCHAR* fn, Value** arg_list, int count, int low, int high) {
  int positional = _count_with_keys(arg_list, count);
  if (positional < low || positional > high) throw ArgCountError(fn, positional < low ? low : high, positional);
  return positional;
}

// substring s start [count]: start from 1; a count of -1 or one past the end takes the rest.
Value* Substring(Value** arg_list, int count) {
  // Exactly three arguments are required here.
  check_arg_count(substring, 3, count);
  std::wstring s = TextArg(L"substring", arg_list[0]);
  int64_t start = arg_list[1]->to_int64(), length = arg_list[2]->to_int64();
  // A start below 1 is an error.
  if (start < 1) throw RuntimeError(L"substring start must be 1 or more, got: ", arg_list[1]);
  // A start past the end gives an empty string rather than letting substr throw out_of_range:
  // substring "abc" 4 1 gives "".
  if (start > static_cast<int64_t>(s.size())) return new String(L"");
  size_t from = static_cast<size_t>(start - 1);
  // Any negative count takes the rest of the string. Counts reaching past the end are clamped by
  // substr, so substring "abc" 2 10 gives "bc".
  size_t n = length < 0 ? std::wstring::npos : static_cast<size_t>(length);
  return new String(s.substr(from, n));
}

// filterString s separators [splitEmptyTokens:false]: the pieces between any of the separator characters.
Value* FilterString(Value** arg_list, int count) {
  check_arg_count_with_keys(filterString, 2, count);
  std::wstring s = TextArg(L"filterString", arg_list[0]);
  std::wstring seps = TextArg(L"filterString", arg_list[1]);
  // splitEmptyTokens defaults to false.
  bool keep_empty = key_arg_or_default(splitEmptyTokens, &false_value)->to_bool() != FALSE;
  auto* out = new Array();
  std::wstring piece;
  for (wchar_t c : s) {
    // Each character of seps is a separator on its own; seps is never matched as a whole string.
    if (seps.find(c) == std::wstring::npos) {
      piece += c;
      continue;
    }
    // Without splitEmptyTokens, runs of separators yield nothing: "a,,b" split on "," gives
    // #("a","b"). With splitEmptyTokens:true it gives #("a","","b").
    if (!piece.empty() || keep_empty) out->append(new String(piece));
    piece.clear();
  }
  // The piece after the last separator. With splitEmptyTokens, a trailing separator gives a final
  // empty piece ("a," gives #("a","")), while an empty input gives an empty array in both modes.
  if (!piece.empty() || (keep_empty && !s.empty())) out->append(new String(piece));
  return out;
}

// findString s part: the index (from 1) of part's first occurrence, or undefined.
Value* FindString(Value** arg_list, int count) {
  check_arg_count(findString, 2, count);
  std::wstring s = TextArg(L"findString", arg_list[0]);
  // The search is case-sensitive. An empty part is found at position 0 and so gives 1.
  size_t at = s.find(TextArg(L"findString", arg_list[1]));
  if (at == std::wstring::npos) return &undefined;
  // A 0-based position becomes 1-based.
  return new Integer(static_cast<int>(at) + 1);
}

Value* MatchPattern(Value** arg_list, int count) {
  // One positional argument; pattern: is a keyword and has no default.
  check_arg_count_with_keys(matchPattern, 1, count);
  Value* pattern = key_arg(pattern);
  if (is_unsupplied(pattern)) throw RuntimeError(L"matchPattern needs pattern:");
  // ignoreCase defaults to true, so case is ignored unless the script asks otherwise.
  bool ignore_case = key_arg_or_default(ignoreCase, &true_value)->to_bool() != FALSE;
  return bool_result(WildcardMatch(TextArg(L"matchPattern", arg_list[0]), TextArg(L"matchPattern", pattern), ignore_case));
}

// replace s start count new: count characters from start (from 1) replaced by new.
Value* Replace(Value** arg_list, int count) {
  check_arg_count(replace, 4, count);
  std::wstring s = TextArg(L"replace", arg_list[0]);
  int64_t start = arg_list[1]->to_int64(), length = arg_list[2]->to_int64();
  // A start one past the end is allowed and appends: replace "abc" 4 0 "d" gives "abcd".
  if (start < 1 || start > static_cast<int64_t>(s.size()) + 1)
    throw RuntimeError(L"replace start outside the string: ", arg_list[1]);
  if (length < 0) throw RuntimeError(L"replace count must not be negative: ", arg_list[2]);
  // Counts reaching past the end are clamped by std::wstring::replace. Example: replace "hello" 2
  // 3 "EY" gives "hEYo".
  return new String(s.replace(static_cast<size_t>(start - 1), static_cast<size_t>(length), TextArg(L"replace", arg_list[3])));
}

// substituteString s from to: every occurrence of from replaced.
Value* SubstituteString(Value** arg_list, int count) {
  check_arg_count(substituteString, 3, count);
  std::wstring s = TextArg(L"substituteString", arg_list[0]);
  std::wstring from = TextArg(L"substituteString", arg_list[1]), to = TextArg(L"substituteString", arg_list[2]);
  // An empty from would match at every position without advancing, so the text is returned
  // unchanged.
  if (from.empty()) return new String(s);
  std::wstring out;
  size_t at = 0;
  // The scan resumes after each hit, so inserted text is never searched again: substituteString
  // "aaa" "a" "aa" gives "aaaaaa".
  for (size_t hit; (hit = s.find(from, at)) != std::wstring::npos; at = hit + from.size()) out += s.substr(at, hit - at) + to;
  return new String(out + s.substr(at));
}

// Convert is applied to each wchar_t on its own, so a mapping that changes the number of
// characters is not possible.
template <wint_t (*Convert)(wint_t)>
Value* ChangeCase(Value** arg_list, int count, const MCHAR* fn) {
  // count is the raw argument count, so a keyword argument also fails this check.
  if (count != 1) throw ArgCountError(fn, 1, count);
  std::wstring s = TextArg(fn, arg_list[0]);
  for (wchar_t& c : s) c = static_cast<wchar_t>(Convert(static_cast<wint_t>(c)));
  return new String(s);
}

// trimLeft s [characters]: white space (or the given characters) taken off the left end.
Value* Trim(Value** arg_list, int count, bool left) {
  const MCHAR* fn = left ? L"trimLeft" : L"trimRight";
  // One or two positional arguments: the text and an optional character set.
  int positional = Positional(fn, arg_list, count, 1, 2);
  std::wstring s = TextArg(fn, arg_list[0]);
  // The default set is space, tab, carriage return and newline. A given set is used as single
  // characters, not as a substring.
  std::wstring set = positional > 1 ? TextArg(fn, arg_list[1]) : std::wstring(L" \t\r\n");
  if (left) {
    size_t first = s.find_first_not_of(set);
    // Text made only of characters in the set becomes an empty string.
    return new String(first == std::wstring::npos ? L"" : s.substr(first));
  }
  size_t last = s.find_last_not_of(set);
  return new String(last == std::wstring::npos ? L"" : s.substr(0, last + 1));
}

// formattedPrint v format:"8.3f": a number in a printf conversion (flags, width,
// precision and one of d i x X o f e E g G), or a string with s.
Value* FormattedPrint(Value** arg_list, int count) {
  check_arg_count_with_keys(formattedPrint, 1, count);
  Value* v = arg_list[0];
  Value* format_value = key_arg(format);
  std::wstring spec = is_unsupplied(format_value) ? std::wstring() : TextArg(L"formattedPrint", format_value);
  // A missing or empty format gives the plain display text, with no printf conversion.
  if (spec.empty()) return new String(sprint_string(v));
  // i walks over flags, then width digits, then an optional precision; after that exactly one
  // character, the conversion, must remain.
  size_t i = 0;
  while (i < spec.size() && std::wcschr(L"-+ #0", spec[i])) ++i;
  while (i < spec.size() && std::iswdigit(spec[i])) ++i;
  if (i < spec.size() && spec[i] == L'.') {
    ++i;
    while (i < spec.size() && std::iswdigit(spec[i])) ++i;
  }
  // Example "8.3f": the width 8 moves i to 1, ".3" moves it to 3, and 3 + 1 == 4 == size, so it
  // passes. "8.3lf" leaves two characters and fails. The spec may be at most 12 characters.
  if (i + 1 != spec.size() || spec.size() > 12)
    throw RuntimeError(L"formattedPrint: format must be flags, width, precision and one conversion, got: ", format_value);
  wchar_t conv = spec.back();
  std::wstring fmt = L"%" + spec;
  wchar_t buf[512];
  int n;
  // For integer conversions, ll is put before the conversion so 64-bit values print whole: "%8d"
  // becomes "%8lld".
  if (std::wcschr(L"dixXo", conv)) {
    if (!is_number(v)) throw TypeError(L"formattedPrint", v, &Number_class);
    fmt.insert(fmt.size() - 1, L"ll");
    n = std::swprintf(buf, std::size(buf), fmt.c_str(), static_cast<long long>(v->to_int64()));
  } else if (std::wcschr(L"feEgG", conv)) {
    if (!is_number(v)) throw TypeError(L"formattedPrint", v, &Number_class);
    // Float conversions get the value as a double, which is what swprintf expects for f, e and g.
    n = std::swprintf(buf, std::size(buf), fmt.c_str(), v->to_double());
  } else if (conv == L's') {
    fmt.back() = L's';
    // In swprintf a plain %s expects a narrow string, so l is inserted to make %ls for the wide
    // text: "%-10s" becomes "%-10ls".
    fmt.insert(fmt.size() - 1, L"l");
    // Any value is allowed with s; its display text is what is printed.
    std::wstring text = sprint_string(v);
    n = std::swprintf(buf, std::size(buf), fmt.c_str(), text.c_str());
  } else {
    throw RuntimeError(L"formattedPrint: unknown conversion in ", format_value);
  }
  // swprintf returns a negative count when the output does not fit in the 512-character buffer.
  if (n < 0) throw RuntimeError(L"formattedPrint: the result is too long for ", format_value);
  return new String(buf);
}

}  // namespace

// * matches any run of characters, ? any one character. Iterative with one
// backtrack point, so long texts and patterns cost at most their product.
bool WildcardMatch(const std::wstring& text, const std::wstring& pattern, bool ignore_case) {
  // When ignoring case, both characters are lowered before they are compared.
  auto same = [ignore_case](wchar_t a, wchar_t b) {
    return ignore_case ? std::towlower(static_cast<wint_t>(a)) == std::towlower(static_cast<wint_t>(b)) : a == b;
  };
  // star is the position of the last * seen in the pattern, and resume is the text position that *
  // has absorbed up to.
  size_t t = 0, p = 0, star = std::wstring::npos, resume = 0;
  while (t < text.size()) {
    // ? matches any one character; any other character except * must match the text character.
    if (p < pattern.size() && (pattern[p] == L'?' || (pattern[p] != L'*' && same(pattern[p], text[t])))) {
      ++t;
      ++p;
    } else if (p < pattern.size() && pattern[p] == L'*') {
      // The star first tries to match an empty run; the pattern goes on after it from the same
      // text position.
      star = p++;
      resume = t;
    } else if (star != std::wstring::npos) {
      // On a mismatch after a star, the star takes one more character and the rest of the pattern
      // is tried again. Example: "ab" against "*b": 'a' fails at p = 1, resume becomes 1, then 'b'
      // matches and the pattern is used up, so the match succeeds.
      p = star + 1;
      t = ++resume;
    } else {
      // A mismatch with no earlier * cannot be retried.
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == L'*') ++p;
  // Trailing stars can match nothing, so "abc" matches "abc**"; any other leftover pattern means
  // no match.
  return p == pattern.size();
}

// These names join the interpreter's builtin table, which the interpreter's constructor fills by
// calling this function.
void InstallTextBuiltins(Interpreter& in) {
  in.AddBuiltin(L"substring", Substring);
  in.AddBuiltin(L"filterString", FilterString);
  in.AddBuiltin(L"findString", FindString);
  in.AddBuiltin(L"matchPattern", MatchPattern);
  in.AddBuiltin(L"replace", Replace);
  in.AddBuiltin(L"substituteString", SubstituteString);
  in.AddBuiltin(L"toUpper", [](Value** a, int n) { return ChangeCase<std::towupper>(a, n, L"toUpper"); });
  in.AddBuiltin(L"toLower", [](Value** a, int n) { return ChangeCase<std::towlower>(a, n, L"toLower"); });
  in.AddBuiltin(L"trimLeft", [](Value** a, int n) { return Trim(a, n, true); });
  in.AddBuiltin(L"trimRight", [](Value** a, int n) { return Trim(a, n, false); });
  in.AddBuiltin(L"formattedPrint", FormattedPrint);
}

}  // namespace listener
