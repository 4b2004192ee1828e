// The model file: little-endian sections after a fixed header (docs/model-file.md).
// The reader checks every count against the bytes left before it allocates, every
// index against what it indexes, and refuses what it cannot read in full.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <unordered_map>

#include "model_impl.h"

namespace skp {

namespace {

// Saves a model as a fixed header followed by tagged, length-prefixed little-endian sections, and
// loads such bytes back into a fresh Model. WriteModelFile first numbers layers, materials and
// definitions in a WriteIndex. A buffered Writer then emits the OPTS, STYL, CAMR, LAYR, MATL,
// DEFN, ROOT and END sections, calling WriteEntities recursively for each entities list.
// ReadModelBytes walks the sections with a bounds-checked Reader and hands each body to a
// sub-reader that must be used up exactly, resolving layer, material and definition indices
// against what earlier sections built. After the walk it requires a root and runs Acyclic, so no
// chain of instances loops back into its own definition.
const char kMagic[8] = {'B', 'V', 'N', 'S', 'K', 'P', '\r', '\n'};
const uint32_t kFormat = 1;
// The reader refuses entities deeper than this, with the root at depth 0, and the writer refuses
// models whose GroupDepth exceeds it, so both stop at the same 32 levels of groups.
const int kMaxDepth = 32;
// Model files are read whole; one larger than this is refused before it is read.
const size_t kMaxModelFileBytes = size_t(4) << 30;

// The API takes Windows paths, where a backslash separates folders as a slash does.
std::filesystem::path ApiPath(const char* path) {
  std::string name(path);
#ifndef _WIN32
  // Off Windows the backslashes become slashes, so "dir\\m" names m inside dir; on Windows the
  // string is used as given.
  std::replace(name.begin(), name.end(), '\\', '/');
#endif
  // The bytes are taken as UTF-8 through std::u8string rather than in the platform's narrow
  // encoding.
  return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

// ---- writing

// How deep groups nest below these entities (0 when they hold none).
int GroupDepth(const Entities& e) {
  int deepest = 0;
  // Erased groups are skipped, as the writer skips them; a root holding one group that holds
  // another gives 2.
  for (const auto& g : e.groups)
    if (!g->erased) deepest = std::max(deepest, 1 + GroupDepth(g->entities));
  return deepest;
}

// Writes through a buffer of its own into the file; section lengths are filled in
// when each section ends, in the buffer or, once flushed, in the file.
class Writer {
 public:
  // The buffer is flushed once it reaches kChunk (1 MiB), and the extra 64 bytes of reserve cover
  // small writes that push it past that mark.
  explicit Writer(std::ofstream& f) : f_(f) { buf_.reserve(kChunk + 64); }
  void U8(uint8_t v) {
    buf_.push_back(v);
    MaybeFlush();
  }
  void U32(uint32_t v) {
    unsigned char b[4];
    // Least significant byte first: 0x01020304 goes out as the bytes 04 03 02 01.
    for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
    Bytes(b, 4);
  }
  // The two's complement bits are kept, so -1 is written as four 0xFF bytes and the reader's cast
  // restores it.
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void U64(uint64_t v) {
    unsigned char b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
    Bytes(b, 8);
  }
  void F64(double v) {
    uint64_t bits;
    // The value's bits are copied, not converted, so the reader's memcpy gives back exactly the
    // same double.
    std::memcpy(&bits, &v, 8);
    U64(bits);
  }
  void F32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    U32(bits);
  }
  void Str(const std::string& s) {
    // A u32 length with no terminator, the layout Reader::Str reads.
    U32(static_cast<uint32_t>(s.size()));
    Bytes(s.data(), s.size());
  }
  void Bytes(const void* p, size_t n) {
    size_t at = buf_.size();
    // A large block such as texture bytes is appended whole and then flushed in one write, however
    // big it is.
    buf_.resize(at + n);
    if (n) std::memcpy(buf_.data() + at, p, n);
    MaybeFlush();
  }
  void Point(const SUPoint3D& p) {
    F64(p.x);
    F64(p.y);
    F64(p.z);
  }
  // A section: tag, then its byte length filled in when it ends.
  uint64_t Begin(const char tag[4]) {
    Bytes(tag, 4);
    // The returned offset is where the 8-byte length slot sits, counted from the start of the file
    // across both flushed and buffered bytes.
    uint64_t at = Offset();
    U64(0);
    return at;
  }
  void End(uint64_t at) {
    // Example: a tag at offset 100 puts the slot at 104; after 20 body bytes Offset() is 132, so
    // len = 132 - 104 - 8 = 20.
    uint64_t len = Offset() - at - 8;
    unsigned char b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(len >> (8 * i));
    // While the slot is still in the buffer it is patched in memory. Otherwise the buffer is
    // flushed first so the file holds everything, the slot is overwritten in place, and the put
    // position returns to the end for the next write.
    if (at >= flushed_) {
      std::memcpy(buf_.data() + (at - flushed_), b, 8);
    } else {
      Flush();
      f_.seekp(static_cast<std::streamoff>(at));
      f_.write(reinterpret_cast<const char*>(b), 8);
      f_.seekp(0, std::ios::end);
    }
  }
  void Flush() {
    if (buf_.empty()) return;
    f_.write(reinterpret_cast<const char*>(buf_.data()), static_cast<std::streamsize>(buf_.size()));
    // flushed_ counts the bytes handed to the stream, which End uses to tell whether a slot is
    // still buffered.
    flushed_ += buf_.size();
    buf_.clear();
  }

 private:
  static constexpr size_t kChunk = size_t(1) << 20;
  uint64_t Offset() const { return flushed_ + buf_.size(); }
  void MaybeFlush() {
    if (buf_.size() >= kChunk) Flush();
  }
  std::ofstream& f_;
  std::vector<unsigned char> buf_;
  uint64_t flushed_ = 0;
};

// Positions of the model's layers, materials and definitions, filled by WriteModelFile before any
// section is written so entities can name them by number.
struct WriteIndex {
  std::unordered_map<const skp::Layer*, int32_t> layers;
  std::unordered_map<const skp::Material*, int32_t> materials;
  std::unordered_map<const Definition*, uint32_t> definitions;
  // A null layer, or one not in the model, becomes -1, which ReadLayerRef reads back as no layer.
  int32_t LayerIndex(const skp::Layer* l) const {
    auto it = layers.find(l);
    return it == layers.end() ? -1 : it->second;
  }
  int32_t MaterialIndex(const skp::Material* m) const {
    auto it = materials.find(m);
    return it == materials.end() ? -1 : it->second;
  }
};

void WriteTransform(Writer& w, const SUTransformation& t) {
  // 8 bytes per value in array order; this is the 128 bytes the reader counts for a transform.
  for (double v : t.values) w.F64(v);
}

// Writes one entities list in the order ReadEntities reads it: vertices, edges, faces, curves,
// groups (recursively), then instances. Every vertex is written, so the vertex indices that edges
// and faces hold stay valid.
void WriteEntities(Writer& w, const Entities& e, const WriteIndex& ix) {
  // Only live edges and faces are written; edges are renumbered among the live ones.
  w.U32(static_cast<uint32_t>(e.verts.size()));
  for (const SUPoint3D& p : e.verts) w.Point(p);
  // Numbering must finish before faces and curves are written, because they name edges by
  // fileIndex; edges [live, erased, live] get file indices 0 and 1.
  uint32_t liveEdges = 0;
  for (const auto& edge : e.edges)
    if (!edge->erased) edge->fileIndex = liveEdges++;
  w.U32(liveEdges);
  for (const auto& edge : e.edges) {
    if (edge->erased) continue;
    w.U32(edge->v[0]);
    w.U32(edge->v[1]);
    // Flag bits: 1 soft, 2 smooth, 4 hidden, the bits ReadEntities tests.
    w.U8(static_cast<uint8_t>((edge->soft ? 1 : 0) | (edge->smooth ? 2 : 0) | (edge->hidden ? 4 : 0)));
    w.I32(ix.LayerIndex(edge->layer));
  }
  uint32_t liveFaces = 0;
  for (const auto& f : e.faces) liveFaces += f->erased ? 0 : 1;
  w.U32(liveFaces);
  for (const auto& f : e.faces) {
    if (f->erased) continue;
    w.U32(static_cast<uint32_t>(f->loop.size()));
    for (uint32_t v : f->loop) w.U32(v);
    // One edge index per loop vertex, edges[i] joining loop[i] and the next vertex, which
    // ReadFaces checks.
    for (const Edge* edge : f->edges) w.U32(edge->fileIndex);
    // For a triangle face with empty tris this is its loop, so every face is written with at least
    // one triangle; the reader clears tris again when they equal the loop.
    const std::vector<uint32_t>& tris = f->Tris();
    w.U32(static_cast<uint32_t>(tris.size() / 3));
    for (uint32_t v : tris) w.U32(v);
    w.I32(ix.MaterialIndex(f->front));
    w.I32(ix.MaterialIndex(f->back));
    // Bit 1 is hidden; bits 2 and 4 say that front and back texture coordinates follow after the
    // layer index.
    w.U8(static_cast<uint8_t>((f->hidden ? 1 : 0) | (f->frontUV.empty() ? 0 : 2) | (f->backUV.empty() ? 0 : 4)));
    w.I32(ix.LayerIndex(f->layer));
    // Six floats per triangle when present, two per corner.
    for (float v : f->frontUV) w.F32(v);
    for (float v : f->backUV) w.F32(v);
  }
  w.U32(static_cast<uint32_t>(e.curves.size()));
  for (const auto& c : e.curves) {
    w.U32(static_cast<uint32_t>(c->edges.size()));
    for (const Edge* edge : c->edges) w.U32(edge->fileIndex);
  }
  uint32_t groups = 0;
  for (const auto& g : e.groups) groups += g->erased ? 0 : 1;
  w.U32(groups);
  for (const auto& g : e.groups) {
    if (g->erased) continue;
    w.Str(g->name);
    WriteTransform(w, g->transform);
    w.I32(ix.LayerIndex(g->layer));
    w.U8(g->hidden ? 1 : 0);
    WriteEntities(w, g->entities, ix);
  }
  uint32_t instances = 0;
  for (const auto& i : e.instances) instances += i->erased ? 0 : 1;
  w.U32(instances);
  for (const auto& i : e.instances) {
    if (i->erased) continue;
    w.Str(i->name);
    // at() throws std::out_of_range if the instance's definition is not one of the model's
    // definitions.
    w.U32(ix.definitions.at(i->definition));
    WriteTransform(w, i->transform);
    w.I32(ix.LayerIndex(i->layer));
    w.U8(i->hidden ? 1 : 0);
  }
}

// ---- reading
class Reader {
 public:
  // Reads from a borrowed buffer of n bytes that must outlive it. Each primitive read checks
  // Left() first and returns false without moving when too few bytes remain.
  Reader(const unsigned char* p, size_t n) : p_(p), n_(n) {}
  size_t Left() const { return n_ - at_; }
  // The comparison is done in 64 bits, so a length from the file larger than size_t cannot wrap
  // around.
  bool Need(uint64_t bytes) const { return bytes <= Left(); }
  // A count of items of at least itemSize bytes each must fit in what is left.
  bool Count(uint32_t& n, size_t itemSize) { return U32(n) && uint64_t(n) * itemSize <= Left(); }
  bool U8(uint8_t& v) {
    if (!Need(1)) return false;
    v = p_[at_++];
    return true;
  }
  bool U32(uint32_t& v) {
    if (!Need(4)) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(p_[at_ + static_cast<size_t>(i)]) << (8 * i);
    at_ += 4;
    return true;
  }
  bool I32(int32_t& v) {
    uint32_t u;
    if (!U32(u)) return false;
    v = static_cast<int32_t>(u);
    return true;
  }
  bool U64(uint64_t& v) {
    if (!Need(8)) return false;
    v = 0;
    for (int i = 0; i < 8; ++i) v |= uint64_t(p_[at_ + static_cast<size_t>(i)]) << (8 * i);
    at_ += 8;
    return true;
  }
  bool F64(double& v) {
    uint64_t bits;
    if (!U64(bits)) return false;
    std::memcpy(&v, &bits, 8);
    // A NaN or infinity makes the read fail, though the position has already moved past it.
    return std::isfinite(v);
  }
  bool F32(float& v) {
    uint32_t bits;
    if (!U32(bits)) return false;
    std::memcpy(&v, &bits, 4);
    return std::isfinite(v);
  }
  bool Str(std::string& s) {
    uint32_t n;
    // Count(n, 1) guarantees that n bytes remain before the string is built from them.
    if (!Count(n, 1)) return false;
    s.assign(reinterpret_cast<const char*>(p_ + at_), n);
    at_ += n;
    return true;
  }
  bool Bytes(std::vector<unsigned char>& out) {
    uint32_t n;
    if (!Count(n, 1)) return false;
    out.assign(p_ + at_, p_ + at_ + n);
    at_ += n;
    return true;
  }
  bool Raw(void* out, size_t n) {
    if (!Need(n)) return false;
    std::memcpy(out, p_ + at_, n);
    at_ += n;
    return true;
  }
  bool Point(SUPoint3D& p) { return F64(p.x) && F64(p.y) && F64(p.z); }
  bool Skip(uint64_t n) {
    if (!Need(n)) return false;
    at_ += static_cast<size_t>(n);
    return true;
  }
  // A reader over the next n bytes, which this one skips.
  bool Sub(uint64_t n, Reader& out) {
    if (!Need(n)) return false;
    // The sub-reader points into the same buffer with its own count, so a section's reads cannot
    // run past its stated length.
    out = Reader(p_ + at_, static_cast<size_t>(n));
    at_ += static_cast<size_t>(n);
    return true;
  }

