#include "rc_script.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

namespace rc {

ScriptError::ScriptError(std::string file, int line, const std::string& message)
    : std::runtime_error(file + ":" + std::to_string(line) + ": error: " + message),
      file_(std::move(file)),
      line_(line) {}

namespace {

// ---------------------------------------------------------------------------
// Constants a script may name without defining them: the values of the Windows
// headers a resource script normally includes.
const std::map<std::string, int64_t>& BuiltinConstants() {
  static const std::map<std::string, int64_t> constants = {
      {"IDC_STATIC", -1}, {"IDOK", 1}, {"IDCANCEL", 2},
      {"WS_OVERLAPPED", 0}, {"WS_POPUP", 0x80000000LL}, {"WS_CHILD", 0x40000000}, {"WS_MINIMIZE", 0x20000000},
      {"WS_VISIBLE", 0x10000000}, {"WS_DISABLED", 0x08000000}, {"WS_CLIPSIBLINGS", 0x04000000},
      {"WS_CLIPCHILDREN", 0x02000000}, {"WS_CAPTION", 0x00C00000}, {"WS_BORDER", 0x00800000},
      {"WS_DLGFRAME", 0x00400000}, {"WS_VSCROLL", 0x00200000}, {"WS_HSCROLL", 0x00100000},
      {"WS_SYSMENU", 0x00080000}, {"WS_THICKFRAME", 0x00040000}, {"WS_GROUP", 0x00020000},
      {"WS_TABSTOP", 0x00010000},
      {"WS_EX_TRANSPARENT", 0x20}, {"WS_EX_CLIENTEDGE", 0x200}, {"WS_EX_STATICEDGE", 0x20000},
      {"WS_EX_CONTROLPARENT", 0x10000}, {"WS_EX_TOOLWINDOW", 0x80},
      {"DS_3DLOOK", 0x4}, {"DS_FIXEDSYS", 0x8}, {"DS_SETFONT", 0x40}, {"DS_MODALFRAME", 0x80},
      {"DS_CONTROL", 0x400}, {"DS_CENTER", 0x800}, {"DS_SHELLFONT", 0x48},
      {"SS_LEFT", 0}, {"SS_CENTER", 1}, {"SS_RIGHT", 2}, {"SS_ICON", 3}, {"SS_BLACKRECT", 4},
      {"SS_LEFTNOWORDWRAP", 0xC}, {"SS_ETCHEDHORZ", 0x10}, {"SS_NOPREFIX", 0x80}, {"SS_NOTIFY", 0x100},
      {"SS_CENTERIMAGE", 0x200}, {"SS_SUNKEN", 0x1000},
      {"BS_PUSHBUTTON", 0}, {"BS_DEFPUSHBUTTON", 1}, {"BS_CHECKBOX", 2}, {"BS_AUTOCHECKBOX", 3},
      {"BS_RADIOBUTTON", 4}, {"BS_3STATE", 5}, {"BS_AUTO3STATE", 6}, {"BS_GROUPBOX", 7},
      {"BS_AUTORADIOBUTTON", 9}, {"BS_LEFTTEXT", 0x20}, {"BS_LEFT", 0x100}, {"BS_RIGHT", 0x200},
      {"BS_CENTER", 0x300}, {"BS_PUSHLIKE", 0x1000}, {"BS_MULTILINE", 0x2000}, {"BS_NOTIFY", 0x4000},
      {"BS_FLAT", 0x8000},
      {"ES_LEFT", 0}, {"ES_CENTER", 1}, {"ES_RIGHT", 2}, {"ES_MULTILINE", 4}, {"ES_AUTOVSCROLL", 0x40},
      {"ES_AUTOHSCROLL", 0x80}, {"ES_READONLY", 0x800}, {"ES_WANTRETURN", 0x1000}, {"ES_NUMBER", 0x2000},
      {"LANG_NEUTRAL", 0}, {"LANG_ENGLISH", 0x09}, {"LANG_CHINESE", 0x04}, {"LANG_CHINESE_SIMPLIFIED", 0x04},
      {"SUBLANG_NEUTRAL", 0}, {"SUBLANG_DEFAULT", 1}, {"SUBLANG_ENGLISH_US", 1},
      {"SUBLANG_CHINESE_TRADITIONAL", 1}, {"SUBLANG_CHINESE_SIMPLIFIED", 2},
  };
  return constants;
}

// Headers of the platform a script may include for the constants above.
bool IsPlatformHeader(const std::string& name) {
  static const std::set<std::string> headers = {"windows.h", "winres.h", "winresrc.h", "afxres.h",
                                                "commctrl.h", "winuser.h", "richedit.h"};
  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return headers.count(lower) != 0;
}

std::string Upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
  return s;
}

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ---------------------------------------------------------------------------
// Tokens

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

[[noreturn]] void Fail(const std::string& file, int line, const std::string& message) {
  throw ScriptError(file, line, message);
}

// Appends the code points of UTF-8 bytes; a malformed sequence is an error.
void DecodeUtf8(const std::string& bytes, std::wstring& out, const std::string& file, int line) {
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
      if (i + k >= bytes.size()) Fail(file, line, "truncated UTF-8 sequence in string");
      unsigned char cc = bytes[i + k];
      if ((cc & 0xC0) != 0x80) Fail(file, line, "invalid UTF-8 in string (the script must be saved as UTF-8)");
      cp = (cp << 6) | (cc & 0x3F);
    }
    static const uint32_t minimum[] = {0, 0x80, 0x800, 0x10000};
    if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      Fail(file, line, "invalid UTF-8 in string (overlong form or not a character)");
    out.push_back(static_cast<wchar_t>(cp));
    i += extra + 1;
  }
}

