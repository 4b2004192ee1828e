// Recursive-descent parser. Function calls bind tighter than operators and take
// the operands that follow on the same line, as the host's listener reads them:
// `print a + b` prints a, and `box width:(w * 2)` needs the parentheses.
#include "listener/parser.h"

#include <cwctype>
#include <initializer_list>

namespace listener {
namespace {

bool SameWord(const std::wstring& a, const wchar_t* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i]))) return false;
  return i == a.size() && b[i] == 0;
}

const wchar_t* const kReserved[] = {L"if",    L"then",  L"else",  L"for",   L"in",     L"to",  L"by",
                                    L"do",    L"while", L"collect", L"and", L"or",     L"not", L"as",
                                    L"local", L"global", L"where"};
// Words of the full language that this subset does not read; naming them
// beats a puzzling error further on.
const wchar_t* const kUnsupported[] = {L"fn", L"function", L"mapped", L"struct", L"case", L"of", L"try",
                                       L"catch", L"throw", L"exit", L"continue", L"return", L"with", L"at",
                                       L"on", L"rollout", L"utility", L"plugin", L"animate", L"coordsys",
                                       L"about", L"macroScript", L"persistent", L"rcmenu", L"tool"};
const wchar_t* const kConstants[] = {L"true", L"false", L"undefined", L"ok", L"unsupplied"};

// Nesting deeper than this is refused rather than overflowing the stack.
constexpr int kMaxNesting = 256;

class Parser {
 public:
  explicit Parser(std::vector<Token> tokens) : t_(std::move(tokens)) {}

  NodePtr Program() {
    auto block = Statements(nullptr);
    if (Peek().kind != TokenKind::End) Fail(Peek(), L"<end of script>");
    return block;
  }

 private:
  // ---- token helpers ----
  const Token& Peek(size_t ahead = 0) const {
    size_t i = pos_ + ahead;
    return i < t_.size() ? t_[i] : t_.back();
  }
  const Token& Next() {
    const Token& t = Peek();
    if (pos_ < t_.size() - 1) ++pos_;
    return t;
  }
  static bool IsPunct(const Token& t, const wchar_t* p) { return t.kind == TokenKind::Punct && t.text == p; }
  static bool IsWord(const Token& t, const wchar_t* w) { return t.kind == TokenKind::Identifier && SameWord(t.text, w); }
  static bool IsUnsupported(const Token& t) {
    if (t.kind != TokenKind::Identifier) return false;
    for (const wchar_t* w : kUnsupported)
      if (SameWord(t.text, w)) return true;
    return false;
  }
  static bool IsReserved(const Token& t) {
    if (t.kind != TokenKind::Identifier) return false;
    for (const wchar_t* w : kReserved)
      if (SameWord(t.text, w)) return true;
    return IsUnsupported(t);
  }
  bool AcceptPunct(const wchar_t* p) {
    if (!IsPunct(Peek(), p)) return false;
    Next();
    return true;
  }
  bool AcceptWord(const wchar_t* w) {
    if (!IsWord(Peek(), w)) return false;
    Next();
    return true;
  }
  void SkipNewlines() {
    while (Peek().kind == TokenKind::Newline) Next();
  }
  void SkipSeparators() {
    while (Peek().kind == TokenKind::Newline || IsPunct(Peek(), L";")) Next();
  }

  static std::wstring Describe(const Token& t) {
    switch (t.kind) {
      case TokenKind::End: return L"end of script";
      case TokenKind::Newline: return L"end of line";
      case TokenKind::String: return L"\"" + t.text + L"\"";
      case TokenKind::NameLit: return L"#" + t.text;
      case TokenKind::Path: return L"$" + t.text;
      default: return t.text;
    }
  }
  [[noreturn]] void Fail(const Token& at, const std::wstring& expected) {
    throw SyntaxError{L"-- Syntax error: at " + Describe(at) + L", expected " + expected, at.line};
  }
  void ExpectPunct(const wchar_t* p) {
    if (!AcceptPunct(p)) Fail(Peek(), p);
  }
  void ExpectWord(const wchar_t* w) {
    if (!AcceptWord(w)) Fail(Peek(), w);
  }
  NodePtr Make(NodeKind k, const Token& at) { return std::make_unique<Node>(k, at.line); }

  struct DepthGuard {
    Parser& p;
    explicit DepthGuard(Parser& parser) : p(parser) {
      if (++p.depth_ > kMaxNesting) p.Fail(p.Peek(), L"less nesting (more than 256 levels)");
    }
    ~DepthGuard() { --p.depth_; }
  };