 private:
  const unsigned char* p_;
  size_t n_;
  size_t at_ = 0;
};

// definitions matches model->definitions by position, so an instance's index picks its definition
// directly.
struct ReadContext {
  Model* model;
  std::vector<Definition*> definitions;
};

bool ReadLayerRef(Reader& r, const ReadContext& c, Layer*& out) {
  int32_t i;
  if (!r.I32(i)) return false;
  if (i == -1) {
    out = nullptr;
    return true;
  }
  // Any other negative value, or an index past the model's current layers, refuses the reference;
  // layers are therefore resolved against what has been read so far.
  if (i < 0 || static_cast<size_t>(i) >= c.model->layers.size()) return false;
  out = c.model->layers[static_cast<size_t>(i)].get();
  return true;
}

bool ReadMaterialRef(Reader& r, const ReadContext& c, Material*& out) {
  int32_t i;
  if (!r.I32(i)) return false;
  if (i == -1) {
    out = nullptr;
    return true;
  }
  if (i < 0 || static_cast<size_t>(i) >= c.model->materials.size()) return false;
  out = c.model->materials[static_cast<size_t>(i)].get();
  return true;
}

bool ReadTransform(Reader& r, SUTransformation& t) {
  // Any non-finite value refuses the whole transform.
  for (double& v : t.values)
    if (!r.F64(v)) return false;
  return true;
}

bool ReadEntities(Reader& r, Entities& e, const ReadContext& c, int depth);

// Runs after the edges are read, because each face names its edges by index and registers itself
// on them.
bool ReadFaces(Reader& r, Entities& e, const ReadContext& c) {
  uint32_t nf;
  // 4 * 4 + 9 bytes is a per-face lower bound, used to refuse a count that cannot fit before space
  // is reserved for it.
  if (!r.Count(nf, 4 * 4 + 9)) return false;
  e.faces.reserve(nf);
  for (uint32_t k = 0; k < nf; ++k) {
    auto f = std::make_unique<Face>();
    f->owner = &e;
    uint32_t n;
    // Each loop vertex also has an edge index later on, so 8 bytes per vertex; fewer than 3
    // vertices make no face.
    if (!r.Count(n, 8) || n < 3) return false;
    f->loop.resize(n);
    for (uint32_t& v : f->loop)
      if (!r.U32(v) || v >= e.verts.size()) return false;
    f->edges.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t ei;
      if (!r.U32(ei) || ei >= e.edges.size()) return false;
      Edge* edge = e.edges[ei].get();
      // The modulo closes the loop: for n = 4, edge 3 must join loop[3] and loop[0].
      uint32_t a = f->loop[i], b = f->loop[(i + 1) % n];
      // The edge must join the two loop vertices it stands between.
      if (!((edge->v[0] == a && edge->v[1] == b) || (edge->v[0] == b && edge->v[1] == a))) return false;
      f->edges[i] = edge;
    }
    uint32_t nt;
    // 12 bytes per triangle, three vertex indices; a face must have at least one triangle.
    if (!r.Count(nt, 12) || nt == 0) return false;
    f->tris.resize(size_t(nt) * 3);
    for (uint32_t& v : f->tris)
      if (!r.U32(v) || v >= e.verts.size()) return false;
    if (f->tris == f->loop) f->tris.clear();  // a triangle is its own loop
    uint8_t flags;
    if (!ReadMaterialRef(r, c, f->front) || !ReadMaterialRef(r, c, f->back) || !r.U8(flags) ||
        !ReadLayerRef(r, c, f->layer))
      return false;
    f->hidden = flags & 1;
    for (int side = 0; side < 2; ++side) {
      // Side 0 tests bit 2 (front) and side 1 tests bit 4 (back).
      if (!(flags & (2 << side))) continue;
      std::vector<float>& uv = side == 0 ? f->frontUV : f->backUV;
      // 3 corners × 2 floats × 4 bytes per triangle: nt = 2 needs 48 bytes for 12 floats.
      if (!r.Need(uint64_t(nt) * 3 * 2 * 4)) return false;
      uv.resize(size_t(nt) * 6);
      for (float& v : uv)
        if (!r.F32(v)) return false;
    }
    // The back link is added only once, even if an edge appears twice in the loop; the curve check
    // later relies on it to refuse edges that bound faces.
    for (Edge* edge : f->edges)
      if (std::find(edge->faces.begin(), edge->faces.end(), f.get()) == edge->faces.end()) edge->faces.push_back(f.get());
    e.faces.push_back(std::move(f));
  }
  return true;
}

bool ReadEntities(Reader& r, Entities& e, const ReadContext& c, int depth) {
  // The root starts at depth 0 and each group adds 1, so a 33rd nested level is refused.
  if (depth > kMaxDepth) return false;
  e.model = c.model;
  uint32_t nv;
  // 24 bytes per vertex, three doubles.
  if (!r.Count(nv, 24)) return false;
  e.verts.resize(nv);
  for (SUPoint3D& p : e.verts)
    if (!r.Point(p)) return false;
  uint32_t ne;
  // 13 bytes per edge: two vertex indices, a flag byte and a layer index.
  if (!r.Count(ne, 13)) return false;
  e.edges.reserve(ne);
  for (uint32_t k = 0; k < ne; ++k) {
    auto edge = std::make_unique<Edge>();
    edge->owner = &e;
    uint8_t flags;
    if (!r.U32(edge->v[0]) || !r.U32(edge->v[1]) || !r.U8(flags) || !ReadLayerRef(r, c, edge->layer)) return false;
    // Both ends must be existing vertices and must differ.
    if (edge->v[0] >= nv || edge->v[1] >= nv || edge->v[0] == edge->v[1]) return false;
    edge->soft = flags & 1;
    edge->smooth = flags & 2;
    edge->hidden = flags & 4;
    e.edges.push_back(std::move(edge));
  }
  // Faces are read before curves so that edge->faces is already filled when curves check it.
  if (!ReadFaces(r, e, c)) return false;
  uint32_t nc;
  if (!r.Count(nc, 4)) return false;
  for (uint32_t k = 0; k < nc; ++k) {
    auto curve = std::make_unique<Curve>();
    curve->owner = &e;
    uint32_t n;
    if (!r.Count(n, 4) || n == 0) return false;
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t ei;
      if (!r.U32(ei) || ei >= e.edges.size()) return false;
      Edge* edge = e.edges[ei].get();
      // Curves are chains of edges without faces, each edge in one curve only.
      if (edge->curve || !edge->faces.empty()) return false;
      edge->curve = curve.get();
      curve->edges.push_back(edge);
    }
    e.curves.push_back(std::move(curve));
  }
  uint32_t ng;
  // Name length, a 128-byte transform, a layer index and a hidden byte; the nested entities add
  // more.
  if (!r.Count(ng, 4 + 128 + 5)) return false;
  for (uint32_t k = 0; k < ng; ++k) {
    auto g = std::make_unique<Group>();
    uint8_t hidden;
    if (!r.Str(g->name) || !ReadTransform(r, g->transform) || !ReadLayerRef(r, c, g->layer) || !r.U8(hidden))
      return false;
    g->hidden = hidden & 1;
    g->added = true;
    // The group's entities are read in place, one level deeper, and fail the whole read if they
    // fail.
    if (!ReadEntities(r, g->entities, c, depth + 1)) return false;
    e.groups.push_back(std::move(g));
  }
  uint32_t ni;
  if (!r.Count(ni, 4 + 4 + 128 + 5)) return false;
  for (uint32_t k = 0; k < ni; ++k) {
    auto i = std::make_unique<Instance>();
    uint32_t d;
    uint8_t hidden;
    // The definition index is checked against the definitions created by DEFN, so without a DEFN
    // section every instance is refused.
    if (!r.Str(i->name) || !r.U32(d) || d >= c.definitions.size() || !ReadTransform(r, i->transform) ||
        !ReadLayerRef(r, c, i->layer) || !r.U8(hidden))
      return false;
    i->definition = c.definitions[d];
    i->hidden = hidden & 1;
    i->added = true;
    e.instances.push_back(std::move(i));
  }
  return true;
}

