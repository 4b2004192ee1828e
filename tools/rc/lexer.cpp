/*
 * Turns one source line of a resource script into tokens, and holds small text helpers shared by
 * the rc tools. TokenizeLine picks a token kind from the first character. Strings go through
 * ReadString, which gathers raw bytes, applies escapes and decodes UTF-8 into wide characters.
 * Identifiers and numbers are cut by character class, and anything else must be one of the listed
 * operators. Every token carries the file and line of its SourceLine, and every error throws a
 * ScriptError through Fail at that location.
 */
#include "rc/lexer.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "rc_script.h"

namespace rc {

void Fail(const std::string& file, int line, const std::string& message) {
  throw ScriptError(file, line, message);
}

// Uppercase hexadecimal with no prefix; for example, 255 gives "FF".
std::string Hex(unsigned v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%X", v);
  return buf;
}

// Each char is cast to unsigned char before toupper, because toupper needs a value that is not
// negative.
std::string Upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
  return s;
}

// Either separator counts: "a\\b/c.rc" gives "c.rc", and a path with no separator comes back
// whole.
std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

// Appends the code points of UTF-8 bytes; a malformed sequence is an error.
void DecodeUtf8(const std::string& bytes, std::wstring& out, const std::string& file, int line) {
  // The lead byte decides how many continuation bytes follow. A lead byte in 0x80..0xBF, or one of
  // 0xF8 and above, is rejected.
  size_t i = 0;
  while (i < bytes.size()) {
    unsigned char c = bytes[i];
    int extra = 0;
    uint32_t cp = 0;
    if (c < 0x80) {
      cp = c;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, cp = c & 0x07;
    } else {
      Fail(file, line, "invalid UTF-8 in string (the script must be saved as UTF-8)");
    }
    for (int k = 1; k <= extra; ++k) {
      // A sequence cut short by the end of the string is reported as truncated, not as invalid.
      if (i + k >= bytes.size()) Fail(file, line, "truncated UTF-8 sequence in string");
      unsigned char cc = bytes[i + k];
      if ((cc & 0xC0) != 0x80) Fail(file, line, "invalid UTF-8 in string (the script must be saved as UTF-8)");
      cp = (cp << 6) | (cc & 0x3F);
    }
    // These are the smallest code points allowed for each sequence length, so overlong forms fail.
    // For example, C0 80 decodes to 0, which is below 0x80. Surrogates and values past 0x10FFFF
    // are rejected as well.
    static const uint32_t minimum[] = {0, 0x80, 0x800, 0x10000};
    if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      Fail(file, line, "invalid UTF-8 in string (overlong form or not a character)");
    out.push_back(static_cast<wchar_t>(cp));
    i += extra + 1;
  }
}

bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// A string literal starting at text[pos] == '"'. Both the resource compiler's
// doubled quote and C escapes are understood.
size_t ReadString(const std::string& text, size_t pos, const SourceLine& src, std::wstring& out) {
  std::string raw;
  size_t i = pos + 1;
  auto flush = [&]() {
    DecodeUtf8(raw, out, src.file, src.line);
    raw.clear();
  };
  for (;;) {
    if (i >= text.size()) Fail(src.file, src.line, "unterminated string");
    char c = text[i];
    if (c == '"') {
      // Two quotes in a row inside a string stand for one literal quote, not the end of the
      // string.
      if (i + 1 < text.size() && text[i + 1] == '"') {
        raw.push_back('"');
        i += 2;
        continue;
      }
      flush();
      return i + 1;
    }
    if (c != '\\') {
      raw.push_back(c);
      ++i;
      continue;
    }
    if (i + 1 >= text.size()) Fail(src.file, src.line, "unterminated string");
    char e = text[i + 1];
    i += 2;
    switch (e) {
      case 'n': raw.push_back('\n'); break;
      case 't': raw.push_back('\t'); break;
      case 'r': raw.push_back('\r'); break;
      case 'a': raw.push_back('\a'); break;
      case '\\': raw.push_back('\\'); break;
      case '"': raw.push_back('"'); break;
      case '\'': raw.push_back('\''); break;
      case 'x': case 'X': {
        uint32_t v = 0;
        int digits = 0;
        // At most four hex digits are read. In "\x12345" the escape gives 0x1234 and the '5' stays
        // an ordinary character.
        while (i < text.size() && IsHex(text[i]) && digits < 4) {
          v = v * 16 + std::stoi(std::string(1, text[i]), nullptr, 16);
          ++i, ++digits;
        }
        if (digits == 0) Fail(src.file, src.line, "\\x escape without hexadecimal digits");
        flush();
        out.push_back(static_cast<wchar_t>(v));
        break;
      }
      default:
        // At most three octal digits are read: "\101" gives 65.
        if (e >= '0' && e <= '7') {
          uint32_t v = e - '0';
          int digits = 1;
          while (i < text.size() && text[i] >= '0' && text[i] <= '7' && digits < 3) {
            v = v * 8 + (text[i] - '0');
            ++i, ++digits;
          }
          flush();
          out.push_back(static_cast<wchar_t>(v));
        } else {
          Fail(src.file, src.line, std::string("unknown escape sequence \\") + e + " in string");
        }
    }
  }
}

}  // namespace

