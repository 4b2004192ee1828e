// Objects, modifiers, classes and interfaces as script values.
#include "scene/scene_values.h"

#include <cmath>
#include <filesystem>
#include <initializer_list>

#include "bitmap.h"
#include "hostrefloop.h"
#include "inode.h"
#include "iparamb2.h"
#include "maxapi.h"
#include "maxscript/maxwrapper/mxsobjects.h"
#include "scene/scene_paths.h"

namespace fs = std::filesystem;

namespace {

// The block and parameter a script name refers to, or null.
IParamBlock2* FindParam(Animatable* a, const MCHAR* name, ParamID& id) {
  // Blocks are searched in order and the first descriptor that knows the name wins, so a name
  // found in two blocks always means the earlier one.
  for (int b = 0; b < a->NumParamBlocks(); ++b) {
    IParamBlock2* pb = a->GetParamBlock(b);
    if (!pb) continue;
    int index = pb->GetDesc()->NameToIndex(name);
    if (index >= 0) {
      id = pb->IndextoID(index);
      return pb;
    }
  }
  return nullptr;
}

// Values are read at the current slider time. Any type not listed, floats and world units
// included, is read as a float.
Value* ParamToScript(IParamBlock2* pb, ParamID id) {
  TimeValue t = GetCOREInterface()->GetTime();
  switch (pb->GetParameterType(id)) {
    case TYPE_INT:
      return Integer::intern(pb->GetInt(id, t));
    case TYPE_BOOL:
      return pb->GetInt(id, t) ? static_cast<Value*>(&true_value) : &false_value;
    case TYPE_POINT3:
    case TYPE_RGBA:
      return new Point3Value(pb->GetPoint3(id, t));
    case TYPE_INODE: {
      INode* n = pb->GetINode(id, t);
      return n ? static_cast<Value*>(MAXNode::intern(n)) : &undefined;
    }
    case TYPE_BITMAP: {
      PBBitmap* bm = pb->GetBitmap(id, t);
      // A bitmap parameter reads back as its file name, or as undefined when none is set.
      return bm ? static_cast<Value*>(new String(bm->bi.Name())) : &undefined;
    }
    default:
      return Float::intern(pb->GetFloat(id, t));
  }
}

// A number that is not finite would flow into every engine's arithmetic and out
// as NaN vertices; the parameter is refused and keeps its value.
std::wstring ParamName(IParamBlock2* pb, ParamID id) {
  // Falls back to value when the descriptor or its internal name is missing; the result is used
  // only in error text.
  const ParamDef* def = pb->GetDesc() ? pb->GetDesc()->GetParamDef(id) : nullptr;
  return def && def->int_name ? def->int_name : L"value";
}

// Checks each component in turn, and the first non-finite one throws before anything is set; for
// example, a point (1, NaN, 0) is refused as a whole.
void RefuseNonFinite(IParamBlock2* pb, ParamID id, Value* v, std::initializer_list<float> numbers) {
  for (float x : numbers) {
    if (std::isfinite(x)) continue;
    std::wstring text = L"Parameter " + ParamName(pb, id);
    text += L" needs a finite number, got: ";
    throw RuntimeError(text.c_str(), v);
  }
}

// Each case converts the script value to the parameter's type at the current time. done holds
// SetValue's answer, so a single failure message covers the cases that break out of the switch.
void ScriptToParam(IParamBlock2* pb, ParamID id, Value* v) {
  TimeValue t = GetCOREInterface()->GetTime();
  BOOL done = FALSE;
  switch (pb->GetParameterType(id)) {
    case TYPE_INT:
      done = pb->SetValue(id, t, v->to_int());
      break;
    case TYPE_BOOL:
      done = pb->SetValue(id, t, v->to_bool() ? 1 : 0);
      break;
    case TYPE_POINT3:
    case TYPE_RGBA: {
      const Point3 p = v->to_point3();
      RefuseNonFinite(pb, id, v, {p.x, p.y, p.z});
      done = pb->SetValue(id, t, p);
      break;
    }
    case TYPE_INODE: {
      // undefined clears the parameter. A node is first checked for a dependency loop, because
      // setting it makes this block reference that node.
      INode* node = v == &undefined ? nullptr : v->to_node();
      if (node) RefuseDependencyLoop(node, pb, std::wstring(L"Parameter ") + ParamName(pb, id));
      done = pb->SetValue(id, t, node);
      // A refused node gets its own message and returns early, so it skips the generic check at
      // the end.
      if (!done) throw RuntimeError(_M("Node not accepted for parameter: "), v);
      return;
    }
    case TYPE_BITMAP: {
      if (v == &undefined) {
        done = pb->SetValue(id, t, static_cast<PBBitmap*>(nullptr));
      } else {
        // A bitmap value stands for the file it was opened from (m.bumpMap = openBitmap f).
        std::wstring file = is_bitmap(v) ? v->get_property(Name::intern(L"filename"))->to_string() : v->to_string();
        if (file.empty()) throw RuntimeError(_M("A bitmap parameter needs a bitmap with a file; save it first: "), v);
        // Found as openBitmap finds a file (the working folder, else the output folder) and
        // kept whole, so the object reads it wherever the script runs from.
        std::error_code ec;
        // Making the path absolute frees the stored name from the working folder. The error codes
        // keep a bad path from throwing a filesystem exception and leave the rejection to the
        // regular-file test.
        const fs::path found = fs::absolute(InputPath(file), ec);
        if (!fs::is_regular_file(found, ec)) throw RuntimeError(_M("No image file of that name for the bitmap parameter: "), v);
        file = utf8_to_wide(found.string());
        BitmapInfo bi(file.c_str());
        PBBitmap pbb(bi);
        done = pb->SetValue(id, t, &pbb);
      }
      break;
    }
    default: {
      // Floats and every other unlisted type go through to_float and the finite check.
      const float f = v->to_float();
      RefuseNonFinite(pb, id, v, {f});
      done = pb->SetValue(id, t, f);
    }
  }
  if (!done) throw RuntimeError(_M("Cannot set parameter to "), v);
}

// Mixin interfaces of an object: those whose descriptor's owner is the object's class.
FPInterface* FindMixinFunction(ReferenceTarget* t, const MCHAR* name, const FPFunctionDef** fn) {
  // Only mixin descriptors whose owning class descriptor has the object's class ID are considered.
  // The first one with a function of that name that the object also returns from GetInterface is
  // used.
  for (FPInterfaceDesc* d : AllInterfaceDescs()) {
    if (!(d->flags & FP_MIXIN) || !d->cd || d->cd->ClassID() != t->ClassID()) continue;
    const FPFunctionDef* f = d->FindFn(name);
    if (!f) continue;
    auto* fpi = static_cast<FPInterface*>(t->GetInterface(d->ID));
    if (!fpi) continue;
    *fn = f;
    return fpi;
  }
  return nullptr;
}

// An unlisted type gives an FPValue with only its type set.
FPValue ScriptToFP(Value* v, ParamType2 type) {
  switch (type) {
    case TYPE_INT: return FPValue::Int(v->to_int());
    case TYPE_BOOL: return FPValue::Bool(v->to_bool());
    case TYPE_FLOAT:
    case TYPE_WORLD: return FPValue::Float(v->to_float());
    case TYPE_INODE: return FPValue::Node(v->to_node());
    case TYPE_STRING:
    case TYPE_FILENAME:
    case TYPE_TSTR: return FPValue::String(v->to_string());
    default: {
      FPValue x;
      x.type = type;
      return x;
    }
  }
}

}  // namespace

