// Process creation, exit codes and key state (owned by the worker-link work: posix_spawn/waitpid).
#pragma once
#include "wintypes.h"
