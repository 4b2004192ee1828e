// The shared mesh helpers as the groove engine takes them.
#pragma once
#include "engines/slot_grooves.h"

// Edge dissolve and removal, chamfer, edge extrusion and face extrusion of the geometry
// helpers, for bvn::SlotGrooves.
bvn::GrooveOps HelperGrooveOps();