  // ---- statements ----
  // Expressions separated by new lines or ';' up to the closing token (nullptr: end of script).
  NodePtr Statements(const wchar_t* closing) {
    auto block = Make(NodeKind::Block, Peek());
    while (true) {
      SkipSeparators();
      if (Peek().kind == TokenKind::End || (closing && IsPunct(Peek(), closing))) break;
      block->kids.push_back(Expr());
      const Token& after = Peek();
      bool separated = after.kind == TokenKind::Newline || IsPunct(after, L";") || after.kind == TokenKind::End ||
                       (closing && IsPunct(after, closing));
      if (!separated) Fail(after, L"<end of expression>");
    }
    return block;
  }

  NodePtr Expr() {
    DepthGuard guard(*this);
    const Token& t = Peek();
    if (IsWord(t, L"if")) return If();
    if (IsWord(t, L"for")) return For();
    if (IsWord(t, L"while")) return While();
    if (IsWord(t, L"do")) return DoWhile();
    if (IsWord(t, L"local") || IsWord(t, L"global")) return Declaration();
    return Assignment();
  }

  NodePtr If() {
    auto node = Make(NodeKind::If, Next());
    node->kids.push_back(Expr());
    SkipNewlines();
    if (!AcceptWord(L"then") && !AcceptWord(L"do")) Fail(Peek(), L"then");
    SkipNewlines();
    node->kids.push_back(Expr());
    size_t mark = pos_;
    SkipNewlines();
    if (AcceptWord(L"else")) {
      SkipNewlines();
      node->kids.push_back(Expr());
    } else {
      pos_ = mark;
    }
    return node;
  }

  NodePtr For() {
    const Token& start = Next();
    const Token& var = Next();
    if (var.kind != TokenKind::Identifier || IsReserved(var)) Fail(var, L"<loop variable name>");
    std::wstring name = var.text;
    if (!AcceptWord(L"in") && !AcceptPunct(L"=")) Fail(Peek(), L"in");
    NodePtr first = Expr();
    NodePtr node;
    if (AcceptWord(L"to")) {
      node = Make(NodeKind::ForRange, start);
      node->kids.push_back(std::move(first));
      node->kids.push_back(Expr());
      if (AcceptWord(L"by")) node->kids.push_back(Expr());
    } else {
      node = Make(NodeKind::ForIn, start);
      node->kids.push_back(std::move(first));
    }
    node->text = name;
    if (AcceptWord(L"where")) node->where_clause = Expr();
    SkipNewlines();
    if (AcceptWord(L"collect")) node->collect = true;
    else ExpectWord(L"do");
    SkipNewlines();
    node->kids.push_back(Expr());
    return node;
  }

  NodePtr While() {
    auto node = Make(NodeKind::While, Next());
    node->kids.push_back(Expr());
    SkipNewlines();
    ExpectWord(L"do");
    SkipNewlines();
    node->kids.push_back(Expr());
    return node;
  }

  NodePtr DoWhile() {
    auto node = Make(NodeKind::DoWhile, Next());
    SkipNewlines();
    node->kids.push_back(Expr());
    SkipNewlines();
    ExpectWord(L"while");
    node->kids.push_back(Expr());
    return node;
  }

  // local a = 1, b   /  global g
  NodePtr Declaration() {
    const Token& kw = Next();
    bool global = IsWord(kw, L"global");
    auto block = Make(NodeKind::Block, kw);
    do {
      const Token& name = Next();
      if (name.kind != TokenKind::Identifier || IsReserved(name)) Fail(name, L"<variable name>");
      auto decl = Make(NodeKind::Local, name);
      decl->text = name.text;
      decl->integer = global ? 1 : 0;
      if (AcceptPunct(L"=")) {
        SkipNewlines();
        decl->kids.push_back(Expr());
      }
      block->kids.push_back(std::move(decl));
    } while (AcceptPunct(L","));
    if (block->kids.size() == 1) return std::move(block->kids[0]);
    return block;
  }

  NodePtr Assignment() {
    NodePtr lhs = Or();
    const Token& op = Peek();
    for (const wchar_t* p : {L"=", L"+=", L"-=", L"*=", L"/="}) {
      if (!IsPunct(op, p)) continue;
      if (lhs->kind != NodeKind::Var && lhs->kind != NodeKind::Property && lhs->kind != NodeKind::Index)
        Fail(op, L"<end of expression> (only variables, properties and elements can be assigned)");
      auto node = Make(NodeKind::Assign, Next());
      node->text = p;
      SkipNewlines();
      node->kids.push_back(std::move(lhs));
      node->kids.push_back(Expr());
      return node;
    }
    return lhs;
  }

