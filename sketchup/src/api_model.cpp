// Session, strings, models, settings, groups, components, layers, materials and textures.
#include <cmath>
#include <fstream>
#include <iterator>
#include <mutex>

#include "api_common.h"

using namespace skp;

namespace {
// Guards g_initCount so that concurrent SUInitialize and SUTerminate calls see a consistent count.
std::mutex g_initLock;
// Counts SUInitialize calls not yet matched by SUTerminate. The session's loose objects are
// cleared only when this count falls back to zero.
int g_initCount = 0;

// A plain cast with no kind check; every caller tests m.ptr for null first.
Model* ModelOf(SUModelRef m) { return static_cast<Model*>(m.ptr); }

// Keeps what follows the last forward or back slash, so both separators work: "C:\tex\wood.jpg"
// and "tex/wood.jpg" both give "wood.jpg". A path with no separator comes back whole, and one
// ending in a slash gives an empty name.
std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The pixel size of a JPEG (from its first start-of-frame marker) or a PNG (from its
// header). Walks marker lengths within the buffer only.
bool ImageSize(const std::vector<unsigned char>& b, uint32_t& w, uint32_t& h) {
  static const unsigned char png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // A PNG needs at least 24 bytes: the 8-byte signature, then the first chunk's length and type,
  // then the width at offsets 16 to 19 and the height at 20 to 23, each big-endian.
  if (b.size() >= 24 && std::memcmp(b.data(), png, 8) == 0) {
    // Big-endian assembly: bytes 00 00 01 F4 give 500.
    w = (uint32_t(b[16]) << 24) | (uint32_t(b[17]) << 16) | (uint32_t(b[18]) << 8) | b[19];
    h = (uint32_t(b[20]) << 24) | (uint32_t(b[21]) << 16) | (uint32_t(b[22]) << 8) | b[23];
    // A zero width or height counts as failure, so callers never store an empty image size.
    return w > 0 && h > 0;
  }
  // Anything that is not a PNG must begin with the JPEG start-of-image marker FF D8; the walk
  // starts right after it, at offset 2.
  if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8) return false;
  size_t i = 2;
  // Each pass needs four bytes at i: the FF, the marker code and a two-byte big-endian segment
  // length. When fewer remain, the loop ends and the function returns false.
  while (i + 4 <= b.size()) {
    // A segment must start on an FF byte. Landing anywhere else means the lengths did not line up,
    // so the scan gives up rather than searching forward.
    if (b[i] != 0xFF) return false;
    unsigned char marker = b[i + 1];
    // An FF followed by another FF is fill padding. Stepping one byte lets the second FF be read
    // as the real marker prefix.
    if (marker == 0xFF) {
      ++i;
      continue;
    }
    // The length counts its own two bytes but not the FF and the marker code, so the next segment
    // is at i + 2 + len. A length below 2 could not cover itself, so it is rejected before it can
    // stall the walk.
    size_t len = (size_t(b[i + 2]) << 8) | b[i + 3];
    if (len < 2) return false;
    // Start-of-frame codes are C0 through CF, except C4, C8 and CC. Those three share the range
    // but carry no frame size.
    bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (sof) {
      // The frame header holds the precision at i+4, the height at i+5..6 and the width at i+7..8,
      // so nine bytes from i must lie inside the buffer.
      if (i + 9 > b.size()) return false;
      h = (uint32_t(b[i + 5]) << 8) | b[i + 6];
      w = (uint32_t(b[i + 7]) << 8) | b[i + 8];
      return w > 0 && h > 0;
    }
    // Example: a segment at i = 2 with length 16 moves the scan to i = 20.
    i += 2 + len;
  }
  return false;
}
}  // namespace