std::string Hex(unsigned v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%X", v);
  return buf;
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
      if (c == '0' && j + 1 < s.size() && (s[j + 1] == 'x' || s[j + 1] == 'X')) base = 16, j += 2;
      size_t digitsStart = j;
      while (j < s.size() && (base == 16 ? IsHex(s[j]) : std::isdigit(static_cast<unsigned char>(s[j])) != 0)) ++j;
      if (j == digitsStart) Fail(src.file, src.line, "malformed number '" + s.substr(i, j - i + 1) + "'");
      std::string digits = s.substr(digitsStart, j - digitsStart);
      while (j < s.size() && (s[j] == 'L' || s[j] == 'l' || s[j] == 'U' || s[j] == 'u')) ++j;
      if (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_'))
        Fail(src.file, src.line, "malformed number '" + s.substr(i, j - i + 1) + "'");
      if (digits.size() > (base == 16 ? 8u : 10u) || std::stoull(digits, nullptr, base) > 0xFFFFFFFFull)
        Fail(src.file, src.line, "number '" + s.substr(i, j - i) + "' does not fit in 32 bits");
      t.kind = Tok::Number;
      t.number = static_cast<int64_t>(std::stoull(digits, nullptr, base));
      t.text = s.substr(i, j - i);
      i = j;
    } else {
      static const char* twoChar[] = {"<<", ">>", "&&", "||", "==", "!=", "<=", ">="};
      t.kind = Tok::Punct;
      for (const char* op : twoChar) {
        if (s.compare(i, 2, op) == 0) t.text = op;
      }
      if (t.text.empty()) {
        if (std::string(",|&+-*/()~{}!<>%^").find(c) == std::string::npos)
          Fail(src.file, src.line, std::string("unexpected character '") + c + "'");
        t.text = std::string(1, c);
      }
      i += t.text.size();
    }
    out.push_back(std::move(t));
  }
}

// ---------------------------------------------------------------------------
// Preprocessor

struct Macro {
  std::string body;
  std::string file;
  int line;
};

class Preprocessor {
 public:
  explicit Preprocessor(const IncludeResolver& includes) : includes_(includes) {}

  void Run(const std::string& text, const std::string& file, int depth) {
    if (depth > 16) Fail(file, 1, "includes nested too deeply");
    std::vector<SourceLine> lines = LogicalLines(StripComments(text, file), file);
    struct Cond {
      bool parentActive;
      bool taken;
      bool active;
      bool sawElse;
      int line;
    };
    std::vector<Cond> conds;
    auto active = [&]() { return conds.empty() || conds.back().active; };
    for (const SourceLine& l : lines) {
      size_t first = l.text.find_first_not_of(" \t\r");
      if (first == std::string::npos) continue;
      if (l.text[first] != '#') {
        if (active()) TokenizeLine(l, tokens_);
        continue;
      }
      std::string rest = l.text.substr(first + 1);
      size_t nameStart = rest.find_first_not_of(" \t");
      size_t nameEnd = nameStart == std::string::npos ? nameStart : rest.find_first_of(" \t(", nameStart);
      std::string directive = nameStart == std::string::npos ? "" : rest.substr(nameStart, nameEnd - nameStart);
      std::string arg = nameEnd == std::string::npos ? "" : Trim(rest.substr(nameEnd));
      if (directive == "if" || directive == "ifdef" || directive == "ifndef") {
        bool parent = active();
        bool value = parent && EvalCondition(directive, arg, l);
        conds.push_back({parent, value, value, false, l.line});
      } else if (directive == "elif") {
        if (conds.empty() || conds.back().sawElse) Fail(l.file, l.line, "#elif without #if");
        Cond& c = conds.back();
        bool value = c.parentActive && !c.taken && EvalCondition("if", arg, l);
        c.active = value;
        c.taken = c.taken || value;
      } else if (directive == "else") {
        if (conds.empty() || conds.back().sawElse) Fail(l.file, l.line, "#else without #if");
        Cond& c = conds.back();
        c.active = c.parentActive && !c.taken;
        c.taken = true;
        c.sawElse = true;
      } else if (directive == "endif") {
        if (conds.empty()) Fail(l.file, l.line, "#endif without #if");
        conds.pop_back();
      } else if (!active()) {
        continue;
      } else if (directive == "define") {
        Define(arg, l);
      } else if (directive == "undef") {
        macros_.erase(Trim(arg));
      } else if (directive == "include") {
        Include(arg, l, depth);
      } else if (directive == "pragma") {
        Pragma(arg, l);
      } else if (directive == "error") {
        Fail(l.file, l.line, "#error " + arg);
      } else {
        Fail(l.file, l.line, "unknown preprocessor directive '#" + directive + "'");
      }
    }
    if (!conds.empty()) Fail(file, conds.back().line, "#if without #endif");
  }

  std::vector<Token>& tokens() { return tokens_; }
  const std::map<std::string, Macro>& macros() const { return macros_; }

