// The in-memory model: the session's loose objects, entity identifiers, face
// normals and the merge of two faces across an erased edge.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include "model_impl.h"

namespace skp {

namespace {
std::atomic<int32_t> g_nextId{1};

struct Session {
  std::mutex lock;
  std::unordered_map<Entity*, std::unique_ptr<Entity>> loose;
};
Session& TheSession() {
  static Session s;
  return s;
}
}  // namespace

Entity::Entity(Kind k) : kind(k), id(g_nextId.fetch_add(1)) {}

void SessionAdopt(Entity* e) {
  Session& s = TheSession();
  std::lock_guard<std::mutex> g(s.lock);
  s.loose.emplace(e, std::unique_ptr<Entity>(e));
}

std::unique_ptr<Entity> SessionRelease(Entity* e) {
  Session& s = TheSession();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = s.loose.find(e);
  if (it == s.loose.end()) return nullptr;
  std::unique_ptr<Entity> out = std::move(it->second);
  s.loose.erase(it);
  return out;
}

bool SessionHolds(const Entity* e) {
  Session& s = TheSession();
  std::lock_guard<std::mutex> g(s.lock);
  return s.loose.count(const_cast<Entity*>(e)) != 0;
}

void SessionClear() {
  Session& s = TheSession();
  std::unordered_map<Entity*, std::unique_ptr<Entity>> gone;
  {
    std::lock_guard<std::mutex> g(s.lock);
    gone.swap(s.loose);
  }
}

Vertex* Entities::VertexRef(uint32_t index) {
  if (index >= verts.size()) return nullptr;
  if (vertexRefs.size() < verts.size()) vertexRefs.resize(verts.size());
  if (!vertexRefs[index]) {
    vertexRefs[index] = std::make_unique<Vertex>();
    vertexRefs[index]->owner = this;
    vertexRefs[index]->index = index;
  }
  return vertexRefs[index].get();
}

TypedValue* OptionsProvider::Find(const std::string& key) {
  for (auto& kv : values)
    if (kv.first == key) return &kv.second;
  return nullptr;
}

namespace {
TypedValue Int(int32_t v) {
  TypedValue t;
  t.type = SUTypedValueType_Int32;
  t.i = v;
  return t;
}
TypedValue Bool(bool v) {
  TypedValue t;
  t.type = SUTypedValueType_Bool;
  t.b = v;
  return t;
}
}  // namespace

Model::Model() {
  auto layer0 = std::make_unique<Layer>();
  layer0->name = "Layer0";
  layer0->owner = this;
  layers.push_back(std::move(layer0));
  root.model = this;
  // Units default to decimal inches, as a new model from the default template.
  options.push_back({"UnitsOptions",
                     {{"LengthFormat", Int(0)},
                      {"LengthUnit", Int(0)},
                      {"LengthPrecision", Int(4)},
                      {"AreaUnit", Int(0)},
                      {"VolumeUnit", Int(0)},
                      {"ForceInchDisplay", Bool(false)}}});
  options.push_back({"PageOptions", {{"ShowTransition", Bool(true)}}});
  options.push_back({"SlideshowOptions", {{"LoopSlideshow", Bool(true)}}});
  options.push_back({"NamedOptions", {}});
  options.push_back({"PrintOptions", {{"PrintWidth", Int(0)}}});
}

OptionsProvider* Model::Provider(const std::string& name) {
  for (auto& p : options)
    if (p.name == name) return &p;
  return nullptr;
}

void Model::AdoptMaterial(Material* m) {
  if (!m || m->owner == this) return;
  std::unique_ptr<Entity> held = SessionRelease(m);
  if (!held) return;  // owned by another model: the face refers to it as it stands
  held.release();
  m->owner = this;
  materials.emplace_back(m);
}

SUVector3D FaceNormal(const Entities& ents, const Face& f) {
  // Newell's sum: right for any simple loop, convex or not.
  double nx = 0, ny = 0, nz = 0;
  size_t n = f.loop.size();
  for (size_t i = 0; i < n; ++i) {
    const SUPoint3D& a = ents.verts[f.loop[i]];
    const SUPoint3D& b = ents.verts[f.loop[(i + 1) % n]];
    nx += (a.y - b.y) * (a.z + b.z);
    ny += (a.z - b.z) * (a.x + b.x);
    nz += (a.x - b.x) * (a.y + b.y);
  }
  double len = std::sqrt(nx * nx + ny * ny + nz * nz);
  if (len == 0 || !std::isfinite(len)) return SUVector3D{0, 0, 0};
  return SUVector3D{nx / len, ny / len, nz / len};
}

namespace {

// Rotates the loop so that edges[at] becomes the last one (from the last vertex back to the first).
void RotateEdgeLast(Face& f, size_t at) {
  size_t shift = (at + 1) % f.loop.size();
  std::rotate(f.loop.begin(), f.loop.begin() + static_cast<long>(shift), f.loop.end());
  std::rotate(f.edges.begin(), f.edges.begin() + static_cast<long>(shift), f.edges.end());
}

// Gives a triangle face its triangle list, before its loop is reordered.
void KeepTriangles(Face& f) {
  if (f.tris.empty()) f.tris = f.loop;
}

// Turns the face over, keeping its last edge last.
void Reverse(Face& f) {
  size_t m = f.loop.size();
  std::reverse(f.loop.begin(), f.loop.end());
  std::reverse(f.edges.begin(), f.edges.end() - 1);
  (void)m;
  for (size_t t = 0; t + 2 < f.tris.size(); t += 3) {
    std::swap(f.tris[t + 1], f.tris[t + 2]);
    for (auto* uv : {&f.frontUV, &f.backUV})
      if (!uv->empty()) {
        std::swap((*uv)[2 * (t + 1)], (*uv)[2 * (t + 2)]);
        std::swap((*uv)[2 * (t + 1) + 1], (*uv)[2 * (t + 2) + 1]);
      }
  }
  std::swap(f.front, f.back);
  std::swap(f.frontUV, f.backUV);
}

size_t CountOf(const std::vector<Edge*>& edges, const Edge* e, size_t* where) {
  size_t n = 0;
  for (size_t i = 0; i < edges.size(); ++i)
    if (edges[i] == e) {
      ++n;
      *where = i;
    }
  return n;
}

void DropFace(Edge* e, Face* f) { e->faces.erase(std::remove(e->faces.begin(), e->faces.end(), f), e->faces.end()); }

// Two edges one after the other going out and back along the same edge leave a spur
// inside the merged face: the spur edge goes and the loop closes over it.
void RemoveSpurs(Face& f) {
  bool again = true;
  while (again && f.loop.size() > 3) {
    again = false;
    size_t n = f.loop.size();
    for (size_t i = 0; i < n; ++i) {
      size_t next = (i + 1) % n;
      if (f.edges[i] != f.edges[next]) continue;
      Edge* spur = f.edges[i];
      // loop[i] -> loop[next] -> loop[i] again: drop loop[next], the return vertex and both edge uses.
      std::rotate(f.loop.begin(), f.loop.begin() + static_cast<long>(i), f.loop.end());
      std::rotate(f.edges.begin(), f.edges.begin() + static_cast<long>(i), f.edges.end());
      f.loop.erase(f.loop.begin() + 1, f.loop.begin() + 3);
      f.edges.erase(f.edges.begin(), f.edges.begin() + 2);
      DropFace(spur, &f);
      if (spur->faces.empty()) spur->erased = true;
      again = true;
      break;
    }
  }
}

void AppendUV(std::vector<float>& to, size_t toTris, const std::vector<float>& from, size_t fromTris) {
  if (to.empty() && from.empty()) return;
  to.resize(toTris * 6, 0.0f);
  if (from.empty())
    to.resize((toTris + fromTris) * 6, 0.0f);
  else
    to.insert(to.end(), from.begin(), from.end());
}

}  // namespace

bool MergeFaces(Entities& ents, Face& a, Face& b, Edge& e) {
  size_t ia = 0, ib = 0;
  if (&a == &b || CountOf(a.edges, &e, &ia) != 1 || CountOf(b.edges, &e, &ib) != 1) return false;
  KeepTriangles(a);
  KeepTriangles(b);
  RotateEdgeLast(a, ia);
  RotateEdgeLast(b, ib);
  // a runs [p ... q] closing q -> p over e; b must run [q ... p].
  if (b.loop.front() != a.loop.back()) Reverse(b);
  if (b.loop.front() != a.loop.back() || b.loop.back() != a.loop.front()) return false;
  a.loop.pop_back();
  a.loop.push_back(b.loop.front());
  a.loop.insert(a.loop.end(), b.loop.begin() + 1, b.loop.end() - 1);
  a.edges.pop_back();
  a.edges.insert(a.edges.end(), b.edges.begin(), b.edges.end() - 1);
  for (size_t i = 0; i + 1 < b.edges.size(); ++i) {
    Edge* other = b.edges[i];
    std::replace(other->faces.begin(), other->faces.end(), &b, &a);
    // An edge the two faces already shared now lists a twice: once is enough.
    auto first = std::find(other->faces.begin(), other->faces.end(), &a);
    if (first != other->faces.end())
      other->faces.erase(std::remove(first + 1, other->faces.end(), &a), other->faces.end());
  }
  size_t ta = a.tris.size() / 3, tb = b.tris.size() / 3;
  AppendUV(a.frontUV, ta, b.frontUV, tb);
  AppendUV(a.backUV, ta, b.backUV, tb);
  a.tris.insert(a.tris.end(), b.tris.begin(), b.tris.end());
  if (!a.front) a.front = b.front;
  if (!a.back) a.back = b.back;
  RemoveSpurs(a);
  e.faces.clear();
  e.erased = true;
  b.erased = true;
  b.loop.clear();
  b.edges.clear();
  b.tris.clear();
  b.frontUV.clear();
  b.backUV.clear();
  (void)ents;
  return true;
}

}  // namespace skp
