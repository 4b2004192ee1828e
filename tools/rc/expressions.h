// Constant expressions of resource scripts and their headers: C operators over 64-bit
// integers, identifiers resolving through #define'd macros and the platform's constants.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "rc/lexer.h"

namespace rc {

struct Macro {
  std::string body;
  std::string file;
  int line;
};
using MacroTable = std::map<std::string, Macro>;

// The expression at tokens[pos], leaving pos after it. In a condition (#if) an unknown
// identifier is 0; elsewhere it is an error.
int64_t EvalExpression(const std::vector<Token>& tokens, size_t& pos, const MacroTable& macros, bool condition);
// One term of a style ("WS_CHILD | NOT WS_VISIBLE"), stopping before '|': the caller
// combines the terms and applies NOT.
int64_t EvalStyleTerm(const std::vector<Token>& tokens, size_t& pos, const MacroTable& macros);

}  // namespace rc
