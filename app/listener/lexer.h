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

// Reads tokens one at a time, so a script's tokens never all exist at once.
// The source must outlive the lexer.
class Lexer {
 public:
  explicit Lexer(const std::wstring& src) : src_(src) {}
  // The next token; End at the end (and again on every later call). Throws SyntaxError.
  Token Next();

 private:
  wchar_t Peek(size_t ahead) const { return pos_ + ahead < src_.size() ? src_[pos_ + ahead] : L'\0'; }
  [[noreturn]] void Fail(const std::wstring& what);
  bool SkipBlanksAndComments();
  std::wstring Ident();
  void Number(Token& t);
  void String(Token& t);
  void PathToken(Token& t);
  void Punct(Token& t);

  const std::wstring& src_;
  size_t pos_ = 0;
  int line_ = 1;
  // Lines the last string that ran over more than one line opened and closed on (0: none).
  // A string left open on the line where such a string closed shows quotes paired wrongly:
  // that string's closing quote is most likely the one missing.
  int multiLineOpened_ = 0, multiLineClosed_ = 0;
  bool space_ = true;
};

// Splits source text into tokens, ending with one End token. Throws SyntaxError.
std::vector<Token> Tokenize(const std::wstring& source);

// Script bytes as text: UTF-8, with each byte that is not part of a valid sequence
// read as U+FFFD, so that no byte (NUL included) ends the text early.
std::wstring DecodeScriptText(const std::string& bytes);

}  // namespace listener
