// Materials as script values: standardMaterial name:"Brick" diffuse:[200,80,60],
// multiMaterial numsubs:3 with m.materialList[i] and m.numsubs, node.material, and
// colours typed as points of 0..255 components.
#include <algorithm>

#include "scene/finite_values.h"
#include "maxscript/maxscript.h"
#include "mtl.h"
#include "stdmat.h"
#include "scene/scene_functions.h"
#include "scene/scene_values.h"

namespace {

// Scripts show colours in 0..255, the host keeps them in 0..1.
Color ColorFromScript(Value* v) {
  // Each component is divided by 255 and clamped, so [510, -20, 127.5] becomes (1, 0, 0.5);
  // FinitePoint3 names the value colour in its errors.
  Point3 p = FinitePoint3(v, L"colour");
  auto unit = [](float c) { return std::clamp(c / 255.0f, 0.0f, 1.0f); };
  return Color(unit(p.x), unit(p.y), unit(p.z));
}

// Inverse of ColorFromScript without clamping: a host component of 0.5 reads back as 127.5.
Value* ColorToScript(const Color& c) { return new Point3Value(c.r * 255.0f, c.g * 255.0f, c.b * 255.0f); }

// Script handle on a host material; Live raises an error once the material has been deleted, and
// Material returns null.
class MtlValue : public RefTargValue {
 public:
  explicit MtlValue(Mtl* m) : RefTargValue(m) {}

  void sprin1(CharStream* s) override {
    Mtl* m = Material();
    // Any class other than the multi-material, double-sided included, prints as Standard.
    if (m) s->printf(_M("%ls:%ls"), m->GetName().data(), IsMulti(m) ? L"Multimaterial" : L"Standard");
    else s->puts(_M("<deleted>"));
  }

  Value* get_property(Name* prop) override;
  Value* set_property(Name* prop, Value* val) override;

  Mtl* Material() const { return static_cast<Mtl*>(target()); }
  Mtl* Live() {
    Mtl* m = Material();
    if (!m) throw RuntimeError(_M("Attempt to access deleted material"));
    return m;
  }
  static bool IsMulti(Mtl* m) { return m->ClassID() == Class_ID(MULTI_CLASS_ID, 0); }
};

// Slot counts a script may ask for; each slot gets its own standard material.
constexpr int kMaxSubMaterials = 1000;

// Shared by NewNamedStdMat and MultiMaterialFn, so default names number standard and
// multi-materials in one sequence; nothing here resets it.
int g_materialCount = 0;

StdMat2* NewNamedStdMat() {
  StdMat2* m = NewDefaultStdMat();
  wchar_t buf[48];
  std::swprintf(buf, 48, L"Material #%d", ++g_materialCount);
  m->SetName(buf);
  return m;
}

// Only slots from the old count up to n get fresh standard materials, and existing slots are kept:
// going from 3 to 5 fills slots 3 and 4. Shrinking drops the trailing slots.
void SetSubCount(MultiMtl* m, Value* count) {
  int n = count->to_int();
  if (n < 1 || n > kMaxSubMaterials) throw RuntimeError(_M("numsubs must be between 1 and 1000, got "), count);
  int old = m->NumSubMtls();
  m->SetNumSubMtls(n);
  for (int i = old; i < n; ++i) m->SetSubMtl(i, NewNamedStdMat());
}

// m.materialList: the slots of a multi-material, live, indexed from 1.
class SubMaterialList : public RefTargValue {
 public:
  explicit SubMaterialList(MultiMtl* m) : RefTargValue(m) {}

  // Prints as #(a, b, ...), with each slot written through MaterialToScript, so an empty slot
  // prints as undefined.
  void sprin1(CharStream* s) override {
    MultiMtl* m = Live();
    s->puts(_M("#("));
    for (int i = 0; i < m->NumSubMtls(); ++i) {
      if (i) s->puts(_M(", "));
      MaterialToScript(m->GetSubMtl(i))->sprin1(s);
    }
    s->puts(_M(")"));
  }
  Value* get_property(Name* prop) override {
    if (EqualNoCase(prop->text, L"count")) return Integer::intern(Live()->NumSubMtls());
    throw RuntimeError(_M("Unknown property: "), prop);
  }
  // Each read makes a new wrapper; writing undefined empties the slot.
  Value* get_index(Value* index) override { return MaterialToScript(Live()->GetSubMtl(Slot(index))); }
  Value* put_index(Value* index, Value* val) override {
    Live()->SetSubMtl(Slot(index), MaterialFromScript(val));
    return val;
  }