// Replaces the model's options; values keep file order, and a repeated key is kept twice.
bool ReadOptions(Reader& r, Model& m) {
  uint32_t np;
  // 8 bytes per provider: its name length and its value count.
  if (!r.Count(np, 8)) return false;
  m.options.clear();
  for (uint32_t k = 0; k < np; ++k) {
    OptionsProvider p;
    uint32_t nv;
    // 6 bytes per value: key length, type byte and at least one byte of value.
    if (!r.Str(p.name) || !r.Count(nv, 6)) return false;
    for (uint32_t i = 0; i < nv; ++i) {
      std::string key;
      uint8_t type;
      TypedValue v;
      if (!r.Str(key) || !r.U8(type)) return false;
      // Only the types the writer writes; any other byte is refused before it is taken
      // as the enumeration (whose range it may lie outside).
      if (type != SUTypedValueType_Int32 && type != SUTypedValueType_Double && type != SUTypedValueType_Bool)
        return false;
      v.type = static_cast<SUTypedValueType>(type);
      switch (v.type) {
        case SUTypedValueType_Int32:
          if (!r.I32(v.i)) return false;
          break;
        case SUTypedValueType_Double:
          if (!r.F64(v.d)) return false;
          break;
        case SUTypedValueType_Bool: {
          uint8_t b;
          // A bool byte other than 0 or 1 is refused.
          if (!r.U8(b) || b > 1) return false;
          v.b = b != 0;
          break;
        }
        default: return false;
      }
      p.values.emplace_back(std::move(key), v);
    }
    m.options.push_back(std::move(p));
  }
  return true;
}