 private:
  static std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
  }

  // Replaces comments by spaces (keeping line breaks), leaving string literals alone.
  static std::string StripComments(const std::string& in, const std::string& file) {
    std::string out;
    out.reserve(in.size());
    size_t i = 0;
    if (in.compare(0, 3, "\xEF\xBB\xBF") == 0) i = 3;
    int line = 1;
    while (i < in.size()) {
      char c = in[i];
      if (c == '"') {
        out.push_back(c);
        ++i;
        while (i < in.size() && in[i] != '\n') {
          if (in[i] == '\\' && i + 1 < in.size() && in[i + 1] != '\n') {
            out.append(in, i, 2);
            i += 2;
            continue;
          }
          out.push_back(in[i]);
          if (in[i++] == '"') {
            if (i < in.size() && in[i] == '"') {
              out.push_back(in[i++]);
              continue;
            }
            break;
          }
        }
      } else if (c == '/' && i + 1 < in.size() && in[i + 1] == '/') {
        while (i < in.size() && in[i] != '\n') ++i;
      } else if (c == '/' && i + 1 < in.size() && in[i + 1] == '*') {
        int startLine = line;
        i += 2;
        out.append("  ");
        while (i + 1 < in.size() && !(in[i] == '*' && in[i + 1] == '/')) {
          if (in[i] == '\n') ++line;
          out.push_back(in[i] == '\n' ? '\n' : ' ');
          ++i;
        }
        if (i + 1 >= in.size()) Fail(file, startLine, "unterminated comment");
        out.append("  ");
        i += 2;
      } else {
        if (c == '\n') ++line;
        out.push_back(c);
        ++i;
      }
    }
    return out;
  }

  // Physical lines joined at backslash-newline; each keeps its first line number.
  static std::vector<SourceLine> LogicalLines(const std::string& text, const std::string& file) {
    std::vector<SourceLine> lines;
    std::istringstream in(text);
    std::string physical;
    int number = 0;
    SourceLine pending{"", file, 0};
    bool continuing = false;
    while (std::getline(in, physical)) {
      ++number;
      if (!physical.empty() && physical.back() == '\r') physical.pop_back();
      if (!continuing) pending = SourceLine{"", file, number};
      bool continues = !physical.empty() && physical.back() == '\\';
      if (continues) physical.pop_back();
      pending.text += physical;
      continuing = continues;
      if (!continuing) lines.push_back(pending);
    }
    if (continuing) lines.push_back(pending);
    return lines;
  }

  void Define(const std::string& arg, const SourceLine& l) {
    size_t end = 0;
    while (end < arg.size() && (std::isalnum(static_cast<unsigned char>(arg[end])) || arg[end] == '_')) ++end;
    std::string name = arg.substr(0, end);
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])))
      Fail(l.file, l.line, "#define without a valid macro name");
    if (end < arg.size() && arg[end] == '(') Fail(l.file, l.line, "function-like macro '" + name + "' is not supported");
    macros_[name] = Macro{Trim(arg.substr(end)), l.file, l.line};
  }

  void Include(const std::string& arg, const SourceLine& l, int depth) {
    if (arg.size() < 2 || !((arg.front() == '"' && arg.back() == '"') || (arg.front() == '<' && arg.back() == '>')))
      Fail(l.file, l.line, "#include expects \"file\" or <file>");
    std::string name = arg.substr(1, arg.size() - 2);
    std::optional<IncludedFile> found = includes_ ? includes_(name) : std::nullopt;
    if (found) {
      Run(found->text, found->name, depth + 1);
    } else if (!IsPlatformHeader(BaseName(name))) {
      Fail(l.file, l.line, "cannot open include file '" + name + "'");
    }
  }

  void Pragma(const std::string& arg, const SourceLine& l) {
    if (arg.rfind("code_page", 0) != 0) return;  // other pragmas do not concern us
    size_t open = arg.find('('), close = arg.find(')');
    std::string page = open == std::string::npos || close == std::string::npos || close < open
                           ? ""
                           : Trim(arg.substr(open + 1, close - open - 1));
    if (page != "65001")
      Fail(l.file, l.line, "code page '" + page + "' is not supported; scripts are UTF-8 (#pragma code_page(65001))");
  }

  bool EvalCondition(const std::string& directive, const std::string& arg, const SourceLine& l);

  const IncludeResolver& includes_;
  std::vector<Token> tokens_;
  std::map<std::string, Macro> macros_;
};

// ---------------------------------------------------------------------------
// Expressions over tokens (identifiers resolve through macros and constants).

class ExprParser {
 public:
  ExprParser(const std::vector<Token>& tokens, size_t& pos, const std::map<std::string, Macro>& macros,
             bool conditional, int depth)
      : t_(tokens), pos_(pos), macros_(macros), conditional_(conditional), depth_(depth) {}

  int64_t Full() { return LogicalOr(); }
  // A style term, stopping before '|' (the caller combines terms and NOT).
  int64_t NoOr() { return BitXor(); }

 private:
  const Token& Peek() const {
    static const Token end;
    return pos_ < t_.size() ? t_[pos_] : end;
  }
  bool IsPunct(const char* p) const { return Peek().kind == Tok::Punct && Peek().text == p; }
  [[noreturn]] void Error(const std::string& message) const {
    if (t_.empty()) Fail("", 0, message);
    const Token& at = pos_ < t_.size() ? t_[pos_] : t_.back();
    Fail(at.file, at.line, message);
  }

