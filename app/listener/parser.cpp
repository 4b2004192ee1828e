// Recursive-descent parser. Function calls bind tighter than operators and take
// the operands that follow on the same line, as the host's listener reads them:
// `print a + b` prints a, and `box width:(w * 2)` needs the parentheses.
#include "listener/parser.h"

#include <algorithm>
#include <initializer_list>

#include "strclass.h"

namespace listener {

// Frees children through a work list; see the declaration.
Node::~Node() {
  // Leaf nodes return at once. Otherwise children are moved into a work list before any node is
  // destroyed, so every node freed in the loop has empty lists and takes the early return. A tree
  // 100000 links deep is then freed without 100000 nested destructor calls.
  if (kids.empty() && keys.empty() && !where_clause) return;
  std::vector<NodePtr> work;
  auto take = [&work](Node& n) {
    for (NodePtr& k : n.kids)
      if (k) work.push_back(std::move(k));
    for (auto& kv : n.keys)
      if (kv.second) work.push_back(std::move(kv.second));
    if (n.where_clause) work.push_back(std::move(n.where_clause));
    // Clearing the moved-from, now null, entries makes the popped node take the early return when
    // it is freed.
    n.kids.clear();
    n.keys.clear();
  };
  try {
    take(*this);
    while (!work.empty()) {
      NodePtr n = std::move(work.back());
      work.pop_back();
      take(*n);
    }  // n, now childless, is freed here
  } catch (...) {
    // Out of memory for the work list: the remaining subtrees free themselves
    // recursively, which is safe for the shallow trees that fit in memory anyway.
  }
}

namespace {

// Reserved words cannot name variables, parameters or loop variables. They also end a call's
// argument list unless written as a keyword argument.
const wchar_t* const kReserved[] = {
    L"if",    L"then",   L"else",   L"for",      L"in",     L"to",       L"by",     L"do",    L"while",
    L"collect", L"and",  L"or",     L"not",      L"as",     L"local",    L"global", L"where", L"fn",
    L"function", L"mapped", L"struct", L"case",  L"of",     L"try",      L"catch",  L"throw", L"exit",
    L"continue", L"return", L"with", L"at"};
// Words of the full language that this subset does not read; naming them
// beats a puzzling error further on.
const wchar_t* const kUnsupported[] = {L"rollout", L"utility",    L"plugin", L"about", L"macroScript",
                                       L"persistent", L"rcmenu", L"tool",   L"attributes", L"parameters"};
// Same order as the kinds table in Word, which maps them by index.
const wchar_t* const kConstants[] = {L"true", L"false", L"undefined", L"ok", L"unsupplied"};

}  // namespace

// Builds one statement tree per call, pulling tokens from the lexer only as far as lookahead needs
// them.
class StatementReader::Impl {
 public:
  explicit Impl(const std::wstring& source) : lexer_(source) {}

  // Records the statement's first line before parsing, so after a SyntaxError Line() still names
  // the statement that failed. Returns null at the end of the script. A statement must be followed
  // by a new line, ';' or the end.
  NodePtr NextStatement() {
    SkipSeparators();
    line_ = Peek().line;
    if (Peek().kind == TokenKind::End) return nullptr;
    NodePtr e = Expr();
    const Token& after = Peek();
    if (after.kind != TokenKind::Newline && !IsPunct(after, L";") && after.kind != TokenKind::End)
      Fail(after, L"<end of expression>");
    return e;
  }