extern "C" {

// Only the count changes; nothing is allocated, so nested initializations are cheap and must each
// be matched by SUTerminate.
void SUInitialize(void) {
  std::lock_guard<std::mutex> g(g_initLock);
  ++g_initCount;
}

// Calls made while the count is already zero are ignored. When the last matching call brings the
// count to zero, SessionClear destroys every object still loose in the session, meaning created
// but never handed to a model. Refs to such objects must not be used afterwards.
void SUTerminate(void) {
  std::lock_guard<std::mutex> g(g_initLock);
  if (g_initCount > 0 && --g_initCount == 0) SessionClear();
}

// Reports version 9.0. Either pointer may be null, in which case it is skipped.
void SUGetAPIVersion(size_t* major, size_t* minor) {
  if (major) *major = 9;
  if (minor) *minor = 0;
}

// ---- strings
SUResult SUStringCreate(SUStringRef* out) {
  // Refs must arrive zeroed: a non-null ptr is treated as a live string and refused with
  // OVERWRITE_VALID, not replaced and leaked. Strings belong to the caller, not the session, so
  // SUTerminate does not free them.
  if (!out) return SU_ERROR_NULL_POINTER_OUTPUT;
  if (out->ptr) return SU_ERROR_OVERWRITE_VALID;
  out->ptr = new std::string();
  return SU_ERROR_NONE;
}
// text is checked before anything is allocated, so a null text leaves *out unchanged.
SUResult SUStringCreateFromUTF8(SUStringRef* out, const char* text) {
  if (!text) return SU_ERROR_NULL_POINTER_INPUT;
  SUResult r = SUStringCreate(out);
  // The text is assigned only on success, so an OVERWRITE_VALID from SUStringCreate leaves the
  // existing string as it was.
  if (r == SU_ERROR_NONE) *static_cast<std::string*>(out->ptr) = text;
  return r;
}
SUResult SUStringRelease(SUStringRef* s) {
  if (!s) return SU_ERROR_NULL_POINTER_INPUT;
  if (!s->ptr) return SU_ERROR_INVALID_INPUT;
  delete static_cast<std::string*>(s->ptr);
  // Clearing the ref after deleting means a second release returns INVALID_INPUT instead of
  // deleting twice.
  s->ptr = nullptr;
  return SU_ERROR_NONE;
}
SUResult SUStringGetUTF8Length(SUStringRef s, size_t* length) {
  if (!s.ptr) return SU_ERROR_INVALID_INPUT;
  if (!length) return SU_ERROR_NULL_POINTER_OUTPUT;
  *length = static_cast<std::string*>(s.ptr)->size();
  return SU_ERROR_NONE;
}
SUResult SUStringGetUTF8(SUStringRef s, size_t len, char* out, size_t* copied) {
  if (!s.ptr) return SU_ERROR_INVALID_INPUT;
  if (!out || !copied) return SU_ERROR_NULL_POINTER_OUTPUT;
  if (len == 0) return SU_ERROR_INSUFFICIENT_SIZE;
  const std::string& t = *static_cast<std::string*>(s.ptr);
  // Copies at most len - 1 bytes and always writes a terminator, so a short buffer truncates
  // silently and still succeeds. For example, "abcdef" with len 4 yields "abc" and *copied 3. A
  // len of 0 is refused because there is no room even for the terminator.
  size_t n = std::min(len - 1, t.size());
  std::memcpy(out, t.data(), n);
  out[n] = '\0';
  *copied = n;
  return SU_ERROR_NONE;
}

// ---- models
SUResult SUModelCreate(SUModelRef* model) {
  if (!model) return SU_ERROR_NULL_POINTER_OUTPUT;
  if (model->ptr) return SU_ERROR_OVERWRITE_VALID;
  // A new Model already holds Layer0 and the default options providers, both created in its
  // constructor.
  model->ptr = new Model();
  return SU_ERROR_NONE;
}
SUResult SUModelRelease(SUModelRef* model) {
  if (!model) return SU_ERROR_NULL_POINTER_INPUT;
  if (!model->ptr) return SU_ERROR_INVALID_INPUT;
  // Deleting the model frees what it owns. Refs taken from it (entities, layers, camera, options
  // manager, styles) point into it and dangle afterwards.
  delete ModelOf(*model);
  model->ptr = nullptr;
  return SU_ERROR_NONE;
}
SUResult SUModelCreateFromFileWithStatus(SUModelRef* model, const char* path, SUModelLoadStatus* status) {
  if (!path) return SU_ERROR_NULL_POINTER_INPUT;
  if (!model) return SU_ERROR_NULL_POINTER_OUTPUT;
  if (model->ptr) return SU_ERROR_OVERWRITE_VALID;
  // *model is set only after a successful read. On any failure it stays null and the unique_ptr
  // frees whatever was built.
  std::unique_ptr<Model> m;
  SUResult r = ReadModelFile(path, m);
  if (r != SU_ERROR_NONE) return r;
  // A file whose major version exceeds 21 still loads but is reported as MoreRecent. status is
  // optional.
  if (status) *status = m->major > 21 ? SUModelLoadStatus_Success_MoreRecent : SUModelLoadStatus_Success;
  model->ptr = m.release();
  return SU_ERROR_NONE;
}
SUResult SUModelCreateFromBuffer(SUModelRef* model, const unsigned char* buffer, size_t size) {
  // An empty buffer may be null; whether zero bytes form a model is left to ReadModelBytes. No
  // load status is reported here.
  if (!buffer && size > 0) return SU_ERROR_NULL_POINTER_INPUT;
  if (!model) return SU_ERROR_NULL_POINTER_OUTPUT;
  if (model->ptr) return SU_ERROR_OVERWRITE_VALID;
  std::unique_ptr<Model> m;
  SUResult r = ReadModelBytes(buffer, size, m);
  if (r != SU_ERROR_NONE) return r;
  model->ptr = m.release();
  return SU_ERROR_NONE;
}
SUResult SUModelCreateFromFile(SUModelRef* model, const char* path) {
  return SUModelCreateFromFileWithStatus(model, path, nullptr);
}
SUResult SUModelSaveToFileWithVersion(SUModelRef model, const char* path, SUModelVersion version) {
  if (!model.ptr) return SU_ERROR_INVALID_INPUT;
  if (!path) return SU_ERROR_NULL_POINTER_INPUT;
  int major = MajorOfVersion(version);
  // MajorOfVersion yields 0 for a version it does not map. That becomes OUT_OF_RANGE before any
  // file is touched.
  if (major == 0) return SU_ERROR_OUT_OF_RANGE;
  SUResult r = WriteModelFile(*ModelOf(model), path, major);
  // Only a successful write restamps the model with the saved major and a zero minor and build, so
  // SUModelGetVersion then reports the format just written. A failed write keeps the earlier
  // version.
  if (r == SU_ERROR_NONE) {
    Model* m = ModelOf(model);
    m->major = major;
    m->minor = 0;
    m->build = 0;
  }
  return r;
}
SUResult SUModelSaveToFile(SUModelRef model, const char* path) {
  return SUModelSaveToFileWithVersion(model, path, SUModelVersion_Current);
}
SUResult SUModelGetVersion(SUModelRef model, int* major, int* minor, int* build) {
  if (!model.ptr) return SU_ERROR_INVALID_INPUT;
  if (!major || !minor || !build) return SU_ERROR_NULL_POINTER_OUTPUT;
  *major = ModelOf(model)->major;
  *minor = ModelOf(model)->minor;
  *build = ModelOf(model)->build;
  return SU_ERROR_NONE;
}
SUResult SUModelGetEntities(SUModelRef model, SUEntitiesRef* entities) {
  if (!model.ptr) return SU_ERROR_INVALID_INPUT;
  if (!entities) return SU_ERROR_NULL_POINTER_OUTPUT;
  // The ref points at the model's own root collection, not a copy, and stays valid only while the
  // model lives.
  entities->ptr = &ModelOf(model)->root;
  return SU_ERROR_NONE;
}
SUResult SUModelAddLayers(SUModelRef model, size_t len, const SULayerRef layers[]) {
  if (!model.ptr) return SU_ERROR_INVALID_INPUT;
  if (len > 0 && !layers) return SU_ERROR_NULL_POINTER_INPUT;
  // Every ref is checked before any is moved, so one invalid or already-owned layer rejects the
  // whole call and leaves the model unchanged.
  for (size_t i = 0; i < len; ++i) {
    Layer* l = As<Layer>(layers[i].ptr, Kind::Layer);
    // SessionHolds is false for a layer a model already owns, because adding takes the layer out
    // of the session's loose map.
    if (!l || !SessionHolds(l)) return SU_ERROR_INVALID_INPUT;
  }
  Model* m = ModelOf(model);
  for (size_t i = 0; i < len; ++i) {
    Layer* l = As<Layer>(layers[i].ptr, Kind::Layer);
    // SessionRelease hands back the session's unique_ptr. Releasing it gives up that ownership
    // without deleting, and emplace_back below wraps the same pointer in the model's list, which
    // becomes the owner.
    SessionRelease(l).release();
    l->owner = m;
    m->layers.emplace_back(l);
  }
  return SU_ERROR_NONE;
}
SUResult SUModelGetNumLayers(SUModelRef model, size_t* count) {
  if (!model.ptr) return SU_ERROR_INVALID_INPUT;
  if (!count) return SU_ERROR_NULL_POINTER_OUTPUT;
  *count = ModelOf(model)->layers.size();
  return SU_ERROR_NONE;
}
SUResult SUModelGetLayers(SUModelRef model, size_t len, SULayerRef layers[], size_t* count) {
  if (!model.ptr) return SU_ERROR_INVALID_INPUT;
  // The first lambda keeps every element. The second turns each owned pointer into the ref handed
  // back.
  return CopyList(ModelOf(model)->layers, len, layers, count, [](auto&) { return true; },
                  [](auto& l) { return SULayerRef{RefOf(l.get())}; });
}
SUResult SUModelAddComponentDefinitions(SUModelRef model, size_t len, const SUComponentDefinitionRef defs[]) {
  if (!model.ptr) return SU_ERROR_INVALID_INPUT;
  if (len > 0 && !defs) return SU_ERROR_NULL_POINTER_INPUT;
  // This is the same two-pass transfer as SUModelAddLayers: all refs are validated, then each
  // definition is moved from the session into the model.
  for (size_t i = 0; i < len; ++i) {
    Definition* d = As<Definition>(defs[i].ptr, Kind::Definition);
    if (!d || !SessionHolds(d)) return SU_ERROR_INVALID_INPUT;
  }
  Model* m = ModelOf(model);
  for (size_t i = 0; i < len; ++i) {
    Definition* d = As<Definition>(defs[i].ptr, Kind::Definition);
    SessionRelease(d).release();
    d->owner = m;
    // The definition's entity collection is linked to the same model as the root collection.
    d->entities.model = m;
    // An unnamed definition is named from the list length at that moment. With two definitions
    // already present, the next unnamed one becomes "Component#3".
    if (d->name.empty()) d->name = "Component#" + std::to_string(m->definitions.size() + 1);
    m->definitions.emplace_back(d);
  }
  return SU_ERROR_NONE;
}
SUResult SUModelGetNumComponentDefinitions(SUModelRef model, size_t* count) {
  if (!model.ptr) return SU_ERROR_INVALID_INPUT;
  if (!count) return SU_ERROR_NULL_POINTER_OUTPUT;
  *count = ModelOf(model)->definitions.size();
  return SU_ERROR_NONE;
}
SUResult SUModelGetComponentDefinitions(SUModelRef model, size_t len, SUComponentDefinitionRef defs[], size_t* count) {
  if (!model.ptr) return SU_ERROR_INVALID_INPUT;
  return CopyList(ModelOf(model)->definitions, len, defs, count, [](auto&) { return true; },
                  [](auto& d) { return SUComponentDefinitionRef{RefOf(d.get())}; });
}
SUResult SUModelGetNumMaterials(SUModelRef model, size_t* count) {
  if (!model.ptr) return SU_ERROR_INVALID_INPUT;
  if (!count) return SU_ERROR_NULL_POINTER_OUTPUT;
  *count = ModelOf(model)->materials.size();
  return SU_ERROR_NONE;
}
SUResult SUModelGetMaterials(SUModelRef model, size_t len, SUMaterialRef mats[], size_t* count) {
  if (!model.ptr) return SU_ERROR_INVALID_INPUT;
  return CopyList(ModelOf(model)->materials, len, mats, count, [](auto&) { return true; },
                  [](auto& m) { return SUMaterialRef{RefOf(m.get())}; });
}
SUResult SUModelGetOptionsManager(SUModelRef model, SUOptionsManagerRef* manager) {
  if (!model.ptr) return SU_ERROR_INVALID_INPUT;
  if (!manager) return SU_ERROR_NULL_POINTER_OUTPUT;
  // The options manager ref is the model pointer itself, and
  // SUOptionsManagerGetOptionsProviderByName casts it back to Model. The manager is therefore
  // valid only while the model lives.
  manager->ptr = model.ptr;
  return SU_ERROR_NONE;
}
SUResult SUModelGetStyles(SUModelRef model, SUStylesRef* styles) {
  if (!model.ptr) return SU_ERROR_INVALID_INPUT;
  if (!styles) return SU_ERROR_NULL_POINTER_OUTPUT;
  // SUStylesRef likewise wraps the Model, and the style functions below read m->styles through it.
  styles->ptr = model.ptr;
  return SU_ERROR_NONE;
}
SUResult SUModelGetCamera(SUModelRef model, SUCameraRef* camera) {
  if (!model.ptr) return SU_ERROR_INVALID_INPUT;
  if (!camera) return SU_ERROR_NULL_POINTER_OUTPUT;
  // Points at the model's embedded camera, so writes through the ref change the model directly.
  camera->ptr = &ModelOf(model)->camera;
  return SU_ERROR_NONE;
}

// ---- typed values and options
SUResult SUTypedValueCreate(SUTypedValueRef* v) {
  if (!v) return SU_ERROR_NULL_POINTER_OUTPUT;
  if (v->ptr) return SU_ERROR_OVERWRITE_VALID;
  // The caller owns the value, not the session, so it must be freed with SUTypedValueRelease.
  v->ptr = new TypedValue();
  return SU_ERROR_NONE;
}
SUResult SUTypedValueRelease(SUTypedValueRef* v) {
  if (!v) return SU_ERROR_NULL_POINTER_INPUT;
  if (!v->ptr) return SU_ERROR_INVALID_INPUT;
  delete static_cast<TypedValue*>(v->ptr);
  v->ptr = nullptr;
  return SU_ERROR_NONE;
}
SUResult SUTypedValueGetType(SUTypedValueRef v, SUTypedValueType* type) {
  if (!v.ptr) return SU_ERROR_INVALID_INPUT;
  if (!type) return SU_ERROR_NULL_POINTER_OUTPUT;
  *type = static_cast<TypedValue*>(v.ptr)->type;
  return SU_ERROR_NONE;
}
// Expands into one setter and one getter per type. A setter always retypes the value, so SetDouble
// after SetInt32 replaces both type and content. A getter returns NO_DATA when the stored type
// differs, with no conversion, for example GetDouble on a value last set by SetInt32.
#define TYPED_ACCESSORS(Name, CType, Type, field)                                \
  SUResult SUTypedValueSet##Name(SUTypedValueRef v, CType value) {               \
    if (!v.ptr) return SU_ERROR_INVALID_INPUT;                                   \
    TypedValue* t = static_cast<TypedValue*>(v.ptr);                             \
    t->type = Type;                                                              \
    t->field = value;                                                            \
    return SU_ERROR_NONE;                                                        \
  }                                                                              \
  SUResult SUTypedValueGet##Name(SUTypedValueRef v, CType* value) {              \
    if (!v.ptr) return SU_ERROR_INVALID_INPUT;                                   \
    if (!value) return SU_ERROR_NULL_POINTER_OUTPUT;                             \
    TypedValue* t = static_cast<TypedValue*>(v.ptr);                             \
    if (t->type != Type) return SU_ERROR_NO_DATA;                                \
    *value = t->field;                                                           \
    return SU_ERROR_NONE;                                                        \
  }