  int64_t LogicalOr() {
    int64_t v = LogicalAnd();
    while (IsPunct("||")) ++pos_, v = (LogicalAnd() != 0) || (v != 0);
    return v;
  }
  int64_t LogicalAnd() {
    int64_t v = Compare();
    while (IsPunct("&&")) ++pos_, v = (Compare() != 0) && (v != 0);
    return v;
  }
  int64_t Compare() {
    int64_t v = BitOr();
    for (;;) {
      if (IsPunct("==")) ++pos_, v = v == BitOr();
      else if (IsPunct("!=")) ++pos_, v = v != BitOr();
      else if (IsPunct("<")) ++pos_, v = v < BitOr();
      else if (IsPunct(">")) ++pos_, v = v > BitOr();
      else if (IsPunct("<=")) ++pos_, v = v <= BitOr();
      else if (IsPunct(">=")) ++pos_, v = v >= BitOr();
      else return v;
    }
  }
  int64_t BitOr() {
    int64_t v = BitXor();
    while (IsPunct("|")) ++pos_, v |= BitXor();
    return v;
  }
  int64_t BitXor() {
    int64_t v = BitAnd();
    while (IsPunct("^")) ++pos_, v ^= BitAnd();
    return v;
  }
  int64_t BitAnd() {
    int64_t v = Shift();
    while (IsPunct("&")) ++pos_, v &= Shift();
    return v;
  }
  int64_t Shift() {
    int64_t v = Additive();
    for (;;) {
      if (IsPunct("<<")) ++pos_, v = static_cast<int64_t>(static_cast<uint64_t>(v) << (Additive() & 63));
      else if (IsPunct(">>")) ++pos_, v >>= (Additive() & 63);
      else return v;
    }
  }
  int64_t Additive() {
    int64_t v = Multiplicative();
    for (;;) {
      if (IsPunct("+")) ++pos_, v += Multiplicative();
      else if (IsPunct("-")) ++pos_, v -= Multiplicative();
      else return v;
    }
  }
  int64_t Multiplicative() {
    int64_t v = Unary();
    for (;;) {
      bool div = IsPunct("/"), mod = IsPunct("%");
      if (IsPunct("*")) {
        ++pos_, v *= Unary();
      } else if (div || mod) {
        ++pos_;
        int64_t d = Unary();
        if (d == 0) Error("division by zero");
        v = div ? v / d : v % d;
      } else {
        return v;
      }
    }
  }
  // Operators and parentheses recurse: bound them so hostile input cannot exhaust the stack.
  int64_t Unary() {
    struct Nesting {
      int& n;
      explicit Nesting(int& count) : n(count) { ++n; }
      ~Nesting() { --n; }
    } nest(nesting_);
    if (nesting_ > 200) Error("expression nested too deeply");
    if (IsPunct("-")) return ++pos_, -Unary();
    if (IsPunct("+")) return ++pos_, Unary();
    if (IsPunct("~")) return ++pos_, ~Unary();
    if (IsPunct("!")) return ++pos_, !Unary();
    return Primary();
  }
  int64_t Primary() {
    const Token& t = Peek();
    if (t.kind == Tok::Number) return ++pos_, t.number;
    if (IsPunct("(")) {
      ++pos_;
      int64_t v = LogicalOr();
      if (!IsPunct(")")) Error("expected ')'");
      ++pos_;
      return v;
    }
    if (t.kind == Tok::Ident) {
      if (conditional_ && t.text == "defined") return ++pos_, Defined();
      ++pos_;
      return Resolve(t);
    }
    if (t.kind == Tok::End) Error("expected a value at the end of the line");
    Error("expected a value, found '" + (t.kind == Tok::String ? std::string("string") : t.text) + "'");
  }
  int64_t Defined() {
    bool paren = IsPunct("(");
    if (paren) ++pos_;
    if (Peek().kind != Tok::Ident) Error("defined() expects a macro name");
    bool known = macros_.count(Peek().text) != 0;
    ++pos_;
    if (paren) {
      if (!IsPunct(")")) Error("expected ')'");
      ++pos_;
    }
    return known;
  }
  int64_t Resolve(const Token& t) {
    auto m = macros_.find(t.text);
    if (m != macros_.end()) {
      if (depth_ > 32) Fail(t.file, t.line, "macro '" + t.text + "' expands into itself");
      std::vector<Token> body;
      TokenizeLine(SourceLine{m->second.body, m->second.file, m->second.line}, body);
      if (body.empty()) Fail(t.file, t.line, "macro '" + t.text + "' has no value");
      size_t p = 0;
      ExprParser inner(body, p, macros_, conditional_, depth_ + 1);
      int64_t v = inner.Full();
      if (p != body.size()) Fail(m->second.file, m->second.line, "macro '" + t.text + "' is not a constant expression");
      return v;
    }
    auto b = BuiltinConstants().find(t.text);
    if (b != BuiltinConstants().end()) return b->second;
    if (conditional_) return 0;
    Fail(t.file, t.line, "undefined identifier '" + t.text + "'");
  }

