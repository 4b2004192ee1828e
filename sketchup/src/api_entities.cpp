// Geometry input, entities and what they hold: fill, lists, erase, faces, edges,
// vertices, curves and the per-face triangle helper.
#include <algorithm>
#include <cmath>
#include <deque>

#include "api_common.h"

using namespace skp;

namespace {

// A loop the caller is building: vertex indices in order, and per-edge flags kept only up to the
// highest edge ever set, so flags can be shorter than vertices until SUGeometryInputAddFace pads
// them with zeros.
struct LoopInput {
  std::vector<size_t> vertices;
  std::vector<uint8_t> flags;  // per edge: 1 soft, 2 smooth, 4 hidden
  // Grows flags on demand, then sets or clears one bit. Example: on an empty list, SetFlag(2, 4,
  // true) resizes to three zeros and makes flags[2] = 4; SetFlag(2, 4, false) then clears it back
  // to 0 without shrinking the list.
  void SetFlag(size_t edge, uint8_t bit, bool on) {
    if (flags.size() <= edge) flags.resize(edge + 1, 0);
    flags[edge] = static_cast<uint8_t>(on ? (flags[edge] | bit) : (flags[edge] & ~bit));
  }
};

// Loops handed back (added to an input or released) wait here for the next create: a
// mesh makes one loop per face, and a reused loop keeps the room its lists had.
class LoopPool {
 public:
  // Deletes only the idle loops; loops handed out and never given back are not tracked here.
  ~LoopPool() {
    for (LoopInput* l : free_) delete l;
  }
  // Hands out the most recently returned idle loop if there is one, else a new one; either way it
  // is empty, because Give clears every loop it keeps.
  LoopInput* Take() {
    if (free_.empty()) return new LoopInput();
    LoopInput* l = free_.back();
    free_.pop_back();
    return l;
  }
  // Keeps at most kKept idle loops: a loop given back while sixteen already wait is deleted.
  // Clearing keeps the vectors' capacity, which is the room a reuse saves.
  void Give(LoopInput* l) {
    if (free_.size() >= kKept) {
      delete l;
      return;
    }
    l->vertices.clear();
    l->flags.clear();
    free_.push_back(l);
  }

 private:
  static constexpr size_t kKept = 16;
  std::vector<LoopInput*> free_;
};
// One pool per thread, so Take and Give need no lock; a loop goes to the pool of whichever thread
// gives it back.
thread_local LoopPool t_loops;

// What a fill needs of one side's material input, kept small: a mesh gives one per face side.
struct SideInput {
  // The material reference as the caller gave it; it is checked to be a Material when set and
  // converted again by AttachMaterial at fill time.
  void* material = nullptr;
  uint32_t count = 0;           // corners with coordinates, at most 4
  bool hasUV = false;           // any coordinate not zero (all zeros are the same as none)
  uint32_t vertex[4] = {};      // input vertex of each corner; below the input's vertex count
  float uv[4][2] = {};          // the coordinates as the face keeps them

  // Copies at most four corners. SetFaceMaterial refuses more than four, so the clamp only guards
  // the fixed arrays. Indices narrow to 32 bits and coordinates to float. Example: corners at (0,
  // 0) and (0.5, 0) make hasUV true; two corners both at (0, 0) leave it false, and then no
  // coordinates reach the face.
  explicit SideInput(const SUMaterialInput& in) : material(in.material.ptr) {
    count = static_cast<uint32_t>(std::min<size_t>(in.num_uv_coords, 4));
    for (uint32_t k = 0; k < count; ++k) {
      hasUV = hasUV || in.uv_coords[k].x != 0.0 || in.uv_coords[k].y != 0.0;
      vertex[k] = static_cast<uint32_t>(in.vertex_indices[k]);
      uv[k][0] = static_cast<float>(in.uv_coords[k].x);
      uv[k][1] = static_cast<float>(in.uv_coords[k].y);
    }
  }
};

// A face of the input: its loop in the input's shared lists, and its materials.
struct FaceInput {
  size_t first = 0, count = 0;        // into loopVertices and loopFlags
  int32_t front = -1, back = -1;      // into materials; -1 for none given
};

// Everything SUGeometryInputAddFace and SetFaceMaterial gather. Each face's loop is appended to
// loopVertices and loopFlags, which keep the same length, and its FaceInput names its slice of
// them.
struct GeometryInput {
  std::vector<SUPoint3D> vertices;
  std::vector<size_t> loopVertices;
  std::vector<uint8_t> loopFlags;  // one per loop vertex: the edge from it to the next
  std::vector<FaceInput> faces;
  std::deque<SideInput> materials;  // a deque: growing it moves nothing
};

// Edges made by one fill, found by their two vertices. Open addressing in flat arrays:
// room for every loop edge of the input is made up front, so it never grows.
class EdgeTable {
 public:
  // Capacity is the smallest power of two, at least 16, that is at least twice the loop edges, so
  // the table stays at most half full and the mask in Slot works. Example: 10 loop edges need 20
  // slots, giving 32; 3 loop edges keep 16.
  explicit EdgeTable(size_t loopEdges) {
    size_t cap = 16;
    while (cap < loopEdges * 2) cap <<= 1;
    keys_.assign(cap, kEmpty);
    edges_.assign(cap, nullptr);
  }
  // The slot for the edge between vertices a and b (either way round).
  Edge*& Slot(uint32_t a, uint32_t b) {
    // The smaller index goes in the high 32 bits, so (7, 3) and (3, 7) both give the key 3 << 32 |
    // 7.
    uint64_t key = (uint64_t(std::min(a, b)) << 32) | std::max(a, b);
    size_t mask = keys_.size() - 1;
    // The key times a fixed constant, shifted down 32 bits and masked, picks the first slot; a
    // slot taken by another key sends the search to the next slot, wrapping around at the end.
    size_t i = static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
    while (keys_[i] != kEmpty && keys_[i] != key) i = (i + 1) & mask;
    // Claims the slot for the key whether or not an edge is stored yet; the caller fills the
    // returned reference when it is still null.
    keys_[i] = key;
    return edges_[i];
  }