bool ReadStyles(Reader& r, Model& m) {
  uint32_t n;
  int32_t active;
  if (!r.Count(n, 8) || !r.I32(active)) return false;
  // Active must be -1 (none) or name one of the n styles: with n = 3 it may be -1, 0, 1 or 2.
  if (active < -1 || active >= static_cast<int32_t>(n)) return false;
  for (uint32_t k = 0; k < n; ++k) {
    Style s;
    // Each style is a name and a length-prefixed blob kept as it is.
    if (!r.Str(s.name) || !r.Bytes(s.bytes)) return false;
    m.styles.push_back(std::move(s));
  }
  m.activeStyle = active;
  return true;
}

bool ReadCamera(Reader& r, Model& m) {
  Camera& c = m.camera;
  uint8_t persp;
  SUPoint3D up;
  // Up is read as a point and copied into a vector, keeping the x, y, z order the writer used.
  if (!r.Point(c.position) || !r.Point(c.target) || !r.Point(up) || !r.U8(persp) || !r.F64(c.fov)) return false;
  c.up = SUVector3D{up.x, up.y, up.z};
  c.perspective = persp != 0;
  // fov must lie strictly between 0 and 180; 0 or 180 refuses the section.
  return c.fov > 0 && c.fov < 180;
}

bool ReadLayers(Reader& r, Model& m) {
  uint32_t n;
  // At least one layer is required, and the model's existing layers are replaced, not added to.
  if (!r.Count(n, 4) || n == 0) return false;
  m.layers.clear();
  for (uint32_t k = 0; k < n; ++k) {
    auto l = std::make_unique<Layer>();
    if (!r.Str(l->name)) return false;
    l->owner = &m;
    m.layers.push_back(std::move(l));
  }
  return true;
}