  const std::vector<Token>& t_;
  size_t& pos_;
  const std::map<std::string, Macro>& macros_;
  bool conditional_;
  int depth_;
  int nesting_ = 0;
};

bool Preprocessor::EvalCondition(const std::string& directive, const std::string& arg, const SourceLine& l) {
  if (directive != "if") {
    std::string name = Trim(arg);
    if (name.empty()) Fail(l.file, l.line, "#" + directive + " without a macro name");
    bool known = macros_.count(name) != 0;
    return directive == "ifdef" ? known : !known;
  }
  std::vector<Token> expr;
  TokenizeLine(SourceLine{arg, l.file, l.line}, expr);
  if (expr.empty()) Fail(l.file, l.line, "#if without an expression");
  size_t pos = 0;
  int64_t v = ExprParser(expr, pos, macros_, true, 0).Full();
  if (pos != expr.size()) Fail(l.file, l.line, "unexpected '" + expr[pos].text + "' in #if");
  return v != 0;
}

// ---------------------------------------------------------------------------
// Resource statements

struct StatementDefaults {
  const char* name;
  uint32_t style;
  const char* className;
  bool hasText;
};

constexpr uint32_t kTabStop = 0x00010000, kGroup = 0x00020000, kBorder = 0x00800000;
constexpr uint32_t kChildVisible = 0x40000000 | 0x10000000;

const StatementDefaults* FindStatement(const std::string& upper) {
  static const StatementDefaults table[] = {
      {"LTEXT", 0x0 | kGroup, "Static", true},
      {"RTEXT", 0x2 | kGroup, "Static", true},
      {"CTEXT", 0x1 | kGroup, "Static", true},
      {"PUSHBUTTON", 0x0 | kTabStop, "Button", true},
      {"DEFPUSHBUTTON", 0x1 | kTabStop, "Button", true},
      {"CHECKBOX", 0x2 | kTabStop, "Button", true},
      {"AUTOCHECKBOX", 0x3 | kTabStop, "Button", true},
      {"RADIOBUTTON", 0x4, "Button", true},
      {"STATE3", 0x5 | kTabStop, "Button", true},
      {"AUTO3STATE", 0x6 | kTabStop, "Button", true},
      {"GROUPBOX", 0x7, "Button", true},
      {"AUTORADIOBUTTON", 0x9, "Button", true},
      {"EDITTEXT", 0x0 | kBorder | kTabStop, "Edit", false},
      {"COMBOBOX", 0x0 | kTabStop, "ComboBox", false},
      {"LISTBOX", 0x1 | kBorder, "ListBox", false},
  };
  for (const StatementDefaults& s : table) {
    if (upper == s.name) return &s;
  }
  return nullptr;
}

ResControlKind KindOf(const std::string& className, uint32_t style) {
  std::string cls = Upper(className);
  uint32_t buttonType = style & RES_BS_TYPEMASK;
  if (cls == "STATIC") return ResControlKind::Static;
  if (cls == "EDIT" || cls == "CUSTEDIT") return ResControlKind::Edit;
  if (cls == "SPINNERCONTROL") return ResControlKind::Spinner;
  if (cls == "CUSTBUTTON")
    return buttonType == 2 || buttonType == 3 ? ResControlKind::PickButton : ResControlKind::CustButton;
  if (cls != "BUTTON") return ResControlKind::Other;
  switch (buttonType) {
    case 0: case 1: return ResControlKind::PushButton;
    case 2: case 3: case 5: case 6: return ResControlKind::CheckBox;
    case 4: case 9: return ResControlKind::RadioButton;
    case 7: return ResControlKind::GroupBox;
    default: return ResControlKind::Other;
  }
}

const std::set<std::string>& MemoryFlags() {
  static const std::set<std::string> flags = {"DISCARDABLE", "PRELOAD", "MOVEABLE", "PURE", "IMPURE", "LOADONCALL", "FIXED", "SHARED", "NONSHARED"};
  return flags;
}

class Parser {
 public:
  Parser(const std::vector<Token>& tokens, const std::map<std::string, Macro>& macros, std::string file)
      : t_(tokens), macros_(macros), file_(std::move(file)) {}

  Script Run() {
    while (pos_ < t_.size()) TopLevel();
    return std::move(script_);
  }

 private:
  const Token& Peek() const {
    static const Token end;
    return pos_ < t_.size() ? t_[pos_] : end;
  }
  std::string PeekKeyword() const { return Peek().kind == Tok::Ident ? Upper(Peek().text) : ""; }
  bool IsPunct(const char* p) const { return Peek().kind == Tok::Punct && Peek().text == p; }

  [[noreturn]] void Error(const std::string& message) const {
    if (pos_ < t_.size()) Fail(t_[pos_].file, t_[pos_].line, message);
    Fail(t_.empty() ? file_ : t_.back().file, t_.empty() ? 1 : t_.back().line, message + " (at the end of the script)");
  }
  std::string Describe(const Token& t) const {
    switch (t.kind) {
      case Tok::String: return "a string";
      case Tok::End: return "the end of the script";
      default: return "'" + t.text + "'";
    }
  }
  void Expect(const char* punct, const char* what) {
    if (!IsPunct(punct)) Error(std::string("expected ") + what + ", found " + Describe(Peek()));
    ++pos_;
  }
  bool IsBegin() const { return PeekKeyword() == "BEGIN" || IsPunct("{"); }
  bool IsEnd() const { return PeekKeyword() == "END" || IsPunct("}"); }
  void ExpectBegin() {
    if (!IsBegin()) Error("expected BEGIN, found " + Describe(Peek()));
    ++pos_;
  }

