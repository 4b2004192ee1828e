// The few Windows calls the module makes, implemented by the host layer on POSIX.
#pragma once
#include "win/wintypes.h"
#include "win/winuser.h"
#include "win/winbase.h"
#include "win/filemap.h"
#include "win/process.h"
#include "win/winres.h"
