// Primitives that keep their sizes: the mesh comes from the same builders as the plain
// primitives and is rebuilt whenever a size changes.
#include "hostprims.h"

#include <utility>

PrimitivePolyObject::PrimitivePolyObject(const PrimitiveSize& size) : size_(size) { Rebuild(); }

void PrimitivePolyObject::SetSize(const PrimitiveSize& size) {
  size_ = size;
  Rebuild();
  NotifyDependents(FOREVER, PART_GEOM | PART_TOPO | PART_TEXMAP, REFMSG_CHANGE);
}

const MCHAR* PrimitivePolyObject::PrimitiveClassName() const {
  switch (size_.kind) {
    case PrimitiveKind::Box: return L"Box";
    case PrimitiveKind::Plane: return L"Plane";
    case PrimitiveKind::Cylinder: return L"Cylinder";
    case PrimitiveKind::Sphere: return L"Sphere";
  }
  return L"Box";
}

void PrimitivePolyObject::Rebuild() {
  const PrimitiveSize& s = size_;
  PolyObject* built = nullptr;
  switch (s.kind) {
    case PrimitiveKind::Box:
      built = MakeBoxObject(s.length, s.width, s.height, s.lengthSegs, s.widthSegs, s.heightSegs);
      break;
    case PrimitiveKind::Plane: built = MakePlaneObject(s.length, s.width, s.lengthSegs, s.widthSegs); break;
    case PrimitiveKind::Cylinder: built = MakeCylinderObject(s.radius, s.height, s.sides, s.heightSegs); break;
    case PrimitiveKind::Sphere: built = MakeSphereObject(s.radius, s.segs); break;
  }
  if (!built) return;
  std::swap(mm, built->mm);
  built->DeleteThis();
}

ReferenceTarget* PrimitivePolyObject::Clone(RemapDir& remap) {
  auto* copy = new PrimitivePolyObject(size_);
  copy->mm = mm;  // keeps what was done to the mesh since it was last built
  BaseClone(this, copy, remap);
  return copy;
}

PrimitivePolyObject* MakePrimitiveObject(const PrimitiveSize& size) { return new PrimitivePolyObject(size); }
