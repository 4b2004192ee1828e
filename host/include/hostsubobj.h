// What a user does with a modifier's sub-objects in the viewports, for scripts and tests
// of the headless host: pick sub-objects by their numbers, move or rotate the selection,
// draw and hit-test the modify panel's current modifier. Each works on the modifier set
// with HostInterface::SetCurEditObject at its current sub-object level.
#pragma once
#include <vector>

#include "mouseman.h"
#include "object.h"
#include "Geom/quat.h"

// The context of mod in the node's modifier stack, or null.
ModContext* HostFindModContext(INode* node, Modifier* mod);
// The matrix the modifier's sub-objects live in, in world space: the context's inverse
// times the node's object matrix (identity parts for what is missing).
Matrix3 HostSubObjectParentTM(INode* node, ModContext* mc, TimeValue t);
// Selects the sub-objects whose hit records carry these numbers, as clicking them would;
// without add the level's selection is cleared first. False when nothing is at a level.
bool HostSelectSubObjects(const std::vector<ULONG>& ids, bool add);
// The world-space centre of the current selection (the mean of the centres the modifier
// reports). False when it reports none.
bool HostSubObjectCenter(Point3& centre);
// Moves the current selection by a world-space offset, or rotates it about its centre
// with world axes, as one undoable step ("Move", "Rotate"). False when nothing is at a level.
bool HostMoveSubObjects(const Point3& worldOffset);
bool HostRotateSubObjects(const Quat& q);
// Draws the current modifier into the viewport (its graphics window records the lines).
int HostDisplayCurrent(HostViewExp& vpt);
// Hit-tests the current modifier at a pixel; the hits land in the viewport's hit list.
int HostHitTestCurrent(HostViewExp& vpt, IPoint2 pixel, int flags = 0);
