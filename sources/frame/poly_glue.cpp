#include "frame/poly_glue.h"

PolyTarget PolyForModify(TimeValue t, ObjectState* os) {
  PolyTarget target;
  if (!os || !os->obj || os->obj->SuperClassID() != GEOMOBJECT_CLASS_ID) return target;
  if (os->obj->IsSubClassOf(polyObjectClassID)) {
    target.poly = static_cast<PolyObject*>(os->obj);
    return target;
  }
  if (!os->obj->CanConvertToType(polyObjectClassID)) return target;
  auto* poly = static_cast<PolyObject*>(os->obj->ConvertToType(t, polyObjectClassID));
  if (!poly) return target;
  target.poly = poly;
  target.converted = poly != os->obj;
  os->obj = poly;
  return target;
}

void FinishPolyModify(const PolyTarget& target, Interval iv) {
  if (!target.poly || target.converted) return;
  target.poly->UpdateValidity(GEOM_CHAN_NUM, iv);
  target.poly->UpdateValidity(TOPO_CHAN_NUM, iv);
}