  int64_t Expr() { return ExprParser(t_, pos_, macros_, false, 0).Full(); }
  int Int(const char* what, int64_t lo, int64_t hi) {
    const Token at = Peek();
    int64_t v = Expr();
    if (v < lo || v > hi)
      Fail(at.file, at.line, std::string(what) + " " + std::to_string(v) + " is out of range " + std::to_string(lo) + ".." + std::to_string(hi));
    return static_cast<int>(v);
  }
  // Starts from the statement's defaults; "NOT x" clears bits as the resource compiler does.
  uint32_t Style(uint32_t base) {
    uint32_t style = base;
    bool first = true;
    do {
      if (!first) ++pos_;
      first = false;
      bool negate = PeekKeyword() == "NOT";
      if (negate) ++pos_;
      uint32_t bits = static_cast<uint32_t>(ExprParser(t_, pos_, macros_, false, 0).NoOr());
      style = negate ? style & ~bits : style | bits;
    } while (IsPunct("|"));
    return style;
  }
  std::wstring String(const char* what) {
    if (Peek().kind != Tok::String) Error(std::string("expected ") + what + " string, found " + Describe(Peek()));
    return t_[pos_++].value;
  }
  Language& CurrentLanguage(uint16_t langId) {
    Language& lang = script_.languages[langId];
    lang.langId = langId;
    return lang;
  }
  uint16_t LanguageArgs() {
    int primary = Int("primary language", 0, 0x3FF);
    Expect(",", "',' between language and sub-language");
    int sub = Int("sub-language", 0, 0x3F);
    return static_cast<uint16_t>((sub << 10) | primary);
  }
  void SkipMemoryFlags() {
    while (MemoryFlags().count(PeekKeyword())) ++pos_;
  }

  void TopLevel() {
    std::string kw = PeekKeyword();
    if (kw == "LANGUAGE") {
      ++pos_;
      language_ = LanguageArgs();
    } else if (kw == "STRINGTABLE") {
      ++pos_;
      StringTable();
    } else {
      const size_t nameIndex = pos_;
      const Token name = Peek();
      if (name.kind != Tok::Ident && name.kind != Tok::Number) Error("expected a resource statement, found " + Describe(name));
      ++pos_;
      std::string type = PeekKeyword();
      if (type == "DIALOG" || type == "DIALOGEX") {
        ++pos_;
        size_t save = pos_;
        pos_ = nameIndex;
        if (name.kind == Tok::Ident && !macros_.count(name.text))
          Fail(name.file, name.line, "dialog '" + name.text + "' has no numeric identifier (#define it in the header)");
        int id = Int("dialog identifier", 1, 0xFFFF);
        pos_ = save;
        DialogResource(id, name, type == "DIALOGEX");
      } else if (Peek().kind == Tok::End) {
        Fail(name.file, name.line, "'" + name.text + "' is not followed by a resource type");
      } else {
        Error("unsupported resource type " + Describe(Peek()) + " (only STRINGTABLE and DIALOG/DIALOGEX are compiled)");
      }
    }
  }

  void StringTable() {
    uint16_t lang = language_;
    for (;;) {
      std::string kw = PeekKeyword();
      if (MemoryFlags().count(kw)) {
        ++pos_;
      } else if (kw == "LANGUAGE") {
        ++pos_;
        lang = LanguageArgs();
      } else if (kw == "CHARACTERISTICS" || kw == "VERSION") {
        ++pos_;
        Expr();
      } else {
        break;
      }
    }
    ExpectBegin();
    Language& table = CurrentLanguage(lang);
    while (!IsEnd()) {
      if (Peek().kind == Tok::End) Error("STRINGTABLE without END");
      const Token at = Peek();
      uint32_t id = static_cast<uint32_t>(Int("string identifier", 0, 0xFFFF));
      if (IsPunct(",")) ++pos_;
      std::wstring text = String("the entry's");
      if (!table.strings.emplace(id, std::move(text)).second)
        Fail(at.file, at.line, "string " + std::to_string(id) + " is defined twice for language 0x" + Hex(lang));
    }
    ++pos_;
  }