 private:
  MultiMtl* Live() {
    auto* m = static_cast<MultiMtl*>(target());
    if (!m) throw RuntimeError(_M("Attempt to access deleted material"));
    return m;
  }
  // Script indices count from 1: with 3 slots, index 3 maps to 2, and 0 or 4 raise an error.
  int Slot(Value* index) {
    int i = index->to_int();
    if (i < 1 || i > Live()->NumSubMtls()) throw RuntimeError(_M("Array index out of bounds: "), index);
    return i - 1;
  }
};

// Names are matched without regard to case. numsubs and materialList exist only on
// multi-materials, and diffuse and diffuseColor only on the others; any other name raises an
// error.
Value* MtlValue::get_property(Name* prop) {
  Mtl* m = Live();
  if (EqualNoCase(prop->text, L"name")) return new String(m->GetName().data());
  if (IsMulti(m)) {
    if (EqualNoCase(prop->text, L"numsubs")) return Integer::intern(m->NumSubMtls());
    if (EqualNoCase(prop->text, L"materialList")) return new SubMaterialList(static_cast<MultiMtl*>(m));
  } else if (EqualNoCase(prop->text, L"diffuse") || EqualNoCase(prop->text, L"diffuseColor")) {
    return ColorToScript(m->GetDiffuse());
  }
  throw RuntimeError(_M("Unknown property: "), prop);
}

// Only an accepted change reaches NotifyDependents, because an unknown property or a refused count
// throws first.
Value* MtlValue::set_property(Name* prop, Value* val) {
  Mtl* m = Live();
  if (EqualNoCase(prop->text, L"name")) m->SetName(val->to_string());
  else if (IsMulti(m) && EqualNoCase(prop->text, L"numsubs")) SetSubCount(static_cast<MultiMtl*>(m), val);
  else if (!IsMulti(m) && (EqualNoCase(prop->text, L"diffuse") || EqualNoCase(prop->text, L"diffuseColor")))
    m->SetDiffuse(ColorFromScript(val));
  else throw RuntimeError(_M("Unknown property: "), prop);
  m->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  return val;
}

void NoPositionalArgs(const MCHAR* fn, Value** a, int c) {
  int positional = 0;
  while (positional < c && a[positional] != &keyarg_marker_value) ++positional;
  if (positional != 0) throw ArgCountError(fn, 0, positional);
}

// The colour is converted before the material exists, so a bad diffuse creates nothing. The
// default grey 0.5 reads as 127.5 in scripts, and the counter advances even when name: is given.
Value* StandardMaterialFn(Value** a, int c) {
  NoPositionalArgs(_M("standardMaterial"), a, c);
  Value* diffuse = _get_key_arg(a, c, Name::intern(_M("diffuse")));
  Color colour = diffuse != &unsupplied ? ColorFromScript(diffuse) : Color(0.5f, 0.5f, 0.5f);
  StdMat2* m = NewNamedStdMat();
  Value* name = _get_key_arg(a, c, Name::intern(_M("name")));
  if (name != &unsupplied) m->SetName(name->to_string());
  m->SetDiffuse(colour);
  auto* value = new MtlValue(m);  // holds m from here, so a refused keyword frees it
  ApplyStandardMaterialKeywords(m, a, c);
  return value;
}

// multiMaterial numsubs:n name:"..." (ten slots when numsubs is not given, as the host's).
Value* MultiMaterialFn(Value** a, int c) {
  // The count is checked only after the wrapper owns m. Slots are named before the material
  // itself: with the counter at 0 and no numsubs:, the slots become #1 to #10 and the
  // multi-material #11.
  NoPositionalArgs(_M("multiMaterial"), a, c);
  Value* numsubs = _get_key_arg(a, c, Name::intern(_M("numsubs")));
  Value* name = _get_key_arg(a, c, Name::intern(_M("name")));
  MultiMtl* m = NewDefaultMultiMtl();
  auto* value = new MtlValue(m);  // holds m from here, so a refused count frees it
  SetSubCount(m, numsubs != &unsupplied ? numsubs : Integer::intern(10));
  if (name != &unsupplied) {
    m->SetName(name->to_string());
  } else {
    wchar_t buf[48];
    std::swprintf(buf, 48, L"Material #%d", ++g_materialCount);
    m->SetName(buf);
  }
  return value;
}

// color r g b: the subset has no colour type, so a colour is a point of 0..255 components.
Value* ColorFn(Value** a, int c) {
  // Components are neither checked nor clamped here; ColorFromScript clamps them when a material
  // takes the point.
  if (c != 3) throw ArgCountError(_M("color"), 3, c);
  return new Point3Value(a[0]->to_float(), a[1]->to_float(), a[2]->to_float());
}

}  // namespace

// A null material becomes undefined, and each call makes a new wrapper.
Value* MaterialToScript(Mtl* m) { return m ? static_cast<Value*>(new MtlValue(m)) : &undefined; }

// undefined stands for no material (an empty slot); any other value must wrap a material that
// still exists.
Mtl* MaterialFromScript(Value* v) {
  if (v == &undefined) return nullptr;
  auto* mv = dynamic_cast<MtlValue*>(v);
  if (!mv) throw TypeError(_M("material needs a material, got "), v);
  if (!mv->Material()) throw RuntimeError(_M("Attempt to access deleted material"));
  return mv->Material();
}

// standard and multiSubMaterial are aliases of the same two constructors.
void InstallMaterials() {
  RegisterGlobalFunction(_M("standardMaterial"), StandardMaterialFn);
  RegisterGlobalFunction(_M("standard"), StandardMaterialFn);
  RegisterGlobalFunction(_M("multiMaterial"), MultiMaterialFn);
  RegisterGlobalFunction(_M("multiSubMaterial"), MultiMaterialFn);
  RegisterGlobalFunction(_M("color"), ColorFn);
}