 private:
  // No edge has this key: vertex indices stay below UINT32_MAX.
  static constexpr uint64_t kEmpty = ~uint64_t(0);
  std::vector<uint64_t> keys_;
  std::vector<Edge*> edges_;
};

// Plain casts with no kind check; the callers check only that the reference is not null.
Entities* EntitiesOf(SUEntitiesRef e) { return static_cast<Entities*>(e.ptr); }
GeometryInput* InputOf(SUGeometryInputRef g) { return static_cast<GeometryInput*>(g.ptr); }
LoopInput* LoopOf(SULoopInputRef l) { return static_cast<LoopInput*>(l.ptr); }

// Used to refuse NaN and infinite coordinates for input vertices and edge ends.
bool Finite(const SUPoint3D& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Texture coordinates per triangle corner from a material input keyed by input vertex.
std::vector<float> CornerUVs(const SideInput& in, const std::vector<uint32_t>& tris, uint32_t base) {
  // One u, v pair per triangle corner; a corner whose vertex the material input does not name
  // stays at (0, 0). Example: with base 100 and a corner naming input vertex 2 at (0.5, 1), every
  // triangle corner at vertex 102 gets (0.5, 1).
  std::vector<float> uv(tris.size() * 2, 0.0f);
  for (size_t c = 0; c < tris.size(); ++c)
    for (size_t k = 0; k < in.count; ++k)
      if (in.vertex[k] + base == tris[c]) {
        uv[2 * c] = in.uv[k][0];
        uv[2 * c + 1] = in.uv[k][1];
        break;
      }
  return uv;
}

// Moves the material into the model of the entities being filled when they know their model;
// otherwise only the face keeps the pointer.
Material* AttachMaterial(Entities& ents, const SideInput& in) {
  Material* m = As<Material>(in.material, Kind::Material);
  if (m && ents.model) ents.model->AdoptMaterial(m);
  return m;
}

// Builds one face. Loop indices are shifted by base into the entities' vertex array, and each loop
// edge is looked up in the fill's edge table, so a side shared by two faces of the same input
// becomes one Edge holding both faces. Example: loops [0, 1, 2] and [2, 1, 3] share the edge 1-2,
// which ends with two faces.
void FillFace(Entities& ents, const GeometryInput& g, const FaceInput& in, uint32_t base, EdgeTable& edgeTable) {
  auto face = std::make_unique<Face>();
  Face* f = face.get();
  f->owner = &ents;
  size_t n = in.count;
  f->loop.resize(n);
  // Example: with 100 vertices already present, base is 100 and input vertex 2 becomes 102.
  for (size_t i = 0; i < n; ++i) f->loop[i] = base + static_cast<uint32_t>(g.loopVertices[in.first + i]);
  f->edges.resize(n);
  for (size_t i = 0; i < n; ++i) {
    // The last edge wraps to the first vertex: for n = 4 the edges are 0-1, 1-2, 2-3 and 3-0.
    uint32_t a = f->loop[i], b = f->loop[(i + 1) % n];
    Edge*& edge = edgeTable.Slot(a, b);
    if (!edge) {
      auto made = std::make_unique<Edge>();
      made->v[0] = a;
      made->v[1] = b;
      made->owner = &ents;
      made->faces.reserve(2);  // an edge inside a surface has two
      edge = made.get();
      // The entities own the edge; the table and the face keep plain pointers to it.
      ents.edges.push_back(std::move(made));
    }
    uint8_t flags = g.loopFlags[in.first + i];
    // An edge is soft, smooth or hidden when any loop using it says so.
    if (flags & 1) edge->soft = true;
    if (flags & 2) edge->smooth = true;
    if (flags & 4) edge->hidden = true;
    edge->faces.push_back(f);
    f->edges[i] = edge;
  }
  // Faces of more than three corners are taken as convex fans.
  if (n > 3) {
    // A fan from corner 0: n = 5 gives (0, 1, 2), (0, 2, 3), (0, 3, 4), three triangles filling
    // the nine reserved entries. A three-corner face leaves tris empty.
    f->tris.reserve((n - 2) * 3);
    for (size_t i = 1; i + 1 < n; ++i) {
      f->tris.push_back(f->loop[0]);
      f->tris.push_back(f->loop[i]);
      f->tris.push_back(f->loop[i + 1]);
    }
  }
  // Coordinates that are all zero are the same as none: they are not kept.
  if (in.front >= 0) {
    // The UV lists hold two floats per entry of Tris(), which is the layout SUMeshHelperCreate
    // reads by corner.
    const SideInput& m = g.materials[static_cast<size_t>(in.front)];
    f->front = AttachMaterial(ents, m);
    if (m.hasUV) f->frontUV = CornerUVs(m, f->Tris(), base);
  }
  if (in.back >= 0) {
    const SideInput& m = g.materials[static_cast<size_t>(in.back)];
    f->back = AttachMaterial(ents, m);
    if (m.hasUV) f->backUV = CornerUVs(m, f->Tris(), base);
  }
  ents.faces.push_back(std::move(face));
}

// Faces whose planes differ by less than 0.01 degree, the angle below which the
// exporter takes two faces for one. Definition points arrive as floats scaled to
// the definition, so faces flat in the modeller are off their plane by parts in
// ten million; a tolerance tighter than the angle would refuse them.
constexpr double kCoplanarDegrees = 0.01;

// Two tests. The normals' dot product, in either direction, must reach cos 0.01 degree (about
// 0.99999998), and every corner of b must lie within sin 0.01 degree (about 0.000175) times the
// faces' extent of a's plane through a's first corner. Example: corners up to 100 inches from that
// point allow 0.0175 inches off the plane.
bool Coplanar(const Entities& ents, const Face& a, const Face& b) {
  static const double minDot = std::cos(kCoplanarDegrees * 3.14159265358979323846 / 180.0);
  static const double maxSlope = std::sin(kCoplanarDegrees * 3.14159265358979323846 / 180.0);
  SUVector3D na = FaceNormal(ents, a), nb = FaceNormal(ents, b);
  double dot = na.x * nb.x + na.y * nb.y + na.z * nb.z;
  // fabs lets faces that point opposite ways count as parallel.
  if (std::fabs(dot) < minDot) return false;
  const SUPoint3D& o = ents.verts[a.loop[0]];
  // The extent is the largest coordinate offset from a's first corner over both faces; it starts
  // at 1e-12 so that a tiny face still gets a tolerance above zero.
  double scale = 1e-12;
  for (const Face* face : {&a, &b})
    for (uint32_t v : face->loop) {
      const SUPoint3D& p = ents.verts[v];
      scale = std::max({scale, std::fabs(p.x - o.x), std::fabs(p.y - o.y), std::fabs(p.z - o.z)});
    }
  for (uint32_t v : b.loop) {
    const SUPoint3D& p = ents.verts[v];
    double d = (p.x - o.x) * na.x + (p.y - o.y) * na.y + (p.z - o.z) * na.z;
    if (std::fabs(d) > maxSlope * scale) return false;
  }
  return true;
}

// Marks the face erased and unhooks it from its edges. The edges and the face object stay in their
// lists, Alive filters the face out, and a second erase does nothing.
void EraseFace(Face* f) {
  if (f->erased) return;
  f->erased = true;
  for (Edge* e : f->edges) e->faces.erase(std::remove(e->faces.begin(), e->faces.end(), f), e->faces.end());
}

void EraseEdge(Entities& ents, Edge* e) {
  if (e->erased) return;
  // A merge is tried only for an edge with exactly two distinct faces that pass Coplanar;
  // MergeFaces returning true ends the erase there.
  if (e->faces.size() == 2 && e->faces[0] != e->faces[1] && Coplanar(ents, *e->faces[0], *e->faces[1])) {
    if (MergeFaces(ents, *e->faces[0], *e->faces[1], *e)) return;
    // Two faces in one plane that do not make one face (their outline would cross or
    // enclose itself): both stay, and the edge between them only leaves the view.
    e->soft = e->smooth = true;
    return;
  }
  // An edge with one face on both sides bridges that face's outline to a hole in it;
  // without it the face would need an inner loop, which faces here do not have.
  if (e->faces.size() == 2 && e->faces[0] == e->faces[1]) {
    e->soft = e->smooth = true;
    return;
  }
  // Faces bounded by an edge go with it.
  std::vector<Face*> faces = e->faces;
  for (Face* f : faces) EraseFace(f);
  // A curve edge leaves its curve's list; the curve itself stays, even when it is left empty.
  if (e->curve) {
    auto& list = e->curve->edges;
    list.erase(std::remove(list.begin(), list.end(), e), list.end());
  }
  // The edge stays in ents.edges, only marked, the same way erased faces stay in ents.faces.
  e->faces.clear();
  e->erased = true;
}

// Erased entities stay in their lists; the counts and copies below skip them through this test.
template <class T>
bool Alive(const std::unique_ptr<T>& p) {
  return !p->erased;
}

// Per-corner data of one face: three entries per triangle, with all four lists the same length.
struct MeshHelper {
  std::vector<SUPoint3D> points, front, back;
  std::vector<SUVector3D> normals;
};
// Copies the first min(len, size) entries; count is how many were copied, not how many exist, so
// callers size the array from the matching count call.
template <class T>
SUResult CopyOut(const std::vector<T>& list, size_t len, T out[], size_t* count) {
  if (!count || (len > 0 && !out)) return SU_ERROR_NULL_POINTER_OUTPUT;
  size_t n = std::min(len, list.size());
  std::copy(list.begin(), list.begin() + static_cast<long>(n), out);
  *count = n;
  return SU_ERROR_NONE;
}
}  // namespace

extern "C" {

// ---- geometry input
SUResult SUGeometryInputCreate(SUGeometryInputRef* input) {
  // The reference must start invalid: a valid one is refused with SU_ERROR_OVERWRITE_VALID and
  // left as it is.
  if (!input) return SU_ERROR_NULL_POINTER_OUTPUT;
  if (input->ptr) return SU_ERROR_OVERWRITE_VALID;
  input->ptr = new GeometryInput();
  return SU_ERROR_NONE;
}
// Deleting the input drops anything not yet filled; entities already filled keep their own copies
// of the vertices and faces.
SUResult SUGeometryInputRelease(SUGeometryInputRef* input) {
  if (!input) return SU_ERROR_NULL_POINTER_INPUT;
  if (!input->ptr) return SU_ERROR_INVALID_INPUT;
  delete InputOf(*input);
  input->ptr = nullptr;
  return SU_ERROR_NONE;
}
// The order of calls sets the index: the first vertex added is index 0, the index that loops and
// material corners use.
SUResult SUGeometryInputAddVertex(SUGeometryInputRef input, const SUPoint3D* point) {
  if (!input.ptr) return SU_ERROR_INVALID_INPUT;
  if (!point) return SU_ERROR_NULL_POINTER_INPUT;
  if (!Finite(*point)) return SU_ERROR_INVALID_INPUT;
  InputOf(input)->vertices.push_back(*point);
  return SU_ERROR_NONE;
}
SUResult SUGeometryInputAddFace(SUGeometryInputRef input, SULoopInputRef* loop, size_t* added_face_index) {
  if (!input.ptr) return SU_ERROR_INVALID_INPUT;
  if (!loop || !loop->ptr) return SU_ERROR_NULL_POINTER_INPUT;
  GeometryInput* g = InputOf(input);
  LoopInput* l = LoopOf(*loop);
  // Every check runs before anything changes, so on any error the loop is untouched and still the
  // caller's to release.
  if (l->vertices.size() < 3) return SU_ERROR_INVALID_INPUT;
  // Indices are checked against the vertices added so far, so vertices must be added before the
  // faces that use them.
  for (size_t v : l->vertices)
    if (v >= g->vertices.size()) return SU_ERROR_OUT_OF_RANGE;
  // A loop through one vertex twice has an edge from that vertex to itself, which no
  // file can hold: the face is refused, and the loop stays the caller's.
  std::vector<size_t> sorted = l->vertices;
  // Example: [0, 1, 2, 1] sorts to [0, 1, 1, 2], where adjacent_find meets the repeated 1.
  std::sort(sorted.begin(), sorted.end());
  if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return SU_ERROR_INVALID_INPUT;
  // The loop's indices are appended to the shared list, and the face records where its slice
  // starts and how long it is.
  FaceInput face;
  face.first = g->loopVertices.size();
  face.count = l->vertices.size();
  g->loopVertices.insert(g->loopVertices.end(), l->vertices.begin(), l->vertices.end());
  g->loopFlags.insert(g->loopFlags.end(), l->flags.begin(), l->flags.end());
  // Pads the flags to one per loop vertex. Example: a loop of four vertices with only edge 1 ever
  // set brings two flags, and two zeros are added, which keeps loopFlags as long as loopVertices.
  g->loopFlags.resize(g->loopVertices.size(), 0);
  g->faces.push_back(face);
  // The loop goes back to the pool and the reference is cleared, so the caller must not release it
  // again.
  t_loops.Give(l);
  loop->ptr = nullptr;
  // The index is the face's position in this input, the one the face material setters take.
  if (added_face_index) *added_face_index = g->faces.size() - 1;
  return SU_ERROR_NONE;
}
// Validates everything before writing: the face index, at most four corners, each corner's vertex
// already added, finite coordinates, and a non-null material being a Material. A null material
// passes, giving coordinates with no material.
static SUResult SetFaceMaterial(SUGeometryInputRef input, size_t face, const SUMaterialInput* m, bool front) {
  if (!input.ptr) return SU_ERROR_INVALID_INPUT;
  if (!m) return SU_ERROR_NULL_POINTER_INPUT;
  GeometryInput* g = InputOf(input);
  if (face >= g->faces.size() || m->num_uv_coords > 4) return SU_ERROR_OUT_OF_RANGE;
  for (size_t k = 0; k < m->num_uv_coords; ++k)
    if (m->vertex_indices[k] >= g->vertices.size() || !std::isfinite(m->uv_coords[k].x) ||
        !std::isfinite(m->uv_coords[k].y))
      return SU_ERROR_OUT_OF_RANGE;
  if (m->material.ptr && !As<Material>(m->material.ptr, Kind::Material)) return SU_ERROR_INVALID_INPUT;
  // Each side holds an index into materials: the first call appends an entry, and later calls
  // overwrite that entry in place, so setting a side twice still uses one entry.
  int32_t& slot = front ? g->faces[face].front : g->faces[face].back;
  if (slot < 0) {
    // The index is kept as int32_t, with -1 meaning none, which caps the number of entries at
    // INT32_MAX.
    if (g->materials.size() >= size_t(INT32_MAX)) return SU_ERROR_OUT_OF_RANGE;
    slot = static_cast<int32_t>(g->materials.size());
    g->materials.emplace_back(*m);
  } else {
    g->materials[static_cast<size_t>(slot)] = SideInput(*m);
  }
  return SU_ERROR_NONE;
}
SUResult SUGeometryInputFaceSetFrontMaterial(SUGeometryInputRef input, size_t face, const SUMaterialInput* m) {
  return SetFaceMaterial(input, face, m, true);
}
SUResult SUGeometryInputFaceSetBackMaterial(SUGeometryInputRef input, size_t face, const SUMaterialInput* m) {
  return SetFaceMaterial(input, face, m, false);
}

// Loops come from this thread's pool, empty, with capacity left from earlier use.
SUResult SULoopInputCreate(SULoopInputRef* loop) {
  if (!loop) return SU_ERROR_NULL_POINTER_OUTPUT;
  if (loop->ptr) return SU_ERROR_OVERWRITE_VALID;
  loop->ptr = t_loops.Take();
  return SU_ERROR_NONE;
}
SUResult SULoopInputRelease(SULoopInputRef* loop) {
  if (!loop) return SU_ERROR_NULL_POINTER_INPUT;
  if (!loop->ptr) return SU_ERROR_INVALID_INPUT;
  t_loops.Give(LoopOf(*loop));
  loop->ptr = nullptr;
  return SU_ERROR_NONE;
}
// The index is not checked here; SUGeometryInputAddFace checks it against the input's vertices.
SUResult SULoopInputAddVertexIndex(SULoopInputRef loop, size_t index) {
  if (!loop.ptr) return SU_ERROR_INVALID_INPUT;
  LoopOf(loop)->vertices.push_back(index);
  return SU_ERROR_NONE;
}
static SUResult SetLoopFlag(SULoopInputRef loop, size_t edge, uint8_t bit, bool on) {
  if (!loop.ptr) return SU_ERROR_INVALID_INPUT;
  LoopInput* l = LoopOf(loop);
  // Edge i exists only once vertex i has been added, so flags are set after the loop's vertices.
  if (edge >= l->vertices.size()) return SU_ERROR_OUT_OF_RANGE;
  l->SetFlag(edge, bit, on);
  return SU_ERROR_NONE;
}
SUResult SULoopInputEdgeSetSoft(SULoopInputRef loop, size_t edge, bool soft) { return SetLoopFlag(loop, edge, 1, soft); }
SUResult SULoopInputEdgeSetSmooth(SULoopInputRef loop, size_t edge, bool smooth) {
  return SetLoopFlag(loop, edge, 2, smooth);
}
SUResult SULoopInputEdgeSetHidden(SULoopInputRef loop, size_t edge, bool hidden) {
  return SetLoopFlag(loop, edge, 4, hidden);
}

// ---- entities
SUResult SUEntitiesFill(SUEntitiesRef entities, SUGeometryInputRef input, bool weld_vertices) {
  if (!entities.ptr || !input.ptr) return SU_ERROR_INVALID_INPUT;
  Entities& ents = *EntitiesOf(entities);
  const GeometryInput& g = *InputOf(input);
  // Faces and edges store 32-bit vertex indices, so the total must fit: 4,000,000,000 vertices
  // already present plus 300,000,000 new ones are refused before anything changes.
  if (ents.verts.size() + g.vertices.size() > UINT32_MAX) return SU_ERROR_OUT_OF_RANGE;
  uint32_t base = static_cast<uint32_t>(ents.verts.size());
  // Every input vertex is appended after the existing ones, whether or not a face uses it, so
  // input vertex k becomes base + k.
  ents.verts.insert(ents.verts.end(), g.vertices.begin(), g.vertices.end());
  // The table is sized by loop vertices, which equal loop edges, and lives for this fill only, so
  // edges are shared only between faces of the same input.
  EdgeTable edgeTable(g.loopVertices.size());
  ents.faces.reserve(ents.faces.size() + g.faces.size());
  for (const FaceInput& f : g.faces) FillFace(ents, g, f, base, edgeTable);
  return SU_ERROR_NONE;
}
SUResult SUEntitiesGetNumFaces(SUEntitiesRef entities, size_t* count) {
  if (!entities.ptr) return SU_ERROR_INVALID_INPUT;
  if (!count) return SU_ERROR_NULL_POINTER_OUTPUT;
  const auto& faces = EntitiesOf(entities)->faces;
  *count = static_cast<size_t>(std::count_if(faces.begin(), faces.end(), Alive<Face>));
  return SU_ERROR_NONE;
}
SUResult SUEntitiesGetFaces(SUEntitiesRef entities, size_t len, SUFaceRef faces[], size_t* count) {
  if (!entities.ptr) return SU_ERROR_INVALID_INPUT;
  return CopyList(EntitiesOf(entities)->faces, len, faces, count, Alive<Face>,
                  [](auto& f) { return SUFaceRef{RefOf(f.get())}; });
}
// With standalone_only, only edges with no face count, such as curve edges or edges whose faces
// were all erased.
SUResult SUEntitiesGetNumEdges(SUEntitiesRef entities, bool standalone_only, size_t* count) {
  if (!entities.ptr) return SU_ERROR_INVALID_INPUT;
  if (!count) return SU_ERROR_NULL_POINTER_OUTPUT;
  const auto& edges = EntitiesOf(entities)->edges;
  *count = static_cast<size_t>(std::count_if(edges.begin(), edges.end(), [&](auto& e) {
    return !e->erased && (!standalone_only || e->faces.empty());
  }));
  return SU_ERROR_NONE;
}
SUResult SUEntitiesGetEdges(SUEntitiesRef entities, bool standalone_only, size_t len, SUEdgeRef edges[], size_t* count) {
  if (!entities.ptr) return SU_ERROR_INVALID_INPUT;
  return CopyList(
      EntitiesOf(entities)->edges, len, edges, count,
      [&](auto& e) { return !e->erased && (!standalone_only || e->faces.empty()); },
      [](auto& e) { return SUEdgeRef{RefOf(e.get())}; });
}
// Curves are counted with no erased filter.
SUResult SUEntitiesGetNumCurves(SUEntitiesRef entities, size_t* count) {
  if (!entities.ptr) return SU_ERROR_INVALID_INPUT;
  if (!count) return SU_ERROR_NULL_POINTER_OUTPUT;
  *count = EntitiesOf(entities)->curves.size();
  return SU_ERROR_NONE;
}
SUResult SUEntitiesGetCurves(SUEntitiesRef entities, size_t len, SUCurveRef curves[], size_t* count) {
  if (!entities.ptr) return SU_ERROR_INVALID_INPUT;
  return CopyList(EntitiesOf(entities)->curves, len, curves, count, [](auto&) { return true; },
                  [](auto& c) { return SUCurveRef{RefOf(c.get())}; });
}
SUResult SUEntitiesGetNumGroups(SUEntitiesRef entities, size_t* count) {
  if (!entities.ptr) return SU_ERROR_INVALID_INPUT;
  if (!count) return SU_ERROR_NULL_POINTER_OUTPUT;
  const auto& groups = EntitiesOf(entities)->groups;
  *count = static_cast<size_t>(std::count_if(groups.begin(), groups.end(), Alive<Group>));
  return SU_ERROR_NONE;
}
SUResult SUEntitiesGetGroups(SUEntitiesRef entities, size_t len, SUGroupRef groups[], size_t* count) {
  if (!entities.ptr) return SU_ERROR_INVALID_INPUT;
  return CopyList(EntitiesOf(entities)->groups, len, groups, count, Alive<Group>,
                  [](auto& g) { return SUGroupRef{RefOf(g.get())}; });
}
SUResult SUEntitiesGetNumInstances(SUEntitiesRef entities, size_t* count) {
  if (!entities.ptr) return SU_ERROR_INVALID_INPUT;
  if (!count) return SU_ERROR_NULL_POINTER_OUTPUT;
  const auto& list = EntitiesOf(entities)->instances;
  *count = static_cast<size_t>(std::count_if(list.begin(), list.end(), Alive<Instance>));
  return SU_ERROR_NONE;
}
SUResult SUEntitiesGetInstances(SUEntitiesRef entities, size_t len, SUComponentInstanceRef instances[], size_t* count) {
  if (!entities.ptr) return SU_ERROR_INVALID_INPUT;
  return CopyList(EntitiesOf(entities)->instances, len, instances, count, Alive<Instance>,
                  [](auto& i) { return SUComponentInstanceRef{RefOf(i.get())}; });
}

// An instance of a definition may not be added to that definition's own entities.
static bool Contains(const Entities& ents, const Definition* d) { return ents.parent == d; }

static Model* ModelOfEntities(Entities* ents) { return ents->model; }

// The group must be one the session still holds. SessionRelease hands back its ownership,
// release() lets it go without deleting it, and the groups list takes ownership.
SUResult SUEntitiesAddGroup(SUEntitiesRef entities, SUGroupRef group) {
  if (!entities.ptr) return SU_ERROR_INVALID_INPUT;
  Group* g = As<Group>(group.ptr, Kind::Group);
  if (!g || !SessionHolds(g)) return SU_ERROR_INVALID_INPUT;
  Entities* ents = EntitiesOf(entities);
  SessionRelease(g).release();
  g->added = true;
  // The group's own entities take this collection's model, so materials later filled into the
  // group are adopted by that model through AttachMaterial.
  g->entities.model = ModelOfEntities(ents);
  EntitiesOf(entities)->groups.emplace_back(g);
  return SU_ERROR_NONE;
}
SUResult SUEntitiesAddInstance(SUEntitiesRef entities, SUComponentInstanceRef instance, SUStringRef* name) {
  if (!entities.ptr) return SU_ERROR_INVALID_INPUT;
  Instance* i = As<Instance>(instance.ptr, Kind::Instance);
  if (!i || !SessionHolds(i)) return SU_ERROR_INVALID_INPUT;
  // A definition may not hold an instance of itself.
  if (Contains(*EntitiesOf(entities), i->definition)) return SU_ERROR_INVALID_INPUT;
  // The name is copied only when a valid string is given; otherwise the instance keeps its current
  // name.
  if (name && name->ptr) i->name = *static_cast<std::string*>(name->ptr);
  SessionRelease(i).release();
  i->added = true;
  EntitiesOf(entities)->instances.emplace_back(i);
  return SU_ERROR_NONE;
}
SUResult SUEntitiesAddCurves(SUEntitiesRef entities, size_t len, const SUCurveRef curves[]) {
  if (!entities.ptr) return SU_ERROR_INVALID_INPUT;
  if (len > 0 && !curves) return SU_ERROR_NULL_POINTER_INPUT;
  // Every curve is checked before any is moved, so a bad entry leaves all of them with the
  // session.
  for (size_t k = 0; k < len; ++k) {
    Curve* c = As<Curve>(curves[k].ptr, Kind::Curve);
    if (!c || !SessionHolds(c)) return SU_ERROR_INVALID_INPUT;
  }
  Entities& ents = *EntitiesOf(entities);
  for (size_t k = 0; k < len; ++k) {
    Curve* c = As<Curve>(curves[k].ptr, Kind::Curve);
    SessionRelease(c).release();
    c->owner = &ents;
    // Consecutive edges of a curve that meet share their vertex.
    const Edge* previous = nullptr;
    SUPoint3D previousEnd{};
    for (Edge* e : c->edges) {
      const SUPoint3D& start = (*e->loose)[0];
      // Sharing needs exactly equal coordinates. Example: edges (0,0,0)-(1,0,0) and
      // (1,0,0)-(2,0,0) add three vertices, not four; a gap of any size starts a new vertex.
      if (previous && start.x == previousEnd.x && start.y == previousEnd.y && start.z == previousEnd.z) {
        e->v[0] = previous->v[1];
      } else {
        ents.verts.push_back(start);
        e->v[0] = static_cast<uint32_t>(ents.verts.size() - 1);
      }
      previousEnd = (*e->loose)[1];
      ents.verts.push_back(previousEnd);
      e->v[1] = static_cast<uint32_t>(ents.verts.size() - 1);
      // The loose points are dropped: from here the edge's ends are read through v and the owner's
      // vertex array.
      e->loose.reset();
      e->owner = &ents;
      ents.edges.emplace_back(e);
      previous = e;
    }
    ents.curves.emplace_back(c);
  }
  return SU_ERROR_NONE;
}
// Each entry is handled on its own: a null, already erased, foreign or unsupported entry sets
// SU_ERROR_INVALID_INPUT, but the loop goes on, so the valid entries are still erased.
SUResult SUEntitiesErase(SUEntitiesRef entities, size_t len, SUEntityRef elements[]) {
  if (!entities.ptr) return SU_ERROR_INVALID_INPUT;
  if (len > 0 && !elements) return SU_ERROR_NULL_POINTER_INPUT;
  Entities& ents = *EntitiesOf(entities);
  SUResult result = SU_ERROR_NONE;
  for (size_t k = 0; k < len; ++k) {
    Entity* e = static_cast<Entity*>(elements[k].ptr);
    if (!e || e->erased) {
      result = SU_ERROR_INVALID_INPUT;
      continue;
    }
    switch (e->kind) {
      case Kind::Edge:
        // Edges and faces must belong to this collection; groups and instances are only marked
        // erased, with no owner check.
        if (static_cast<Edge*>(e)->owner != &ents) result = SU_ERROR_INVALID_INPUT;
        else EraseEdge(ents, static_cast<Edge*>(e));
        break;
      case Kind::Face:
        if (static_cast<Face*>(e)->owner != &ents) result = SU_ERROR_INVALID_INPUT;
        else EraseFace(static_cast<Face*>(e));
        break;
      case Kind::Group:
      case Kind::Instance: e->erased = true; break;
      default: result = SU_ERROR_INVALID_INPUT; break;
    }
  }
  return result;
}

// ---- entities and drawing elements
SUResult SUEntityGetID(SUEntityRef entity, int32_t* id) {
  // Reads the id of an entity of any kind; the kind is not checked.
  if (!entity.ptr) return SU_ERROR_INVALID_INPUT;
  if (!id) return SU_ERROR_NULL_POINTER_OUTPUT;
  *id = static_cast<Entity*>(entity.ptr)->id;
  return SU_ERROR_NONE;
}
// Only faces, edges, groups and instances count as drawing elements; any other kind gives null,
// which the callers answer with SU_ERROR_INVALID_INPUT.
static DrawingElement* ElementOf(SUDrawingElementRef d) {
  if (!d.ptr) return nullptr;
  Entity* e = static_cast<Entity*>(d.ptr);
  switch (e->kind) {
    case Kind::Face:
    case Kind::Edge:
    case Kind::Group:
    case Kind::Instance: return static_cast<DrawingElement*>(e);
    default: return nullptr;
  }
}
SUResult SUDrawingElementSetLayer(SUDrawingElementRef elem, SULayerRef layer) {
  DrawingElement* d = ElementOf(elem);
  Layer* l = As<Layer>(layer.ptr, Kind::Layer);
  if (!d || !l) return SU_ERROR_INVALID_INPUT;
  d->layer = l;
  return SU_ERROR_NONE;
}
SUResult SUDrawingElementGetLayer(SUDrawingElementRef elem, SULayerRef* layer) {
  DrawingElement* d = ElementOf(elem);
  if (!d) return SU_ERROR_INVALID_INPUT;
  if (!layer) return SU_ERROR_NULL_POINTER_OUTPUT;
  // An element whose layer was never set answers SU_ERROR_NO_DATA rather than a layer.
  if (!d->layer) return SU_ERROR_NO_DATA;
  layer->ptr = RefOf(d->layer);
  return SU_ERROR_NONE;
}
SUResult SUDrawingElementSetHidden(SUDrawingElementRef elem, bool hide) {
  DrawingElement* d = ElementOf(elem);
  // Setting refuses erased elements; getting still reads them.
  if (!d || d->erased) return SU_ERROR_INVALID_INPUT;
  d->hidden = hide;
  return SU_ERROR_NONE;
}
SUResult SUDrawingElementGetHidden(SUDrawingElementRef elem, bool* hide) {
  DrawingElement* d = ElementOf(elem);
  if (!d) return SU_ERROR_INVALID_INPUT;
  if (!hide) return SU_ERROR_NULL_POINTER_OUTPUT;
  *hide = d->hidden;
  return SU_ERROR_NONE;
}

// ---- faces and vertices
static Face* FaceOf(SUFaceRef f) {
  // Erased faces count as invalid for every face query below.
  Face* face = As<Face>(f.ptr, Kind::Face);
  return face && !face->erased ? face : nullptr;
}
// These conversions check only the kind, so an erased face still converts.
SUEntityRef SUFaceToEntity(SUFaceRef face) { return SUEntityRef{As<Face>(face.ptr, Kind::Face)}; }
SUDrawingElementRef SUFaceToDrawingElement(SUFaceRef face) { return SUDrawingElementRef{As<Face>(face.ptr, Kind::Face)}; }
SUResult SUFaceGetNormal(SUFaceRef face, SUVector3D* normal) {
  Face* f = FaceOf(face);
  if (!f) return SU_ERROR_INVALID_INPUT;
  if (!normal) return SU_ERROR_NULL_POINTER_OUTPUT;
  *normal = FaceNormal(*f->owner, *f);
  return SU_ERROR_NONE;
}
SUResult SUFaceGetNumEdges(SUFaceRef face, size_t* count) {
  Face* f = FaceOf(face);
  if (!f) return SU_ERROR_INVALID_INPUT;
  if (!count) return SU_ERROR_NULL_POINTER_OUTPUT;
  *count = f->edges.size();
  return SU_ERROR_NONE;
}
SUResult SUFaceGetEdges(SUFaceRef face, size_t len, SUEdgeRef edges[], size_t* count) {
  Face* f = FaceOf(face);
  if (!f) return SU_ERROR_INVALID_INPUT;
  return CopyList(f->edges, len, edges, count, [](Edge*) { return true; }, [](Edge* e) { return SUEdgeRef{RefOf(e)}; });
}
SUResult SUFaceGetNumVertices(SUFaceRef face, size_t* count) {
  Face* f = FaceOf(face);
  if (!f) return SU_ERROR_INVALID_INPUT;
  if (!count) return SU_ERROR_NULL_POINTER_OUTPUT;
  *count = f->loop.size();
  return SU_ERROR_NONE;
}
SUResult SUFaceGetVertices(SUFaceRef face, size_t len, SUVertexRef vertices[], size_t* count) {
  Face* f = FaceOf(face);
  if (!f) return SU_ERROR_INVALID_INPUT;
  // Vertices come in loop order, each as the reference the owning entities' VertexRef gives for
  // that index.
  return CopyList(f->loop, len, vertices, count, [](uint32_t) { return true; },
                  [f](uint32_t v) { return SUVertexRef{RefOf(f->owner->VertexRef(v))}; });
}
SUResult SUFaceGetFrontMaterial(SUFaceRef face, SUMaterialRef* material) {
  Face* f = FaceOf(face);
  if (!f) return SU_ERROR_INVALID_INPUT;
  if (!material) return SU_ERROR_NULL_POINTER_OUTPUT;
  // A side with no material answers SU_ERROR_NO_DATA.
  if (!f->front) return SU_ERROR_NO_DATA;
  material->ptr = RefOf(f->front);
  return SU_ERROR_NONE;
}
SUResult SUFaceGetBackMaterial(SUFaceRef face, SUMaterialRef* material) {
  Face* f = FaceOf(face);
  if (!f) return SU_ERROR_INVALID_INPUT;
  if (!material) return SU_ERROR_NULL_POINTER_OUTPUT;
  if (!f->back) return SU_ERROR_NO_DATA;
  material->ptr = RefOf(f->back);
  return SU_ERROR_NONE;
}
SUResult SUVertexGetPosition(SUVertexRef vertex, SUPoint3D* position) {
  Vertex* v = As<Vertex>(vertex.ptr, Kind::Vertex);
  if (!v) return SU_ERROR_INVALID_INPUT;
  if (!position) return SU_ERROR_NULL_POINTER_OUTPUT;
  *position = v->owner->verts[v->index];
  return SU_ERROR_NONE;
}

// ---- edges and curves
static Edge* EdgeOf(SUEdgeRef e) {
  Edge* edge = As<Edge>(e.ptr, Kind::Edge);
  return edge && !edge->erased ? edge : nullptr;
}
// A new edge has no owner and keeps its two ends in loose until SUEntitiesAddCurves places it;
// until then the session holds it.
SUResult SUEdgeCreate(SUEdgeRef* edge, const SUPoint3D* start, const SUPoint3D* end) {
  if (!start || !end) return SU_ERROR_NULL_POINTER_INPUT;
  if (!edge) return SU_ERROR_NULL_POINTER_OUTPUT;
  if (edge->ptr) return SU_ERROR_OVERWRITE_VALID;
  if (!Finite(*start) || !Finite(*end)) return SU_ERROR_INVALID_INPUT;
  // Equal ends give SU_ERROR_GENERIC; this runs after the finiteness test, so NaN ends give
  // SU_ERROR_INVALID_INPUT.
  if (start->x == end->x && start->y == end->y && start->z == end->z) return SU_ERROR_GENERIC;
  Edge* e = new Edge();
  e->loose = std::make_unique<std::array<SUPoint3D, 2>>(std::array<SUPoint3D, 2>{*start, *end});
  SessionAdopt(e);
  edge->ptr = RefOf(e);
  return SU_ERROR_NONE;
}
SUResult SUEdgeRelease(SUEdgeRef* edge) {
  if (!edge) return SU_ERROR_NULL_POINTER_INPUT;
  Edge* e = As<Edge>(edge->ptr, Kind::Edge);
  // Only an edge that SessionRelease hands back is released; otherwise SU_ERROR_INVALID_INPUT is
  // returned and the reference stays set.
  if (!e || !SessionRelease(e)) return SU_ERROR_INVALID_INPUT;
  edge->ptr = nullptr;
  return SU_ERROR_NONE;
}
SUEntityRef SUEdgeToEntity(SUEdgeRef edge) { return SUEntityRef{As<Edge>(edge.ptr, Kind::Edge)}; }
SUDrawingElementRef SUEdgeToDrawingElement(SUEdgeRef edge) { return SUDrawingElementRef{As<Edge>(edge.ptr, Kind::Edge)}; }
SUResult SUEdgeGetNumFaces(SUEdgeRef edge, size_t* count) {
  Edge* e = EdgeOf(edge);
  if (!e) return SU_ERROR_INVALID_INPUT;
  if (!count) return SU_ERROR_NULL_POINTER_OUTPUT;
  *count = e->faces.size();
  return SU_ERROR_NONE;
}
SUResult SUEdgeGetFaces(SUEdgeRef edge, size_t len, SUFaceRef faces[], size_t* count) {
  Edge* e = EdgeOf(edge);
  if (!e) return SU_ERROR_INVALID_INPUT;
  return CopyList(e->faces, len, faces, count, [](Face*) { return true; }, [](Face* f) { return SUFaceRef{RefOf(f)}; });
}
static SUResult EdgeVertex(SUEdgeRef edge, int end, SUVertexRef* vertex) {
  Edge* e = EdgeOf(edge);
  // An edge not yet placed in entities has no owner, so there is no vertex to report.
  if (!e || !e->owner) return SU_ERROR_INVALID_INPUT;
  if (!vertex) return SU_ERROR_NULL_POINTER_OUTPUT;
  vertex->ptr = RefOf(e->owner->VertexRef(e->v[end]));
  return SU_ERROR_NONE;
}
SUResult SUEdgeGetStartVertex(SUEdgeRef edge, SUVertexRef* vertex) { return EdgeVertex(edge, 0, vertex); }
SUResult SUEdgeGetEndVertex(SUEdgeRef edge, SUVertexRef* vertex) { return EdgeVertex(edge, 1, vertex); }
// Expands to a setter and a getter for one bool field of an edge; both refuse erased edges.
#define EDGE_FLAG(Name, field)                                  \
  SUResult SUEdgeSet##Name(SUEdgeRef edge, bool flag) {         \
    Edge* e = EdgeOf(edge);                                     \
    if (!e) return SU_ERROR_INVALID_INPUT;                      \
    e->field = flag;                                            \
    return SU_ERROR_NONE;                                       \
  }                                                             \
  SUResult SUEdgeGet##Name(SUEdgeRef edge, bool* flag) {        \
    Edge* e = EdgeOf(edge);                                     \
    if (!e) return SU_ERROR_INVALID_INPUT;                      \
    if (!flag) return SU_ERROR_NULL_POINTER_OUTPUT;             \
    *flag = e->field;                                           \
    return SU_ERROR_NONE;                                       \
  }