  // ---- operators, lowest precedence first ----
  NodePtr Or() {
    NodePtr l = And();
    while (IsWord(Peek(), L"or")) {
      auto node = Make(NodeKind::Or, Next());
      SkipNewlines();
      node->kids.push_back(std::move(l));
      node->kids.push_back(And());
      l = std::move(node);
    }
    return l;
  }
  NodePtr And() {
    NodePtr l = NotExpr();
    while (IsWord(Peek(), L"and")) {
      auto node = Make(NodeKind::And, Next());
      SkipNewlines();
      node->kids.push_back(std::move(l));
      node->kids.push_back(NotExpr());
      l = std::move(node);
    }
    return l;
  }
  NodePtr NotExpr() {
    DepthGuard guard(*this);
    if (!IsWord(Peek(), L"not")) return Comparison();
    auto node = Make(NodeKind::Not, Next());
    node->kids.push_back(NotExpr());
    return node;
  }
  NodePtr Comparison() {
    NodePtr l = Additive();
    for (const wchar_t* p : {L"==", L"!=", L"<", L">", L"<=", L">="})
      if (IsPunct(Peek(), p)) return BinaryTail(std::move(l), &Parser::Additive);
    return l;
  }
  NodePtr BinaryTail(NodePtr l, NodePtr (Parser::*operand)()) {
    auto node = Make(NodeKind::Binary, Peek());
    node->text = Next().text;
    SkipNewlines();
    node->kids.push_back(std::move(l));
    node->kids.push_back((this->*operand)());
    return node;
  }
  NodePtr Additive() {
    NodePtr l = Multiplicative();
    while (IsPunct(Peek(), L"+") || IsPunct(Peek(), L"-")) l = BinaryTail(std::move(l), &Parser::Multiplicative);
    return l;
  }
  NodePtr Multiplicative() {
    NodePtr l = Power();
    while (IsPunct(Peek(), L"*") || IsPunct(Peek(), L"/")) l = BinaryTail(std::move(l), &Parser::Power);
    return l;
  }
  NodePtr Power() {
    DepthGuard guard(*this);
    NodePtr l = AsExpr();
    if (IsPunct(Peek(), L"^")) return BinaryTail(std::move(l), &Parser::Power);
    return l;
  }
  NodePtr AsExpr() {
    NodePtr l = Unary();
    while (IsWord(Peek(), L"as")) {
      auto node = Make(NodeKind::As, Next());
      const Token& cls = Next();
      if (cls.kind != TokenKind::Identifier) Fail(cls, L"<class name>");
      node->text = cls.text;
      node->kids.push_back(std::move(l));
      l = std::move(node);
    }
    return l;
  }
  NodePtr Unary() {
    DepthGuard guard(*this);
    if (!IsPunct(Peek(), L"-")) return Call();
    auto node = Make(NodeKind::Negate, Next());
    node->kids.push_back(Unary());
    return node;
  }

  // ---- calls and operands ----
  bool IsKeywordArg() const {
    return Peek().kind == TokenKind::Identifier && IsPunct(Peek(1), L":") && !Peek(1).space_before;
  }
  bool IsArgStart() const {
    const Token& t = Peek();
    switch (t.kind) {
      case TokenKind::Integer: case TokenKind::Float: case TokenKind::String:
      case TokenKind::NameLit: case TokenKind::Path:
        return true;
      case TokenKind::Identifier: return !IsReserved(t) || IsKeywordArg();
      case TokenKind::Punct:
        // "f [1,2,3]" passes a point; "a[1]" indexes.
        // "f -1" passes a negative number; "a - 1" and "a-1" subtract.
        if (t.text == L"-") return t.space_before && !Peek(1).space_before && Peek(1).kind != TokenKind::Newline;
        return t.text == L"(" || t.text == L"#(" || t.text == L"#{" || (t.text == L"[" && t.space_before);
      default: return false;
    }
  }

  NodePtr Call() {
    NodePtr callee = Operand();
    if (!IsArgStart()) return callee;
    auto call = Make(NodeKind::Call, Peek());
    call->line = callee->line;
    call->kids.push_back(std::move(callee));
    while (IsArgStart()) {
      if (IsKeywordArg()) {
        std::wstring key = Next().text;
        Next();  // ':'
        call->keys.emplace_back(key, KeywordValue());
      } else {
        call->kids.push_back(KeywordValue());
      }
    }
    return call;
  }

  // An argument operand, possibly negated ("pos:-5", "f -1").
  NodePtr KeywordValue() {
    DepthGuard guard(*this);
    if (!IsPunct(Peek(), L"-")) return Operand();
    auto node = Make(NodeKind::Negate, Next());
    node->kids.push_back(KeywordValue());
    return node;
  }

