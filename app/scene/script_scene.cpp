// What scripts written for the host reach for beyond creating things: file
// functions' positional flags, the scene collections, modifiers by name, the
// modify panel, classes as values, property queries, stack collapsing, the
// Escape key and the basic polyop / meshop calls.
#include <algorithm>
#include <cwctype>
#include <map>
#include <vector>

#include "hold.h"
#include "inode.h"
#include "iparamb2.h"
#include "maxapi.h"
#include "maxscript/maxscript.h"
#include "maxscript/maxwrapper/mxsobjects.h"
#include "modstack.h"
#include "plugapi.h"
#include "polyobj.h"
#include "scene/node_set.h"
#include "scene/primitive_settings.h"
#include "scene/scene_functions.h"
#include "scene/scene_values.h"
#include "splshape.h"
#include "triobj.h"
#include "win/process.h"

namespace {

// Everything below reads and writes at the current slider time.
TimeValue Now() { return GetCOREInterface()->GetTime(); }

bool Same(const std::wstring& a, const wchar_t* b) { return same_name(a.c_str(), b); }

// Counts the arguments before any keyword marker.
int PositionalCount(Value** a, int c) { return _count_with_keys(a, c); }

// --- positional flags: exportFile f #noPrompt selectedOnly:true using:K_SuExport ---

// Calls the function registered under name before this file wrapped it.
struct Wrapped {
  // The global's name, used in error text and to recognise exportFile.
  std::wstring name;
  // The function that was registered before wrapping, made heap static so it outlives the global
  // being replaced.
  Value* original;
};

// Takes the flags out of the positional arguments; what is left goes to the
// original function. Unknown flags are an error rather than a file name.
std::vector<Value*> WithoutFlags(const std::wstring& fn, Value** a, int c, bool* select) {
  // Only names after the first argument count as flags, so a name given as the file itself is
  // kept. For example, exportFile f #noPrompt #select passes just f and sets select.
  std::vector<Value*> kept;
  int positional = PositionalCount(a, c);
  for (int i = 0; i < positional; ++i) {
    if (is_name(a[i]) && i > 0) {
      const std::wstring& flag = static_cast<Name*>(a[i])->text;
      if (Same(flag, L"noPrompt") || Same(flag, L"quiet")) continue;  // bvnhost never asks
      if (Same(flag, L"select")) {
        *select = true;
        continue;
      }
      throw RuntimeError((fn + L": unknown flag ").c_str(), a[i]);
    }
    kept.push_back(a[i]);
  }
  // The keyword marker and its pairs are copied through unchanged.
  for (int i = positional; i < c; ++i) kept.push_back(a[i]);
  return kept;
}

// Only node elements of an array result are taken. The first call passes clear as 1 with no node
// and each node is then added with clear 0, so the selection ends up as the result's nodes; a
// result that is not an array adds none.
void SelectResult(Value* result) {
  std::vector<INode*> nodes;
  if (is_array(result)) {
    auto* arr = static_cast<Array*>(result);
    for (int i = 0; i < arr->size; ++i)
      if (is_node(arr->data[i])) nodes.push_back(arr->data[i]->to_node());
  }
  Interface* ip = GetCOREInterface();
  ip->SelectNode(nullptr, 1);
  for (INode* n : nodes) ip->SelectNode(n, 0);
}

// selectedOnly:true: the nodes not selected are hidden while the exporter runs,
// which skips hidden nodes, and shown again however it ends.
Value* ExportSelectedOnly(Value* original, std::vector<Value*>& args) {
  // Only unselected nodes that are visible get hidden, so nodes that were already hidden stay
  // hidden afterwards.
  std::vector<INode*> hidden;
  for (INode* n : HostSceneNodes())
    if (!n->Selected() && !n->IsHidden()) {
      n->Hide(TRUE);
      hidden.push_back(n);
    }
  // The guard's destructor shows the nodes again when apply returns and also when it throws.
  struct Show {
    std::vector<INode*>& nodes;
    ~Show() {
      for (INode* n : nodes) n->Hide(FALSE);
    }
  } show{hidden};
  return original->apply(args.data(), static_cast<int>(args.size()));
}

Value* CallWithoutFlags(const Wrapped& w, Value** a, int c) {
  bool select = false;
  std::vector<Value*> args = WithoutFlags(w.name, a, c, &select);
  // Read from the caller's arguments, because the kept list still holds the keyword pairs.
  Value* selected_only = _get_key_arg(a, c, Name::intern(L"selectedOnly"));
  // The library's exporters take the selection through their export options instead.
  bool exporterSelects = w.name == L"exportFile" && IsLibraryExport(args.data(), static_cast<int>(args.size()));
  Value* result;
  if (!is_unsupplied(selected_only) && !exporterSelects) {
    // The keyword is ours: the original need not know it.
    std::vector<Value*> rest;
    // The arguments are rebuilt as the positionals, then a marker and the other pairs only if any
    // remain. For example, exportFile f selectedOnly:true using:X becomes f, marker, using:, X.
    int positional = _count_with_keys(args.data(), static_cast<int>(args.size()));
    rest.assign(args.begin(), args.begin() + positional);
    std::vector<Value*> keys;
    for (size_t i = static_cast<size_t>(positional) + 1; i + 1 < args.size(); i += 2)
      if (!Same(static_cast<Name*>(args[i])->text, L"selectedOnly")) {
        keys.push_back(args[i]);
        keys.push_back(args[i + 1]);
      }
    if (!keys.empty()) {
      rest.push_back(&keyarg_marker_value);
      rest.insert(rest.end(), keys.begin(), keys.end());
    }
    // selectedOnly:false still strips the keyword and exports the whole scene.
    result = selected_only->to_bool() ? ExportSelectedOnly(w.original, rest)
                                      : w.original->apply(rest.data(), static_cast<int>(rest.size()));
  } else {
    result = w.original->apply(args.data(), static_cast<int>(args.size()));
  }
  // #select acts after the original returns, on whatever it returned.
  if (select) SelectResult(result);
  return result;
}

void WrapFileFunction(const MCHAR* name) {
  Value* original = FindGlobal(name);
  // A name with no function behind it is left as it is, so the wrapper never holds a missing
  // original.
  if (!original || !original->is_function()) return;
  original->make_heap_static();
  Wrapped w{name, original};
  // The lambda captures the Wrapped by value, so each registered global carries its own name and
  // original.
  RegisterGlobalFunction(name, [w](Value** a, int c) { return CallWithoutFlags(w, a, c); });
}

// --- collections ---

Value* Collect(bool (*keep)(INode*)) {
  // Each access builds a fresh set from the scene as it stands at that moment.
  auto* arr = new NodeSetValue();
  for (INode* n : HostSceneNodes())
    if (keep(n)) arr->append(MAXNode::intern(n));
  return arr;
}

SClass_ID WorldSuperClass(INode* n) {
  // Nodes are classified by their evaluated world-state object, not their base object. A node
  // whose evaluation yields nothing gets super class 0 and falls into none of the class
  // collections.
  Object* obj = n->EvalWorldState(Now()).obj;
  return obj ? obj->SuperClassID() : 0;
}

// --- modifiers by name ---

std::wstring ModifierName(ReferenceTarget* t) {
  MSTR name;
  t->GetClassName(name, false);
  return name.data();
}

// A node's modifiers, top of the stack first, found by index, name or string.
class ModifierArray : public Array {
 public:
  // A name or string looks up the class name, first match from the top, and a miss gives undefined
  // rather than an error. For example, modifiers[#Bend] finds the topmost Bend. Numbers use normal
  // array indexing.
  Value* get_index(Value* index) override {
    if (is_name(index) || is_string(index)) {
      std::wstring wanted = index->to_string();
      for (int i = 0; i < size; ++i) {
        auto* m = dynamic_cast<RefTargValue*>(data[i]);
        if (m && Same(ModifierName(m->target()), wanted.c_str())) return m;
      }
      return &undefined;
    }
    return Array::get_index(index);
  }
};

// The node property hooks that were in place before installing. The hooks below fall through to
// them for everything they do not handle.
property_get_hook g_node_get = nullptr;
property_set_hook g_node_set = nullptr;

// --- interpolation of shapes: steps, optimize, adaptive ---

BezierShape* ShapeOfNode(Value* self) {
  // Only a SplineShape base object has interpolation settings here; anything else returns null, so
  // the caller falls through to the previous hook.
  Object* obj = self->to_node()->GetObjectRef();
  Object* base = obj ? obj->FindBaseObject() : nullptr;
  if (!base || base->ClassID() != splineShapeClassID) return nullptr;
  return &static_cast<SplineShape*>(base)->shape;
}

bool IsShapeSetting(const std::wstring& p) { return Same(p, L"steps") || Same(p, L"optimize") || Same(p, L"adaptive"); }

Value* NodeGetWithNamedModifiers(Value* self, Name* prop) {
  // Primitive sizes are tried first, then spline settings, then the previous hook.
  if (Value* size = GetPrimitiveSize(self->to_node(), prop->text)) return size;
  if (IsShapeSetting(prop->text))
    if (BezierShape* shape = ShapeOfNode(self)) {
      if (Same(prop->text, L"steps")) return Integer::intern(shape->steps);
      return bool_result(Same(prop->text, L"optimize") ? shape->optimize : shape->adaptive);
    }
  Value* v = g_node_get(self, prop);
  // Only the modifiers property is rewrapped, its elements copied in order into a ModifierArray so
  // names can index it.
  if (!Same(prop->text, L"modifiers") || !is_array(v)) return v;
  auto* named = new ModifierArray();
  auto* arr = static_cast<Array*>(v);
  for (int i = 0; i < arr->size; ++i) named->append(arr->data[i]);
  return named;
}

// The host's range for a shape's steps.
constexpr int kMaxShapeSteps = 100;

Value* NodeSetShapeSettings(Value* self, Name* prop, Value* val) {
  // A true return from SetPrimitiveSize means the property was handled.
  if (SetPrimitiveSize(self->to_node(), prop->text, val)) return val;
  BezierShape* shape = IsShapeSetting(prop->text) ? ShapeOfNode(self) : nullptr;
  if (!shape) return g_node_set(self, prop, val);
  if (Same(prop->text, L"steps")) {
    // Reading as 64 bits keeps a large value from wrapping before the range check, so 4294967301
    // is refused instead of being taken as 5.
    int64_t steps = val->to_int64();
    if (steps < 0 || steps > kMaxShapeSteps) throw RuntimeError(L"steps must be 0 to 100, got: ", val);
    shape->steps = static_cast<int>(steps);
  } else if (Same(prop->text, L"optimize")) {
    shape->optimize = val->to_bool();
  } else {
    shape->adaptive = val->to_bool();
  }
  INode* node = self->to_node();
  // The base object is notified and the world state invalidated, so the next evaluation
  // interpolates the shape with the new settings.
  node->GetObjectRef()->FindBaseObject()->NotifyDependents(FOREVER, PART_GEOM | PART_TOPO, REFMSG_CHANGE);
  node->InvalidateWS();
  return val;
}

// --- the modify panel ---

class ModPanelValue : public Value {
 public:
  void sprin1(CharStream* s) override { s->puts(L"<Interface:modPanel>"); }
  Value* call_method(Name* method, Value** a, int c) override {
    const std::wstring& m = method->text;
    if (Same(m, L"addModToSelection")) {
      if (PositionalCount(a, c) != 1) throw ArgCountError(L"modPanel.addModToSelection", 1, PositionalCount(a, c));
      auto* mod = dynamic_cast<RefTargValue*>(a[0]);
      if (!mod || (mod->target()->SuperClassID() != OSM_CLASS_ID && mod->target()->SuperClassID() != WSM_CLASS_ID))
        throw TypeError(L"modPanel.addModToSelection needs a modifier", a[0]);
      Interface* ip = GetCOREInterface();
      if (ip->GetSelNodeCount() == 0) throw RuntimeError(L"modPanel.addModToSelection: nothing is selected");
      // A modifier that would close a loop on any selected node goes on none of them.
      for (int i = 0; i < ip->GetSelNodeCount(); ++i)
        RefuseDependencyLoop(mod->target(), ModifierHolderOf(ip->GetSelNode(i)), L"modPanel.addModToSelection");
      // Every selected node gets the same modifier instance, and that modifier then becomes the
      // current object.
      for (int i = 0; i < ip->GetSelNodeCount(); ++i) {
        INode* n = ip->GetSelNode(i);
        GetOrCreateDerivedObject(n)->AddModifier(static_cast<Modifier*>(mod->target()), Now());
        n->InvalidateWS();
      }
      current_ = a[0];
      return &ok;
    }
    if (Same(m, L"getCurrentObject")) {
      // An object given through addModToSelection or setCurrentObject wins. Otherwise, with
      // exactly one selected node, the answer is its top modifier, else its base object; any other
      // selection count gives undefined.
      if (current_) return current_;
      Interface* ip = GetCOREInterface();
      if (ip->GetSelNodeCount() != 1) return &undefined;
      Value* mods = MAXNode::intern(ip->GetSelNode(0))->get_property(Name::intern(L"modifiers"));
      auto* arr = static_cast<Array*>(mods);
      if (arr->size > 0) return arr->data[0];
      Value* base = MAXNode::intern(ip->GetSelNode(0))->get_property(Name::intern(L"baseObject"));
      return base;
    }
    if (Same(m, L"setCurrentObject")) {
      if (PositionalCount(a, c) != 1) throw ArgCountError(L"modPanel.setCurrentObject", 1, PositionalCount(a, c));
      current_ = a[0];
      OpenInModifyPanel(a[0]);
      return &ok;
    }
    throw RuntimeError(L"modPanel has no function ", method);
  }
  // The remembered value is reported to the collector so it is not freed while the panel still
  // holds it.
  void gc_trace(std::vector<Value*>& children) override {
    if (current_) children.push_back(current_);
  }
  // Selecting anything else forgets the current object, as the panel would.
  void Forget() { current_ = nullptr; }