EDGE_FLAG(Soft, soft)
EDGE_FLAG(Smooth, smooth)
#undef EDGE_FLAG

SUResult SUCurveCreateWithEdges(SUCurveRef* curve, const SUEdgeRef edges[], size_t len) {
  // A null list or a zero length is refused before the output reference is checked.
  if (!edges || len == 0) return SU_ERROR_NULL_POINTER_INPUT;
  if (!curve) return SU_ERROR_NULL_POINTER_OUTPUT;
  if (curve->ptr) return SU_ERROR_OVERWRITE_VALID;
  std::vector<Edge*> list;
  for (size_t i = 0; i < len; ++i) {
    Edge* e = As<Edge>(edges[i].ptr, Kind::Edge);
    // Every edge is checked before anything changes, so on failure all the edges stay with the
    // session and no curve is made.
    if (!e || !e->loose || e->curve || !SessionHolds(e) || std::count(list.begin(), list.end(), e))
      return SU_ERROR_INVALID_INPUT;
    list.push_back(e);
  }
  Curve* c = new Curve();
  for (Edge* e : list) {
    // The edges leave the session and point to the curve, which owns them from here on.
    SessionRelease(e).release();
    e->curve = c;
  }
  c->edges = std::move(list);
  SessionAdopt(c);
  curve->ptr = RefOf(c);
  return SU_ERROR_NONE;
}
SUResult SUCurveRelease(SUCurveRef* curve) {
  if (!curve) return SU_ERROR_NULL_POINTER_INPUT;
  Curve* c = As<Curve>(curve->ptr, Kind::Curve);
  if (!c) return SU_ERROR_INVALID_INPUT;
  // If SessionRelease hands nothing back, the curve is refused and left as it is; otherwise held
  // deletes the curve at return, after its edges are deleted below.
  std::unique_ptr<Entity> held = SessionRelease(c);
  if (!held) return SU_ERROR_INVALID_INPUT;
  for (Edge* e : c->edges) delete e;
  curve->ptr = nullptr;
  return SU_ERROR_NONE;
}
SUResult SUCurveGetNumEdges(SUCurveRef curve, size_t* count) {
  Curve* c = As<Curve>(curve.ptr, Kind::Curve);
  if (!c) return SU_ERROR_INVALID_INPUT;
  if (!count) return SU_ERROR_NULL_POINTER_OUTPUT;
  *count = c->edges.size();
  return SU_ERROR_NONE;
}
SUResult SUCurveGetEdges(SUCurveRef curve, size_t len, SUEdgeRef edges[], size_t* count) {
  Curve* c = As<Curve>(curve.ptr, Kind::Curve);
  if (!c) return SU_ERROR_INVALID_INPUT;
  return CopyList(c->edges, len, edges, count, [](Edge*) { return true; }, [](Edge* e) { return SUEdgeRef{RefOf(e)}; });
}

