// Resource statements over preprocessed tokens: LANGUAGE, STRINGTABLE and DIALOG/DIALOGEX
// with their usual control statements.
#pragma once
#include <string>

#include "rc/preprocessor.h"
#include "rc_script.h"

namespace rc {

Script ParseStatements(const Preprocessed& input, const std::string& file);

}  // namespace rc