bool ReadMaterials(Reader& r, Model& m) {
  uint32_t n;
  // Per-material lower bound: name length, 4 color bytes, an 8-byte opacity and the texture flag.
  if (!r.Count(n, 4 + 4 + 8 + 1)) return false;
  for (uint32_t k = 0; k < n; ++k) {
    auto mat = std::make_unique<Material>();
    uint8_t hasTexture;
    // color is copied as its 4 raw bytes, the same bytes the writer takes from it.
    if (!r.Str(mat->name) || !r.Raw(&mat->color, 4) || !r.F64(mat->opacity) || !r.U8(hasTexture)) return false;
    if (mat->opacity < 0 || mat->opacity > 1 || hasTexture > 1) return false;
    if (hasTexture) {
      auto t = std::make_unique<Texture>();
      if (!r.Str(t->fileName) || !r.U32(t->width) || !r.U32(t->height) || !r.F64(t->sScale) || !r.F64(t->tScale) ||
          !r.Bytes(t->bytes))
        return false;
      // A texture needs a non-zero width and height and some image bytes.
      if (t->width == 0 || t->height == 0 || t->bytes.empty()) return false;
      t->owned = true;
      mat->texture = std::move(t);
    }
    mat->owner = &m;
    m.materials.push_back(std::move(mat));
  }
  return true;
}

