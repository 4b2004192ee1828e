// Materials as script values: standardMaterial name:"Brick" diffuse:[200,80,60],
// node.material, and colours typed as points of 0..255 components.
#include <algorithm>
#include <cwctype>

#include "maxscript/maxscript.h"
#include "mtl.h"
#include "scene/scene_functions.h"
#include "scene/scene_values.h"

namespace {

bool SameName(const std::wstring& a, const wchar_t* b) {
  std::wstring bb(b);
  if (a.size() != bb.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(bb[i]))) return false;
  return true;
}

// Scripts show colours in 0..255, the host keeps them in 0..1.
Color ColorFromScript(Value* v) {
  Point3 p = v->to_point3();
  auto unit = [](float c) { return std::clamp(c / 255.0f, 0.0f, 1.0f); };
  return Color(unit(p.x), unit(p.y), unit(p.z));
}

Value* ColorToScript(const Color& c) { return new Point3Value(c.r * 255.0f, c.g * 255.0f, c.b * 255.0f); }

class MtlValue : public RefTargValue {
 public:
  explicit MtlValue(Mtl* m) : RefTargValue(m) {}

  void sprin1(CharStream* s) override {
    Mtl* m = Material();
    if (m) s->printf(_M("%ls:Standard"), m->GetName().data());
    else s->puts(_M("<deleted>"));
  }

  Value* get_property(Name* prop) override {
    Mtl* m = Live();
    if (SameName(prop->text, L"name")) return new String(m->GetName().data());
    if (SameName(prop->text, L"diffuse") || SameName(prop->text, L"diffuseColor")) return ColorToScript(m->GetDiffuse());
    throw RuntimeError(_M("Unknown property: "), prop);
  }

  Value* set_property(Name* prop, Value* val) override {
    Mtl* m = Live();
    if (SameName(prop->text, L"name")) m->SetName(val->to_string());
    else if (SameName(prop->text, L"diffuse") || SameName(prop->text, L"diffuseColor")) m->SetDiffuse(ColorFromScript(val));
    else throw RuntimeError(_M("Unknown property: "), prop);
    m->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
    return val;
  }

  Mtl* Material() const { return static_cast<Mtl*>(target()); }

 private:
  Mtl* Live() {
    Mtl* m = Material();
    if (!m) throw RuntimeError(_M("Attempt to access deleted material"));
    return m;
  }
};

int g_materialCount = 0;

Value* StandardMaterialFn(Value** a, int c) {
  int positional = 0;
  while (positional < c && a[positional] != &keyarg_marker_value) ++positional;
  if (positional != 0) throw ArgCountError(_M("standardMaterial"), 0, positional);
  Mtl* m = NewDefaultStdMat();
  Value* name = _get_key_arg(a, c, Name::intern(_M("name")));
  if (name != &unsupplied) {
    m->SetName(name->to_string());
  } else {
    wchar_t buf[48];
    std::swprintf(buf, 48, L"Material #%d", ++g_materialCount);
    m->SetName(buf);
  }
  Value* diffuse = _get_key_arg(a, c, Name::intern(_M("diffuse")));
  if (diffuse != &unsupplied) m->SetDiffuse(ColorFromScript(diffuse));
  return new MtlValue(m);
}

// color r g b: the subset has no colour type, so a colour is a point of 0..255 components.
Value* ColorFn(Value** a, int c) {
  if (c != 3) throw ArgCountError(_M("color"), 3, c);
  return new Point3Value(a[0]->to_float(), a[1]->to_float(), a[2]->to_float());
}

}  // namespace

Value* MaterialToScript(Mtl* m) { return m ? static_cast<Value*>(new MtlValue(m)) : &undefined; }

Mtl* MaterialFromScript(Value* v) {
  if (v == &undefined) return nullptr;
  auto* mv = dynamic_cast<MtlValue*>(v);
  if (!mv) throw TypeError(_M("material needs a material, got "), v);
  if (!mv->Material()) throw RuntimeError(_M("Attempt to access deleted material"));
  return mv->Material();
}

void InstallMaterials() {
  RegisterGlobalFunction(_M("standardMaterial"), StandardMaterialFn);
  RegisterGlobalFunction(_M("standard"), StandardMaterialFn);
  RegisterGlobalFunction(_M("color"), ColorFn);
}
