// Geometry input, entities and what they hold: fill, lists, erase, faces, edges,
// vertices, curves and the per-face triangle helper.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "api_common.h"

using namespace skp;

namespace {

struct LoopInput {
  std::vector<size_t> vertices;
  std::vector<uint8_t> flags;  // per edge: 1 soft, 2 smooth, 4 hidden
  void SetFlag(size_t edge, uint8_t bit, bool on) {
    if (flags.size() <= edge) flags.resize(edge + 1, 0);
    flags[edge] = static_cast<uint8_t>(on ? (flags[edge] | bit) : (flags[edge] & ~bit));
  }
};

struct FaceInput {
  LoopInput loop;
  bool hasFront = false, hasBack = false;
  SUMaterialInput front{}, back{};
};

struct GeometryInput {
  std::vector<SUPoint3D> vertices;
  std::vector<FaceInput> faces;
};

Entities* EntitiesOf(SUEntitiesRef e) { return static_cast<Entities*>(e.ptr); }
GeometryInput* InputOf(SUGeometryInputRef g) { return static_cast<GeometryInput*>(g.ptr); }
LoopInput* LoopOf(SULoopInputRef l) { return static_cast<LoopInput*>(l.ptr); }

bool Finite(const SUPoint3D& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Texture coordinates per triangle corner from a material input keyed by input vertex.
std::vector<float> CornerUVs(const SUMaterialInput& in, const std::vector<uint32_t>& tris, uint32_t base) {
  std::vector<float> uv(tris.size() * 2, 0.0f);
  size_t n = std::min<size_t>(in.num_uv_coords, 4);
  for (size_t c = 0; c < tris.size(); ++c)
    for (size_t k = 0; k < n; ++k)
      if (in.vertex_indices[k] + base == tris[c]) {
        uv[2 * c] = static_cast<float>(in.uv_coords[k].x);
        uv[2 * c + 1] = static_cast<float>(in.uv_coords[k].y);
        break;
      }
  return uv;
}

bool HasUV(const SUMaterialInput& in) {
  for (size_t k = 0; k < std::min<size_t>(in.num_uv_coords, 4); ++k)
    if (in.uv_coords[k].x != 0.0 || in.uv_coords[k].y != 0.0) return true;
  return false;
}

Material* AttachMaterial(Entities& ents, const SUMaterialInput& in) {
  Material* m = As<Material>(in.material.ptr, Kind::Material);
  if (m && ents.model) ents.model->AdoptMaterial(m);
  return m;
}

void FillFace(Entities& ents, const FaceInput& in, uint32_t base, std::unordered_map<uint64_t, Edge*>& edgeMap) {
  auto face = std::make_unique<Face>();
  Face* f = face.get();
  f->owner = &ents;
  size_t n = in.loop.vertices.size();
  f->loop.reserve(n);
  for (size_t v : in.loop.vertices) f->loop.push_back(base + static_cast<uint32_t>(v));
  f->edges.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    uint32_t a = f->loop[i], b = f->loop[(i + 1) % n];
    uint64_t key = (uint64_t(std::min(a, b)) << 32) | std::max(a, b);
    Edge*& edge = edgeMap[key];
    if (!edge) {
      auto made = std::make_unique<Edge>();
      made->v[0] = a;
      made->v[1] = b;
      made->owner = &ents;
      edge = made.get();
      ents.edges.push_back(std::move(made));
    }
    uint8_t flags = i < in.loop.flags.size() ? in.loop.flags[i] : 0;
    // An edge is soft, smooth or hidden when any loop using it says so.
    if (flags & 1) edge->soft = true;
    if (flags & 2) edge->smooth = true;
    if (flags & 4) edge->hidden = true;
    edge->faces.push_back(f);
    f->edges.push_back(edge);
  }
  // Faces of more than three corners are taken as convex fans.
  if (n > 3) {
    f->tris.reserve((n - 2) * 3);
    for (size_t i = 1; i + 1 < n; ++i) {
      f->tris.push_back(f->loop[0]);
      f->tris.push_back(f->loop[i]);
      f->tris.push_back(f->loop[i + 1]);
    }
  }
  // Coordinates that are all zero are the same as none: they are not kept.
  if (in.hasFront) {
    f->front = AttachMaterial(ents, in.front);
    if (HasUV(in.front)) f->frontUV = CornerUVs(in.front, f->Tris(), base);
  }
  if (in.hasBack) {
    f->back = AttachMaterial(ents, in.back);
    if (HasUV(in.back)) f->backUV = CornerUVs(in.back, f->Tris(), base);
  }
  ents.faces.push_back(std::move(face));
}

bool Coplanar(const Entities& ents, const Face& a, const Face& b) {
  SUVector3D na = FaceNormal(ents, a), nb = FaceNormal(ents, b);
  double dot = na.x * nb.x + na.y * nb.y + na.z * nb.z;
  if (std::fabs(dot) < 1.0 - 1e-9) return false;
  const SUPoint3D& o = ents.verts[a.loop[0]];
  double scale = 1.0;
  for (uint32_t v : a.loop) {
    const SUPoint3D& p = ents.verts[v];
    scale = std::max({scale, std::fabs(p.x - o.x), std::fabs(p.y - o.y), std::fabs(p.z - o.z)});
  }
  for (uint32_t v : b.loop) {
    const SUPoint3D& p = ents.verts[v];
    double d = (p.x - o.x) * na.x + (p.y - o.y) * na.y + (p.z - o.z) * na.z;
    if (std::fabs(d) > 1e-9 * scale + 1e-12) return false;
  }
  return true;
}

void EraseFace(Face* f) {
  if (f->erased) return;
  f->erased = true;
  for (Edge* e : f->edges) e->faces.erase(std::remove(e->faces.begin(), e->faces.end(), f), e->faces.end());
}

void EraseEdge(Entities& ents, Edge* e) {
  if (e->erased) return;
  if (e->faces.size() == 2 && e->faces[0] != e->faces[1] && Coplanar(ents, *e->faces[0], *e->faces[1]) &&
      MergeFaces(ents, *e->faces[0], *e->faces[1], *e))
    return;
  // Faces bounded by an edge go with it.
  std::vector<Face*> faces = e->faces;
  for (Face* f : faces) EraseFace(f);
  if (e->curve) {
    auto& list = e->curve->edges;
    list.erase(std::remove(list.begin(), list.end(), e), list.end());
  }
  e->faces.clear();
  e->erased = true;
}

template <class T>
bool Alive(const std::unique_ptr<T>& p) {
  return !p->erased;
}

struct MeshHelper {
  std::vector<SUPoint3D> points, front, back;
  std::vector<SUVector3D> normals;
};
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
  if (!input) return SU_ERROR_NULL_POINTER_OUTPUT;
  if (input->ptr) return SU_ERROR_OVERWRITE_VALID;
  input->ptr = new GeometryInput();
  return SU_ERROR_NONE;
}
SUResult SUGeometryInputRelease(SUGeometryInputRef* input) {
  if (!input) return SU_ERROR_NULL_POINTER_INPUT;
  if (!input->ptr) return SU_ERROR_INVALID_INPUT;
  delete InputOf(*input);
  input->ptr = nullptr;
  return SU_ERROR_NONE;
}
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
  if (l->vertices.size() < 3) return SU_ERROR_INVALID_INPUT;
  for (size_t v : l->vertices)
    if (v >= g->vertices.size()) return SU_ERROR_OUT_OF_RANGE;
  FaceInput face;
  face.loop = std::move(*l);
  delete l;
  loop->ptr = nullptr;
  g->faces.push_back(std::move(face));
  if (added_face_index) *added_face_index = g->faces.size() - 1;
  return SU_ERROR_NONE;
}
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
  FaceInput& f = g->faces[face];
  (front ? f.hasFront : f.hasBack) = true;
  (front ? f.front : f.back) = *m;
  return SU_ERROR_NONE;
}
SUResult SUGeometryInputFaceSetFrontMaterial(SUGeometryInputRef input, size_t face, const SUMaterialInput* m) {
  return SetFaceMaterial(input, face, m, true);
}
SUResult SUGeometryInputFaceSetBackMaterial(SUGeometryInputRef input, size_t face, const SUMaterialInput* m) {
  return SetFaceMaterial(input, face, m, false);
}

