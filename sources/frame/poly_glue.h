// How the mesh modifiers take the object flowing up the stack: geometry only, as a
// PolyObject, converting (and replacing the object in the state) when it must.
#pragma once
#include "object.h"
#include "frame/channels.h"
#include "polyobj.h"
#include "splshape.h"

struct PolyTarget {
  PolyObject* poly = nullptr;  // null: the object passes through untouched
  bool converted = false;      // the state now holds a new object made by the conversion
};

PolyTarget PolyForModify(TimeValue t, ObjectState* os);
// After the work: a poly object modified in place takes the validity of the parameters.
void FinishPolyModify(const PolyTarget& target, Interval iv);
// The host normally gives both; without either, the modifier leaves the object alone.
inline bool HasContext(const ModContext& mc) { return mc.tm != nullptr && mc.box != nullptr; }

// The same for the shape modifiers, which take the object as a SplineShape.
struct ShapeTarget {
  SplineShape* shape = nullptr;  // null: the object is no shape and passes through untouched
  bool converted = false;        // the state now holds a new shape made by the conversion
};

ShapeTarget ShapeForModify(TimeValue t, ObjectState* os);
// Whether the object is a shape or can become one.
bool IsShapeLike(const Object* obj);
void FinishShapeModify(const ShapeTarget& target, Interval iv);