// ---- triangles of a face
SUResult SUMeshHelperCreate(SUMeshHelperRef* mesh, SUFaceRef face) {
  // Builds flat per-corner lists from Tris(): one point per corner with no corner shared, the face
  // normal repeated, and STQ (u, v, 1), or (0, 0, 1) when the side has no coordinates. Example: a
  // square face gives two triangles and six entries in each list.
  Face* f = FaceOf(face);
  if (!f) return SU_ERROR_INVALID_INPUT;
  if (!mesh) return SU_ERROR_NULL_POINTER_OUTPUT;
  if (mesh->ptr) return SU_ERROR_OVERWRITE_VALID;
  auto* h = new MeshHelper();
  SUVector3D n = FaceNormal(*f->owner, *f);
  const std::vector<uint32_t>& tris = f->Tris();
  for (size_t c = 0; c < tris.size(); ++c) {
    h->points.push_back(f->owner->verts[tris[c]]);
    h->normals.push_back(n);
    auto uv = [&](const std::vector<float>& list) {
      return list.empty() ? SUPoint3D{0, 0, 1} : SUPoint3D{list[2 * c], list[2 * c + 1], 1};
    };
    h->front.push_back(uv(f->frontUV));
    h->back.push_back(uv(f->backUV));
  }
  mesh->ptr = h;
  return SU_ERROR_NONE;
}
SUResult SUMeshHelperRelease(SUMeshHelperRef* mesh) {
  if (!mesh) return SU_ERROR_NULL_POINTER_INPUT;
  if (!mesh->ptr) return SU_ERROR_INVALID_INPUT;
  delete static_cast<MeshHelper*>(mesh->ptr);
  mesh->ptr = nullptr;
  return SU_ERROR_NONE;
}
SUResult SUMeshHelperGetNumTriangles(SUMeshHelperRef mesh, size_t* count) {
  if (!mesh.ptr) return SU_ERROR_INVALID_INPUT;
  if (!count) return SU_ERROR_NULL_POINTER_OUTPUT;
  *count = static_cast<MeshHelper*>(mesh.ptr)->points.size() / 3;
  return SU_ERROR_NONE;
}
SUResult SUMeshHelperGetNumVertices(SUMeshHelperRef mesh, size_t* count) {
  if (!mesh.ptr) return SU_ERROR_INVALID_INPUT;
  if (!count) return SU_ERROR_NULL_POINTER_OUTPUT;
  *count = static_cast<MeshHelper*>(mesh.ptr)->points.size();
  return SU_ERROR_NONE;
}
SUResult SUMeshHelperGetVertexIndices(SUMeshHelperRef mesh, size_t len, size_t indices[], size_t* count) {
  if (!mesh.ptr) return SU_ERROR_INVALID_INPUT;
  if (!count || (len > 0 && !indices)) return SU_ERROR_NULL_POINTER_OUTPUT;
  size_t n = std::min(len, static_cast<MeshHelper*>(mesh.ptr)->points.size());
  // Corners are not shared, so the indices are simply 0 to n - 1.
  for (size_t i = 0; i < n; ++i) indices[i] = i;
  *count = n;
  return SU_ERROR_NONE;
}
SUResult SUMeshHelperGetVertices(SUMeshHelperRef mesh, size_t len, SUPoint3D vertices[], size_t* count) {
  if (!mesh.ptr) return SU_ERROR_INVALID_INPUT;
  return CopyOut(static_cast<MeshHelper*>(mesh.ptr)->points, len, vertices, count);
}
SUResult SUMeshHelperGetFrontSTQCoords(SUMeshHelperRef mesh, size_t len, SUPoint3D stq[], size_t* count) {
  if (!mesh.ptr) return SU_ERROR_INVALID_INPUT;
  return CopyOut(static_cast<MeshHelper*>(mesh.ptr)->front, len, stq, count);
}
SUResult SUMeshHelperGetBackSTQCoords(SUMeshHelperRef mesh, size_t len, SUPoint3D stq[], size_t* count) {
  if (!mesh.ptr) return SU_ERROR_INVALID_INPUT;
  return CopyOut(static_cast<MeshHelper*>(mesh.ptr)->back, len, stq, count);
}
SUResult SUMeshHelperGetNormals(SUMeshHelperRef mesh, size_t len, SUVector3D normals[], size_t* count) {
  if (!mesh.ptr) return SU_ERROR_INVALID_INPUT;
  return CopyOut(static_cast<MeshHelper*>(mesh.ptr)->normals, len, normals, count);
}

}  // extern "C"
