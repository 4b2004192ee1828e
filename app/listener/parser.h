// Parser of the listener's script language.
#pragma once
#include <string>
#include "listener/ast.h"
#include "listener/lexer.h"

namespace listener {

// Parses a whole script into a Block of its top-level expressions.
// Throws SyntaxError naming the line of the offending token.
NodePtr Parse(const std::wstring& source);

// True when source ends inside an unfinished construct (an open bracket or block,
// a string or comment not closed, an operator or `then` without its operand), so a
// prompt should read another line before running it.
bool NeedsMoreInput(const std::wstring& source);

}  // namespace listener
