// How a plug-in class reports an engine's failure: one line on the prompt line,
// "<class name>: <reason from the string table> (<detail>)", in the host's language.
#pragma once
#include "engines/status.h"
#include "strclass.h"

// Nothing is shown for a successful status.
void ShowStatus(const MCHAR* className, const bvn::Status& status);
// The text ShowStatus shows, for tests and for callers that raise script errors.
MSTR StatusText(const MCHAR* className, const bvn::Status& status);
