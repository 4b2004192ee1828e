// Script values: base behaviour, shared constants, printing and the collector.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <new>
#include "maxscript/maxscript.h"
#include "hostutf8.h"

// ---- class objects ---------------------------------------------------------

ValueMetaClass ValueMetaClass_class(_M("ValueMetaClass"));
// Each class names its base, and Value_class has none, which ends the walks in is_kind_of and
// find_hook. These names appear in printed values and errors; for example Function_class prints as
// Primitive.
ValueMetaClass Value_class(_M("Value"));
ValueMetaClass Number_class(_M("Number"), &Value_class);
ValueMetaClass Integer_class(_M("Integer"), &Number_class);
ValueMetaClass Integer64_class(_M("Integer64"), &Number_class);
ValueMetaClass Float_class(_M("Float"), &Number_class);
ValueMetaClass Boolean_class(_M("BooleanClass"), &Value_class);
ValueMetaClass UndefinedClass_class(_M("UndefinedClass"), &Value_class);
ValueMetaClass OkClass_class(_M("OkClass"), &Value_class);
ValueMetaClass UnsuppliedClass_class(_M("UnsuppliedClass"), &Value_class);
ValueMetaClass String_class(_M("String"), &Value_class);
ValueMetaClass Name_class(_M("Name"), &Value_class);
ValueMetaClass Array_class(_M("Array"), &Value_class);
ValueMetaClass BitArray_class(_M("BitArray"), &Value_class);
ValueMetaClass Point2_class(_M("Point2"), &Value_class);
ValueMetaClass Point3_class(_M("Point3"), &Value_class);
ValueMetaClass Matrix3_class(_M("Matrix3"), &Value_class);
ValueMetaClass MAXNode_class(_M("Node"), &Value_class);
ValueMetaClass MAXBitMap_class(_M("BitMap"), &Value_class);
ValueMetaClass Function_class(_M("Primitive"), &Value_class);
ValueMetaClass Struct_class(_M("StructDef"), &Value_class);

// These singletons have static storage rather than coming from Value::operator new, so they are
// never in the heap list and never freed.
Undefined undefined;
Ok ok;
Unsupplied unsupplied;
KeyArgMarker keyarg_marker_value;

ValueMetaClass* ValueMetaClass::tag() const { return &ValueMetaClass_class; }

// ---- streams ---------------------------------------------------------------

void CharStream::putch(MCHAR c) {
  MCHAR s[2] = {c, 0};
  puts(s);
}

void CharStream::printf(const MCHAR* fmt, ...) {
  // The buffer starts at 256 characters and grows fourfold. vswprintf returns a negative number
  // when the output does not fit, so a negative result also means retry.
  std::vector<wchar_t> buf(256);
  for (;;) {
    va_list args;
    // va_start runs again on each attempt because a va_list cannot be reused after vswprintf has
    // consumed it.
    va_start(args, fmt);
    int n = std::vswprintf(buf.data(), buf.size(), fmt, args);
    va_end(args);
    if (n >= 0 && static_cast<size_t>(n) < buf.size()) break;
    if (buf.size() > (1u << 24)) return;  // a malformed format; print nothing rather than loop
    buf.resize(buf.size() * 4);
  }
  puts(buf.data());
}

void FileStream::puts(const MCHAR* s) {
  // Each call converts its text to UTF-8 and hands the bytes to fwrite.
  std::string u = wide_to_utf8(s);
  std::fwrite(u.data(), 1, u.size(), file_);
}

std::string wide_to_utf8(const std::wstring& s) { return HostWideToUtf8(s); }

