// Points and matrices.
#include "maxscript/maxscript.h"

static bool is(Name* prop, const MCHAR* name) { return same_name(prop->to_string(), name); }

void Point2Value::sprin1(CharStream* s) {
  // Components go through format_component, which adds no ".0", so a point prints as [1,2.5] while
  // a lone Float 1 prints as 1.0.
  s->printf(L"[%ls,%ls]", format_component(p.x).c_str(), format_component(p.y).c_str());
}

Value* Point2Value::get_property(Name* prop) {
  // Each read makes a new Float. A name other than x or y goes to the base class, which uses a
  // class hook or throws AccessorError.
  if (is(prop, L"x")) return new Float(p.x);
  if (is(prop, L"y")) return new Float(p.y);
  return Value::get_property(prop);
}

Value* Point2Value::set_property(Name* prop, Value* val) {
  // to_float throws ConversionError for a non-number before anything is stored, so a failed
  // assignment leaves the point as it was.
  if (is(prop, L"x")) p.x = val->to_float();
  else if (is(prop, L"y")) p.y = val->to_float();
  else return Value::set_property(prop, val);
  return val;
}

// Equality is exact on the float components, with no tolerance, and a value of any other class is
// never equal.
bool Point2Value::equals(Value* other) { return is_point2(other) && static_cast<Point2Value*>(other)->p == p; }

static void print_point3(CharStream* s, const Point3& p) {
  s->printf(L"[%ls,%ls,%ls]", format_component(p.x).c_str(), format_component(p.y).c_str(),
            format_component(p.z).c_str());
}

void Point3Value::sprin1(CharStream* s) { print_point3(s, p); }

Value* Point3Value::get_property(Name* prop) {
  if (is(prop, L"x")) return new Float(p.x);
  if (is(prop, L"y")) return new Float(p.y);
  if (is(prop, L"z")) return new Float(p.z);
  return Value::get_property(prop);
}

Value* Point3Value::set_property(Name* prop, Value* val) {
  if (is(prop, L"x")) p.x = val->to_float();
  else if (is(prop, L"y")) p.y = val->to_float();
  else if (is(prop, L"z")) p.z = val->to_float();
  else return Value::set_property(prop, val);
  return val;
}

bool Point3Value::equals(Value* other) { return is_point3(other) && static_cast<Point3Value*>(other)->p == p; }

void Matrix3Value::sprin1(CharStream* s) {
  s->puts(L"(matrix3 ");
  // Rows print in order and the fourth is the translation, for example (matrix3 [1,0,0] [0,1,0]
  // [0,0,1] [5,0,0]).
  for (int i = 0; i < 4; ++i) {
    if (i) s->putch(L' ');
    print_point3(s, m.GetRow(i));
  }
  s->putch(L')');
}

// row1..row4, with translation and pos naming row4.
static int matrix_row(Name* prop) {
  const MCHAR* rows[] = {L"row1", L"row2", L"row3", L"row4"};
  for (int i = 0; i < 4; ++i)
    if (is(prop, rows[i])) return i;
  // The -1 for an unknown name makes both accessors fall back to the base-class lookup.
  if (is(prop, L"translation") || is(prop, L"pos")) return 3;
  return -1;
}

Value* Matrix3Value::get_property(Name* prop) {
  int row = matrix_row(prop);
  if (row < 0) return Value::get_property(prop);
  return new Point3Value(m.GetRow(row));
}

Value* Matrix3Value::set_property(Name* prop, Value* val) {
  int row = matrix_row(prop);
  if (row < 0) return Value::set_property(prop, val);
  // to_point3 throws for a value that is not a point before SetRow runs, so the matrix is
  // unchanged on failure.
  m.SetRow(row, val->to_point3());
  return val;
}

bool Matrix3Value::equals(Value* other) { return is_matrix3(other) && static_cast<Matrix3Value*>(other)->m == m; }
