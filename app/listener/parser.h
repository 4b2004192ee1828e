// Parser of the listener's script language.
#pragma once
#include <string>
#include "listener/ast.h"
#include "listener/lexer.h"

namespace listener {

// Parses a whole script into a Block of its top-level expressions.
// Throws SyntaxError naming the line of the offending token.
NodePtr Parse(const std::wstring& source);

}  // namespace listener