  void DialogResource(int id, const Token& name, bool extended) {
    Dialog dialog;
    dialog.id = id;
    SkipMemoryFlags();
    dialog.x = Int("dialog x", -32768, 32767);
    Expect(",", "','");
    dialog.y = Int("dialog y", -32768, 32767);
    Expect(",", "','");
    dialog.width = Int("dialog width", 0, 32767);
    Expect(",", "','");
    dialog.height = Int("dialog height", 0, 32767);
    if (extended && IsPunct(",")) ++pos_, Expr();  // help id
    uint16_t lang = language_;
    for (;;) {
      std::string kw = PeekKeyword();
      if (kw == "STYLE" || kw == "EXSTYLE") {
        ++pos_;
        Style(0);
      } else if (kw == "CAPTION") {
        ++pos_;
        dialog.caption = String("the caption");
      } else if (kw == "FONT") {
        ++pos_;
        Int("font size", 0, 0xFFFF);
        Expect(",", "',' after the font size");
        String("the font name");
        for (int extra = 0; extra < 3 && IsPunct(","); ++extra) ++pos_, Expr();
      } else if (kw == "LANGUAGE") {
        ++pos_;
        lang = LanguageArgs();
      } else if (kw == "CHARACTERISTICS" || kw == "VERSION") {
        ++pos_;
        Expr();
      } else if (kw == "MENU" || kw == "CLASS") {
        ++pos_;
        if (Peek().kind == Tok::End) Error("expected a name after " + kw);
        ++pos_;
      } else {
        break;
      }
    }
    ExpectBegin();
    std::set<int> ids;
    while (!IsEnd()) {
      if (Peek().kind == Tok::End) Error("dialog without END");
      const Token at = Peek();
      Control c = ControlStatement();
      if (c.id != -1 && !ids.insert(c.id).second)
        Fail(at.file, at.line, "control identifier " + std::to_string(c.id) + " is used twice in the dialog");
      dialog.controls.push_back(std::move(c));
    }
    ++pos_;
    Language& table = CurrentLanguage(lang);
    if (!table.dialogs.emplace(id, std::move(dialog)).second)
      Fail(name.file, name.line, "dialog " + std::to_string(id) + " is defined twice for language 0x" + Hex(lang));
  }

  Control ControlStatement() {
    const Token head = Peek();
    if (head.kind != Tok::Ident) Error("expected a control statement, found " + Describe(head));
    std::string kw = Upper(head.text);
    ++pos_;
    Control c;
    c.statement = kw;
    if (kw == "CONTROL") {
      c.text = String("the control's text");
      Expect(",", "','");
      c.id = Int("control identifier", -1, 0xFFFF);
      Expect(",", "','");
      c.className = ClassName();
      Expect(",", "','");
      c.style = Style(kChildVisible);
      Expect(",", "','");
      Rect(c);
      SkipExtendedStyleAndHelpId();
    } else if (const StatementDefaults* d = FindStatement(kw)) {
      if (d->hasText) {
        c.text = String("the control's text");
        Expect(",", "','");
      }
      c.id = Int("control identifier", -1, 0xFFFF);
      Expect(",", "','");
      Rect(c);
      c.className = d->className;
      c.style = kChildVisible | d->style;
      if (IsPunct(",")) {
        ++pos_;
        c.style = Style(c.style);
      }
      SkipExtendedStyleAndHelpId();
    } else {
      Fail(head.file, head.line, "unknown control statement '" + head.text + "'");
    }
    c.kind = KindOf(c.className, c.style);
    return c;
  }

  std::string ClassName() {
    const Token& t = Peek();
    if (t.kind == Tok::String) {
      ++pos_;
      std::string narrow;
      for (wchar_t ch : t.value) {
        if (ch > 0x7F) Fail(t.file, t.line, "window class names must be ASCII");
        narrow.push_back(static_cast<char>(ch));
      }
      if (narrow.empty()) Fail(t.file, t.line, "empty window class name");
      return narrow;
    }
    static const std::map<std::string, std::string> predefined = {
        {"BUTTON", "Button"}, {"STATIC", "Static"}, {"EDIT", "Edit"}, {"COMBOBOX", "ComboBox"}, {"LISTBOX", "ListBox"}};
    if (t.kind == Tok::Ident) {
      auto p = predefined.find(Upper(t.text));
      if (p != predefined.end()) return ++pos_, p->second;
    }
    Error("expected a window class name, found " + Describe(t));
  }

  void Rect(Control& c) {
    c.x = Int("control x", -32768, 32767);
    Expect(",", "','");
    c.y = Int("control y", -32768, 32767);
    Expect(",", "','");
    c.width = Int("control width", 0, 32767);
    Expect(",", "','");
    c.height = Int("control height", 0, 32767);
  }

  // The optional extended style and help identifier: read and not kept.
  void SkipExtendedStyleAndHelpId() {
    for (int i = 0; i < 2 && IsPunct(","); ++i) {
      ++pos_;
      Style(0);
    }
  }

  const std::vector<Token>& t_;
  const std::map<std::string, Macro>& macros_;
  std::string file_;
  size_t pos_ = 0;
  uint16_t language_ = 0;
  Script script_;
};

std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// ---------------------------------------------------------------------------
// C++ output

std::string CppWide(const std::wstring& s) {
  std::string out = "L\"";
  char buf[16];
  for (wchar_t ch : s) {
    uint32_t c = static_cast<uint32_t>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else if (c < 0xA0) {
      std::snprintf(buf, sizeof buf, "\\%03o", c);  // octal stops after three digits
      out += buf;
    } else {
      std::snprintf(buf, sizeof buf, "\\U%08X", c);
      out += buf;
    }
  }
  return out + "\"";
}

std::string CppNarrow(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

const char* KindName(ResControlKind kind) {
  switch (kind) {
    case ResControlKind::Static: return "Static";
    case ResControlKind::Edit: return "Edit";
    case ResControlKind::Spinner: return "Spinner";
    case ResControlKind::PushButton: return "PushButton";
    case ResControlKind::CheckBox: return "CheckBox";
    case ResControlKind::RadioButton: return "RadioButton";
    case ResControlKind::GroupBox: return "GroupBox";
    case ResControlKind::PickButton: return "PickButton";
    case ResControlKind::CustButton: return "CustButton";
    case ResControlKind::Other: return "Other";
  }
  return "Other";
}

}  // namespace

