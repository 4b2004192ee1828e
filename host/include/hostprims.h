// The headless host's creatable stand-in primitives: poly-mesh box, plane, cylinder
// and sphere (with box-projected UVs on channel 1), and spline rectangle and circle.
// Sizes follow the host's conventions: length along Y, width along X, the box and
// cylinder standing on z = 0, the plane and shapes centred in the XY plane.
#pragma once
// Only the stand-in host and its applications see this header; plug-in code builds against
// the SDK's own headers (its helpers beyond the SDK live in sources/util).
#ifdef BVN_PLUGIN_SOURCE
#error "a header of the stand-in host only, not part of the SDK"
#endif
#include "polyobj.h"
#include "splshape.h"

PolyObject* MakeBoxObject(float length, float width, float height, int lengthSegs = 1, int widthSegs = 1,
                          int heightSegs = 1);
PolyObject* MakePlaneObject(float length, float width, int lengthSegs = 4, int widthSegs = 4);
PolyObject* MakeCylinderObject(float radius, float height, int sides = 18, int heightSegs = 1);
PolyObject* MakeSphereObject(float radius, int segments = 32);
SplineShape* MakeRectangleShape(float length, float width);
SplineShape* MakeCircleShape(float radius);
