// What the section box object and its world-space modifier know of each other: their
// identities, the object's parameters (the modifier reads the section from them) and
// the binding of a new modifier to a box node.
#pragma once
#include "engines/section_cut.h"
#include "object.h"

#define KSECTIONBOX_CLASS_ID Class_ID(0x6F447A8E, 0x048D1430)
#define KSECTIONBOXOBJ_CLASS_ID Class_ID(0x058C272D, 0x59594A9C)

// Parameters of the section box object's block.
enum { ksbo_width, ksbo_length, ksbo_height, ksbo_enabled, ksbo_capholes, ksbo_affectrend };

// A new K_SectionBox modifier bound to the node of a section box object.
Modifier* NewKSectionBoxBoundTo(INode* boxNode);
// Whether mod is a K_SectionBox bound to the node that holds box.
bool IsSectionBoxBoundTo(Modifier* mod, Object* box);
