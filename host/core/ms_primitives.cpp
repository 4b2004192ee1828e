// The primitive registry, struct values, global names and argument helpers.
#include <algorithm>
#include <map>
#include "maxscript/maxscript.h"

namespace {
// Keys order by struct name first, then by name. key_of lowers both parts, so lookups ignore case,
// and global primitives, which have an empty struct name, sort first.
struct PrimitiveKey {
  std::wstring struct_name, name;  // lower case
  bool operator<(const PrimitiveKey& o) const {
    return struct_name != o.struct_name ? struct_name < o.struct_name : name < o.name;
  }
};

// Function-local and leaked: modules register from their static initialisers,
// whenever they are loaded, and unregister from static destructors at unload.
std::map<PrimitiveKey, Primitive*>& primitives() {
  static auto* p = new std::map<PrimitiveKey, Primitive*>();
  return *p;
}
// Keeps primitives in the order they were constructed, which members and struct_names report; the
// map alone would give sorted order.
std::vector<Primitive*>& registration_order() {
  static auto* v = new std::vector<Primitive*>();
  return *v;
}
std::map<std::wstring, Value*>& globals() {
  static auto* g = new std::map<std::wstring, Value*>();
  return *g;
}
std::map<std::wstring, StructDef*>& struct_values() {
  static auto* s = new std::map<std::wstring, StructDef*>();
  return *s;
}
struct GlobalAccessor {
  GlobalGetter get;
  // A null setter makes the global read-only: AssignGlobal throws for it.
  GlobalSetter set;
};
std::map<std::wstring, GlobalAccessor>& accessors() {
  static auto* a = new std::map<std::wstring, GlobalAccessor>();
  return *a;
}
// Stays null until SetNodePathResolver is called; until then ResolveNodePath yields undefined.
node_path_resolver path_resolver = nullptr;

PrimitiveKey key_of(const MCHAR* struct_name, const MCHAR* name) {
  // Null parts become empty strings, so a null struct name gives the same key as the empty one
  // used for global primitives.
  return {lower_text(struct_name ? struct_name : L""), lower_text(name ? name : L"")};
}
}  // namespace

Function::Function(const MCHAR* name, const MCHAR* struct_name)
    : name_(name ? name : L""), struct_name_(struct_name ? struct_name : L"") {}

void Function::sprin1(CharStream* s) {
  // Prints "Name.fn()" for a struct member and "fn()" for a global.
  if (!struct_name_.empty()) s->printf(L"%ls.", struct_name_.c_str());
  s->printf(L"%ls()", name_.c_str());
}

Primitive::Primitive(const MCHAR* name, value_cf fn) : Primitive(name, nullptr, fn) {}

Primitive::Primitive(const MCHAR* name, const MCHAR* structName, value_cf fn)
    : Function(name, structName), fn_(fn) {
  // A second primitive with the same key, ignoring case, replaces the first in the map, but both
  // stay in registration_order.
  primitives()[key_of(structName, name)] = this;
  registration_order().push_back(this);
}

Primitive::~Primitive() {
  auto it = primitives().find(key_of(struct_name().c_str(), name().c_str()));
  // The entry is erased only if it still points here, so destroying a replaced primitive does not
  // remove the one that replaced it.
  if (it != primitives().end() && it->second == this) primitives().erase(it);
  auto& order = registration_order();
  order.erase(std::remove(order.begin(), order.end(), this), order.end());
}

Value* Primitive::apply(Value** arg_list, int count) {
  // Both a null function pointer and a null result become undefined, so callers never receive
  // null.
  Value* result = fn_ ? fn_(arg_list, count) : &undefined;
  return result ? result : &undefined;
}

Primitive* Primitive::find(const MCHAR* structName, const MCHAR* name) {
  auto it = primitives().find(key_of(structName, name));
  return it == primitives().end() ? nullptr : it->second;
}

std::vector<Primitive*> Primitive::members(const MCHAR* structName) {
  std::wstring key = lower_text(structName ? structName : L"");
  std::vector<Primitive*> out;
  // Members come back in registration order, with the struct name compared without case.
  for (Primitive* p : registration_order())
    if (lower_text(p->struct_name()) == key) out.push_back(p);
  return out;
}

std::vector<std::wstring> Primitive::struct_names() {
  std::vector<std::wstring> out;
  // A linear check removes duplicates and keeps the spelling of the first primitive registered for
  // each struct.
  for (Primitive* p : registration_order())
    if (!p->struct_name().empty() &&
        std::none_of(out.begin(), out.end(), [&](const std::wstring& s) { return same_name(s.c_str(), p->struct_name().c_str()); }))
      out.push_back(p->struct_name());
  return out;
}

Value* StructDef::get_property(Name* prop) {
  // Only registered primitives are properties of a struct; any other name throws AccessorError.
  if (Primitive* p = Primitive::find(name_.c_str(), prop->to_string())) return p;
  throw AccessorError(this, prop);
}

void StructDef::sprin1(CharStream* s) { s->printf(L"#Struct:%ls", name_.c_str()); }

// ---- globals ---------------------------------------------------------------

void RegisterGlobalValue(const MCHAR* name, Value* v) {
  // A null name or value is ignored. Registering a value drops any accessor with the same name,
  // and RegisterGlobalAccessor does the reverse, so a name is never both.
  if (!name || !v) return;
  accessors().erase(lower_text(name));
  globals()[lower_text(name)] = v;
}

