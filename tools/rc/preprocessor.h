// The preprocessor subset of resource headers: #define, #include, #ifdef/#ifndef/#if/
// #elif/#else/#endif, #undef, #error and #pragma code_page(65001). Its output is the
// tokens of the active lines and the macros defined at the end.
#pragma once
#include <string>
#include <vector>

#include "rc/expressions.h"
#include "rc_script.h"

namespace rc {

struct Preprocessed {
  std::vector<Token> tokens;
  MacroTable macros;
};

Preprocessed Preprocess(const std::string& text, const std::string& file, const IncludeResolver& includes);

}  // namespace rc