 private:
  Value* current_ = nullptr;
};

// --- classes as values ---

Value* NotCreatable(ClassValue* cls, Value**, int) {
  // The factory of host classes that have no creating function behind them.
  throw RuntimeError(L"This class cannot be created by a script here: ", cls);
}

// Classes the host defines itself, known by name so scripts can compare with them.
const wchar_t* const kHostClasses[] = {L"Editable_Poly", L"Editable_mesh", L"SplineShape", L"Object",
                                       L"GeometryClass", L"shape", L"modifier", L"material",
                                       L"SpacewarpModifier", L"SpacewarpObject", L"SceneExport",
                                       L"node", L"MAXWrapper", L"Multimaterial", L"Standardmaterial",
                                       L"Box", L"Plane", L"Cylinder", L"Sphere"};

// Host classes whose name was a creating function before (SplineShape): the class
// value creates through that function.
std::map<std::wstring, Value*>& Constructors() {
  // Keys are lower-cased names, so lookup through lower_text ignores case.
  static std::map<std::wstring, Value*> made;
  return made;
}

Value* CreateThroughFunction(ClassValue* cls, Value** a, int c) {
  auto found = Constructors().find(lower_text(cls->name()));
  if (found == Constructors().end()) return NotCreatable(cls, a, c);
  return found->second->apply(a, c);
}

// An existing function becomes the class's constructor and the global is replaced by a class value
// that calls it. An existing ClassValue is left alone, so a second install does not wrap it again.
void RegisterHostClass(const wchar_t* name) {
  Value* existing = FindGlobal(name);
  if (existing && !existing->is_function()) return;  // a value of the same name is someone else's
  if (existing && dynamic_cast<ClassValue*>(existing)) return;
  if (existing) Constructors()[lower_text(name)] = existing->make_heap_static();
  RegisterGlobalValue(name, new ClassValue(name, nullptr, existing ? CreateThroughFunction : NotCreatable));
}

Value* HostClass(const std::wstring& name) {
  Value* v = FindGlobal(name.c_str());
  // A name with no global stays a name.
  return v ? v : Name::intern(name);
}

// The class value of what classOf gave as a name before (Editable_Poly), and the
// library's own class values for its objects and modifiers.
Value* ClassValueOf(Value* v, Value* as_name) {
  // A wrapped target matches a class descriptor by both class ID and super class ID. A node tries
  // its world-state object first and then its base object, and the first descriptor with an
  // internal name that is also a global wins.
  if (auto* r = dynamic_cast<RefTargValue*>(v)) {
    ReferenceTarget* t = r->target();
    for (ClassDesc* cd : HostClassDescs())
      if (cd->ClassID() == t->ClassID() && cd->SuperClassID() == t->SuperClassID() && cd->InternalName())
        if (Value* cls = FindGlobal(cd->InternalName())) return cls;
  }
  if (is_node(v)) {
    Object* obj = v->to_node()->EvalWorldState(Now()).obj;
    Object* base = v->to_node()->GetObjectRef() ? v->to_node()->GetObjectRef()->FindBaseObject() : nullptr;
    for (Object* o : {obj, base}) {
      if (!o) continue;
      for (ClassDesc* cd : HostClassDescs())
        if (cd->ClassID() == o->ClassID() && cd->InternalName())
          if (Value* cls = FindGlobal(cd->InternalName())) return cls;
    }
  }
  // The plain name from the original classOf is mapped through HostClass only when no class value
  // was found above.
  if (is_name(as_name)) return HostClass(static_cast<Name*>(as_name)->text);
  return as_name;
}

Value* g_class_of = nullptr;
Value* g_super_class_of = nullptr;

Value* ClassOfFn(Value** a, int c) {
  // The original classOf still runs first, so its argument checks apply and its answer is the
  // fallback.
  Value* plain = g_class_of->apply(a, c);
  return ClassValueOf(a[0], plain);
}

Value* SuperClassOfFn(Value** a, int c) {
  Value* plain = g_super_class_of->apply(a, c);
  if (is_name(plain)) return HostClass(static_cast<Name*>(plain)->text);
  return plain;
}

// Identity or equals is enough. Otherwise exactly one side must be a name and the other a value
// whose printed form matches it; for example, #Box matches the Box class value, which prints Box.
// Two names never match this way.
bool SameClass(Value* a, Value* b) {
  if (a == b || a->equals(b)) return true;
  auto text = [](Value* v) { return is_name(v) ? std::wstring(v->to_string()) : sprin1_string(v); };
  return is_name(a) != is_name(b) && same_name(text(a).c_str(), text(b).c_str());
}

Value* IsKindOfFn(Value** a, int c) {
  // Exactly two arguments in total, so keyword arguments are not accepted.
  if (c != 2) throw ArgCountError(L"isKindOf", 2, c);
  Value* one[] = {a[0]};
  if (SameClass(ClassOfFn(one, 1), a[1])) return &true_value;
  Value* super = SuperClassOfFn(one, 1);
  if (SameClass(super, a[1])) return &true_value;
  // A class value (K_Array, Box) is a kind of itself and its superclass.
  return bool_result(SameClass(a[0], a[1]));
}

// --- properties ---

std::vector<std::wstring> ParamNames(ReferenceTarget* t) {
  // Collects every named parameter of every block, in order; a name that appears in two blocks is
  // listed twice.
  std::vector<std::wstring> names;
  for (int b = 0; b < t->NumParamBlocks(); ++b) {
    IParamBlock2* pb = t->GetParamBlock(b);
    if (!pb || !pb->GetDesc()) continue;
    ParamBlockDesc2* d = pb->GetDesc();
    for (int i = 0; i < d->Count(); ++i)
      if (d->GetParamDefByIndex(i).int_name) names.push_back(d->GetParamDefByIndex(i).int_name);
  }
  return names;
}

// Fixed node properties, listed before the primitive size names and the base object's parameters.
const wchar_t* const kNodeProperties[] = {L"name",     L"pos",        L"rotation", L"scale",    L"transform",
                                          L"pivot",    L"parent",     L"children", L"modifiers", L"baseObject",
                                          L"layer",    L"material",   L"isHidden", L"min",      L"max",
                                          L"center",   L"numVerts",   L"numFaces"};

std::vector<std::wstring> PropNames(Value* v) {
  std::vector<std::wstring> names;
  ReferenceTarget* t = nullptr;
  if (is_node(v)) {
    names.assign(std::begin(kNodeProperties), std::end(kNodeProperties));
    Object* base = v->to_node()->GetObjectRef() ? v->to_node()->GetObjectRef()->FindBaseObject() : nullptr;
    t = base;
    for (const std::wstring& n : PrimitiveSizeNames(v->to_node())) names.push_back(n);
  } else if (auto* r = dynamic_cast<RefTargValue*>(v)) {
    t = r->target();
  } else if (is_point3(v)) {
    // A point offers only its three components.
    names = {L"x", L"y", L"z"};
  }
  if (t)
    for (const std::wstring& n : ParamNames(t)) names.push_back(n);
  return names;
}

Value* GetPropNamesFn(Value** a, int c) {
  if (PositionalCount(a, c) != 1) throw ArgCountError(L"getPropNames", 1, PositionalCount(a, c));
  auto* arr = new Array();
  for (const std::wstring& n : PropNames(a[0])) arr->append(Name::intern(n));
  return arr;
}

Value* ShowPropertiesFn(CharStream* out, Value** a, int c) {
  if (PositionalCount(a, c) != 1) throw ArgCountError(L"showProperties", 1, PositionalCount(a, c));
  // A property whose read throws is still printed, without a type, because the script error is
  // swallowed.
  for (const std::wstring& n : PropNames(a[0])) {
    out->puts(L"  .");
    out->puts(n.c_str());
    try {
      Value* v = a[0]->get_property(Name::intern(n));
      out->puts(L" : ");
      out->puts(v->tag()->name());
    } catch (const MAXScriptException&) {
    }
    out->puts(L"\n");
  }
  return &true_value;
}

// True whenever get_property does not throw; any script error counts as no such property.
Value* HasPropertyFn(Value** a, int c) {
  if (c != 2) throw ArgCountError(L"hasProperty", 2, c);
  std::wstring wanted = a[1]->to_string();
  try {
    a[0]->get_property(Name::intern(wanted));
    return &true_value;
  } catch (const MAXScriptException&) {
    return &false_value;
  }
}

Value* GetPropertyFn(Value** a, int c) {
  if (c != 2) throw ArgCountError(L"getProperty", 2, c);
  return a[0]->get_property(Name::intern(a[1]->to_string()));
}

Value* SetPropertyFn(Value** a, int c) {
  if (c != 3) throw ArgCountError(L"setProperty", 3, c);
  a[0]->set_property(Name::intern(a[1]->to_string()), a[2]);
  return a[2];
}

// --- stack collapsing ---

// The node's world-space result as a new object of the wanted class, replacing
// its object and modifiers (one undo record: the host's collapse is undone as one).
Value* Collapse(Value** a, int c, Class_ID wanted, const wchar_t* fn) {
  if (PositionalCount(a, c) != 1) throw ArgCountError(fn, 1, PositionalCount(a, c));
  std::vector<INode*> nodes;
  if (is_array(a[0])) {
    auto* arr = static_cast<Array*>(a[0]);
    for (int i = 0; i < arr->size; ++i) nodes.push_back(arr->data[i]->to_node());
  } else {
    nodes.push_back(a[0]->to_node());
  }
  for (INode* node : nodes) {
    Object* result = node->EvalWorldState(Now()).obj;
    if (!result) continue;
    // Class_ID(0, 0) means keeping the result's own class, which is how collapseStack collapses
    // without converting.
    Class_ID target = wanted == Class_ID(0, 0) ? result->ClassID() : wanted;
    if (!result->CanConvertToType(target))
      throw RuntimeError((std::wstring(fn) + L": cannot convert ").c_str(), MAXNode::intern(node));
    // The conversion may be the evaluated object itself or a new one. The clone gives the node an
    // object of its own, and only a newly made conversion is offered for auto-deletion.
    Object* converted = result->ConvertToType(Now(), target);
    RemapDir& remap = NewDefaultRemapDir();
    auto* copy = static_cast<Object*>(converted->Clone(remap));
    remap.DeleteThis();
    if (converted != result) converted->MaybeAutoDelete();
    // A null result from stripping the primitive sizes is an error for this node; nodes already
    // processed stay collapsed.
    copy = WithoutPrimitiveSizes(copy);
    if (!copy) throw RuntimeError((std::wstring(fn) + L": cannot copy the result of ").c_str(), MAXNode::intern(node));
    // Setting the object reference replaces the base object and its modifiers in one step.
    node->SetObjectRef(copy);
    node->InvalidateWS();
  }
  // Nodes whose evaluation yielded nothing are skipped silently. The array given is returned as it
  // is, otherwise the single node.
  return is_array(a[0]) ? a[0] : MAXNode::intern(nodes[0]);
}

// --- keyboard.escPressed: a script stands in for Escape held down ---

class KeyboardValue : public Value {
 public:
  void sprin1(CharStream* s) override { s->puts(L"<Interface:keyboard>"); }
  Value* get_property(Name* prop) override {
    // Reads the live key state, and any nonzero state counts as pressed.
    if (Same(prop->text, L"escPressed")) return bool_result(GetAsyncKeyState(VK_ESCAPE) != 0);
    if (Same(prop->text, L"controlPressed")) return bool_result(GetAsyncKeyState(VK_CONTROL) != 0);
    if (Same(prop->text, L"shiftPressed")) return bool_result(GetAsyncKeyState(VK_SHIFT) != 0);
    return Value::get_property(prop);
  }
  Value* set_property(Name* prop, Value* val) override {
    // A write goes through HostSetKeyDown, so a later read sees the key as held or released;
    // unknown names fall back to the base Value behaviour.
    if (Same(prop->text, L"escPressed")) HostSetKeyDown(VK_ESCAPE, val->to_bool() != FALSE);
    else if (Same(prop->text, L"controlPressed")) HostSetKeyDown(VK_CONTROL, val->to_bool() != FALSE);
    else if (Same(prop->text, L"shiftPressed")) HostSetKeyDown(VK_SHIFT, val->to_bool() != FALSE);
    else return Value::set_property(prop, val);
    return val;
  }
};

// --- polyop / meshop basics ---

Object* BaseObjectOf(Value* v, Class_ID wanted, const wchar_t* op) {
  INode* node = v->to_node();
  Object* obj = node->GetObjectRef();
  Object* base = obj ? obj->FindBaseObject() : nullptr;
  // The base object must be exactly the wanted class, found beneath any modifiers, so a primitive
  // is refused until it has been converted.
  if (!base || base->ClassID() != wanted)
    throw RuntimeError((std::wstring(op) + L" needs an " +
                        (wanted == polyObjectClassID ? L"Editable_Poly" : L"Editable_mesh") + L", got ").c_str(), v);
  return base;
}

MNMesh& PolyOf(Value* v) { return static_cast<PolyObject*>(BaseObjectOf(v, polyObjectClassID, L"polyop"))->mm; }
Mesh& MeshOf(Value* v) { return static_cast<TriObject*>(BaseObjectOf(v, triObjectClassID, L"meshop"))->mesh; }

// Notifies geometry and topology changes and invalidates the world state, so later reads and
// renders see the edit.
void Changed(Value* node) {
  INode* n = node->to_node();
  n->GetObjectRef()->FindBaseObject()->NotifyDependents(FOREVER, PART_GEOM | PART_TOPO, REFMSG_CHANGE);
  n->InvalidateWS();
}

// Script indices start at 1, so i in 1..count maps to i - 1. For example, 1 gives 0, while 0 and
// count + 1 throw.
int Index(Value* v, int count, const wchar_t* what) {
  int64_t i = v->to_int64();
  if (i < 1 || i > count) throw RuntimeError((std::wstring(what) + L" index out of range: ").c_str(), v);
  return static_cast<int>(i - 1);
}

void NeedCount(const wchar_t* fn, int c, int wanted) {
  if (c != wanted) throw ArgCountError(fn, wanted, c);
}

Value* PolyGetNumVerts(Value** a, int c) {
  NeedCount(L"polyop.getNumVerts", c, 1);
  return Integer::intern(PolyOf(a[0]).numv);
}
Value* PolyGetVert(Value** a, int c) {
  NeedCount(L"polyop.getVert", c, 2);
  MNMesh& mm = PolyOf(a[0]);
  int v = Index(a[1], mm.numv, L"Vertex");
  // The local vertex position times the object transform gives world space.
  return new Point3Value(mm.P(v) * a[0]->to_node()->GetObjectTM(Now()));
}
Value* PolySetVert(Value** a, int c) {
  NeedCount(L"polyop.setVert", c, 3);
  MNMesh& mm = PolyOf(a[0]);
  int v = Index(a[1], mm.numv, L"Vertex");
  Point3 p = a[2]->to_point3();
  if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
    throw RuntimeError(L"polyop.setVert needs a finite point, got: ", a[2]);
  // The inverse object transform brings a world point back into object space, the reverse of
  // getVert.
  mm.V(v)->p = p * Inverse(a[0]->to_node()->GetObjectTM(Now()));
  mm.InvalidateGeomCache();
  Changed(a[0]);
  return &ok;
}
Value* PolyGetFaceCenter(Value** a, int c) {
  NeedCount(L"polyop.getFaceCenter", c, 2);
  MNMesh& mm = PolyOf(a[0]);
  int f = Index(a[1], mm.numf, L"Face");
  // Dead faces still count in numf but are refused as if absent.
  if (mm.F(f)->GetFlag(MN_DEAD)) throw RuntimeError(L"Face index out of range: ", a[1]);
  Point3 sum(0, 0, 0);
  int deg = mm.F(f)->deg;
  for (int k = 0; k < deg; ++k) sum += mm.P(mm.F(f)->vtx[k]);
  // The mean of the face's vertices, in world space; a face of degree zero leaves the sum at the
  // origin before transforming.
  return new Point3Value((deg ? sum / static_cast<float>(deg) : sum) * a[0]->to_node()->GetObjectTM(Now()));
}
// Faces as an index, an array or a bit array (from 1).
std::vector<int> FaceIndices(Value* faces, int count) {
  std::vector<int> list;
  if (is_array(faces)) {
    auto* arr = static_cast<Array*>(faces);
    for (int i = 0; i < arr->size; ++i) list.push_back(Index(arr->data[i], count, L"Face"));
  } else if (is_bitarray(faces)) {
    // Bit i stands for face i + 1 and is checked again through Index, so set bits past the face
    // count throw.
    BitArray& bits = faces->to_bitarray();
    for (int i = 0; i < bits.GetSize(); ++i)
      if (bits[i]) list.push_back(Index(Integer::intern(i + 1), count, L"Face"));
  } else {
    list.push_back(Index(faces, count, L"Face"));
  }
  return list;
}
Value* PolyDeleteFaces(Value** a, int c) {
  if (PositionalCount(a, c) != 2) throw ArgCountError(L"polyop.deleteFaces", 2, PositionalCount(a, c));
  MNMesh& mm = PolyOf(a[0]);
  // All faces are marked first and removed in one pass, so every given index refers to the mesh
  // before deletion, and repeated indices are harmless.
  for (int f : FaceIndices(a[1], mm.numf)) mm.F(f)->SetFlag(MN_DEAD);
  mm.CollapseDeadStructs();
  mm.InvalidateTopoCache();
  Changed(a[0]);
  return &ok;
}

Value* MeshGetNumFaces(Value** a, int c) {
  NeedCount(L"meshop.getNumFaces", c, 1);
  return Integer::intern(MeshOf(a[0]).getNumFaces());
}
Value* MeshGetNumVerts(Value** a, int c) {
  NeedCount(L"meshop.getNumVerts", c, 1);
  return Integer::intern(MeshOf(a[0]).getNumVerts());
}
Value* MeshGetVert(Value** a, int c) {
  NeedCount(L"meshop.getVert", c, 2);
  Mesh& m = MeshOf(a[0]);
  return new Point3Value(m.verts[Index(a[1], m.getNumVerts(), L"Vertex")] * a[0]->to_node()->GetObjectTM(Now()));
}
Value* MeshSetVert(Value** a, int c) {
  NeedCount(L"meshop.setVert", c, 3);
  Mesh& m = MeshOf(a[0]);
  int v = Index(a[1], m.getNumVerts(), L"Vertex");
  Point3 p = a[2]->to_point3();
  if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
    throw RuntimeError(L"meshop.setVert needs a finite point, got: ", a[2]);
  m.verts[v] = p * Inverse(a[0]->to_node()->GetObjectTM(Now()));
  m.InvalidateGeomCache();
  Changed(a[0]);
  return &ok;
}
Value* MeshGetFaceCenter(Value** a, int c) {
  NeedCount(L"meshop.getFaceCenter", c, 2);
  Mesh& m = MeshOf(a[0]);
  int f = Index(a[1], m.getNumFaces(), L"Face");
  Point3 sum(0, 0, 0);
  // Mesh faces are triangles, so the centre is the average of three vertices.
  for (int k = 0; k < 3; ++k) sum += m.verts[m.faces[f].v[k]];
  return new Point3Value(sum / 3.0f * a[0]->to_node()->GetObjectTM(Now()));
}
Value* MeshDeleteFaces(Value** a, int c) {
  if (PositionalCount(a, c) != 2) throw ArgCountError(L"meshop.deleteFaces", 2, PositionalCount(a, c));
  Mesh& m = MeshOf(a[0]);
  // A bit array collects the faces so that the indices, as with polyop, all refer to the mesh
  // before deletion.
  BitArray doomed(m.getNumFaces());
  for (int f : FaceIndices(a[1], m.getNumFaces())) doomed.Set(f);
  m.DeleteFaceSet(doomed);
  Changed(a[0]);
  return &ok;
}

// Each binds a function under the polyop or meshop struct name.
Primitive poly_get_num_verts(L"getNumVerts", L"polyop", PolyGetNumVerts);
Primitive poly_get_vert(L"getVert", L"polyop", PolyGetVert);
Primitive poly_set_vert(L"setVert", L"polyop", PolySetVert);
Primitive poly_get_face_center(L"getFaceCenter", L"polyop", PolyGetFaceCenter);
Primitive poly_delete_faces(L"deleteFaces", L"polyop", PolyDeleteFaces);
Primitive mesh_get_num_faces(L"getNumFaces", L"meshop", MeshGetNumFaces);
Primitive mesh_get_num_verts(L"getNumVerts", L"meshop", MeshGetNumVerts);
Primitive mesh_get_vert(L"getVert", L"meshop", MeshGetVert);
Primitive mesh_set_vert(L"setVert", L"meshop", MeshSetVert);
Primitive mesh_get_face_center(L"getFaceCenter", L"meshop", MeshGetFaceCenter);
Primitive mesh_delete_faces(L"deleteFaces", L"meshop", MeshDeleteFaces);

}  // namespace