void RegisterGlobalFunction(const MCHAR* name, NativeFunction::Body fn) {
  if (!name) return;
  // The NativeFunction lives on the collected heap and stays alive because mark_registered_globals
  // roots every registered value.
  RegisterGlobalValue(name, new NativeFunction(name, std::move(fn)));
}

void RegisterGlobalAccessor(const MCHAR* name, GlobalGetter get, GlobalSetter set) {
  if (!name || !get) return;
  std::wstring key = lower_text(name);
  globals().erase(key);
  accessors()[key] = GlobalAccessor{std::move(get), std::move(set)};
}

void UnregisterGlobal(const MCHAR* name) {
  if (!name) return;
  globals().erase(lower_text(name));
  accessors().erase(lower_text(name));
}

bool AssignGlobal(const MCHAR* name, Value* v) {
  if (!name) return false;
  // Returns false for a name with no accessor, so the caller can store the value elsewhere. A
  // read-only accessor throws instead.
  auto it = accessors().find(lower_text(name));
  if (it == accessors().end()) return false;
  if (!it->second.set) throw RuntimeError(L"Cannot assign to read-only global: ", name);
  it->second.set(v);
  return true;
}

// A struct exists while a module defines members for it; its value is made once.
static StructDef* find_struct(const MCHAR* name) {
  std::wstring key = lower_text(name);
  // A struct exists only while some registered primitive names it. Its StructDef is made on first
  // lookup under the lowered name, keeps the first registered spelling, and is pinned so the
  // collector never frees it.
  for (const std::wstring& s : Primitive::struct_names()) {
    if (lower_text(s) != key) continue;
    auto it = struct_values().find(key);
    if (it != struct_values().end()) return it->second;
    auto* def = static_cast<StructDef*>((new StructDef(s.c_str()))->make_heap_static());
    struct_values()[key] = def;
    return def;
  }
  return nullptr;
}

Value* FindGlobal(const MCHAR* name) {
  if (!name) return nullptr;
  // Lookup order is accessors, then registered values, then global primitives, then structs. An
  // unknown name gives null, while an accessor returning null gives undefined.
  auto acc = accessors().find(lower_text(name));
  if (acc != accessors().end()) {
    Value* v = acc->second.get();
    return v ? v : &undefined;
  }
  auto it = globals().find(lower_text(name));
  if (it != globals().end()) return it->second;
  if (Primitive* p = Primitive::find(nullptr, name)) return p;
  return find_struct(name);
}

std::vector<std::wstring> GlobalNames() {
  std::vector<std::wstring> out;
  for (auto& [key, v] : globals()) {
    // Functions are listed under their own spelling rather than the lowered key. Other values and
    // accessors appear in lower case.
    auto* f = dynamic_cast<Function*>(v);
    out.push_back(f ? f->name() : key);
  }
  for (auto& [key, a] : accessors()) out.push_back(key);
  // Struct members are listed as "struct.name". The sort and unique step removes names that
  // several sources supply.
  for (auto& [key, p] : primitives()) out.push_back(p->struct_name().empty() ? p->name() : p->struct_name() + L"." + p->name());
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

void mark_registered_globals(std::vector<Value*>& pending) {
  // Only plain registered values are pushed. Accessor results and primitives are not marked here.
  for (auto& [key, v] : globals()) pending.push_back(v);
}

void SetNodePathResolver(node_path_resolver fn) { path_resolver = fn; }

Value* ResolveNodePath(const MCHAR* path) {
  // A null path reaches the resolver as an empty string, and a null result becomes undefined.
  Value* v = path_resolver ? path_resolver(path ? path : L"") : nullptr;
  return v ? v : &undefined;
}

// ---- arguments -------------------------------------------------------------

const MCHAR* mxs_fn_name(const MCHAR* stringised) {
  // One buffer per distinct text: the names are few (one per call site) and live on.
  static auto* names = new std::map<std::wstring, std::wstring>();
  if (!stringised) return L"";
  auto it = names->find(stringised);
  if (it != names->end()) return it->second.c_str();
  std::wstring text = stringised;
  size_t open = text.find(L'"'), close = text.rfind(L'"');
  // The name is the text between the first and last double quote, so L"foo" gives foo; text
  // without a pair of quotes is kept whole. Cached results keep the returned pointer valid.
  std::wstring name = (open != std::wstring::npos && close > open) ? text.substr(open + 1, close - open - 1) : text;
  return names->emplace(text, name).first->second.c_str();
}

int _count_with_keys(Value** arg_list, int count) {
  // Returns the number of positional arguments: the index of the marker, or count when there is no
  // marker.
  for (int i = 0; i < count; ++i)
    if (arg_list[i] == &keyarg_marker_value) return i;
  return count;
}

Value* _get_key_arg(Value** arg_list, int count, Value* key) {
  int marker = _count_with_keys(arg_list, count);
  // After the marker, arguments come in key, value pairs compared by pointer. For example [a,
  // marker, #k, 5] with count 4 checks index 2 and returns index 3. A trailing key with no value
  // is never matched.
  for (int i = marker + 1; i + 1 < count; i += 2)
    if (arg_list[i] == key) return arg_list[i + 1];
  return &unsupplied;
}

Value* _get_key_arg_or_default(Value** arg_list, int count, Value* key, Value* def) {
  Value* v = _get_key_arg(arg_list, count, key);
  // Only unsupplied is replaced by the default; an explicit undefined is returned as passed.
  return v == &unsupplied ? def : v;
}
