// Numbers entering the scene from scripts. A NaN or an infinity is refused where it
// enters, with an error naming what it was for: stored, it would spread into every
// vertex it touches and make the scene file unreadable.
#pragma once
#include "Geom/matrix3.h"
#include "Geom/point3.h"

class Value;

// The value as a point, or a script error naming `what` when a component is not finite.
Point3 FinitePoint3(Value* v, const wchar_t* what);
// The value as a matrix, refused the same way.
Matrix3 FiniteMatrix3(Value* v, const wchar_t* what);
// A matrix computed from script values (a rotation or a scale composed into a transform):
// refused when the composition overflowed.
void RefuseNonFinite(const Matrix3& tm, const wchar_t* what, Value* v);