// Instances must not lead back into the definition that holds them.
bool Acyclic(const Model& m) {
  // Depth-first search: a definition met again while still 1 is on the current path, so the chain
  // loops; 2 means it was already proven and is not walked again.
  std::map<const Definition*, int> state;  // 1 visiting, 2 done
  std::function<bool(const Entities&)> visitEntities;
  std::function<bool(const Definition*)> visit = [&](const Definition* d) {
    int& s = state[d];
    if (s == 1) return false;
    if (s == 2) return true;
    s = 1;
    if (!visitEntities(d->entities)) return false;
    state[d] = 2;
    return true;
  };
  // Groups are walked inline because each belongs to a single entities list; only instances jump
  // to a definition.
  visitEntities = [&](const Entities& e) {
    for (const auto& i : e.instances)
      if (!visit(i->definition)) return false;
    for (const auto& g : e.groups)
      if (!visitEntities(g->entities)) return false;
    return true;
  };
  // Every definition is a start, reached or not; the root is not a definition, so no instance can
  // lead into it.
  for (const auto& d : m.definitions)
    if (!visit(d.get())) return false;
  return true;
}

}  // namespace

// Maps a version to the major number kept in the file header. The first range adds 3 to the enum
// value; the second counts up from 13 at SU2013, so SU2013 gives 13 and the next value 14. Any
// other value gives 0.
int MajorOfVersion(SUModelVersion v) {
  if (v >= SUModelVersion_SU3 && v <= SUModelVersion_SU8) return 3 + static_cast<int>(v);
  if (v >= SUModelVersion_SU2013 && v <= SUModelVersion_SU2021) return 13 + static_cast<int>(v - SUModelVersion_SU2013);
  return 0;
}

