/*
 * Evaluates the integer constant expressions of resource scripts by recursive descent over a token
 * vector, with one method per precedence level from || down to unary operators and primaries.
 * ExprParser holds a reference to the caller's position, so the caller's index moves past exactly
 * what was consumed and stops at the first token that cannot continue the expression. An
 * identifier resolves first through the macro table, by tokenising the macro body and evaluating
 * it in a nested parser, then through a fixed table of window constants. In a condition an unknown
 * name is 0 and `defined` is understood. Every error throws through Fail with the file and line of
 * the offending token.
 */
#include "rc/expressions.h"

namespace rc {
namespace {

// Constants a script may name without defining them: the values of the Windows
// headers a resource script normally includes.
const std::map<std::string, int64_t>& BuiltinConstants() {
  // A function-local static, built once on first use. Resolve looks here only after the macro
  // table, so a script's #define of the same name takes precedence over these values.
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

class ExprParser {
 public:
  ExprParser(const std::vector<Token>& tokens, size_t& pos, const MacroTable& macros,
             bool conditional, int depth)
      : t_(tokens), pos_(pos), macros_(macros), conditional_(conditional), depth_(depth) {}

  // Starts at the lowest precedence level, so a whole C expression such as `A | B && C` is
  // consumed.
  int64_t Full() { return LogicalOr(); }
  // A style term, stopping before '|' (the caller combines terms and NOT).
  int64_t NoOr() { return BitXor(); }

 private:
  // Past the last token this returns a default Token, whose kind is End. Every parse method
  // therefore sees End instead of indexing out of range.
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
  // Equality and ordering share this single level and chain from left to right. For example, `3 >
  // 2 == 1` evaluates as (3 > 2) == 1, which gives 1. Each comparison yields 0 or 1.
  int64_t Compare() {
    int64_t v = BitOr();
    for (;;) {
      // The lexer emits "<=" and ">=" as single tokens, so testing "<" before "<=" cannot split
      // them.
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
      // The shift is done on the unsigned value so that bits shifted into the sign do not overflow
      // a signed integer. The count is masked to 0..63, so `1 << 64` gives 1.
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
        // Both / and % reach this check, so `5 % 0` fails just as `5 / 0` does.
        if (d == 0) Error("division by zero");
        // C++ division truncates toward zero: -7 / 2 gives -3 and -7 % 2 gives -1.
        v = div ? v / d : v % d;
      } else {
        return v;
      }
    }
  }
  // Operators and parentheses recurse: bound them so hostile input cannot exhaust the stack.
  int64_t Unary() {
    // The counter goes up on entry and down in the destructor. It is therefore restored on every
    // return and also when Error throws.
    struct Nesting {
      int& n;
      explicit Nesting(int& count) : n(count) { ++n; }
      ~Nesting() { --n; }
    } nest(nesting_);
    // Each parenthesis passes through Unary again by way of Primary and LogicalOr, as does each
    // unary operator. So 201 nested opening parentheses, or 201 stacked minus signs, trip this
    // limit. Macro recursion is bounded separately by depth_.
    if (nesting_ > 200) Error("expression nested too deeply");
    if (IsPunct("-")) return ++pos_, -Unary();
    if (IsPunct("+")) return ++pos_, Unary();
    if (IsPunct("~")) return ++pos_, ~Unary();
    if (IsPunct("!")) return ++pos_, !Unary();
    return Primary();
  }
  int64_t Primary() {
    const Token& t = Peek();
    // Number tokens lie in 0..0xFFFFFFFF, so negative values only arise from unary minus or from
    // arithmetic.
    if (t.kind == Tok::Number) return ++pos_, t.number;
    if (IsPunct("(")) {
      ++pos_;
      int64_t v = LogicalOr();
      if (!IsPunct(")")) Error("expected ')'");
      ++pos_;
      return v;
    }
    if (t.kind == Tok::Ident) {
      // `defined` is special only in conditions; anywhere else it resolves like any other
      // identifier.
      if (conditional_ && t.text == "defined") return ++pos_, Defined();
      ++pos_;
      return Resolve(t);
    }
    if (t.kind == Tok::End) Error("expected a value at the end of the line");
    Error("expected a value, found '" + (t.kind == Tok::String ? std::string("string") : t.text) + "'");
  }
  // Accepts both `defined NAME` and `defined(NAME)` and returns 1 or 0. The name is looked up
  // without being expanded.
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
  // The body is tokenised afresh on each use, carrying the macro's own file and line. A parser at
  // depth 33 that meets a macro fails, so `#define A A+1` stops after 33 nested expansions.
  int64_t Resolve(const Token& t) {
    auto m = macros_.find(t.text);
    if (m != macros_.end()) {
      if (depth_ > 32) Fail(t.file, t.line, "macro '" + t.text + "' expands into itself");
      std::vector<Token> body;
      TokenizeLine(SourceLine{m->second.body, m->second.file, m->second.line}, body);
      // A macro with an empty body has no value, even inside a condition.
      if (body.empty()) Fail(t.file, t.line, "macro '" + t.text + "' has no value");
      size_t p = 0;
      ExprParser inner(body, p, macros_, conditional_, depth_ + 1);
      int64_t v = inner.Full();
      // The body must be consumed to its end. For example, `#define X 1 2` leaves "2" unread and
      // fails here.
      if (p != body.size()) Fail(m->second.file, m->second.line, "macro '" + t.text + "' is not a constant expression");
      return v;
    }
    auto b = BuiltinConstants().find(t.text);
    if (b != BuiltinConstants().end()) return b->second;
    // Like the C preprocessor, an unknown name counts as 0 in #if.
    if (conditional_) return 0;
    Fail(t.file, t.line, "undefined identifier '" + t.text + "'");
  }

  // The parser borrows the tokens and the caller's index. Advancing pos_ therefore moves the
  // caller's position too, and the tokens must outlive the parser.
  const std::vector<Token>& t_;
  size_t& pos_;
  const MacroTable& macros_;
  bool conditional_;
  int depth_;
  // This counter is per parser instance: the nested parser made for a macro body starts again at
  // 0.
  int nesting_ = 0;
};

}  // namespace

int64_t EvalExpression(const std::vector<Token>& tokens, size_t& pos, const MacroTable& macros, bool condition) {
  return ExprParser(tokens, pos, macros, condition, 0).Full();
}

// Stopping before '|' lets the caller apply NOT to one term at a time.
int64_t EvalStyleTerm(const std::vector<Token>& tokens, size_t& pos, const MacroTable& macros) {
  return ExprParser(tokens, pos, macros, false, 0).NoOr();
}

}  // namespace rc