void TokenizeLine(const SourceLine& src, std::vector<Token>& out) {
  const std::string& s = src.text;
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    Token t;
    t.file = src.file;
    t.line = src.line;
    // `L` counts as a string prefix only when a quote follows at once; otherwise it starts an
    // identifier.
    if (c == '"' || (c == 'L' && i + 1 < s.size() && s[i + 1] == '"')) {
      t.kind = Tok::String;
      i = ReadString(s, c == 'L' ? i + 1 : i, src, t.value);
    } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      size_t j = i;
      while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_')) ++j;
      t.kind = Tok::Ident;
      t.text = s.substr(i, j - i);
      i = j;
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      size_t j = i;
      int base = 10;
      // Only a 0x or 0X prefix switches to base 16; every other number is read in base 10.
      if (c == '0' && j + 1 < s.size() && (s[j + 1] == 'x' || s[j + 1] == 'X')) base = 16, j += 2;
      size_t digitsStart = j;
      while (j < s.size() && (base == 16 ? IsHex(s[j]) : std::isdigit(static_cast<unsigned char>(s[j])) != 0)) ++j;
      // Catches "0x" with no digits after it. The message shows one more character than was
      // scanned.
      if (j == digitsStart) Fail(src.file, src.line, "malformed number '" + s.substr(i, j - i + 1) + "'");
      std::string digits = s.substr(digitsStart, j - digitsStart);
      while (j < s.size() && (s[j] == 'L' || s[j] == 'l' || s[j] == 'U' || s[j] == 'u')) ++j;
      // Input such as "12ab" is rejected instead of being split into a number and an identifier.
      if (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_'))
        Fail(src.file, src.line, "malformed number '" + s.substr(i, j - i + 1) + "'");
      // The length test runs before stoull, so a very long digit run fails here instead of
      // overflowing. 0xFFFFFFFF passes; 4294967296 has ten digits and passes the length test, but
      // is over the limit.
      if (digits.size() > (base == 16 ? 8u : 10u) || std::stoull(digits, nullptr, base) > 0xFFFFFFFFull)
        Fail(src.file, src.line, "number '" + s.substr(i, j - i) + "' does not fit in 32 bits");
      t.kind = Tok::Number;
      // The value is stored as a non-negative int64, so 0xFFFFFFFF is 4294967295 and not -1.
      t.number = static_cast<int64_t>(std::stoull(digits, nullptr, base));
      t.text = s.substr(i, j - i);
      i = j;
    } else {
      // Two-character operators are tried first, so "<=" becomes one token. compare() with a count
      // of 2 stops at the string's end, so a lone last character cannot match.
      static const char* twoChar[] = {"<<", ">>", "&&", "||", "==", "!=", "<=", ">="};
      t.kind = Tok::Punct;
      for (const char* op : twoChar) {
        if (s.compare(i, 2, op) == 0) t.text = op;
      }
      if (t.text.empty()) {
        // Any other character fails, for example '=', ';' or '#'.
        if (std::string(",|&+-*/()~{}!<>%^").find(c) == std::string::npos)
          Fail(src.file, src.line, std::string("unexpected character '") + c + "'");
        t.text = std::string(1, c);
      }
      i += t.text.size();
    }
    out.push_back(std::move(t));
  }
}

}  // namespace rc
