// Maps and two-sided materials for scripts: bitmapTexture filename: uTiling: vTiling:
// clipu: clipv: clipw: cliph: apply:, doubleSidedMaterial material1: material2:, and the
// opacity: and diffuseMap: keywords of standardMaterial.
#include <cmath>
#include <filesystem>

#include "maxscript/maxscript.h"
#include "scene/scene_functions.h"
#include "scene/scene_paths.h"
#include "scene/scene_values.h"
#include "stdmat.h"

namespace {

// Script value for a texture map, held through RefTargValue; target() turns null once the map is
// deleted, so sprin1 prints <deleted> and Map returns null.
class TexmapValue : public RefTargValue {
 public:
  explicit TexmapValue(Texmap* t) : RefTargValue(t) {}
  // Casts to BitmapTex because in this file only bitmapTexture makes these values; prints
  // Map:Bitmaptexture: followed by the map's file name.
  void sprin1(CharStream* s) override {
    auto* t = static_cast<BitmapTex*>(target());
    if (t) s->printf(_M("Map:Bitmaptexture:%ls"), t->GetMapName());
    else s->puts(_M("<deleted>"));
  }
  Texmap* Map() const { return static_cast<Texmap*>(target()); }
};

// Returns &unsupplied when the keyword is absent, and every caller here tests for that.
Value* Key(Value** a, int c, const MCHAR* name) { return _get_key_arg(a, c, Name::intern(name)); }

// The range test is negated so NaN fails too: 0.25 is returned, while 1.5 or NaN raise the error
// prefixed by what.
float Fraction(Value* v, const MCHAR* what) {
  float f = v->to_float();
  if (!(f >= 0.0f && f <= 1.0f)) throw RuntimeError(what, v);
  return f;
}

// Any positional argument is refused before the map is created; after that, every keyword is
// optional.
Value* BitmapTextureFn(Value** a, int c) {
  int n = 0;
  while (n < c && a[n] != &keyarg_marker_value) ++n;
  if (n != 0) throw ArgCountError(_M("bitmapTexture"), 0, n);
  BitmapTex* t = NewDefaultBitmapTex();
  auto* value = new TexmapValue(t);  // holds t from here, so a refused argument frees it
  if (Value* f = Key(a, c, _M("filename")); f != &unsupplied) {
    // A relative name is found as openBitmap finds it: in the working folder, else under
    // the output folder; the map keeps the whole path, so the image is found later too.
    std::error_code ec;
    // With an error code, absolute does not throw; on failure it yields an empty path, which
    // becomes the map name.
    std::filesystem::path p = std::filesystem::absolute(InputPath(f->to_string()), ec);
    t->SetMapName(utf8_to_wide(p.string()).c_str());
  }
  TimeValue now = 0;
  // The flag picks the axis (uTiling sets the U scale, vTiling the V scale); zero and negative
  // scales pass, and only NaN and infinities are refused.
  for (auto [key, u] : {std::pair{_M("uTiling"), true}, std::pair{_M("vTiling"), false}}) {
    Value* v = Key(a, c, key);
    if (v == &unsupplied) continue;
    float s = v->to_float();
    if (!std::isfinite(s)) throw RuntimeError(_M("bitmapTexture: tiling must be a number, got "), v);
    u ? t->GetUVGen()->SetUScale(s, now) : t->GetUVGen()->SetVScale(s, now);
  }
  // Each supplied crop value must lie in 0..1; crop keywords left out keep the map's defaults.
  const std::pair<const MCHAR*, int> crop[] = {
      {_M("clipu"), bmtex_clipu}, {_M("clipv"), bmtex_clipv}, {_M("clipw"), bmtex_clipw}, {_M("cliph"), bmtex_cliph}};
  for (auto [key, id] : crop) {
    Value* v = Key(a, c, key);
    if (v != &unsupplied)
      t->GetParamBlock(0)->SetValue(id, now, Fraction(v, _M("bitmapTexture: crop values lie between 0 and 1, got ")));
  }
  if (Value* v = Key(a, c, _M("apply")); v != &unsupplied) t->GetParamBlock(0)->SetValue(bmtex_apply, now, v->to_bool() ? 1 : 0);
  return value;
}

// With no name:, the material is called Double Sided; material1 fills slot 0 and material2 slot 1,
// and undefined leaves that slot empty.
Value* DoubleSidedMaterialFn(Value** a, int c) {
  int n = 0;
  while (n < c && a[n] != &keyarg_marker_value) ++n;
  if (n != 0) throw ArgCountError(_M("doubleSidedMaterial"), 0, n);
  auto* m = new DoubleSidedMtl();
  Value* value = MaterialToScript(m);
  Value* name = Key(a, c, _M("name"));
  m->SetName(name != &unsupplied ? name->to_string() : _M("Double Sided"));
  for (int i = 0; i < 2; ++i) {
    Value* sub = Key(a, c, i == 0 ? _M("material1") : _M("material2"));
    if (sub != &unsupplied) m->SetSubMtl(i, MaterialFromScript(sub));
  }
  return value;
}

}  // namespace

// Opacity is given in percent and stored as a fraction (40 becomes 0.4); the negated range test
// also refuses NaN. A diffuseMap of undefined is skipped like an absent one, and any other value
// must be a map from bitmapTexture that still exists.
void ApplyStandardMaterialKeywords(StdMat2* m, Value** a, int c) {
  if (Value* v = Key(a, c, _M("opacity")); v != &unsupplied) {
    float pct = v->to_float();
    if (!(pct >= 0.0f && pct <= 100.0f)) throw RuntimeError(_M("standardMaterial: opacity lies between 0 and 100, got "), v);
    m->SetOpacity(pct / 100.0f, 0);
  }
  if (Value* v = Key(a, c, _M("diffuseMap")); v != &unsupplied && v != &undefined) {
    auto* tv = dynamic_cast<TexmapValue*>(v);
    if (!tv || !tv->Map()) throw TypeError(_M("standardMaterial: diffuseMap needs a map, got "), v);
    m->SetSubTexmap(1, tv->Map());
  }
}

void InstallMaterialMaps() {
  RegisterGlobalFunction(_M("bitmapTexture"), BitmapTextureFn);
  RegisterGlobalFunction(_M("doubleSidedMaterial"), DoubleSidedMaterialFn);
}
