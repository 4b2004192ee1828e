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
  Local,        // local text = kids[0] (optional); integer 1 for global
  If,           // kids: cond, then, [else]
  ForRange,     // for text = kids[0] to kids[1] [by kids[2]]; body last, where in where_clause
  ForIn,        // for text in kids[0]; body last
  While,        // kids: cond, body
  DoWhile,      // kids: body, cond
  Block,        // kids in order; value of the last
  Binary,       // kids[0] text kids[1]: + - * / ^ == != < > <= >=
  And, Or, Not, Negate,
  As,           // kids[0] as text
  FnDef,        // fn text params = kids[0]; names positional, keys keyword (value: default or null);
                // integer 1 for mapped
  Return,       // return [kids[0]]
  Exit,         // exit [with kids[0]]
  Continue,
  StructDef,    // struct text (keys: members with defaults or null; kids: FnDef methods and handlers)
  Try,          // try kids[0] catch kids[1]
  Throw,        // throw kids[0] [kids[1]]
  Case,         // case [where_clause] of (kids: label, value, label, value ...); a Default label
  Default,      // the default label of a case
  Context,      // text: undo, redraw, animate, time, coordsys, quiet; kids: [argument], body last;
                // integer: 1 on, 0 off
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
  std::vector<std::wstring> names;  // positional parameters of a function
  std::unique_ptr<Node> where_clause;
  // Filled on first evaluation: the lower-case variable key and the interned
  // property name, so loops do not recompute them.
  std::wstring key;
  Name* name = nullptr;

  Node(NodeKind k, int l) : kind(k), line(l) {}
  // Frees the subtree with an explicit work list: a chain of a hundred thousand
  // operators would overflow the stack if each node freed its children itself.
  ~Node();
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
};

using NodePtr = std::unique_ptr<Node>;

}  // namespace listener
