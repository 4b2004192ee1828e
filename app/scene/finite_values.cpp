/*
 * Reads script values as points or matrices and checks each component with std::isfinite; a NaN or
 * an infinity becomes a runtime error naming its purpose and the value. The matrix check covers
 * all four rows, translation included.
 */
#include "scene/finite_values.h"

#include <cmath>
#include <string>

#include "maxscript/maxscript.h"

namespace {

bool Finite(const Point3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

bool Finite(const Matrix3& tm) {
  for (int r = 0; r < 4; ++r)
    if (!Finite(tm.GetRow(r))) return false;
  return true;
}

[[noreturn]] void Refuse(const wchar_t* what, Value* v) {
  throw RuntimeError((std::wstring(what) + L": not a finite number, left as it was: ").c_str(), v);
}

}  // namespace

Point3 FinitePoint3(Value* v, const wchar_t* what) {
  Point3 p = v->to_point3();
  if (!Finite(p)) Refuse(what, v);
  return p;
}

Matrix3 FiniteMatrix3(Value* v, const wchar_t* what) {
  Matrix3 tm = v->to_matrix3();
  if (!Finite(tm)) Refuse(what, v);
  return tm;
}

// The check runs on a matrix already built, but the error shows the script value it was built
// from.
void RefuseNonFinite(const Matrix3& tm, const wchar_t* what, Value* v) {
  if (!Finite(tm)) Refuse(what, v);
}
