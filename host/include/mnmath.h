// Umbrella header of the poly-mesh library, as the host ships it.
#pragma once
#include "mncommon.h"
#include "mnmesh.h"