SUResult WriteModelFile(const Model& m, const std::string& path, int major) {
  // Never a file the reader refuses: groups nested deeper than it reads are an error.
  if (GroupDepth(m.root) > kMaxDepth) return SU_ERROR_OUT_OF_RANGE;
  for (const auto& d : m.definitions)
    if (GroupDepth(d->entities) > kMaxDepth) return SU_ERROR_OUT_OF_RANGE;
  // Never over a folder, a device or anything else that is not a file.
  std::error_code ec;
  // Through ec a missing target is not an error; it simply does not exist, so a new file passes
  // this check.
  const std::filesystem::file_status status = std::filesystem::status(ApiPath(path.c_str()), ec);
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) return SU_ERROR_SERIALIZATION;
  // Written beside the target and renamed over it, so a failed save leaves the old file.
  std::string tmp = path + ".partial";
  std::ofstream file(tmp, std::ios::binary | std::ios::trunc);
  if (!file) return SU_ERROR_SERIALIZATION;
  Writer w(file);
  w.Bytes(kMagic, 8);
  w.U32(kFormat);
  w.U32(static_cast<uint32_t>(major));
  // These two zero words are the minor and build fields that ReadModelBytes reads after major.
  w.U32(0);
  w.U32(0);
  WriteIndex ix;
  // These positions are the indices entities are written with, so they must be filled before any
  // WriteEntities call.
  for (size_t i = 0; i < m.layers.size(); ++i) ix.layers[m.layers[i].get()] = static_cast<int32_t>(i);
  for (size_t i = 0; i < m.materials.size(); ++i) ix.materials[m.materials[i].get()] = static_cast<int32_t>(i);
  for (size_t i = 0; i < m.definitions.size(); ++i) ix.definitions[m.definitions[i].get()] = static_cast<uint32_t>(i);

  // Sections follow in the order the reader needs: layers and materials before the entities that
  // name them, and DEFN before ROOT.
  uint64_t s = w.Begin("OPTS");
  w.U32(static_cast<uint32_t>(m.options.size()));
  for (const OptionsProvider& p : m.options) {
    w.Str(p.name);
    w.U32(static_cast<uint32_t>(p.values.size()));
    for (const auto& [key, v] : p.values) {
      w.Str(key);
      w.U8(static_cast<uint8_t>(v.type));
      if (v.type == SUTypedValueType_Int32) w.I32(v.i);
      else if (v.type == SUTypedValueType_Double) w.F64(v.d);
      else w.U8(v.b ? 1 : 0);
    }
  }
  w.End(s);
  s = w.Begin("STYL");
  w.U32(static_cast<uint32_t>(m.styles.size()));
  w.I32(m.activeStyle);
  for (const Style& st : m.styles) {
    w.Str(st.name);
    // A u32 length and then the blob, the layout Reader::Bytes reads.
    w.U32(static_cast<uint32_t>(st.bytes.size()));
    w.Bytes(st.bytes.data(), st.bytes.size());
  }
  w.End(s);
  s = w.Begin("CAMR");
  w.Point(m.camera.position);
  w.Point(m.camera.target);
  w.Point(SUPoint3D{m.camera.up.x, m.camera.up.y, m.camera.up.z});
  w.U8(m.camera.perspective ? 1 : 0);
  w.F64(m.camera.fov);
  w.End(s);
  s = w.Begin("LAYR");
  w.U32(static_cast<uint32_t>(m.layers.size()));
  for (const auto& l : m.layers) w.Str(l->name);
  w.End(s);
  s = w.Begin("MATL");
  w.U32(static_cast<uint32_t>(m.materials.size()));
  for (const auto& mat : m.materials) {
    w.Str(mat->name);
    w.Bytes(&mat->color, 4);
    w.F64(mat->opacity);
    w.U8(mat->texture ? 1 : 0);
    if (const Texture* t = mat->texture.get()) {
      w.Str(t->fileName);
      w.U32(t->width);
      w.U32(t->height);
      w.F64(t->sScale);
      w.F64(t->tScale);
      w.U32(static_cast<uint32_t>(t->bytes.size()));
      w.Bytes(t->bytes.data(), t->bytes.size());
    }
  }
  w.End(s);
  s = w.Begin("DEFN");
  w.U32(static_cast<uint32_t>(m.definitions.size()));
  for (const auto& d : m.definitions) {
    w.Str(d->name);
    WriteEntities(w, d->entities, ix);
  }
  w.End(s);
  s = w.Begin("ROOT");
  WriteEntities(w, m.root, ix);
  w.End(s);
  // END has an empty body of length 0, and the reader stops at it.
  s = w.Begin("END ");
  w.End(s);
  w.Flush();
  file.flush();
  // The stream state is taken after the final flush and checked again after close, so a failure at
  // either point refuses the save.
  bool written = static_cast<bool>(file);
  file.close();
  if (!written || file.fail()) {
    std::remove(tmp.c_str());
    return SU_ERROR_SERIALIZATION;
  }
  // The finished file is renamed to path; if that fails, the temp file is removed.
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return SU_ERROR_SERIALIZATION;
  }
  return SU_ERROR_NONE;
}