  NodePtr Operand() {
    NodePtr node = Primary();
    while (true) {
      const Token& t = Peek();
      if (IsPunct(t, L".")) {
        Next();
        const Token& name = Next();
        if (name.kind != TokenKind::Identifier) Fail(name, L"<property name>");
        auto prop = Make(NodeKind::Property, name);
        prop->text = name.text;
        prop->kids.push_back(std::move(node));
        node = std::move(prop);
      } else if (IsPunct(t, L"[") && !t.space_before) {
        auto index = Make(NodeKind::Index, Next());
        SkipNewlines();
        index->kids.push_back(std::move(node));
        index->kids.push_back(Expr());
        SkipNewlines();
        ExpectPunct(L"]");
        node = std::move(index);
      } else if (IsPunct(t, L"(") && !t.space_before && IsPunct(Peek(1), L")")) {
        auto call = Make(NodeKind::Call, Next());
        Next();
        call->kids.push_back(std::move(node));
        node = std::move(call);
      } else {
        return node;
      }
    }
  }

  NodePtr Primary() {
    const Token& t = Peek();
    switch (t.kind) {
      case TokenKind::Integer: {
        auto n = Make(NodeKind::Integer, Next());
        n->integer = t.integer;
        return n;
      }
      case TokenKind::Float: {
        auto n = Make(NodeKind::Float, Next());
        n->number = t.number;
        return n;
      }
      case TokenKind::String: {
        auto n = Make(NodeKind::String, Next());
        n->text = t.text;
        return n;
      }
      case TokenKind::NameLit: {
        auto n = Make(NodeKind::NameLit, Next());
        n->text = t.text;
        return n;
      }
      case TokenKind::Path: {
        auto n = Make(NodeKind::Path, Next());
        n->text = t.text;
        return n;
      }
      case TokenKind::Identifier: return Word();
      case TokenKind::Punct:
        if (t.text == L"(") {
          Next();
          auto block = Statements(L")");
          ExpectPunct(L")");
          return block;
        }
        if (t.text == L"#(") return ArrayLiteral();
        if (t.text == L"#{") return BitArrayLiteral();
        if (t.text == L"[") return PointLiteral();
        break;
      default: break;
    }
    Fail(t, L"<factor>");
  }

  NodePtr Word() {
    const Token& t = Peek();
    static const NodeKind kinds[] = {NodeKind::True, NodeKind::False, NodeKind::Undefined, NodeKind::Ok,
                                     NodeKind::Unsupplied};
    for (size_t i = 0; i < std::size(kConstants); ++i)
      if (SameWord(t.text, kConstants[i])) return Make(kinds[i], Next());
    if (IsUnsupported(t))
      throw SyntaxError{L"-- Syntax error: \"" + t.text + L"\" is not part of the listener's language", t.line};
    if (IsReserved(t)) Fail(t, L"<factor>");
    auto n = Make(NodeKind::Var, Next());
    n->text = t.text;
    return n;
  }

  // Items separated by commas; new lines inside the brackets are free.
  void Items(Node* into, const wchar_t* closing, bool ranges) {
    SkipNewlines();
    if (AcceptPunct(closing)) return;
    while (true) {
      SkipNewlines();
      NodePtr item = Expr();
      if (ranges && IsPunct(Peek(), L"..")) {
        auto range = Make(NodeKind::Range, Next());
        range->kids.push_back(std::move(item));
        range->kids.push_back(Expr());
        item = std::move(range);
      }
      into->kids.push_back(std::move(item));
      SkipNewlines();
      if (AcceptPunct(closing)) return;
      if (!AcceptPunct(L",")) Fail(Peek(), std::wstring(L", or ") + closing);
    }
  }

  NodePtr ArrayLiteral() {
    auto n = Make(NodeKind::ArrayLit, Next());
    Items(n.get(), L")", false);
    return n;
  }
  NodePtr BitArrayLiteral() {
    auto n = Make(NodeKind::BitArrayLit, Next());
    Items(n.get(), L"}", true);
    return n;
  }
  NodePtr PointLiteral() {
    const Token& open = Peek();
    auto n = Make(NodeKind::PointLit, Next());
    Items(n.get(), L"]", false);
    if (n->kids.size() != 2 && n->kids.size() != 3) Fail(open, L"[x,y] or [x,y,z]");
    return n;
  }

  std::vector<Token> t_;
  size_t pos_ = 0;
  int depth_ = 0;
};

}  // namespace

NodePtr Parse(const std::wstring& source) { return Parser(Tokenize(source)).Program(); }

bool NeedsMoreInput(const std::wstring& source) {
  try {
    Parse(source);
    return false;
  } catch (const SyntaxError& e) {
    return e.message.find(L"at end of script") != std::wstring::npos ||
           e.message.find(L"unterminated") != std::wstring::npos;
  }
}

}  // namespace listener