Value* FPValueToScript(const FPValue& v) {
  switch (v.type) {
    case TYPE_INT: return Integer::intern(v.i);
    // A bool counts as true when either its b or its i field is set.
    case TYPE_BOOL: return v.b || v.i ? static_cast<Value*>(&true_value) : &false_value;
    case TYPE_FLOAT:
    case TYPE_WORLD: return Float::intern(v.f);
    case TYPE_STRING:
    case TYPE_FILENAME:
    case TYPE_TSTR: return new String(v.s);
    case TYPE_INODE: return v.n ? static_cast<Value*>(MAXNode::intern(v.n)) : &undefined;
    // A void result becomes ok, so a call to a function that returns nothing still yields a value.
    case TYPE_VOID: return &ok;
    default: return &undefined;
  }
}

Value* InvokePublished(FPInterface* fpi, const FPFunctionDef& fn, Value** arg_list, int count) {
  // Only positional arguments are counted and passed, and their number must match the published
  // parameter count exactly. For example, a two-parameter function called as f 1 2 key:3 gets 1
  // and 2, and the keyword pair is ignored.
  int positional = 0;
  while (positional < count && arg_list[positional] != &keyarg_marker_value) ++positional;
  if (positional != static_cast<int>(fn.params.size()))
    throw ArgCountError(fn.internal_name, static_cast<int>(fn.params.size()), positional);
  FPParams params;
  for (int i = 0; i < positional; ++i) params.params.append(ScriptToFP(arg_list[i], fn.params[static_cast<size_t>(i)].type));
  FPValue result;
  FPStatus st = fpi->Invoke(fn.ID, GetCOREInterface()->GetTime(), result, &params);
  // Any status other than OK is reported with the function's internal name.
  if (st != FPS_OK) throw RuntimeError(_M("Call failed: "), fn.internal_name);
  return FPValueToScript(result);
}