TYPED_ACCESSORS(Int32, int32_t, SUTypedValueType_Int32, i)
TYPED_ACCESSORS(Double, double, SUTypedValueType_Double, d)
TYPED_ACCESSORS(Bool, bool, SUTypedValueType_Bool, b)
#undef TYPED_ACCESSORS

SUResult SUOptionsManagerGetOptionsProviderByName(SUOptionsManagerRef manager, const char* name,
                                                  SUOptionsProviderRef* provider) {
  if (!manager.ptr) return SU_ERROR_INVALID_INPUT;
  if (!name) return SU_ERROR_NULL_POINTER_INPUT;
  if (!provider) return SU_ERROR_NULL_POINTER_OUTPUT;
  // Providers are matched by exact name. A model built by its constructor has UnitsOptions,
  // PageOptions, SlideshowOptions, NamedOptions and PrintOptions; any other name gives
  // INVALID_INPUT.
  OptionsProvider* p = static_cast<Model*>(manager.ptr)->Provider(name);
  if (!p) return SU_ERROR_INVALID_INPUT;
  // The provider ref points into the model's options list.
  provider->ptr = p;
  return SU_ERROR_NONE;
}
SUResult SUOptionsProviderSetValue(SUOptionsProviderRef provider, const char* key, SUTypedValueRef value) {
  if (!provider.ptr || !value.ptr) return SU_ERROR_INVALID_INPUT;
  if (!key) return SU_ERROR_NULL_POINTER_INPUT;
  TypedValue* slot = static_cast<OptionsProvider*>(provider.ptr)->Find(key);
  const TypedValue* v = static_cast<TypedValue*>(value.ptr);
  // Only an existing key can be changed, and only to the same type. Setting LengthPrecision, an
  // Int32, from a Double value fails with INVALID_INPUT, and no new key is ever added.
  if (!slot || v->type != slot->type) return SU_ERROR_INVALID_INPUT;
  *slot = *v;
  return SU_ERROR_NONE;
}
SUResult SUOptionsProviderGetValue(SUOptionsProviderRef provider, const char* key, SUTypedValueRef* value) {
  if (!provider.ptr) return SU_ERROR_INVALID_INPUT;
  if (!key) return SU_ERROR_NULL_POINTER_INPUT;
  // The caller must pass an already created TypedValue. A null ref counts as a bad output, not a
  // bad input.
  if (!value || !value->ptr) return SU_ERROR_NULL_POINTER_OUTPUT;
  TypedValue* slot = static_cast<OptionsProvider*>(provider.ptr)->Find(key);
  if (!slot) return SU_ERROR_INVALID_INPUT;
  *static_cast<TypedValue*>(value->ptr) = *slot;
  return SU_ERROR_NONE;
}

