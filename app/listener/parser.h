// Parser of the listener's script language.
#pragma once
#include <deque>
#include <string>
#include "listener/ast.h"
#include "listener/lexer.h"

namespace listener {

// Nesting (brackets, blocks, unary operators) deeper than this is refused rather
// than overflowing the stack.
constexpr int kMaxNesting = 256;
// Operators chained in one expression (a + b + ..., a.b.c..., a[1][1]...). Chains
// are evaluated and freed without recursion; the limit keeps one line's tree to a
// sane size.
constexpr int kMaxChain = 100000;

// Reads a script one top-level expression at a time, so a long script's syntax
// tree never exists whole. Each call throws SyntaxError naming the line of the
// offending token. The source must outlive the parser.
class StatementReader {
 public:
  explicit StatementReader(const std::wstring& source);
  ~StatementReader();
  // The next top-level expression, or nullptr at the end of the script.
  NodePtr Next();
  // The line the statement Next last began reading starts on (1 before any).
  int Line() const;

 private:
  class Impl;
  Impl* impl_;
};

// Parses a whole script into a Block of its top-level expressions.
NodePtr Parse(const std::wstring& source);

// Throws SyntaxError when source holds a NUL character, naming its line.
void CheckNoNul(const std::wstring& source);

// True when source ends inside an unfinished construct (an open bracket or block,
// a string or comment not closed, an operator or `then` without its operand), so a
// prompt should read another line before running it.
bool NeedsMoreInput(const std::wstring& source);

}  // namespace listener
