// Syntax tree of the listener's script language.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class Name;

namespace listener {

enum class NodeKind {
  Integer, Float, String, NameLit, True, False, Undefined, Ok, Unsupplied,
  ArrayLit,     // #(kids...)
  BitArrayLit,  // #{kids...}, each kid a number or a Range
  Range,        // kids[0]..kids[1] inside #{}
  PointLit,     // [x,y] or [x,y,z]
  Var,          // text
  Path,         // $text
  Property,     // kids[0].text
  Index,        // kids[0][kids[1]]
  Call,         // kids[0] callee, kids[1..] positional, keys keyword arguments
  Assign,       // kids[0] target op(text) kids[1]
  Local,        // local text = kids[0] (optional)
  If,           // kids: cond, then, [else]
  ForRange,     // for text = kids[0] to kids[1] [by kids[2]]; body last, where in where_clause
  ForIn,        // for text in kids[0]; body last
  While,        // kids: cond, body
  DoWhile,      // kids: body, cond
  Block,        // kids in order; value of the last
  Binary,       // kids[0] text kids[1]: + - * / ^ == != < > <= >=
  And, Or, Not, Negate,
  As,           // kids[0] as text
};

struct Node {
  NodeKind kind;
  int line = 1;
  std::wstring text;
  int64_t integer = 0;
  double number = 0.0;
  bool collect = false;  // for ... collect
  std::vector<std::unique_ptr<Node>> kids;
  std::vector<std::pair<std::wstring, std::unique_ptr<Node>>> keys;
  std::unique_ptr<Node> where_clause;
  // Filled on first evaluation: the lower-case variable key and the interned
  // property name, so loops do not recompute them.
  std::wstring key;
  Name* name = nullptr;

  Node(NodeKind k, int l) : kind(k), line(l) {}
};

using NodePtr = std::unique_ptr<Node>;

}  // namespace listener
