/*
 * Hands the stack's object to a modifier as a PolyObject or a SplineShape. An object that already
 * is one is taken as it is; otherwise it is converted at time t and put into the state in place of
 * the original. The converted flag records whether the state now holds a new object. Each Finish
 * call uses the target its ForModify call returned, and stamps the parameters' validity on
 * geometry and topology only when the object was modified in place.
 */
#include "frame/poly_glue.h"

PolyTarget PolyForModify(TimeValue t, ObjectState* os) {
  PolyTarget target;
  // Only geometric objects are taken as polys; anything else gets a null target and passes
  // through.
  if (!os || !os->obj || os->obj->SuperClassID() != GEOMOBJECT_CLASS_ID) return target;
  if (os->obj->IsSubClassOf(polyObjectClassID)) {
    target.poly = static_cast<PolyObject*>(os->obj);
    return target;
  }
  if (!os->obj->CanConvertToType(polyObjectClassID)) return target;
  auto* poly = static_cast<PolyObject*>(os->obj->ConvertToType(t, polyObjectClassID));
  if (!poly) return target;
  target.poly = poly;
  // A conversion that returns the object itself counts as a modification in place.
  target.converted = poly != os->obj;
  os->obj = poly;
  return target;
}

void FinishPolyModify(const PolyTarget& target, Interval iv) {
  if (!target.poly || target.converted) return;
  target.poly->UpdateValidity(GEOM_CHAN_NUM, iv);
  target.poly->UpdateValidity(TOPO_CHAN_NUM, iv);
}

bool IsShapeLike(const Object* obj) {
  auto* o = const_cast<Object*>(obj);
  return o && (o->IsSubClassOf(splineShapeClassID) || o->CanConvertToType(splineShapeClassID));
}

ShapeTarget ShapeForModify(TimeValue t, ObjectState* os) {
  ShapeTarget target;
  if (!os || !os->obj) return target;
  if (os->obj->IsSubClassOf(splineShapeClassID)) {
    target.shape = static_cast<SplineShape*>(os->obj);
    return target;
  }
  if (!os->obj->CanConvertToType(splineShapeClassID)) return target;
  auto* shape = static_cast<SplineShape*>(os->obj->ConvertToType(t, splineShapeClassID));
  if (!shape) return target;
  target.shape = shape;
  target.converted = shape != os->obj;
  os->obj = shape;
  return target;
}

void FinishShapeModify(const ShapeTarget& target, Interval iv) {
  if (!target.shape || target.converted) return;
  target.shape->UpdateValidity(GEOM_CHAN_NUM, iv);
  target.shape->UpdateValidity(TOPO_CHAN_NUM, iv);
}
