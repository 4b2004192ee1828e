// Interface descriptors and their registry.
#include <algorithm>
#include <cstdarg>
#include <cwctype>

#include "ifnpub.h"

#include "maxapi.h"

namespace {

// Function-local static, so descriptors built as globals in other files can register before any
// other use. Every descriptor registers itself on load and leaves on destruction, and lookups
// return the first match in registration order.
std::vector<FPInterfaceDesc*>& Registry() {
  static std::vector<FPInterfaceDesc*> r;
  return r;
}

}  // namespace

Interface_ID FPInterface::GetID() {
  FPInterfaceDesc* d = GetDesc();
  // A descriptor-less interface reports a default-constructed Interface_ID.
  return d ? d->ID : Interface_ID();
}

FPStatus FPInterface::Invoke(FunctionID fid, TimeValue t, FPValue& result, FPParams* params) {
  return _dispatch_fn(fid, t, result, params);
}

// For callers that do not need the result: it is dispatched into a local FPValue and dropped.
FPStatus FPInterface::Invoke(FunctionID fid, TimeValue t, FPParams* params) {
  FPValue ignored;
  return _dispatch_fn(fid, t, ignored, params);
}

FPInterfaceDesc::FPInterfaceDesc(Interface_ID id, const MCHAR* name, StringResID descr, ClassDesc* owner,
                                 ULONG flag, ...) {
  va_list ap;
  va_start(ap, flag);
  load_descriptor(id, name, descr, owner, flag, ap);
  va_end(ap);
}

// After the fixed arguments comes a run of int tags ending with p_end, which the list must
// contain. A function reads as: ID, name, description, result type, flags, argument count, then
// name, description and type per argument. For example `1, L"scale", 0, TYPE_FLOAT, 0, 1,
// L"factor", 0, TYPE_FLOAT, p_end` yields one function "scale" with one float parameter.
void FPInterfaceDesc::load_descriptor(Interface_ID id, const MCHAR* name, StringResID descr, ClassDesc* owner,
                                      ULONG flag, va_list ap) {
  ID = id;
  internal_name = name;
  description = descr;
  cd = owner;
  flags = flag;
  // Once the properties tag is seen, every later tag up to p_end is read as a property. There is
  // no way back to functions.
  bool inProps = false;
  for (;;) {
    int tag = va_arg(ap, int);
    if (tag == p_end) break;
    if (tag == properties) {
      inProps = true;
      continue;
    }
    if (inProps) {
      FPPropDef p;
      // In the property section the tag itself is the getter's ID.
      p.getter_ID = static_cast<FunctionID>(tag);
      p.setter_ID = static_cast<FunctionID>(va_arg(ap, int));
      p.internal_name = va_arg(ap, const MCHAR*);
      p.description = va_arg(ap, int);
      p.prop_type = va_arg(ap, int);
      props.push_back(p);
      continue;
    }
    FPFunctionDef f;
    f.ID = static_cast<FunctionID>(tag);
    f.internal_name = va_arg(ap, const MCHAR*);
    f.description = va_arg(ap, int);
    f.result_type = va_arg(ap, int);
    f.flags = va_arg(ap, int);
    int nargs = va_arg(ap, int);
    for (int k = 0; k < nargs; ++k) {
      FPParamDef a;
      a.internal_name = va_arg(ap, const MCHAR*);
      a.description = va_arg(ap, int);
      a.type = va_arg(ap, int);
      f.params.push_back(a);
    }
    functions.push_back(f);
  }
  // Registration comes last, so a descriptor is findable only with its tables filled.
  Registry().push_back(this);
}

FPInterfaceDesc::~FPInterfaceDesc() {
  auto& r = Registry();
  // Removes every occurrence of this pointer, so lookups never reach a destroyed descriptor.
  r.erase(std::remove(r.begin(), r.end(), this), r.end());
}

// Case-insensitive linear search. With duplicate names the earliest entry wins. The pointer is
// into `functions` and goes stale if that vector reallocates.
const FPFunctionDef* FPInterfaceDesc::FindFn(const MCHAR* name) const {
  for (const FPFunctionDef& f : functions)
    if (EqualNoCase(f.internal_name, name)) return &f;
  return nullptr;
}

const FPPropDef* FPInterfaceDesc::FindProp(const MCHAR* name) const {
  for (const FPPropDef& p : props)
    if (EqualNoCase(p.internal_name, name)) return &p;
  return nullptr;
}

// Mixin descriptors are never returned by ID lookup.
FPInterfaceDesc* FindStaticInterface(Interface_ID id) {
  for (FPInterfaceDesc* d : Registry())
    if (d->ID == id && !(d->flags & FP_MIXIN)) return d;
  return nullptr;
}

// Only descriptors flagged FP_CORE can be found by name.
FPInterfaceDesc* FindStaticInterfaceByName(const MCHAR* name) {
  for (FPInterfaceDesc* d : Registry())
    if ((d->flags & FP_CORE) && EqualNoCase(d->internal_name, name)) return d;
  return nullptr;
}

// Returns a copy, so callers can iterate while descriptors are created or destroyed.
std::vector<FPInterfaceDesc*> AllInterfaceDescs() { return Registry(); }

// The descriptor itself serves as the interface, or null when no non-mixin descriptor has that ID.
FPInterface* GetCOREInterface(Interface_ID id) { return FindStaticInterface(id); }

namespace {

// Resets the whole value first, so a reload leaves no fields from the previous type, then consumes
// exactly one variadic argument chosen by type.
void LoadFrom(FPValue& v, int paramType, va_list ap) {
  v = FPValue();
  v.type = static_cast<ParamType2>(paramType);
  switch (paramType) {
    case TYPE_INT:
    case TYPE_BOOL:
      // Bools arrive promoted to int. Both `i` and `b` are set, so either field reads
      // consistently.
      v.i = va_arg(ap, int);
      v.b = v.i != 0;
      break;
    case TYPE_FLOAT:
    case TYPE_WORLD:
    case TYPE_ANGLE:
    case TYPE_PCNT_FRAC:
      // Variadic floats are promoted to double, so the argument must be read as double.
      v.f = static_cast<float>(va_arg(ap, double));
      break;
    case TYPE_INODE:
      v.n = va_arg(ap, INode*);
      break;
    case TYPE_STRING:
    case TYPE_TSTR: {
      const MCHAR* text = va_arg(ap, const MCHAR*);
      // A null string is stored as empty.
      v.s = text ? text : L"";
      break;
    }
    // Unlisted types consume no argument and keep default fields, with only `type` set.
    default:
      break;
  }
}

}  // namespace

FPValue::FPValue(int paramType, ...) {
  va_list ap;
  va_start(ap, paramType);
  LoadFrom(*this, paramType, ap);
  va_end(ap);
}

void FPValue::Load(int paramType, ...) {
  va_list ap;
  va_start(ap, paramType);
  LoadFrom(*this, paramType, ap);
  va_end(ap);
}
