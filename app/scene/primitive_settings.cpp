// Primitive sizes as node properties.
#include "scene/primitive_settings.h"

#include <cmath>
#include <cstdint>

#include "hostprims.h"
#include "inode.h"
#include "maxscript/maxscript.h"

namespace {

// One script property. Exactly one of real and count points at the PrimitiveSize member it reads
// and writes, minCount bounds count fields only, and has says which primitive kinds own it.
struct SizeField {
  const wchar_t* name;
  float PrimitiveSize::*real;
  int PrimitiveSize::*count;
  int minCount;
  bool (*has)(PrimitiveKind);
};

bool IsBoxOrPlane(PrimitiveKind k) { return k == PrimitiveKind::Box || k == PrimitiveKind::Plane; }
bool HasHeight(PrimitiveKind k) { return k == PrimitiveKind::Box || k == PrimitiveKind::Cylinder; }
bool IsRound(PrimitiveKind k) { return k == PrimitiveKind::Cylinder || k == PrimitiveKind::Sphere; }
bool IsCylinder(PrimitiveKind k) { return k == PrimitiveKind::Cylinder; }
bool IsSphere(PrimitiveKind k) { return k == PrimitiveKind::Sphere; }

// Getting, setting and listing all walk this table with the kind filter, so the names a node lists
// are exactly those it accepts; a sphere, for example, gets radius and segs only.
const SizeField kFields[] = {
    {L"length", &PrimitiveSize::length, nullptr, 0, IsBoxOrPlane},
    {L"width", &PrimitiveSize::width, nullptr, 0, IsBoxOrPlane},
    {L"height", &PrimitiveSize::height, nullptr, 0, HasHeight},
    {L"radius", &PrimitiveSize::radius, nullptr, 0, IsRound},
    {L"lengthsegs", nullptr, &PrimitiveSize::lengthSegs, 1, IsBoxOrPlane},
    {L"widthsegs", nullptr, &PrimitiveSize::widthSegs, 1, IsBoxOrPlane},
    {L"heightsegs", nullptr, &PrimitiveSize::heightSegs, 1, HasHeight},
    {L"sides", nullptr, &PrimitiveSize::sides, 3, IsCylinder},
    {L"segs", nullptr, &PrimitiveSize::segs, 4, IsSphere},
};

// The base object under any modifiers, or nullptr when the node, its object or a primitive base is
// missing.
PrimitivePolyObject* PrimitiveOf(INode* node) {
  Object* ref = node ? node->GetObjectRef() : nullptr;
  return ref ? dynamic_cast<PrimitivePolyObject*>(ref->FindBaseObject()) : nullptr;
}

const SizeField* FieldOf(PrimitivePolyObject* prim, const std::wstring& prop) {
  if (!prim) return nullptr;
  for (const SizeField& f : kFields)
    if (same_name(prop.c_str(), f.name) && f.has(prim->Size().kind)) return &f;
  return nullptr;
}

void Assign(PrimitiveSize& size, const SizeField& f, Value* val) {
  if (f.real) {
    const double v = val->to_double();
    if (!IsPrimitiveSize(v))
      throw RuntimeError((std::wstring(f.name) + L" must be a finite size, got: ").c_str(), val);
    size.*f.real = static_cast<float>(v);
    return;
  }
  // Read as 64-bit so a very large script integer is caught by the range check rather than first
  // narrowed to int.
  const int64_t n = val->to_int64();
  // Counts run from the field's minCount (3 for sides, 4 for segs, otherwise 1) up to
  // kMaxGridSegments.
  if (n < f.minCount || n > kMaxGridSegments)
    throw RuntimeError((std::wstring(f.name) + L" must be " + std::to_wstring(f.minCount) + L" to " +
                        std::to_wstring(kMaxGridSegments) + L", got: ").c_str(),
                       val);
  size.*f.count = static_cast<int>(n);
}

}  // namespace

bool IsPrimitiveSize(double v) {
  // The float nearest 1e30 (what a script's 1e30 is) lies just above the double 1e30.
  return std::isfinite(v) && std::fabs(v) <= static_cast<double>(1.0e30f);
}

Value* GetPrimitiveSize(INode* node, const std::wstring& prop) {
  PrimitivePolyObject* prim = PrimitiveOf(node);
  const SizeField* f = FieldOf(prim, prop);
  if (!f) return nullptr;
  const PrimitiveSize& size = prim->Size();
  if (f->real) return Float::intern(size.*f->real);
  return Integer::intern(size.*f->count);
}

bool SetPrimitiveSize(INode* node, const std::wstring& prop, Value* val) {
  PrimitivePolyObject* prim = PrimitiveOf(node);
  const SizeField* f = FieldOf(prim, prop);
  if (!f) return false;
  // Works on a copy: Assign throws before SetSize on a bad value, so the primitive keeps its old
  // size.
  PrimitiveSize size = prim->Size();
  Assign(size, *f, val);
  prim->SetSize(size);
  // The node's world state is invalidated so the next evaluation rebuilds with the new size.
  node->InvalidateWS();
  return true;
}

std::vector<std::wstring> PrimitiveSizeNames(INode* node) {
  std::vector<std::wstring> names;
  if (PrimitivePolyObject* prim = PrimitiveOf(node))
    for (const SizeField& f : kFields)
      if (f.has(prim->Size().kind)) names.push_back(f.name);
  return names;
}

const wchar_t* PrimitiveClassName(INode* node) {
  PrimitivePolyObject* prim = PrimitiveOf(node);
  // A class name only when the primitive is the node's object reference itself, not under a
  // modifier.
  return prim && node->GetObjectRef() == prim ? prim->PrimitiveClassName() : nullptr;
}

Object* WithoutPrimitiveSizes(Object* obj) {
  auto* prim = dynamic_cast<PrimitivePolyObject*>(obj);
  if (!prim) return obj;
  PolyObject* plain = CreateEditablePolyObject();
  // The mesh is copied out before the primitive holding it is freed.
  plain->mm = prim->mm;
  prim->DeleteThis();
  return plain;
}