SUResult SULoopInputCreate(SULoopInputRef* loop) {
  if (!loop) return SU_ERROR_NULL_POINTER_OUTPUT;
  if (loop->ptr) return SU_ERROR_OVERWRITE_VALID;
  loop->ptr = new LoopInput();
  return SU_ERROR_NONE;
}
SUResult SULoopInputRelease(SULoopInputRef* loop) {
  if (!loop) return SU_ERROR_NULL_POINTER_INPUT;
  if (!loop->ptr) return SU_ERROR_INVALID_INPUT;
  delete LoopOf(*loop);
  loop->ptr = nullptr;
  return SU_ERROR_NONE;
}
SUResult SULoopInputAddVertexIndex(SULoopInputRef loop, size_t index) {
  if (!loop.ptr) return SU_ERROR_INVALID_INPUT;
  LoopOf(loop)->vertices.push_back(index);
  return SU_ERROR_NONE;
}
static SUResult SetLoopFlag(SULoopInputRef loop, size_t edge, uint8_t bit, bool on) {
  if (!loop.ptr) return SU_ERROR_INVALID_INPUT;
  LoopInput* l = LoopOf(loop);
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
  if (ents.verts.size() + g.vertices.size() > UINT32_MAX) return SU_ERROR_OUT_OF_RANGE;
  uint32_t base = static_cast<uint32_t>(ents.verts.size());
  ents.verts.insert(ents.verts.end(), g.vertices.begin(), g.vertices.end());
  std::unordered_map<uint64_t, Edge*> edgeMap;
  edgeMap.reserve(g.faces.size() * 2);
  ents.faces.reserve(ents.faces.size() + g.faces.size());
  for (const FaceInput& f : g.faces) FillFace(ents, f, base, edgeMap);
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

SUResult SUEntitiesAddGroup(SUEntitiesRef entities, SUGroupRef group) {
  if (!entities.ptr) return SU_ERROR_INVALID_INPUT;
  Group* g = As<Group>(group.ptr, Kind::Group);
  if (!g || !SessionHolds(g)) return SU_ERROR_INVALID_INPUT;
  Entities* ents = EntitiesOf(entities);
  SessionRelease(g).release();
  g->added = true;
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
  if (name && name->ptr) i->name = *static_cast<std::string*>(name->ptr);
  SessionRelease(i).release();
  i->added = true;
  EntitiesOf(entities)->instances.emplace_back(i);
  return SU_ERROR_NONE;
}
SUResult SUEntitiesAddCurves(SUEntitiesRef entities, size_t len, const SUCurveRef curves[]) {
  if (!entities.ptr) return SU_ERROR_INVALID_INPUT;
  if (len > 0 && !curves) return SU_ERROR_NULL_POINTER_INPUT;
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
      if (previous && start.x == previousEnd.x && start.y == previousEnd.y && start.z == previousEnd.z) {
        e->v[0] = previous->v[1];
      } else {
        ents.verts.push_back(start);
        e->v[0] = static_cast<uint32_t>(ents.verts.size() - 1);
      }
      previousEnd = (*e->loose)[1];
      ents.verts.push_back(previousEnd);
      e->v[1] = static_cast<uint32_t>(ents.verts.size() - 1);
      e->loose.reset();
      e->owner = &ents;
      ents.edges.emplace_back(e);
      previous = e;
    }
    ents.curves.emplace_back(c);
  }
  return SU_ERROR_NONE;
}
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
  if (!entity.ptr) return SU_ERROR_INVALID_INPUT;
  if (!id) return SU_ERROR_NULL_POINTER_OUTPUT;
  *id = static_cast<Entity*>(entity.ptr)->id;
  return SU_ERROR_NONE;
}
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
  if (!d->layer) return SU_ERROR_NO_DATA;
  layer->ptr = RefOf(d->layer);
  return SU_ERROR_NONE;
}
SUResult SUDrawingElementSetHidden(SUDrawingElementRef elem, bool hide) {
  DrawingElement* d = ElementOf(elem);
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
  Face* face = As<Face>(f.ptr, Kind::Face);
  return face && !face->erased ? face : nullptr;
}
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
  return CopyList(f->loop, len, vertices, count, [](uint32_t) { return true; },
                  [f](uint32_t v) { return SUVertexRef{RefOf(f->owner->VertexRef(v))}; });
}
SUResult SUFaceGetFrontMaterial(SUFaceRef face, SUMaterialRef* material) {
  Face* f = FaceOf(face);
  if (!f) return SU_ERROR_INVALID_INPUT;
  if (!material) return SU_ERROR_NULL_POINTER_OUTPUT;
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
SUResult SUEdgeCreate(SUEdgeRef* edge, const SUPoint3D* start, const SUPoint3D* end) {
  if (!start || !end) return SU_ERROR_NULL_POINTER_INPUT;
  if (!edge) return SU_ERROR_NULL_POINTER_OUTPUT;
  if (edge->ptr) return SU_ERROR_OVERWRITE_VALID;
  if (!Finite(*start) || !Finite(*end)) return SU_ERROR_INVALID_INPUT;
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
  if (!e || !e->owner) return SU_ERROR_INVALID_INPUT;
  if (!vertex) return SU_ERROR_NULL_POINTER_OUTPUT;
  vertex->ptr = RefOf(e->owner->VertexRef(e->v[end]));
  return SU_ERROR_NONE;
}
SUResult SUEdgeGetStartVertex(SUEdgeRef edge, SUVertexRef* vertex) { return EdgeVertex(edge, 0, vertex); }
SUResult SUEdgeGetEndVertex(SUEdgeRef edge, SUVertexRef* vertex) { return EdgeVertex(edge, 1, vertex); }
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
  if (!edges || len == 0) return SU_ERROR_NULL_POINTER_INPUT;
  if (!curve) return SU_ERROR_NULL_POINTER_OUTPUT;
  if (curve->ptr) return SU_ERROR_OVERWRITE_VALID;
  std::vector<Edge*> list;
  for (size_t i = 0; i < len; ++i) {
    Edge* e = As<Edge>(edges[i].ptr, Kind::Edge);
    if (!e || !e->loose || e->curve || !SessionHolds(e) || std::count(list.begin(), list.end(), e))
      return SU_ERROR_INVALID_INPUT;
    list.push_back(e);
  }
  Curve* c = new Curve();
  for (Edge* e : list) {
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