void InstallScriptScene(CharStream* out) {
  // The file functions are wrapped first, and any not registered yet are left unwrapped.
  for (const MCHAR* fn : {L"exportFile", L"importFile", L"resetMaxFile", L"saveMaxFile", L"loadMaxFile",
                          L"holdMaxFile", L"fetchMaxFile", L"mergeMaxFile"})
    WrapFileFunction(fn);

  RegisterGlobalAccessor(L"objects", [] { return Collect([](INode*) { return true; }); });
  RegisterGlobalAccessor(L"geometry", [] {
    return Collect([](INode* n) { return WorldSuperClass(n) == GEOMOBJECT_CLASS_ID; });
  });
  RegisterGlobalAccessor(L"shapes", [] { return Collect([](INode* n) { return WorldSuperClass(n) == SHAPE_CLASS_ID; }); });
  RegisterGlobalAccessor(L"helpers", [] { return Collect([](INode* n) { return WorldSuperClass(n) == HELPER_CLASS_ID; }); });
  RegisterGlobalAccessor(L"selection", [] { return Collect([](INode* n) { return n->Selected() != FALSE; }); });

  // The check keeps a second install from saving its own hooks as the previous ones, which would
  // make them call themselves.
  if (MAXNode_class.get_hook != NodeGetWithNamedModifiers) {
    g_node_get = MAXNode_class.get_hook;
    MAXNode_class.get_hook = NodeGetWithNamedModifiers;
    g_node_set = MAXNode_class.set_hook;
    MAXNode_class.set_hook = NodeSetShapeSettings;
  }
  RegisterGlobalValue(L"modPanel", new ModPanelValue());

  for (const wchar_t* name : kHostClasses) RegisterHostClass(name);
  // classOf, superClassOf and isKindOf are replaced only when both originals exist, because the
  // replacements call them.
  g_class_of = FindGlobal(L"classOf");
  g_super_class_of = FindGlobal(L"superClassOf");
  if (g_class_of && g_super_class_of) {
    g_class_of->make_heap_static();
    g_super_class_of->make_heap_static();
    RegisterGlobalFunction(L"classOf", ClassOfFn);
    RegisterGlobalFunction(L"superClassOf", SuperClassOfFn);
    RegisterGlobalFunction(L"isKindOf", IsKindOfFn);
  }

  RegisterGlobalFunction(L"getPropNames", GetPropNamesFn);
  RegisterGlobalFunction(L"showProperties", [out](Value** a, int c) { return ShowPropertiesFn(out, a, c); });
  RegisterGlobalFunction(L"hasProperty", HasPropertyFn);
  // isProperty is the same test as hasProperty.
  RegisterGlobalFunction(L"isProperty", HasPropertyFn);
  RegisterGlobalFunction(L"getProperty", GetPropertyFn);
  RegisterGlobalFunction(L"setProperty", SetPropertyFn);

  RegisterGlobalFunction(L"convertToPoly", [](Value** a, int c) { return Collapse(a, c, polyObjectClassID, L"convertToPoly"); });
  RegisterGlobalFunction(L"convertToMesh", [](Value** a, int c) { return Collapse(a, c, triObjectClassID, L"convertToMesh"); });
  RegisterGlobalFunction(L"convertToSplineShape",
                         [](Value** a, int c) { return Collapse(a, c, splineShapeClassID, L"convertToSplineShape"); });
  RegisterGlobalFunction(L"collapseStack", [](Value** a, int c) { return Collapse(a, c, Class_ID(0, 0), L"collapseStack"); });

  RegisterGlobalValue(L"keyboard", new KeyboardValue());
}