// ---- styles and camera
SUResult SUStylesAddStyle(SUStylesRef styles, const char* path, bool activate) {
  if (!styles.ptr) return SU_ERROR_INVALID_INPUT;
  if (!path) return SU_ERROR_NULL_POINTER_INPUT;
  Style s;
  // Reads the whole file with a cap of 64 MiB (64 << 20 bytes). Any read failure becomes
  // SERIALIZATION.
  if (!ReadWholeFile(path, s.bytes, size_t(64) << 20)) return SU_ERROR_SERIALIZATION;
  s.name = BaseName(path);
  size_t dot = s.name.find_last_of('.');
  // The style is named after the file without its last extension: "dir/Plain.style" gives "Plain".
  // The dot > 0 test keeps a name such as ".style" whole instead of emptying it.
  if (dot != std::string::npos && dot > 0) s.name.resize(dot);
  Model* m = static_cast<Model*>(styles.ptr);
  // Names must be unique. The test runs after the read, so a duplicate is read in full but never
  // added.
  for (const Style& have : m->styles)
    if (have.name == s.name) return SU_ERROR_DUPLICATE;
  m->styles.push_back(std::move(s));
  // activeStyle is an index into styles. A new style becomes active only when asked; otherwise the
  // previous choice stands.
  if (activate) m->activeStyle = static_cast<int>(m->styles.size() - 1);
  return SU_ERROR_NONE;
}
SUResult SUStylesGetNumStyles(SUStylesRef styles, size_t* count) {
  if (!styles.ptr) return SU_ERROR_INVALID_INPUT;
  if (!count) return SU_ERROR_NULL_POINTER_OUTPUT;
  *count = static_cast<Model*>(styles.ptr)->styles.size();
  return SU_ERROR_NONE;
}
SUResult SUStylesGetActiveStyle(SUStylesRef styles, SUStyleRef* style) {
  if (!styles.ptr) return SU_ERROR_INVALID_INPUT;
  if (!style) return SU_ERROR_NULL_POINTER_OUTPUT;
  Model* m = static_cast<Model*>(styles.ptr);
  // A negative index means no style is active.
  if (m->activeStyle < 0) return SU_ERROR_NO_DATA;
  // The ref points at an element inside the model's styles vector.
  style->ptr = &m->styles[static_cast<size_t>(m->activeStyle)];
  return SU_ERROR_NONE;
}
SUResult SUStyleGetName(SUStyleRef style, SUStringRef* name) {
  if (!style.ptr) return SU_ERROR_INVALID_INPUT;
  return SetString(name, static_cast<Style*>(style.ptr)->name);
}