// Invalid sequences become U+FFFD; nothing is read past the end of the input.
std::wstring utf8_to_wide(const std::string& s) {
  std::wstring out;
  out.reserve(s.size());
  size_t i = 0, n = s.size();
  while (i < n) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    // The lead byte sets how many continuation bytes follow: 0xxxxxxx none, 110xxxxx one, 1110xxxx
    // two, 11110xxx three. A stray continuation byte or a byte of 0xF8 or above gives -1.
    int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    // The input is truncated when too few bytes remain. With n=1 and a two-byte lead, 0+1 >= 1 is
    // true; with n=2 it is false and both bytes are read.
    bool truncated = extra > 0 && i + static_cast<size_t>(extra) >= n;
    if (extra < 0 || truncated) { out += L'\uFFFD'; ++i; continue; }
    uint32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    bool good = true;
    for (int k = 1; k <= extra; ++k) {
      unsigned char cb = static_cast<unsigned char>(s[i + k]);
      if ((cb & 0xC0) != 0x80) { good = false; break; }
      c = (c << 6) | (cb & 0x3F);
    }
    // Only the lead byte is replaced. Decoding resumes at the next byte, so the offending byte is
    // scanned again as a new lead.
    if (!good) { out += L'\uFFFD'; ++i; continue; }
    out += static_cast<wchar_t>(c);
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

std::wstring sprin1_string(Value* v) {
  StringStream s;
  v->sprin1(&s);
  return s.str();
}

std::wstring sprint_string(Value* v) {
  StringStream s;
  v->sprint(&s);
  return s.str();
}

// ---- base behaviour --------------------------------------------------------

ValueMetaClass* Value::tag() const { return &Value_class; }

bool Value::is_kind_of(const ValueMetaClass* c) const {
  // The walk follows base links from this value's class, so an Integer is a kind of Number and of
  // Value.
  for (const ValueMetaClass* t = tag(); t; t = t->base())
    if (t == c) return true;
  return false;
}

// Every default conversion throws ConversionError naming the target type; classes override only
// the conversions they support.
int Value::to_int() { throw ConversionError(this, _M("Integer")); }
int64_t Value::to_int64() { throw ConversionError(this, _M("Integer64")); }
float Value::to_float() { throw ConversionError(this, _M("Float")); }
const MCHAR* Value::to_string() { throw ConversionError(this, _M("String")); }
BOOL Value::to_bool() { throw ConversionError(this, _M("BooleanClass")); }
Point3 Value::to_point3() { throw ConversionError(this, _M("Point3")); }
Point2 Value::to_point2() { throw ConversionError(this, _M("Point2")); }
Matrix3 Value::to_matrix3() { throw ConversionError(this, _M("Matrix3")); }
BitArray& Value::to_bitarray() { throw ConversionError(this, _M("BitArray")); }
INode* Value::to_node() { throw ConversionError(this, _M("Node")); }
Bitmap* Value::to_bitmap() { throw ConversionError(this, _M("BitMap")); }
Name* Value::to_name() { throw ConversionError(this, _M("Name")); }

// Classes without their own printing show their class name, for example "<Node>".
void Value::sprin1(CharStream* s) { s->printf(_M("<%ls>"), tag()->name()); }

template <typename Hook>
static Hook find_hook(const ValueMetaClass* c, Hook ValueMetaClass::*member) {
  // Returns the first non-null hook walking up from the value's class, so a hook on a derived
  // class wins over one on its base.
  for (; c; c = c->base())
    if (c->*member) return c->*member;
  return nullptr;
}

Value* Value::get_property(Name* prop) {
  // Overrides such as Point3Value::get_property call this for names they don't handle, so a class
  // hook gets a chance before AccessorError is thrown.
  if (auto hook = find_hook(tag(), &ValueMetaClass::get_hook)) return hook(this, prop);
  throw AccessorError(this, prop);
}

Value* Value::set_property(Name* prop, Value* val) {
  if (auto hook = find_hook(tag(), &ValueMetaClass::set_hook)) return hook(this, prop, val);
  throw AccessorError(this, prop);
}

Value* Value::get_index(Value* index) { throw RuntimeError(_M("No \"get\" function for "), this); }
Value* Value::put_index(Value* index, Value* val) {
  throw RuntimeError(_M("No \"put\" function for "), this);
}

Value* Value::apply(Value** arg_list, int count) {
  throw TypeError(_M("Call needs function or class"), this);
}

Value* Value::call_method(Name* method, Value** arg_list, int count) {
  // A call hook takes precedence. Otherwise the method is looked up as a property, whose lookup
  // throws for an unknown name, and the result must be a function.
  if (auto hook = find_hook(tag(), &ValueMetaClass::call_hook)) return hook(this, method, arg_list, count);
  Value* fn = get_property(method);
  if (!fn->is_function()) throw TypeError(_M("Call needs function or class"), fn);
  return fn->apply(arg_list, count);
}

// ---- collector -------------------------------------------------------------

namespace {
// Every heap value, with its slot number kept in a header in front of the object,
// so registering and unregistering are O(1) without hashing. Leaked on purpose:
// heap values may be freed during static destruction.
std::vector<Value*>& heap() {
  static auto* h = new std::vector<Value*>();
  return *h;
}
// alignas(std::max_align_t) makes the header's size a multiple of the strictest alignment, so the
// object just past it is aligned as ::operator new would align it.
struct alignas(std::max_align_t) HeapHeader {
  size_t slot;
};
HeapHeader* header_of(void* object) { return reinterpret_cast<HeapHeader*>(object) - 1; }
uint32_t current_epoch = 0;
}  // namespace

void* Value::operator new(size_t size) {
  auto* h = static_cast<HeapHeader*>(::operator new(sizeof(HeapHeader) + size));
  void* object = h + 1;
  h->slot = heap().size();
  // If recording the slot throws, the block is freed and the heap list is unchanged.
  try {
    heap().push_back(static_cast<Value*>(object));
  } catch (...) {
    ::operator delete(h);
    throw;
  }
  return object;
}

void Value::operator delete(void* p) {
  if (!p) return;
  HeapHeader* h = header_of(p);
  std::vector<Value*>& all = heap();
  // The last value moves into the freed slot and its header is updated. When p is itself last, it
  // rewrites its own slot and is popped. The block must come from Value::operator new.
  Value* last = all.back();
  all[h->slot] = last;
  header_of(last)->slot = h->slot;
  all.pop_back();
  ::operator delete(h);
}

Value* Value::make_heap_static() {
  // Pinned values are roots of every collection, so they are never freed.
  pinned_ = true;
  return this;
}

// Defined with the global registry; marks its values.
void mark_registered_globals(std::vector<Value*>& pending);

void Collector::collect(const std::vector<Value*>& extra_roots) {
  // Raising the epoch stands in for clearing every mark. A value is live if its gc_epoch_ equals
  // the current epoch.
  ++current_epoch;
  if (current_epoch == 0) current_epoch = 1;  // 0 means never marked
  // Roots are the caller's extra values, every pinned value and the registered globals.
  std::vector<Value*> pending(extra_roots.begin(), extra_roots.end());
  for (Value* v : heap())
    if (v->pinned_) pending.push_back(v);
  mark_registered_globals(pending);
  // An explicit stack: nested arrays must not recurse the C++ stack.
  while (!pending.empty()) {
    Value* v = pending.back();
    pending.pop_back();
    // Null entries and values already marked this round are skipped, which ends cycles such as an
    // array holding itself.
    if (!v || v->gc_epoch_ == current_epoch) continue;
    v->gc_epoch_ = current_epoch;
    v->gc_trace(pending);
  }
  // Freed in place from the end: deleting moves the last value (already seen and
  // alive) into the freed slot, so no list of the dead is needed, which matters
  // when the collection runs because memory ran out.
  std::vector<Value*>& all = heap();
  for (size_t i = all.size(); i-- > 0;)
    if (i < all.size() && all[i]->gc_epoch_ != current_epoch) delete all[i];
  // A heap that held a huge temporary gives its slots back.
  if (all.capacity() > 4 * all.size() + 4096) {
    try {
      all.shrink_to_fit();
    } catch (const std::bad_alloc&) {
    }
  }
}

// Counts every value made through Value::operator new, pinned ones included, but not the static
// singletons.
size_t Collector::live_count() { return heap().size(); }
