// Base calls: text conversion, module file names, debug output.
#pragma once
#include "wintypes.h"