// Rejects NaN and infinite components. The up vector is tested too, after being copied into a
// point.
static bool Finite(const SUPoint3D& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

SUResult SUCameraSetPerspective(SUCameraRef camera, bool perspective) {
  if (!camera.ptr) return SU_ERROR_INVALID_INPUT;
  static_cast<Camera*>(camera.ptr)->perspective = perspective;
  return SU_ERROR_NONE;
}
SUResult SUCameraGetPerspective(SUCameraRef camera, bool* perspective) {
  if (!camera.ptr) return SU_ERROR_INVALID_INPUT;
  if (!perspective) return SU_ERROR_NULL_POINTER_OUTPUT;
  *perspective = static_cast<Camera*>(camera.ptr)->perspective;
  return SU_ERROR_NONE;
}
SUResult SUCameraSetPerspectiveFrustumFOV(SUCameraRef camera, double fov) {
  if (!camera.ptr) return SU_ERROR_INVALID_INPUT;
  // The range test is negated so that NaN, for which every comparison is false, is rejected too. 0
  // and 180 themselves are out of range.
  if (!(fov > 0 && fov < 180)) return SU_ERROR_OUT_OF_RANGE;
  static_cast<Camera*>(camera.ptr)->fov = fov;
  return SU_ERROR_NONE;
}
SUResult SUCameraGetPerspectiveFrustumFOV(SUCameraRef camera, double* fov) {
  if (!camera.ptr) return SU_ERROR_INVALID_INPUT;
  if (!fov) return SU_ERROR_NULL_POINTER_OUTPUT;
  *fov = static_cast<Camera*>(camera.ptr)->fov;
  return SU_ERROR_NONE;
}
SUResult SUCameraSetOrientation(SUCameraRef camera, const SUPoint3D* position, const SUPoint3D* target,
                                const SUVector3D* up) {
  if (!camera.ptr) return SU_ERROR_INVALID_INPUT;
  if (!position || !target || !up) return SU_ERROR_NULL_POINTER_INPUT;
  // up is copied into a point only so Finite can test it. All three inputs are checked before any
  // is stored, so a rejected call leaves the camera unchanged.
  SUPoint3D upPoint{up->x, up->y, up->z};
  if (!Finite(*position) || !Finite(*target) || !Finite(upPoint)) return SU_ERROR_INVALID_INPUT;
  Camera* c = static_cast<Camera*>(camera.ptr);
  c->position = *position;
  c->target = *target;
  c->up = *up;
  return SU_ERROR_NONE;
}
SUResult SUCameraGetOrientation(SUCameraRef camera, SUPoint3D* position, SUPoint3D* target, SUVector3D* up) {
  if (!camera.ptr) return SU_ERROR_INVALID_INPUT;
  if (!position || !target || !up) return SU_ERROR_NULL_POINTER_OUTPUT;
  Camera* c = static_cast<Camera*>(camera.ptr);
  *position = c->position;
  *target = c->target;
  *up = c->up;
  return SU_ERROR_NONE;
}

// ---- layers
SUResult SULayerCreate(SULayerRef* layer) {
  if (!layer) return SU_ERROR_NULL_POINTER_OUTPUT;
  if (layer->ptr) return SU_ERROR_OVERWRITE_VALID;
  Layer* l = new Layer();
  // The layer is owned by the session's loose map until SUModelAddLayers takes it. If it is still
  // loose, the last SUTerminate frees it.
  SessionAdopt(l);
  layer->ptr = RefOf(l);
  return SU_ERROR_NONE;
}
SUResult SULayerRelease(SULayerRef* layer) {
  if (!layer) return SU_ERROR_NULL_POINTER_INPUT;
  Layer* l = As<Layer>(layer->ptr, Kind::Layer);
  // SessionRelease returns the session's unique_ptr, and dropping that temporary deletes the
  // layer. A layer already added to a model is not in the session, so the call fails with
  // INVALID_INPUT and the model keeps it.
  if (!l || !SessionRelease(l)) return SU_ERROR_INVALID_INPUT;
  layer->ptr = nullptr;
  return SU_ERROR_NONE;
}
SUResult SULayerSetName(SULayerRef layer, const char* name) {
  Layer* l = As<Layer>(layer.ptr, Kind::Layer);
  // Naming does not consult the session, so it works whether the layer is loose or owned by a
  // model.
  if (!l) return SU_ERROR_INVALID_INPUT;
  if (!name) return SU_ERROR_NULL_POINTER_INPUT;
  l->name = name;
  return SU_ERROR_NONE;
}
SUResult SULayerGetName(SULayerRef layer, SUStringRef* name) {
  Layer* l = As<Layer>(layer.ptr, Kind::Layer);
  if (!l) return SU_ERROR_INVALID_INPUT;
  return SetString(name, l->name);
}

// ---- groups
SUResult SUGroupCreate(SUGroupRef* group) {
  if (!group) return SU_ERROR_NULL_POINTER_OUTPUT;
  if (group->ptr) return SU_ERROR_OVERWRITE_VALID;
  Group* g = new Group();
  // Groups start loose in the session, just like layers.
  SessionAdopt(g);
  group->ptr = RefOf(g);
  return SU_ERROR_NONE;
}
SUResult SUGroupSetName(SUGroupRef group, const char* name) {
  Group* g = As<Group>(group.ptr, Kind::Group);
  if (!g) return SU_ERROR_INVALID_INPUT;
  if (!name) return SU_ERROR_NULL_POINTER_INPUT;
  g->name = name;
  return SU_ERROR_NONE;
}
SUResult SUGroupGetName(SUGroupRef group, SUStringRef* name) {
  Group* g = As<Group>(group.ptr, Kind::Group);
  if (!g) return SU_ERROR_INVALID_INPUT;
  return SetString(name, g->name);
}
SUResult SUGroupSetTransform(SUGroupRef group, const SUTransformation* t) {
  Group* g = As<Group>(group.ptr, Kind::Group);
  if (!g) return SU_ERROR_INVALID_INPUT;
  if (!t) return SU_ERROR_NULL_POINTER_INPUT;
  // Every matrix entry is checked before assignment, so a single NaN or infinity leaves the old
  // transform in place.
  for (double v : t->values)
    if (!std::isfinite(v)) return SU_ERROR_INVALID_INPUT;
  g->transform = *t;
  return SU_ERROR_NONE;
}
SUResult SUGroupGetTransform(SUGroupRef group, SUTransformation* t) {
  Group* g = As<Group>(group.ptr, Kind::Group);
  if (!g) return SU_ERROR_INVALID_INPUT;
  if (!t) return SU_ERROR_NULL_POINTER_OUTPUT;
  *t = g->transform;
  return SU_ERROR_NONE;
}
SUResult SUGroupGetEntities(SUGroupRef group, SUEntitiesRef* entities) {
  Group* g = As<Group>(group.ptr, Kind::Group);
  if (!g) return SU_ERROR_INVALID_INPUT;
  if (!entities) return SU_ERROR_NULL_POINTER_OUTPUT;
  // The ref points at the group's own collection, not a copy.
  entities->ptr = &g->entities;
  return SU_ERROR_NONE;
}
// A null result from As passes through as a null ref; these conversions return no error code.
SUEntityRef SUGroupToEntity(SUGroupRef group) { return SUEntityRef{As<Group>(group.ptr, Kind::Group)}; }
SUDrawingElementRef SUGroupToDrawingElement(SUGroupRef group) {
  return SUDrawingElementRef{As<Group>(group.ptr, Kind::Group)};
}

// ---- components
SUResult SUComponentDefinitionCreate(SUComponentDefinitionRef* def) {
  if (!def) return SU_ERROR_NULL_POINTER_OUTPUT;
  if (def->ptr) return SU_ERROR_OVERWRITE_VALID;
  Definition* d = new Definition();
  SessionAdopt(d);
  def->ptr = RefOf(d);
  return SU_ERROR_NONE;
}
SUResult SUComponentDefinitionRelease(SUComponentDefinitionRef* def) {
  if (!def) return SU_ERROR_NULL_POINTER_INPUT;
  Definition* d = As<Definition>(def->ptr, Kind::Definition);
  if (!d || !SessionRelease(d)) return SU_ERROR_INVALID_INPUT;
  def->ptr = nullptr;
  return SU_ERROR_NONE;
}
SUResult SUComponentDefinitionSetName(SUComponentDefinitionRef def, const char* name) {
  Definition* d = As<Definition>(def.ptr, Kind::Definition);
  if (!d) return SU_ERROR_INVALID_INPUT;
  if (!name) return SU_ERROR_NULL_POINTER_INPUT;
  d->name = name;
  return SU_ERROR_NONE;
}
SUResult SUComponentDefinitionGetName(SUComponentDefinitionRef def, SUStringRef* name) {
  Definition* d = As<Definition>(def.ptr, Kind::Definition);
  if (!d) return SU_ERROR_INVALID_INPUT;
  return SetString(name, d->name);
}
SUResult SUComponentDefinitionGetEntities(SUComponentDefinitionRef def, SUEntitiesRef* entities) {
  Definition* d = As<Definition>(def.ptr, Kind::Definition);
  if (!d) return SU_ERROR_INVALID_INPUT;
  if (!entities) return SU_ERROR_NULL_POINTER_OUTPUT;
  entities->ptr = &d->entities;
  return SU_ERROR_NONE;
}
SUResult SUComponentDefinitionCreateInstance(SUComponentDefinitionRef def, SUComponentInstanceRef* instance) {
  Definition* d = As<Definition>(def.ptr, Kind::Definition);
  if (!d) return SU_ERROR_INVALID_INPUT;
  if (!instance) return SU_ERROR_NULL_POINTER_OUTPUT;
  if (instance->ptr) return SU_ERROR_OVERWRITE_VALID;
  Instance* i = new Instance();
  // The instance keeps a plain pointer to its definition and does not own it. The instance is
  // adopted into the session separately.
  i->definition = d;
  SessionAdopt(i);
  instance->ptr = RefOf(i);
  return SU_ERROR_NONE;
}
SUResult SUComponentInstanceRelease(SUComponentInstanceRef* instance) {
  if (!instance) return SU_ERROR_NULL_POINTER_INPUT;
  Instance* i = As<Instance>(instance->ptr, Kind::Instance);
  if (!i || !SessionRelease(i)) return SU_ERROR_INVALID_INPUT;
  instance->ptr = nullptr;
  return SU_ERROR_NONE;
}
SUResult SUComponentInstanceSetName(SUComponentInstanceRef instance, const char* name) {
  Instance* i = As<Instance>(instance.ptr, Kind::Instance);
  if (!i) return SU_ERROR_INVALID_INPUT;
  if (!name) return SU_ERROR_NULL_POINTER_INPUT;
  i->name = name;
  return SU_ERROR_NONE;
}
SUResult SUComponentInstanceGetName(SUComponentInstanceRef instance, SUStringRef* name) {
  Instance* i = As<Instance>(instance.ptr, Kind::Instance);
  if (!i) return SU_ERROR_INVALID_INPUT;
  return SetString(name, i->name);
}
SUResult SUComponentInstanceSetTransform(SUComponentInstanceRef instance, const SUTransformation* t) {
  Instance* i = As<Instance>(instance.ptr, Kind::Instance);
  if (!i) return SU_ERROR_INVALID_INPUT;
  if (!t) return SU_ERROR_NULL_POINTER_INPUT;
  // As with groups, every entry must be finite before any is stored.
  for (double v : t->values)
    if (!std::isfinite(v)) return SU_ERROR_INVALID_INPUT;
  i->transform = *t;
  return SU_ERROR_NONE;
}
SUResult SUComponentInstanceGetTransform(SUComponentInstanceRef instance, SUTransformation* t) {
  Instance* i = As<Instance>(instance.ptr, Kind::Instance);
  if (!i) return SU_ERROR_INVALID_INPUT;
  if (!t) return SU_ERROR_NULL_POINTER_OUTPUT;
  *t = i->transform;
  return SU_ERROR_NONE;
}
SUResult SUComponentInstanceGetDefinition(SUComponentInstanceRef instance, SUComponentDefinitionRef* def) {
  Instance* i = As<Instance>(instance.ptr, Kind::Instance);
  if (!i) return SU_ERROR_INVALID_INPUT;
  if (!def) return SU_ERROR_NULL_POINTER_OUTPUT;
  // Hands back a ref to the same definition object the instance was created with.
  def->ptr = RefOf(i->definition);
  return SU_ERROR_NONE;
}
SUEntityRef SUComponentInstanceToEntity(SUComponentInstanceRef instance) {
  return SUEntityRef{As<Instance>(instance.ptr, Kind::Instance)};
}
SUDrawingElementRef SUComponentInstanceToDrawingElement(SUComponentInstanceRef instance) {
  return SUDrawingElementRef{As<Instance>(instance.ptr, Kind::Instance)};
}

// ---- materials and textures
SUResult SUMaterialCreate(SUMaterialRef* material) {
  if (!material) return SU_ERROR_NULL_POINTER_OUTPUT;
  if (material->ptr) return SU_ERROR_OVERWRITE_VALID;
  Material* m = new Material();
  // Materials start loose in the session. Once a model adopts one through Model::AdoptMaterial,
  // SUMaterialRelease on it fails with INVALID_INPUT.
  SessionAdopt(m);
  material->ptr = RefOf(m);
  return SU_ERROR_NONE;
}
SUResult SUMaterialRelease(SUMaterialRef* material) {
  if (!material) return SU_ERROR_NULL_POINTER_INPUT;
  Material* m = As<Material>(material->ptr, Kind::Material);
  if (!m || !SessionRelease(m)) return SU_ERROR_INVALID_INPUT;
  material->ptr = nullptr;
  return SU_ERROR_NONE;
}
SUResult SUMaterialSetName(SUMaterialRef material, const char* name) {
  Material* m = As<Material>(material.ptr, Kind::Material);
  if (!m) return SU_ERROR_INVALID_INPUT;
  if (!name) return SU_ERROR_NULL_POINTER_INPUT;
  m->name = name;
  return SU_ERROR_NONE;
}
SUResult SUMaterialGetName(SUMaterialRef material, SUStringRef* name) {
  Material* m = As<Material>(material.ptr, Kind::Material);
  if (!m) return SU_ERROR_INVALID_INPUT;
  return SetString(name, m->name);
}
SUResult SUMaterialSetColor(SUMaterialRef material, const SUColor* color) {
  Material* m = As<Material>(material.ptr, Kind::Material);
  if (!m) return SU_ERROR_INVALID_INPUT;
  if (!color) return SU_ERROR_NULL_POINTER_INPUT;
  m->color = *color;
  return SU_ERROR_NONE;
}
SUResult SUMaterialGetColor(SUMaterialRef material, SUColor* color) {
  Material* m = As<Material>(material.ptr, Kind::Material);
  if (!m) return SU_ERROR_INVALID_INPUT;
  if (!color) return SU_ERROR_NULL_POINTER_OUTPUT;
  *color = m->color;
  return SU_ERROR_NONE;
}
SUResult SUMaterialSetOpacity(SUMaterialRef material, double opacity) {
  Material* m = As<Material>(material.ptr, Kind::Material);
  if (!m) return SU_ERROR_INVALID_INPUT;
  // A negated closed-range test: 0 and 1 are allowed, and NaN is rejected because both comparisons
  // are false.
  if (!(opacity >= 0.0 && opacity <= 1.0)) return SU_ERROR_OUT_OF_RANGE;
  m->opacity = opacity;
  return SU_ERROR_NONE;
}
SUResult SUMaterialGetOpacity(SUMaterialRef material, double* opacity) {
  Material* m = As<Material>(material.ptr, Kind::Material);
  if (!m) return SU_ERROR_INVALID_INPUT;
  if (!opacity) return SU_ERROR_NULL_POINTER_OUTPUT;
  *opacity = m->opacity;
  return SU_ERROR_NONE;
}
SUResult SUMaterialSetTexture(SUMaterialRef material, SUTextureRef texture) {
  Material* m = As<Material>(material.ptr, Kind::Material);
  Texture* t = As<Texture>(texture.ptr, Kind::Texture);
  // Both refs are checked before the texture leaves the session, so a bad material ref never
  // strands a texture.
  if (!m || !t) return SU_ERROR_INVALID_INPUT;
  std::unique_ptr<Entity> held = SessionRelease(t);
  // Only a loose texture can be attached. One already given to a material is no longer in the
  // session and is refused.
  if (!held) return SU_ERROR_INVALID_INPUT;
  held.release();
  // reset deletes any texture the material held before, so refs to that older texture must not be
  // used afterwards.
  m->texture.reset(t);
  return SU_ERROR_NONE;
}
SUResult SUMaterialGetTexture(SUMaterialRef material, SUTextureRef* texture) {
  Material* m = As<Material>(material.ptr, Kind::Material);
  if (!m) return SU_ERROR_INVALID_INPUT;
  if (!texture) return SU_ERROR_NULL_POINTER_OUTPUT;
  // A material without a texture returns NO_DATA rather than a null ref.
  if (!m->texture) return SU_ERROR_NO_DATA;
  texture->ptr = RefOf(m->texture.get());
  return SU_ERROR_NONE;
}
SUResult SUTextureCreateFromFile(SUTextureRef* texture, const char* path, double s_scale, double t_scale) {
  if (!path) return SU_ERROR_NULL_POINTER_INPUT;
  if (!texture) return SU_ERROR_NULL_POINTER_OUTPUT;
  if (texture->ptr) return SU_ERROR_OVERWRITE_VALID;
  // The scales only need to be finite; zero and negative values are accepted.
  if (!(std::isfinite(s_scale) && std::isfinite(t_scale))) return SU_ERROR_INVALID_INPUT;
  auto t = std::make_unique<Texture>();
  // Reads at most 256 MiB. On this or any later failure the unique_ptr frees the texture and
  // *texture stays null.
  if (!ReadWholeFile(path, t->bytes, size_t(256) << 20)) return SU_ERROR_SERIALIZATION;
  // Only data that ImageSize can read as a JPEG or PNG with a non-zero size is accepted.
  if (!ImageSize(t->bytes, t->width, t->height)) return SU_ERROR_SERIALIZATION;
  t->fileName = BaseName(path);
  t->sScale = s_scale;
  t->tScale = t_scale;
  // The ref is set and ownership handed to the session only after every check has passed.
  texture->ptr = RefOf(t.get());
  SessionAdopt(t.release());
  return SU_ERROR_NONE;
}
SUResult SUTextureRelease(SUTextureRef* texture) {
  if (!texture) return SU_ERROR_NULL_POINTER_INPUT;
  Texture* t = As<Texture>(texture->ptr, Kind::Texture);
  // Same rule as layers: only a loose texture can be released here. One set on a material belongs
  // to that material.
  if (!t || !SessionRelease(t)) return SU_ERROR_INVALID_INPUT;
  texture->ptr = nullptr;
  return SU_ERROR_NONE;
}
SUResult SUTextureGetDimensions(SUTextureRef texture, size_t* width, size_t* height, double* s_scale, double* t_scale) {
  Texture* t = As<Texture>(texture.ptr, Kind::Texture);
  if (!t) return SU_ERROR_INVALID_INPUT;
  if (!width || !height || !s_scale || !t_scale) return SU_ERROR_NULL_POINTER_OUTPUT;
  *width = t->width;
  *height = t->height;
  *s_scale = t->sScale;
  *t_scale = t->tScale;
  return SU_ERROR_NONE;
}
SUResult SUTextureGetFileName(SUTextureRef texture, SUStringRef* name) {
  Texture* t = As<Texture>(texture.ptr, Kind::Texture);
  if (!t) return SU_ERROR_INVALID_INPUT;
  return SetString(name, t->fileName);
}
SUResult SUTextureWriteToFile(SUTextureRef texture, const char* path) {
  Texture* t = As<Texture>(texture.ptr, Kind::Texture);
  if (!t) return SU_ERROR_INVALID_INPUT;
  if (!path) return SU_ERROR_NULL_POINTER_INPUT;
  // Writes the stored file bytes verbatim, replacing any existing file. A path that cannot be
  // opened makes the write fail, which returns SERIALIZATION.
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f.write(reinterpret_cast<const char*>(t->bytes.data()), static_cast<std::streamsize>(t->bytes.size())))
    return SU_ERROR_SERIALIZATION;
  return SU_ERROR_NONE;
}

}  // extern "C"
