// Tokens of a resource script: identifiers, numbers (32-bit, decimal, hex or octal, with
// an optional L/U suffix), string literals decoded from UTF-8 and punctuation, each
// with the file and line it came from.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace rc {

enum class Tok { Ident, Number, String, Punct, End };

struct Token {
  Tok kind = Tok::End;
  std::string text;   // identifier, punctuation, or the number's spelling
  std::wstring value; // decoded string literal
  int64_t number = 0;
  std::string file;
  int line = 0;
};

struct SourceLine {
  std::string text;
  std::string file;
  int line;
};

// Throws ScriptError at file:line.
[[noreturn]] void Fail(const std::string& file, int line, const std::string& message);

// Appends the tokens of one logical line.
void TokenizeLine(const SourceLine& src, std::vector<Token>& out);

std::string Hex(unsigned v);
std::string Upper(std::string s);
std::string BaseName(const std::string& path);

}  // namespace rc
