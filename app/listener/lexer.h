// Tokens of the listener's script language.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace listener {

enum class TokenKind {
  Integer,     // 12, 0x1F
  Float,       // 2.5, .5, 1e3
  String,      // "text" or @"verbatim"
  NameLit,     // #foo
  Identifier,  // foo (keywords too: the parser tells them apart)
  Path,        // $Box001, $'My box', $ (text without the $)
  Punct,       // ( ) [ ] { } , : ; . = == != < > <= >= + - * / ^ += -= *= /= #( #{ ..
  Newline,
  End,
};

struct Token {
  TokenKind kind = TokenKind::End;
  std::wstring text;   // identifier, punctuation, path, name or the string's value
  int64_t integer = 0;
  double number = 0.0;
  int line = 1;
  bool space_before = false;  // whitespace or a line start precedes the token
};

// A scripting error found before evaluation (bad characters, unterminated strings or comments).
struct SyntaxError {
  std::wstring message;  // the host's line, "-- Syntax error: ..."
  int line;
};

// The private character a string keeps for \% so that format can print a literal
// percent sign; everywhere else it reads as '%'.
constexpr wchar_t kLiteralPercent = L'\uF025';

// Splits source text into tokens, ending with one End token. Throws SyntaxError.
std::vector<Token> Tokenize(const std::wstring& source);

}  // namespace listener
