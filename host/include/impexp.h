// Import and export plug-ins: what the host hands them is declared in impapi.h.
#pragma once
#include "impapi.h"