void ApplyKeywordParams(ReferenceTarget* t, Value** arg_list, int count) {
  int i = 0;
  while (i < count && arg_list[i] != &keyarg_marker_value) ++i;
  // The loop starts just past the keyword marker and walks name/value pairs; the i + 1 < count
  // test drops a trailing name without a value. With no marker, i already equals count and nothing
  // runs.
  for (++i; i + 1 < count; i += 2) {
    Name* key = arg_list[i]->to_name();
    // The creation keywords of every object are the node's, set when it is made.
    SClass_ID super = t->SuperClassID();
    bool object = super == GEOMOBJECT_CLASS_ID || super == SHAPE_CLASS_ID || super == WSM_OBJECT_CLASS_ID ||
                  super == HELPER_CLASS_ID;
    // For objects (geometry, shapes, space warp objects and helpers), name, pos and material are
    // skipped. Any other key with no matching parameter throws, so a misspelt keyword is never
    // silently ignored.
    if (object && (EqualNoCase(key->text, L"name") || EqualNoCase(key->text, L"pos") || EqualNoCase(key->text, L"material")))
      continue;
    ParamID id = -1;
    IParamBlock2* pb = FindParam(t, key->to_string(), id);
    if (!pb) throw RuntimeError(_M("Unknown parameter: "), key);
    ScriptToParam(pb, id, arg_list[i + 1]);
  }
}

void RefuseDependencyLoop(ReferenceTarget* target, ReferenceMaker* maker, const std::wstring& what) {
  // An empty text means setting the reference would close no loop.
  std::wstring loop = HostDependencyLoopText(target, maker);
  if (loop.empty()) return;
  throw RuntimeError((what + L" would close a dependency loop, left as it was: " + loop).c_str());
}

// --- RefTargValue ---

class RefTargValue::Holder : public ReferenceMaker {
 public:
  // Has one reference slot, and target changes only through SetReference.
  int NumRefs() override { return 1; }
  ReferenceTarget* GetReference(int) override { return target; }
  void SetReference(int, ReferenceTarget* r) override { target = r; }
  ReferenceTarget* target = nullptr;
};

// ReplaceReference goes through the host's reference system, which stores the target by calling
// SetReference, so the wrapper is a registered dependent and not a bare pointer.
RefTargValue::RefTargValue(ReferenceTarget* t) : holder_(new Holder()) { holder_->ReplaceReference(0, t); }

RefTargValue::~RefTargValue() {
  // References are dropped before the holder is freed, so the target no longer lists the holder as
  // a dependent.
  holder_->DeleteAllRefs();
  delete holder_;
}

ReferenceTarget* RefTargValue::target() const {
  // A null target means the reference was cleared. Every accessor below reaches the object through
  // target() and gets this error.
  if (!holder_->target) throw RuntimeError(_M("Attempt to access deleted object"));
  return holder_->target;
}

void RefTargValue::sprin1(CharStream* s) {
  if (!holder_->target) {
    s->puts(_M("<deleted>"));
    return;
  }
  MSTR name;
  holder_->target->GetClassName(name, false);
  s->printf(_M("%ls:%ls"), name.data(), name.data());
}

