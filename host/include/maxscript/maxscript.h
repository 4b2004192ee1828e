// The script runtime: values, conversions, errors, primitives and globals.
#pragma once
#include "maxscript/kernel/value.h"
#include "maxscript/kernel/exceptions.h"
#include "maxscript/foundation/numbers.h"
#include "maxscript/foundation/strings.h"
#include "maxscript/foundation/arrays.h"
#include "maxscript/foundation/3dmath.h"
#include "maxscript/maxwrapper/mxsobjects.h"
#include "maxscript/maxwrapper/bitmaps.h"
#include "maxscript/kernel/primitives.h"
#include "maxscript/kernel/args.h"