SUResult ReadModelBytes(const unsigned char* data, size_t size, std::unique_ptr<Model>& out) {
  Reader r(data, size);
  char magic[8];
  uint32_t format, major, minor, build;
  // Header: 8 magic bytes, then format, major, minor and build as u32; a different format is a
  // version error, and anything else malformed is invalid.
  if (!r.Raw(magic, 8) || std::memcmp(magic, kMagic, 8) != 0) return SU_ERROR_MODEL_INVALID;
  if (!r.U32(format) || !r.U32(major) || !r.U32(minor) || !r.U32(build)) return SU_ERROR_MODEL_INVALID;
  if (format != kFormat) return SU_ERROR_MODEL_VERSION;
  // Majors outside 3 to 1000 are refused.
  if (major < 3 || major > 1000) return SU_ERROR_MODEL_INVALID;
  auto m = std::make_unique<Model>();
  m->major = static_cast<int>(major);
  // A minor or build above INT32_MAX is clamped, so the int fields stay non-negative.
  m->minor = static_cast<int>(std::min<uint32_t>(minor, INT32_MAX));
  m->build = static_cast<int>(std::min<uint32_t>(build, INT32_MAX));
  ReadContext c{m.get(), {}};
  bool ended = false, haveRoot = false, haveDefinitions = false;
  while (!ended) {
    char tag[4];
    uint64_t len;
    Reader s(nullptr, 0);
    // Each section is a 4-byte tag and a u64 length; Sub moves r past the whole body, so an
    // unknown tag is skipped with no further work.
    if (!r.Raw(tag, 4) || !r.U64(len) || !r.Sub(len, s)) return SU_ERROR_MODEL_INVALID;
    std::string t(tag, 4);
    bool ok = true;
    if (t == "OPTS") ok = ReadOptions(s, *m);
    else if (t == "STYL") ok = ReadStyles(s, *m);
    else if (t == "CAMR") ok = ReadCamera(s, *m);
    else if (t == "LAYR") ok = ReadLayers(s, *m);
    else if (t == "MATL") ok = ReadMaterials(s, *m);
    else if (t == "DEFN") {
      // Definitions are made first so that instances may name any of them.
      uint32_t n;
      // DEFN may appear once and not after ROOT. Its per-definition lower bound refuses a count
      // that cannot fit before any Definition is allocated.
      ok = !haveDefinitions && !haveRoot && s.Count(n, 4 + 28);
      for (uint32_t k = 0; ok && k < n; ++k) {
        auto d = std::make_unique<Definition>();
        d->owner = m.get();
        // All definitions are created before any is read, so an instance can resolve to a
        // definition that comes later in the section.
        c.definitions.push_back(d.get());
        m->definitions.push_back(std::move(d));
      }
      for (uint32_t k = 0; ok && k < n; ++k)
        ok = s.Str(c.definitions[k]->name) && ReadEntities(s, c.definitions[k]->entities, c, 0);
      haveDefinitions = true;
    } else if (t == "ROOT") {
      // A second ROOT finds haveRoot already true and is refused.
      ok = !haveRoot && ReadEntities(s, m->root, c, 0);
      haveRoot = true;
    } else if (t == "END ") {
      // Bytes after END are never examined.
      ended = true;
    }
    // Sections must be read to their end; unknown ones are skipped whole.
    if (!ok || (ok && s.Left() != 0 && (t == "OPTS" || t == "STYL" || t == "CAMR" || t == "LAYR" || t == "MATL" ||
                                         t == "DEFN" || t == "ROOT")))
      return SU_ERROR_MODEL_INVALID;
  }
  // A file without ROOT is refused; out is set only once every check has passed, so on failure it
  // keeps what it held.
  if (!haveRoot || !Acyclic(*m)) return SU_ERROR_MODEL_INVALID;
  out = std::move(m);
  return SU_ERROR_NONE;
}

bool ReadWholeFile(const char* path, std::vector<unsigned char>& bytes, size_t limit) {
  std::error_code ec;
  const std::filesystem::path file = ApiPath(path);
  // An empty file returns true with no bytes, and ReadModelBytes then refuses it for lacking a
  // header.
  if (!std::filesystem::is_regular_file(file, ec)) return false;
  const uintmax_t size = std::filesystem::file_size(file, ec);
  if (ec || size > limit) return false;
  std::ifstream f(file, std::ios::binary);
  if (!f) return false;
  bytes.resize(static_cast<size_t>(size));
  // The read must deliver all size bytes; a short read leaves the stream false.
  return size == 0 || static_cast<bool>(f.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)));
}

SUResult ReadModelFile(const std::string& path, std::unique_ptr<Model>& out) {
  std::vector<unsigned char> bytes;
  // Failing to get the bytes is SU_ERROR_SERIALIZATION; any fault in their content is reported by
  // ReadModelBytes.
  if (!ReadWholeFile(path.c_str(), bytes, kMaxModelFileBytes)) return SU_ERROR_SERIALIZATION;
  return ReadModelBytes(bytes.data(), bytes.size(), out);
}

}  // namespace skp
