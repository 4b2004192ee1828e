// The listener's tokenizer.
#include "listener/lexer.h"

#include <cerrno>
#include <cwchar>
#include <cwctype>

namespace listener {
namespace {
// Any character above 0x7f may start or continue a name, so non-ASCII names are read whatever the
// locale's character classes say.
bool IsIdentStart(wchar_t c) { return std::iswalpha(c) || c == L'_' || c > 0x7f; }
bool IsIdentChar(wchar_t c) { return std::iswalnum(c) || c == L'_' || c > 0x7f; }
}  // namespace

// The current character picks the branch: a digit, or a dot followed by a digit, starts a number;
// a quote, or @ followed by a quote, starts a string; $ starts a path; # followed by a letter or
// digit starts a name literal. Anything else, "#(" and "#{" included, goes to Punct, which throws
// on characters it does not know.
Token Lexer::Next() {
  while (true) {
    // The skip is the left operand, so it always runs. The flag it is ORed with carries a true
    // left by a Newline token, so in "\nx" the x still counts as spaced although nothing was
    // skipped.
    space_ = SkipBlanksAndComments() || space_;
    Token t;
    t.line = line_;
    t.space_before = space_;
    space_ = false;
    if (pos_ >= src_.size()) {
      t.kind = TokenKind::End;
      return t;
    }
    wchar_t c = src_[pos_];
    // Line ends are tokens rather than blanks because the parser uses them to end statements;
    // space_ is set so the next line's first token counts as spaced.
    if (c == L'\n') {
      ++pos_;
      ++line_;
      t.kind = TokenKind::Newline;
      space_ = true;
      return t;
    }
    if (c == 0) Fail(L"NUL byte (\\0) in the script; a script is text");
    if (std::iswdigit(c) || (c == L'.' && std::iswdigit(Peek(1)))) {
      Number(t);
    } else if (c == L'"' || (c == L'@' && Peek(1) == L'"')) {
      String(t);
    } else if (IsIdentStart(c)) {
      t.kind = TokenKind::Identifier;
      t.text = Ident();
    } else if (c == L'$') {
      PathToken(t);
    } else if (c == L'#' && (IsIdentStart(Peek(1)) || std::iswdigit(Peek(1)))) {
      ++pos_;
      t.kind = TokenKind::NameLit;
      t.text = Ident();
    } else {
      Punct(t);
    }
    return t;
  }
}


// Reports line_ as it stands, so callers that scanned over several lines reset line_ to where the
// construct opened before calling.
[[noreturn]] void Lexer::Fail(const std::wstring& what) { throw SyntaxError{L"-- Syntax error: " + what, line_}; }

// Returns true when anything was skipped.
bool Lexer::SkipBlanksAndComments() {
  // The newline is not skipped here, because Next turns it into a token; a "--" comment stops
  // before its newline for the same reason. A byte order mark (0xFEFF) is skipped like a blank.
  size_t start = pos_;
  while (pos_ < src_.size()) {
    wchar_t c = src_[pos_];
    if (c == L' ' || c == L'\t' || c == L'\r' || c == L'\f' || c == L'\v' || c == 0xFEFF) {
      ++pos_;
    } else if (c == L'-' && Peek(1) == L'-') {
      while (pos_ < src_.size() && src_[pos_] != L'\n') ++pos_;
    } else if (c == L'/' && Peek(1) == L'*') {
      int opened = line_;
      pos_ += 2;
      while (pos_ < src_.size() && !(src_[pos_] == L'*' && Peek(1) == L'/')) {
        if (src_[pos_] == L'\n') ++line_;
        ++pos_;
      }
      if (pos_ >= src_.size()) {
        line_ = opened;
        Fail(L"unterminated comment /* ... */");
      }
      pos_ += 2;
    } else if (c == L'\\' && (Peek(1) == L'\n' || (Peek(1) == L'\r' && Peek(2) == L'\n'))) {
      // A backslash at the end of a line continues the line.
      pos_ += Peek(1) == L'\n' ? 2 : 3;
      ++line_;
    } else {
      break;
    }
  }
  // True whenever pos_ advanced; Next uses it for the token's space flag.
  return pos_ != start;
}

std::wstring Lexer::Ident() {
  size_t start = pos_;
  while (pos_ < src_.size() && IsIdentChar(src_[pos_])) ++pos_;
  return src_.substr(start, pos_ - start);
}

void Lexer::Number(Token& t) {
  size_t start = pos_;
  // Hex needs at least one hex digit after 0x; "0xg" is read as 0 and then fails as "at 0x, bad
  // number".
  if (src_[pos_] == L'0' && (Peek(1) == L'x' || Peek(1) == L'X') && std::iswxdigit(Peek(2))) {
    pos_ += 2;
    while (pos_ < src_.size() && std::iswxdigit(src_[pos_])) ++pos_;
    std::wstring digits = src_.substr(start + 2, pos_ - start - 2);
    errno = 0;
    unsigned long long v = std::wcstoull(digits.c_str(), nullptr, 16);
    // Values above the largest int64_t are refused even when they fit unsigned: 0xFFFFFFFFFFFFFFFF
    // fails, 0x7FFFFFFFFFFFFFFF is accepted.
    if (errno == ERANGE || v > 0x7fffffffffffffffULL) Fail(L"number too large: " + src_.substr(start, pos_ - start));
    t.kind = TokenKind::Integer;
    t.integer = static_cast<int64_t>(v);
    t.text = src_.substr(start, pos_ - start);
    return;
  }
  bool is_float = false;
  while (pos_ < src_.size() && std::iswdigit(src_[pos_])) ++pos_;
  // "1..5" is a range, not the float "1." followed by ".5".
  if (pos_ < src_.size() && src_[pos_] == L'.' && Peek(1) != L'.') {
    // A dot with no digits after it still makes a float: "3." reads as 3.0.
    is_float = true;
    ++pos_;
    while (pos_ < src_.size() && std::iswdigit(src_[pos_])) ++pos_;
  }
  // The exponent is taken only if a digit follows the optional sign; in "2e" or "2e+" the e stays
  // unread and the check below rejects it.
  if (pos_ < src_.size() && (src_[pos_] == L'e' || src_[pos_] == L'E')) {
    size_t exp = pos_ + 1;
    if (exp < src_.size() && (src_[exp] == L'+' || src_[exp] == L'-')) ++exp;
    if (exp < src_.size() && std::iswdigit(src_[exp])) {
      is_float = true;
      pos_ = exp;
      while (pos_ < src_.size() && std::iswdigit(src_[pos_])) ++pos_;
    }
  }
  t.text = src_.substr(start, pos_ - start);
  // A number may not run into a name: "3d" fails with "at 3d, bad number" instead of splitting
  // into 3 and d. The next check rejects "1.2.3" the same way.
  if (pos_ < src_.size() && IsIdentStart(src_[pos_])) Fail(L"at " + t.text + src_[pos_] + L", bad number");
  if (pos_ < src_.size() && src_[pos_] == L'.' && std::iswdigit(Peek(1))) Fail(L"at " + t.text + L".., bad number");
  errno = 0;
  if (is_float) {
    t.kind = TokenKind::Float;
    t.number = std::wcstod(t.text.c_str(), nullptr);
  } else {
    t.kind = TokenKind::Integer;
    // Range is checked for decimal integers: 9223372036854775808 sets ERANGE and fails.
    long long v = std::wcstoll(t.text.c_str(), nullptr, 10);
    if (errno == ERANGE) Fail(L"number too large: " + t.text);
    t.integer = v;
  }
}

// In a verbatim @"..." string a backslash is an ordinary character, so the string cannot contain a
// quote; ordinary strings translate the escapes below. Both kinds may span lines, and line_ counts
// the line ends inside them.
void Lexer::String(Token& t) {
  bool verbatim = src_[pos_] == L'@';
  pos_ += verbatim ? 2 : 1;
  int opened = line_;
  t.kind = TokenKind::String;
  while (true) {
    if (pos_ >= src_.size()) {
      // When the last string that spanned lines closed on the line where this one opened, the
      // quotes have most likely paired up wrongly, so the error is moved to that earlier string's
      // opening line.
      if (multiLineClosed_ == opened && multiLineOpened_ < opened) {
        line_ = multiLineOpened_;
        Fail(L"unterminated string: the string opened on this line runs on to line " + std::to_wstring(opened) +
             L", where the quotes stop pairing up; is its closing quote missing?");
      }
      line_ = opened;
      Fail(L"unterminated string");
    }
    wchar_t c = src_[pos_++];
    if (c == L'"') {
      // Only strings that cross a line end are remembered for the check above.
      if (line_ > opened) multiLineOpened_ = opened, multiLineClosed_ = line_;
      return;
    }
    if (c == L'\n') ++line_;
    if (c != L'\\' || verbatim) {
      t.text += c;
      continue;
    }
    // A backslash as the last character of the source loops back to the end check and fails as
    // unterminated.
    if (pos_ >= src_.size()) continue;  // reported as unterminated above
    wchar_t e = src_[pos_++];
    switch (e) {
      case L'n': t.text += L'\n'; break;
      case L't': t.text += L'\t'; break;
      case L'r': t.text += L'\r'; break;
      case L'"': t.text += L'"'; break;
      case L'\\': t.text += L'\\'; break;
      // An escaped percent becomes kLiteralPercent so that format can tell it from a format
      // marker.
      case L'%': t.text += kLiteralPercent; break;
      default:
        if (e == L'\n') ++line_;
        Fail(std::wstring(L"unknown escape \\") + e + L" in string");
    }
  }
}

// $'...' takes any characters up to a closing quote on the same line. The plain form also takes *,
// ? and / for wildcard and hierarchy paths, and a bare $ yields empty text.
void Lexer::PathToken(Token& t) {
  ++pos_;
  t.kind = TokenKind::Path;
  if (pos_ < src_.size() && src_[pos_] == L'\'') {
    ++pos_;
    while (pos_ < src_.size() && src_[pos_] != L'\'' && src_[pos_] != L'\n') t.text += src_[pos_++];
    if (pos_ >= src_.size() || src_[pos_] != L'\'') Fail(L"unterminated node name $'...");
    ++pos_;
    return;
  }
  while (pos_ < src_.size() && (IsIdentChar(src_[pos_]) || src_[pos_] == L'*' || src_[pos_] == L'?' || src_[pos_] == L'/'))
    t.text += src_[pos_++];
}

void Lexer::Punct(Token& t) {
  // Two-character operators are tried first, so "==" is not read as two "=" and ".." not as two
  // dots. Peek returns NUL past the end, so the check never reads outside the source.
  static const wchar_t* kTwo[] = {L"==", L"!=", L"<=", L">=", L"+=", L"-=", L"*=", L"/=", L"#(", L"#{", L".."};
  t.kind = TokenKind::Punct;
  for (const wchar_t* p : kTwo) {
    if (src_[pos_] == p[0] && Peek(1) == p[1]) {
      t.text = p;
      pos_ += 2;
      return;
    }
  }
  wchar_t c = src_[pos_];
  // wcschr also finds the terminating NUL, hence the c != 0 test.
  if (std::wcschr(L"()[]{},:;.=<>+-*/^", c) && c != 0) {
    t.text = std::wstring(1, c);
    ++pos_;
    return;
  }
  Fail(std::wstring(L"unexpected character '") + c + L"'");
}


std::vector<Token> Tokenize(const std::wstring& source) {
  Lexer lexer(source);
  std::vector<Token> out;
  // The End token is pushed before the loop stops, so the vector ends with exactly one End.
  do out.push_back(lexer.Next());
  while (out.back().kind != TokenKind::End);
  return out;
}

// Each code point becomes one wchar_t. Lead bytes C0, C1 and F5 upward never start a sequence,
// since they could only give overlong or out-of-range code points.
std::wstring DecodeScriptText(const std::string& bytes) {
  std::wstring out;
  out.reserve(bytes.size());
  size_t i = 0, n = bytes.size();
  // A continuation byte has the bit pattern 10xxxxxx.
  auto cont = [&](size_t k) { return k < n && (static_cast<unsigned char>(bytes[k]) & 0xC0) == 0x80; };
  while (i < n) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    char32_t cp = 0xFFFD;
    size_t len = 1;
    if (b < 0x80) {
      cp = b;
    } else if (b >= 0xC2 && b <= 0xDF && cont(i + 1)) {
      // Example: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
      cp = ((b & 0x1Fu) << 6) | (bytes[i + 1] & 0x3F);
      len = 2;
    } else if (b >= 0xE0 && b <= 0xEF && cont(i + 1) && cont(i + 2)) {
      cp = ((b & 0x0Fu) << 12) | ((bytes[i + 1] & 0x3Fu) << 6) | (bytes[i + 2] & 0x3F);
      len = 3;
      // Overlong three-byte forms and UTF-16 surrogate code points are refused. With len reset to
      // 1 only the lead byte is replaced, and each continuation byte after it then becomes its own
      // U+FFFD.
      if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD, len = 1;
    } else if (b >= 0xF0 && b <= 0xF4 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
      cp = ((b & 0x07u) << 18) | ((bytes[i + 1] & 0x3Fu) << 12) | ((bytes[i + 2] & 0x3Fu) << 6) | (bytes[i + 3] & 0x3F);
      len = 4;
      // Four-byte forms must land between U+10000 and U+10FFFF.
      if (cp < 0x10000 || cp > 0x10FFFF) cp = 0xFFFD, len = 1;
    }
    out += static_cast<wchar_t>(cp);
    i += len;
  }
  return out;
}

}  // namespace listener
