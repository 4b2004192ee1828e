// Named file mappings (owned by the worker-link work: implemented over POSIX shared memory).
#pragma once
#include "wintypes.h"