Script ParseScript(const std::string& text, const std::string& fileName, const IncludeResolver& includes) {
  Preprocessor pre(includes);
  pre.Run(text, fileName, 0);
  return Parser(pre.tokens(), pre.macros(), fileName).Run();
}

Script ParseScriptFile(const std::string& rcPath, const std::string& headerPath) {
  std::optional<std::string> text = ReadFile(rcPath);
  if (!text) throw ScriptError(rcPath, 0, "cannot read the script");
  std::string folder = rcPath.substr(0, rcPath.find_last_of('/') + 1);
  IncludeResolver includes = [&](const std::string& name) -> std::optional<IncludedFile> {
    std::string path = BaseName(name) == BaseName(headerPath) ? headerPath : folder + name;
    if (name.find("..") != std::string::npos && path != headerPath) return std::nullopt;
    std::optional<std::string> included = ReadFile(path);
    if (!included) return std::nullopt;
    return IncludedFile{path, *included};
  };
  return ParseScript(*text, rcPath, includes);
}

std::string EmitCpp(const Script& script) {
  std::ostringstream out;
  out << "// Generated by bvn_rcc from the module's resource script. Do not edit.\n"
         "#include \"win/resources.h\"\n\n"
         "namespace {\n";
  std::vector<std::string> languageRows;
  for (const auto& [langId, lang] : script.languages) {
    std::string suffix = std::to_string(langId);
    std::string strings = "nullptr", dialogs = "nullptr";
    if (!lang.strings.empty()) {
      strings = "kStrings" + suffix;
      out << "const ResStringEntry " << strings << "[] = {\n";
      for (const auto& [id, text] : lang.strings) out << "  {" << id << ", " << CppWide(text) << "},\n";
      out << "};\n";
    }
    for (const auto& [id, dialog] : lang.dialogs) {
      if (dialog.controls.empty()) continue;
      out << "const ResControl kControls" << suffix << "_" << id << "[] = {\n";
      for (const Control& c : dialog.controls) {
        out << "  {" << CppNarrow(c.statement) << ", " << CppWide(c.text) << ", " << c.id << ", "
            << CppNarrow(c.className) << ", 0x" << std::hex << c.style << std::dec << "u, " << c.x << ", " << c.y
            << ", " << c.width << ", " << c.height << ", ResControlKind::" << KindName(c.kind) << "},\n";
      }
      out << "};\n";
    }
    if (!lang.dialogs.empty()) {
      dialogs = "kDialogs" + suffix;
      out << "const ResDialog " << dialogs << "[] = {\n";
      for (const auto& [id, dialog] : lang.dialogs) {
        out << "  {" << id << ", " << CppWide(dialog.caption) << ", " << dialog.x << ", " << dialog.y << ", "
            << dialog.width << ", " << dialog.height << ", "
            << (dialog.controls.empty() ? std::string("nullptr") : "kControls" + suffix + "_" + std::to_string(id))
            << ", " << dialog.controls.size() << "},\n";
      }
      out << "};\n";
    }
    languageRows.push_back("  {0x" + Hex(langId) + ", " + strings + ", " + std::to_string(lang.strings.size()) +
                           ", " + dialogs + ", " + std::to_string(lang.dialogs.size()) + "},\n");
  }
  out << "const ResLanguage kLanguages[] = {\n";
  if (languageRows.empty()) out << "  {0, nullptr, 0, nullptr, 0},\n";
  for (const std::string& row : languageRows) out << row;
  out << "};\n"
      << "const ResModuleTable kTable = {kLanguages, " << languageRows.size() << "};\n"
      << "}  // namespace\n\n"
      << "extern \"C\" __attribute__((visibility(\"default\"))) const ResModuleTable* BvnModuleResources() {\n"
      << "  return &kTable;\n}\n";
  return out.str();
}

RuntimeTables::RuntimeTables(const Script& script) : script_(script) {
  for (const auto& [langId, lang] : script_.languages) {
    std::vector<ResStringEntry>& strings = strings_.emplace_back();
    for (const auto& [id, text] : lang.strings) strings.push_back({id, text.c_str()});
    std::vector<std::vector<ResControl>>& controls = controls_.emplace_back();
    std::vector<ResDialog>& dialogs = dialogs_.emplace_back();
    for (const auto& [id, dialog] : lang.dialogs) {
      std::vector<ResControl>& list = controls.emplace_back();
      for (const Control& c : dialog.controls) {
        list.push_back({c.statement.c_str(), c.text.c_str(), c.id, c.className.c_str(), c.style, c.x, c.y, c.width,
                        c.height, c.kind});
      }
      dialogs.push_back({id, dialog.caption.c_str(), dialog.x, dialog.y, dialog.width, dialog.height, list.data(),
                         static_cast<int>(list.size())});
    }
    languages_.push_back({langId, strings.data(), static_cast<int>(strings.size()), dialogs.data(),
                          static_cast<int>(dialogs.size())});
  }
  table_ = {languages_.data(), static_cast<int>(languages_.size())};
}

}  // namespace rc