 private:
  // ---- token helpers ----
  // References from Peek stay valid until the token is consumed by Next.
  const Token& Peek(size_t ahead = 0) {
    // Once End has been read, it is returned for any lookahead past it and the lexer is not asked
    // again. References stay valid because pushing onto a deque does not move existing elements.
    while (la_.size() <= ahead) {
      if (!la_.empty() && la_.back().kind == TokenKind::End) return la_.back();
      la_.push_back(lexer_.Next());
    }
    return la_[ahead];
  }
  Token Next() {
    Token t = Peek();
    // End is never popped, so reading past the end keeps yielding End.
    if (t.kind != TokenKind::End) la_.pop_front();
    return t;
  }
  static bool IsPunct(const Token& t, const wchar_t* p) { return t.kind == TokenKind::Punct && t.text == p; }
  // Keywords match regardless of case, so "IF" is a keyword too.
  static bool IsWord(const Token& t, const wchar_t* w) { return t.kind == TokenKind::Identifier && EqualNoCase(t.text, w); }
  static bool IsUnsupported(const Token& t) {
    if (t.kind != TokenKind::Identifier) return false;
    for (const wchar_t* w : kUnsupported)
      if (EqualNoCase(t.text, w)) return true;
    return false;
  }
  static bool IsReserved(const Token& t) {
    if (t.kind != TokenKind::Identifier) return false;
    for (const wchar_t* w : kReserved)
      if (EqualNoCase(t.text, w)) return true;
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
  // The first token after any new lines, without consuming them.
  const Token& PeekPastNewlines(size_t* skipped) {
    size_t k = 0;
    while (Peek(k).kind == TokenKind::Newline) ++k;
    *skipped = k;
    return Peek(k);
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
    // NeedsMoreInput relies on this wording: a failure at the End token reads "at end of script".
    throw SyntaxError{L"-- Syntax error: at " + Describe(at) + L", expected " + expected, at.line};
  }
  void ExpectPunct(const wchar_t* p) {
    if (!AcceptPunct(p)) Fail(Peek(), p);
  }
  void ExpectWord(const wchar_t* w) {
    if (!AcceptWord(w)) Fail(Peek(), w);
  }
  static NodePtr Make(NodeKind k, const Token& at) { return std::make_unique<Node>(k, at.line); }

  // Bounds the recursion through Expr, NotExpr, Power, Unary and KeywordValue. The counter is
  // undone before Fail because a throwing constructor leaves no object for the destructor to run
  // on.
  struct DepthGuard {
    Impl& p;
    explicit DepthGuard(Impl& parser) : p(parser) {
      if (++p.depth_ > kMaxNesting) {
        --p.depth_;
        p.Fail(p.Peek(), L"less nesting (more than 256 levels)");
      }
    }
    ~DepthGuard() { --p.depth_; }
  };
  // Loops that build left-nested chains do not recurse, so they are capped by a count per loop
  // rather than by depth.
  void CountChainLink(int& links) {
    if (++links > kMaxChain) Fail(Peek(), L"a shorter expression (more than 100000 chained operators)");
  }

  // ---- statements ----
  // Expressions separated by new lines or ';' up to the closing token.
  NodePtr Statements(const wchar_t* closing) {
    // Stops before the closing token without consuming it; the caller expects it. Expressions must
    // be separated by a new line or ';' unless the closing token follows.
    auto block = Make(NodeKind::Block, Peek());
    while (true) {
      SkipSeparators();
      if (Peek().kind == TokenKind::End || IsPunct(Peek(), closing)) break;
      block->kids.push_back(Expr());
      const Token& after = Peek();
      bool separated = after.kind == TokenKind::Newline || IsPunct(after, L";") || after.kind == TokenKind::End ||
                       IsPunct(after, closing);
      if (!separated) Fail(after, L"<end of expression>");
    }
    return block;
  }

  // Keyword statements are picked by their first word; everything else is an assignment or an
  // operator expression. Context words such as undo count only when IsContextStart sees a full
  // context head, so "undo" alone stays a variable.
  NodePtr Expr() {
    DepthGuard guard(*this);
    const Token& t = Peek();
    if (t.kind == TokenKind::Identifier) {
      if (IsWord(t, L"if")) return If();
      if (IsWord(t, L"for")) return For();
      if (IsWord(t, L"while")) return While();
      if (IsWord(t, L"do")) return DoWhile();
      if (IsWord(t, L"local") || IsWord(t, L"global")) return Declaration();
      if (IsWord(t, L"fn") || IsWord(t, L"function") || IsWord(t, L"mapped")) return Function();
      if (IsWord(t, L"struct")) return Struct();
      if (IsWord(t, L"try")) return Try();
      if (IsWord(t, L"throw")) return Throw();
      if (IsWord(t, L"return")) return Return();
      if (IsWord(t, L"exit")) return Exit();
      if (IsWord(t, L"continue")) return Make(NodeKind::Continue, Next());
      if (IsWord(t, L"case")) return Case();
      if (IsWord(t, L"with")) return With();
      if (IsContextStart()) return ContextClause();
    }
    return Assignment();
  }

  NodePtr If() {
    // Accepts "then" or "do" after the condition. The kids are the condition, the then-branch and
    // the optional else-branch.
    auto node = Make(NodeKind::If, Next());
    node->kids.push_back(Expr());
    SkipNewlines();
    if (!AcceptWord(L"then") && !AcceptWord(L"do")) Fail(Peek(), L"then");
    SkipNewlines();
    node->kids.push_back(Expr());
    size_t skipped;
    if (IsWord(PeekPastNewlines(&skipped), L"else")) {
      SkipNewlines();
      Next();
      SkipNewlines();
      node->kids.push_back(Expr());
    }
    return node;
  }

  NodePtr For() {
    // "for i in xs" and "for i = 1 to 10 by 2" are both accepted, with '=' and "in"
    // interchangeable; "to" after the first expression selects ForRange. The body is the last kid:
    // [from, to, by?, body] or [collection, body]. The variable name goes in text and a where
    // filter in where_clause.
    Token start = Next();
    Token var = Next();
    if (var.kind != TokenKind::Identifier || IsReserved(var)) Fail(var, L"<loop variable name>");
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
    node->text = var.text;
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
    // The kids are the body first, then the condition after "while".
    auto node = Make(NodeKind::DoWhile, Next());
    SkipNewlines();
    node->kids.push_back(Expr());
    SkipNewlines();
    ExpectWord(L"while");
    node->kids.push_back(Expr());
    return node;
  }

  Token VariableName() {
    Token name = Next();
    if (name.kind != TokenKind::Identifier || IsReserved(name)) Fail(name, L"<variable name>");
    return name;
  }

  // local a = 1, b   /  global g
  NodePtr Declaration() {
    // Each name becomes a Local node whose integer is 1 for global. A single declaration is
    // returned bare; several are wrapped in a Block.
    Token kw = Next();
    bool global = IsWord(kw, L"global");
    auto block = Make(NodeKind::Block, kw);
    do {
      if (IsWord(Peek(), L"fn") || IsWord(Peek(), L"function") || IsWord(Peek(), L"mapped")) {
        // local fn f x = ...: a function held by a variable of that scope.
        NodePtr fn = Function();
        auto decl = Make(NodeKind::Local, kw);
        decl->text = fn->text;
        decl->integer = global ? 1 : 0;
        // ORing keeps bit 0, the mapped flag that Function set.
        fn->integer |= 2;  // not also stored by the definition itself
        decl->kids.push_back(std::move(fn));
        block->kids.push_back(std::move(decl));
        continue;
      }
      Token name = VariableName();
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
    block->integer = 1;  // declarations share the enclosing scope
    return block;
  }

  // [mapped] fn name param... key:default... = body
  NodePtr Function() {
    // Positional parameters go to names. A name with ':' touching it makes a keyword parameter in
    // keys, whose default is null when none is given. Parameters must stay on the fn's line: a new
    // line is not an identifier, so it fails here.
    bool mapped = AcceptWord(L"mapped");
    Token kw = Next();
    if (!IsWord(kw, L"fn") && !IsWord(kw, L"function")) Fail(kw, L"fn");
    Token name = VariableName();
    auto node = Make(NodeKind::FnDef, kw);
    node->text = name.text;
    node->integer = mapped ? 1 : 0;
    while (!IsPunct(Peek(), L"=")) {
      Token param = Next();
      if (param.kind != TokenKind::Identifier || IsReserved(param)) Fail(param, L"<parameter name> or =");
      if (IsPunct(Peek(), L":") && !Peek().space_before) {
        Next();
        NodePtr def;
        // There is no default when '=' follows at once, as in "fn f x: = x", or when the next
        // token cannot start an argument.
        if (!IsPunct(Peek(), L"=") && IsArgStart()) def = KeywordValue();
        for (auto& kv : node->keys)
          if (EqualNoCase(kv.first, param.text.c_str())) Fail(param, L"a parameter name used once");
        node->keys.emplace_back(param.text, std::move(def));
      } else {
        for (const std::wstring& p : node->names)
          if (EqualNoCase(p, param.text.c_str())) Fail(param, L"a parameter name used once");
        node->names.push_back(param.text);
      }
    }
    Next();  // '='
    SkipNewlines();
    node->kids.push_back(Expr());
    return node;
  }

  // struct Name ( member, member = default, fn method ... = ..., on create do ... )
  NodePtr Struct() {
    // Members go to keys, with a null default when none is given; methods and the create handler
    // become FnDef kids. The handler's name "on create" contains a space, so it cannot clash with
    // a member or method name.
    Token kw = Next();
    Token name = VariableName();
    auto node = Make(NodeKind::StructDef, kw);
    node->text = name.text;
    SkipNewlines();
    ExpectPunct(L"(");
    while (true) {
      SkipSeparators();
      if (AcceptPunct(L")")) break;
      // continue skips the separator check below, so "private" needs no comma after it.
      if (AcceptWord(L"private") || AcceptWord(L"public")) continue;
      if (IsWord(Peek(), L"fn") || IsWord(Peek(), L"function") || IsWord(Peek(), L"mapped")) {
        node->kids.push_back(Function());
      } else if (IsWord(Peek(), L"on")) {
        Token on = Next();
        Token event = Next();
        if (!IsWord(event, L"create")) Fail(event, L"create (the only struct event)");
        SkipNewlines();
        ExpectWord(L"do");
        SkipNewlines();
        auto handler = Make(NodeKind::FnDef, on);
        handler->text = L"on create";
        handler->kids.push_back(Expr());
        node->kids.push_back(std::move(handler));
      } else {
        Token member = VariableName();
        NodePtr def;
        if (AcceptPunct(L"=")) {
          SkipNewlines();
          def = Expr();
        }
        node->keys.emplace_back(member.text, std::move(def));
      }
      SkipNewlines();
      if (AcceptPunct(L")")) break;
      if (!AcceptPunct(L",")) Fail(Peek(), L", or )");
    }
    return node;
  }

  NodePtr Try() {
    // The kids are the guarded expression, then the catch expression.
    auto node = Make(NodeKind::Try, Next());
    SkipNewlines();
    node->kids.push_back(Expr());
    SkipNewlines();
    ExpectWord(L"catch");
    SkipNewlines();
    node->kids.push_back(Expr());
    return node;
  }

  NodePtr Throw() {
    auto node = Make(NodeKind::Throw, Next());
    // A node with no kids means rethrow. Otherwise the node takes one or two operands, read like
    // call arguments.
    if (IsPunct(Peek(), L"(") && IsPunct(Peek(1), L")")) {  // throw(): the error being handled, again
      Next();
      Next();
      return node;
    }
    while (IsArgStart()) node->kids.push_back(KeywordValue());
    if (node->kids.empty() || node->kids.size() > 2) Fail(Peek(), L"throw <message> [<value>]");
    return node;
  }

  // The tokens that, right after "return", mean it has no value.
  bool AtExpressionEnd() {
    const Token& t = Peek();
    return t.kind == TokenKind::Newline || t.kind == TokenKind::End || IsPunct(t, L";") || IsPunct(t, L")") ||
           IsWord(t, L"else") || IsWord(t, L"catch");
  }

  NodePtr Return() {
    auto node = Make(NodeKind::Return, Next());
    if (!AtExpressionEnd()) node->kids.push_back(Expr());
    return node;
  }

  NodePtr Exit() {
    auto node = Make(NodeKind::Exit, Next());
    // An optional "exit with value" becomes the only kid.
    if (AcceptWord(L"with")) node->kids.push_back(Expr());
    return node;
  }

  // case [subject] of ( label: value ... default: value )
  NodePtr Case() {
    // The subject goes in where_clause and is absent when "of" follows directly. The kids
    // alternate label and value. A label is read as an argument operand, so its ':' is not taken
    // into it, and "default:" gets a Default node.
    auto node = Make(NodeKind::Case, Next());
    if (!IsWord(Peek(), L"of")) node->where_clause = Expr();
    SkipNewlines();
    ExpectWord(L"of");
    SkipNewlines();
    ExpectPunct(L"(");
    while (true) {
      SkipSeparators();
      if (AcceptPunct(L")")) break;
      NodePtr label;
      if (IsWord(Peek(), L"default") && IsPunct(Peek(1), L":")) label = Make(NodeKind::Default, Next());
      else label = KeywordValue();
      ExpectPunct(L":");
      SkipNewlines();
      node->kids.push_back(std::move(label));
      node->kids.push_back(Expr());
      const Token& after = Peek();
      if (after.kind != TokenKind::Newline && !IsPunct(after, L";") && !IsPunct(after, L")"))
        Fail(after, L"<end of case item>");
    }
    return node;
  }

  // ---- contexts: with undo off, redraw off (...), undo "label" on (...), at time t (...) ----
  bool IsOnOff(const Token& t) {
    // true and false reach here as identifiers, since the lexer makes no constant tokens.
    return IsWord(t, L"on") || IsWord(t, L"off") || IsWord(t, L"true") || IsWord(t, L"false");
  }
  // "at" always starts a context, "in" only with coordsys. undo, animate, redraw and quiet start
  // one only when on/off (or true/false) follows, or for undo a string label and then on/off. A
  // bare coordsys head is not listed here, so it is reachable only after "with".
  bool IsContextStart() {
    const Token& t = Peek();
    if (IsWord(t, L"at")) return true;
    if (IsWord(t, L"in")) return IsWord(Peek(1), L"coordsys");
    if (IsWord(t, L"undo") || IsWord(t, L"animate") || IsWord(t, L"redraw") || IsWord(t, L"quiet")) {
      const Token& next = Peek(1);
      if (IsOnOff(next)) return true;
      return IsWord(t, L"undo") && next.kind == TokenKind::String && IsOnOff(Peek(2));
    }
    return false;
  }

  // Comma-separated heads may each start on a new line, and all of them share one body.
  NodePtr With() {
    Next();  // with
    std::vector<NodePtr> clauses;
    do {
      SkipNewlines();
      clauses.push_back(ContextHead(true));
    } while (AcceptPunct(L","));
    return ContextBody(std::move(clauses));
  }

  NodePtr ContextClause() {
    std::vector<NodePtr> clauses;
    clauses.push_back(ContextHead(false));
    while (AcceptPunct(L",")) {
      SkipNewlines();
      clauses.push_back(ContextHead(true));
    }
    return ContextBody(std::move(clauses));
  }

  // Folds from the last head, so the first head is outermost: "with undo off, redraw off x" gives
  // undo(redraw(x)). The body is pushed after any argument, so it is always the last kid.
  NodePtr ContextBody(std::vector<NodePtr> clauses) {
    SkipNewlines();
    NodePtr body = Expr();
    for (auto it = clauses.rbegin(); it != clauses.rend(); ++it) {
      (*it)->kids.push_back(std::move(body));
      body = std::move(*it);
    }
    return body;
  }

  // One context without its body: kids[0] its argument where it has one.
  NodePtr ContextHead(bool after_with) {
    // The context kind goes in text and on/off in integer (1 on, 0 off). "at time" takes only an
    // operand, so in "at time 5 x" the 5 is the time and x the body.
    Token word = Next();
    auto node = Make(NodeKind::Context, word);
    if (IsWord(word, L"at")) {
      ExpectWord(L"time");
      node->text = L"time";
      node->kids.push_back(KeywordValue());
      return node;
    }
    bool in_coordsys = IsWord(word, L"in");
    if (in_coordsys) ExpectWord(L"coordsys");
    if (in_coordsys || IsWord(word, L"coordsys")) {
      node->text = L"coordsys";
      Token sys = Next();
      if (!IsWord(sys, L"world") && !IsWord(sys, L"local") && !IsWord(sys, L"parent"))
        Fail(sys, L"world, local or parent");
      auto arg = Make(NodeKind::NameLit, sys);
      arg->text = sys.text;
      node->kids.push_back(std::move(arg));
      return node;
    }
    for (const wchar_t* w : {L"undo", L"redraw", L"animate", L"quiet"}) {
      if (!IsWord(word, w)) continue;
      node->text = w;
      if (node->text == L"undo" && Peek().kind == TokenKind::String) {
        auto label = Make(NodeKind::String, Peek());
        label->text = Next().text;
        node->kids.push_back(std::move(label));
      }
      Token state = Next();
      if (IsWord(state, L"on") || IsWord(state, L"true")) node->integer = 1;
      else if (IsWord(state, L"off") || IsWord(state, L"false")) node->integer = 0;
      else Fail(state, L"on or off");
      return node;
    }
    // Fail does not return, so no value is needed after it.
    Fail(word, after_with ? L"undo, redraw, animate, quiet, time or coordsys after with"
                          : L"a context");
  }

  // The right side is a full Expr, so "a = b = 1" assigns right to left. Compound forms keep their
  // operator in text.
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
    // Left-associative: "a or b or c" builds Or(Or(a, b), c). A new line may follow the operator.
    NodePtr l = And();
    int links = 0;
    while (IsWord(Peek(), L"or")) {
      CountChainLink(links);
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
    int links = 0;
    while (IsWord(Peek(), L"and")) {
      CountChainLink(links);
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
  // Takes at most one comparison. In "a < b < c" the second < is left over, and the statement
  // fails with "expected <end of expression>".
  NodePtr Comparison() {
    NodePtr l = Additive();
    for (const wchar_t* p : {L"==", L"!=", L"<", L">", L"<=", L">="})
      if (IsPunct(Peek(), p)) return BinaryTail(std::move(l), &Impl::Additive);
    return l;
  }
  // The node carries the operator's line and the operator in text.
  NodePtr BinaryTail(NodePtr l, NodePtr (Impl::*operand)()) {
    auto node = Make(NodeKind::Binary, Peek());
    node->text = Next().text;
    SkipNewlines();
    node->kids.push_back(std::move(l));
    node->kids.push_back((this->*operand)());
    return node;
  }
  // Left-associative: "a - b - c" is (a - b) - c. A '-' that Call took as an argument's sign never
  // reaches here.
  NodePtr Additive() {
    NodePtr l = Multiplicative();
    int links = 0;
    while (IsPunct(Peek(), L"+") || IsPunct(Peek(), L"-")) {
      CountChainLink(links);
      l = BinaryTail(std::move(l), &Impl::Multiplicative);
    }
    return l;
  }
  NodePtr Multiplicative() {
    NodePtr l = Power();
    int links = 0;
    while (IsPunct(Peek(), L"*") || IsPunct(Peek(), L"/")) {
      CountChainLink(links);
      l = BinaryTail(std::move(l), &Impl::Power);
    }
    return l;
  }
  // Recurses on the right, so "2^3^2" is 2^(3^2).
  NodePtr Power() {
    DepthGuard guard(*this);
    NodePtr l = AsExpr();
    if (IsPunct(Peek(), L"^")) return BinaryTail(std::move(l), &Impl::Power);
    return l;
  }
  // The class name must be an identifier; "x as string as name" chains left to right.
  NodePtr AsExpr() {
    NodePtr l = Unary();
    int links = 0;
    while (IsWord(Peek(), L"as")) {
      CountChainLink(links);
      auto node = Make(NodeKind::As, Next());
      Token cls = Next();
      if (cls.kind != TokenKind::Identifier) Fail(cls, L"<class name>");
      node->text = cls.text;
      node->kids.push_back(std::move(l));
      l = std::move(node);
    }
    return l;
  }
  // Minus binds looser than a call: "-f x" negates the result of f x.
  NodePtr Unary() {
    DepthGuard guard(*this);
    if (!IsPunct(Peek(), L"-")) return Call();
    auto node = Make(NodeKind::Negate, Next());
    node->kids.push_back(Unary());
    return node;
  }

  // ---- calls and operands ----
  bool IsKeywordArg() {
    // The colon must touch the name: "f key:1" passes a keyword argument, "f key :1" does not.
    return Peek().kind == TokenKind::Identifier && IsPunct(Peek(1), L":") && !Peek(1).space_before;
  }
  bool IsArgStart() {
    const Token& t = Peek();
    switch (t.kind) {
      case TokenKind::Integer: case TokenKind::Float: case TokenKind::String:
      case TokenKind::NameLit: case TokenKind::Path:
        return true;
      // A reserved word ends the arguments unless it is written as a keyword argument, as in "f
      // to:3".
      case TokenKind::Identifier: return !IsReserved(t) || IsKeywordArg();
      case TokenKind::Punct:
        // "f [1,2,3]" passes a point; "a[1]" indexes.
        // "f -1" passes a negative number; "a - 1" and "a-1" subtract.
        if (t.text == L"-") {
          bool spaced = t.space_before;
          const Token& next = Peek(1);
          return spaced && !next.space_before && next.kind != TokenKind::Newline;
        }
        // A parenthesis starts an argument with or without a space before it; a bracket starts one
        // only after a space.
        return t.text == L"(" || t.text == L"#(" || t.text == L"#{" || (t.text == L"[" && t.space_before);
      default: return false;
    }
  }

  // kids[0] is the callee, positional arguments follow it, and keyword arguments go to keys. The
  // call node reports the callee's line.
  NodePtr Call() {
    NodePtr callee = Operand();
    // "f ()", spaced as "f()" is not: the empty argument list, not an empty expression
    // passed as an argument.
    if (IsPunct(Peek(), L"(") && IsPunct(Peek(1), L")")) {
      auto call = Make(NodeKind::Call, Next());
      Next();
      call->line = callee->line;
      call->kids.push_back(std::move(callee));
      return call;
    }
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

  // Applies postfix forms left to right: "a.b[2].c" is property c of an index into property b of
  // a. An index or an empty call must touch what precedes it; with a space before them, Call reads
  // them as arguments.
  NodePtr Operand() {
    NodePtr node = Primary();
    int links = 0;
    while (true) {
      const Token& t = Peek();
      if (IsPunct(t, L".")) {
        CountChainLink(links);
        Next();
        Token name = Next();
        if (name.kind != TokenKind::Identifier) Fail(name, L"<property name>");
        auto prop = Make(NodeKind::Property, name);
        prop->text = name.text;
        prop->kids.push_back(std::move(node));
        node = std::move(prop);
      } else if (IsPunct(t, L"[") && !t.space_before) {
        CountChainLink(links);
        auto index = Make(NodeKind::Index, Next());
        SkipNewlines();
        index->kids.push_back(std::move(node));
        index->kids.push_back(Expr());
        SkipNewlines();
        ExpectPunct(L"]");
        node = std::move(index);
      } else if (IsPunct(t, L"(") && !t.space_before && IsPunct(Peek(1), L")")) {
        CountChainLink(links);
        auto call = Make(NodeKind::Call, Next());
        Next();
        call->kids.push_back(std::move(node));
        node = std::move(call);
      } else {
        return node;
      }
    }
  }

  // A parenthesised group is a Block from Statements, so "(a; b)" is a valid operand.
  NodePtr Primary() {
    const Token& t = Peek();
    switch (t.kind) {
      case TokenKind::Integer: {
        Token tok = Next();
        auto n = Make(NodeKind::Integer, tok);
        n->integer = tok.integer;
        return n;
      }
      case TokenKind::Float: {
        Token tok = Next();
        auto n = Make(NodeKind::Float, tok);
        n->number = tok.number;
        return n;
      }
      case TokenKind::String:
      case TokenKind::NameLit:
      case TokenKind::Path: {
        Token tok = Next();
        NodeKind kind = tok.kind == TokenKind::String ? NodeKind::String
                        : tok.kind == TokenKind::NameLit ? NodeKind::NameLit : NodeKind::Path;
        auto n = Make(kind, tok);
        n->text = std::move(tok.text);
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

  // Constants are matched case-insensitively and before reserved words, so "TRUE" is a constant.
  NodePtr Word() {
    const Token& t = Peek();
    static const NodeKind kinds[] = {NodeKind::True, NodeKind::False, NodeKind::Undefined, NodeKind::Ok,
                                     NodeKind::Unsupplied};
    for (size_t i = 0; i < std::size(kConstants); ++i)
      if (EqualNoCase(t.text, kConstants[i])) return Make(kinds[i], Next());
    if (IsUnsupported(t))
      throw SyntaxError{L"-- Syntax error: \"" + t.text + L"\" is not part of the listener's language", t.line};
    if (IsReserved(t)) Fail(t, L"<factor>");
    Token tok = Next();
    auto n = Make(NodeKind::Var, tok);
    n->text = std::move(tok.text);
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
    Token open = Next();
    auto n = Make(NodeKind::PointLit, open);
    Items(n.get(), L"]", false);
    // A point has two or three items; "[1]" fails at its opening bracket.
    if (n->kids.size() != 2 && n->kids.size() != 3) Fail(open, L"[x,y] or [x,y,z]");
    return n;
  }

  Lexer lexer_;
  std::deque<Token> la_;  // tokens read ahead
  int depth_ = 0;
  // The first line of the statement most recently started.
  int line_ = 1;

  friend class StatementReader;
};

// The reader owns impl_, which its destructor deletes.
StatementReader::StatementReader(const std::wstring& source) : impl_(new Impl(source)) {}
StatementReader::~StatementReader() { delete impl_; }
NodePtr StatementReader::Next() { return impl_->NextStatement(); }
int StatementReader::Line() const { return impl_->line_; }

void CheckNoNul(const std::wstring& source) {
  size_t at = source.find(L'\0');
  if (at == std::wstring::npos) return;
  int line = 1 + static_cast<int>(std::count(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(at), L'\n'));
  throw SyntaxError{L"-- Syntax error: NUL byte (\\0) in the script; a script is text", line};
}

NodePtr Parse(const std::wstring& source) {
  CheckNoNul(source);
  StatementReader reader(source);
  auto block = std::make_unique<Node>(NodeKind::Block, 1);
  while (NodePtr statement = reader.Next()) block->kids.push_back(std::move(statement));
  return block;
}

// True only when the failure is at the end of the text, or is any message containing
// "unterminated", a $'name' cut by a line end included. "if x then" fails "at end of script" and
// asks for more. "1 +* 2" fails at '*', and a complete script returns false.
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