// Equality means the same target, so two wrappers of one modifier compare equal.
bool RefTargValue::equals(Value* other) {
  auto* o = dynamic_cast<RefTargValue*>(other);
  return o && o->holder_->target == holder_->target;
}

Value* RefTargValue::get_property(Name* prop) {
  ReferenceTarget* t = target();
  ParamID id = -1;
  // Parameter block names are tried before enabled, so a parameter named enabled would take
  // precedence.
  if (IParamBlock2* pb = FindParam(t, prop->to_string(), id)) return ParamToScript(pb, id);
  // Reading enabled is handled only for object-space modifiers.
  if (EqualNoCase(prop->text, L"enabled") && t->SuperClassID() == OSM_CLASS_ID)
    return static_cast<Modifier*>(t)->IsEnabled() ? static_cast<Value*>(&true_value) : &false_value;
  throw RuntimeError(_M("Unknown property: "), prop);
}

Value* RefTargValue::set_property(Name* prop, Value* val) {
  ReferenceTarget* t = target();
  ParamID id = -1;
  if (IParamBlock2* pb = FindParam(t, prop->to_string(), id)) {
    ScriptToParam(pb, id, val);
    return val;
  }
  if (EqualNoCase(prop->text, L"enabled") && (t->SuperClassID() == OSM_CLASS_ID || t->SuperClassID() == WSM_CLASS_ID)) {
    auto* mod = static_cast<Modifier*>(t);
    val->to_bool() ? mod->EnableMod() : mod->DisableMod();
    // Dependents are notified so the stack evaluates again with the modifier switched on or off.
    mod->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
    return val;
  }
  throw RuntimeError(_M("Unknown property: "), prop);
}

Value* RefTargValue::call_method(Name* method, Value** arg_list, int count) {
  const FPFunctionDef* fn = nullptr;
  // Methods come only from mixin interfaces owned by the target's class.
  if (FPInterface* fpi = FindMixinFunction(target(), method->to_string(), &fn))
    return InvokePublished(fpi, *fn, arg_list, count);
  throw RuntimeError(_M("Unknown method: "), method);
}

// --- ClassValue ---

Value* ClassValue::apply(Value** arg_list, int count) { return make_(this, arg_list, count); }

// --- InterfaceValue ---

void InterfaceValue::sprin1(CharStream* s) {
  FPInterfaceDesc* d = fpi_->GetDesc();
  s->printf(_M("<Interface:%ls>"), d && d->internal_name ? d->internal_name : _M("?"));
}

Value* InterfaceValue::get_property(Name* prop) {
  FPInterfaceDesc* d = fpi_->GetDesc();
  const FPPropDef* p = d ? d->FindProp(prop->to_string()) : nullptr;
  // A property with no getter counts as unknown.
  if (!p || p->getter_ID == FP_NO_FUNCTION) throw RuntimeError(_M("Unknown property: "), prop);
  FPValue result;
  if (fpi_->Invoke(p->getter_ID, GetCOREInterface()->GetTime(), result, nullptr) != FPS_OK)
    throw RuntimeError(_M("Cannot read property: "), prop);
  return FPValueToScript(result);
}

Value* InterfaceValue::set_property(Name* prop, Value* val) {
  FPInterfaceDesc* d = fpi_->GetDesc();
  const FPPropDef* p = d ? d->FindProp(prop->to_string()) : nullptr;
  if (!p || p->setter_ID == FP_NO_FUNCTION) throw RuntimeError(_M("Unknown or read-only property: "), prop);
  // The setter receives a single parameter, converted by the property's declared type.
  FPParams params({ScriptToFP(val, p->prop_type)});
  FPValue ignored;
  if (fpi_->Invoke(p->setter_ID, GetCOREInterface()->GetTime(), ignored, &params) != FPS_OK)
    throw RuntimeError(_M("Cannot set property: "), prop);
  return val;
}

Value* InterfaceValue::call_method(Name* method, Value** arg_list, int count) {
  FPInterfaceDesc* d = fpi_->GetDesc();
  // A missing descriptor is reported the same way as a missing function.
  const FPFunctionDef* fn = d ? d->FindFn(method->to_string()) : nullptr;
  if (!fn) throw RuntimeError(_M("Unknown method: "), method);
  return InvokePublished(fpi_, *fn, arg_list, count);
}
