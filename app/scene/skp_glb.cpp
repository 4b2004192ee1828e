// The model file to GLB converter. It reads the model through the model API as any
// SketchUp reader would, so what it shows is what the file holds: one glTF mesh per
// component definition (shared by every instance's node), group nodes with their
// members as children, faces by material, curves and loose edges as lines. Hidden
// groups and instances are left out, as a viewer leaves them out.
#include "scene/skp_glb.h"

#include <SketchUpAPI/sketchup.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <vector>

#include "scene/gltf_scene_writer.h"

namespace {

using nlohmann::json;

// Asks the API for the UTF-8 length, makes room for that plus a terminator, copies the text, then
// trims to the count the copy call reports.
std::string TextOf(SUStringRef s) {
  size_t n = 0;
  SUStringGetUTF8Length(s, &n);
  std::string out(n + 1, '\0');
  size_t copied = 0;
  SUStringGetUTF8(s, out.size(), out.data(), &copied);
  out.resize(copied);
  return out;
}

// Creates a string, lets the getter fill it and converts it; there is no early return, so the
// string is released on every path.
template <class Ref, class Get>
std::string NameOf(Ref r, Get get) {
  SUStringRef s = SU_INVALID;
  SUStringCreate(&s);
  get(r, &s);
  std::string out = TextOf(s);
  SUStringRelease(&s);
  return out;
}

// Two-step fetch: the count sizes the vector, then the getter fills it and rewrites n with how
// many it gave. The final resize keeps only those. On a zero count the getter is not called and
// the result is empty.
template <class Ref, class Count, class Get>
std::vector<Ref> ListOf(SUEntitiesRef e, Count count, Get get) {
  size_t n = 0;
  count(e, &n);
  std::vector<Ref> out(n);
  if (n) get(e, n, out.data(), &n);
  out.resize(n);
  return out;
}

// Geometry of one entities collection, split by material.
struct Primitive {
  // pos and nrm hold x, y, z triples per vertex, uv holds pairs, and idx numbers vertices from 0
  // within this primitive. lines selects line drawing over triangles.
  std::vector<float> pos, nrm, uv;
  std::vector<uint32_t> idx;
  bool lines = false;
};

// Gathers each glTF top-level array as JSON and all binary data in bin_. Build fills them by
// walking the model. Write then packs them, and it reads rootNode_, which only Build sets, so
// Build must run first.
class GlbBuilder {
 public:
  explicit GlbBuilder(SUModelRef model) : model_(model) {}
  bool Build(std::string& error);
  bool Write(const std::string& path, std::string& error);

 private:
  int MeshFor(SUEntitiesRef ents, const std::string& name);
  int MaterialIndex(SUMaterialRef m);
  int DefaultMaterial();
  void AddFaces(SUEntitiesRef ents, std::map<int, Primitive>& prims);
  void AddLines(SUEntitiesRef ents, std::map<int, Primitive>& prims);
  // Child nodes of an entities collection: its groups and instances (and its own mesh
  // on the parent node itself).
  json ChildrenOf(SUEntitiesRef ents, int depth);
  int NodeFor(const std::string& name, const SUTransformation* t, SUEntitiesRef ents, int mesh, int depth);
  int Accessor(const void* data, size_t bytes, int componentType, size_t count, const char* type, int target,
               const std::vector<float>* minmaxOf = nullptr);
  int ImageFor(SUTextureRef tex);
  // A model coordinate as glTF's 32-bit float; one beyond that range is noted.
  float Narrow(double v) {
    float f = static_cast<float>(v);
    if (!std::isfinite(f)) outOfRange_ = true;
    return f;
  }

  // Not owned here; ConvertSkpToGlb releases the model after Write.
  SUModelRef model_;
  // Set by Narrow during Build and checked once at its end, so one bad coordinate anywhere stops
  // the whole file.
  bool outOfRange_ = false;
  json nodes_ = json::array(), meshes_ = json::array(), materials_ = json::array(), accessors_ = json::array(),
       views_ = json::array(), images_ = json::array(), textures_ = json::array();
  std::vector<unsigned char> bin_;
  // Keyed by the API reference pointer. One material entry is made per API material, and one mesh
  // is built per component definition. A definition with no geometry is stored as -1, so it is not
  // rebuilt either.
  std::map<void*, int> materialIndex_, definitionMesh_;
  // Stays -1 until something first needs the default material.
  int defaultMaterial_ = -1;
  int rootNode_ = -1;
};

// Appends data to the single buffer, behind one new buffer view, and returns the accessor index.
// The padding keeps every view 4-byte aligned, as glTF requires for float and 32-bit index data.
int GlbBuilder::Accessor(const void* data, size_t bytes, int componentType, size_t count, const char* type, int target,
                         const std::vector<float>* minmaxOf) {
  while (bin_.size() % 4) bin_.push_back(0);
  size_t offset = bin_.size();
  const auto* b = static_cast<const unsigned char*>(data);
  bin_.insert(bin_.end(), b, b + bytes);
  json view = {{"buffer", 0}, {"byteOffset", offset}, {"byteLength", bytes}};
  if (target) view["target"] = target;
  views_.push_back(view);
  json acc = {{"bufferView", views_.size() - 1}, {"componentType", componentType}, {"count", count}, {"type", type}};
  // Per-axis bounds, assuming 3 components. For example, {1,2,3, 4,0,6} gives min {1,0,3} and max
  // {4,2,6}. Only POSITION passes this, and glTF requires bounds there.
  if (minmaxOf) {
    std::vector<float> lo(3, 1e30f), hi(3, -1e30f);
    for (size_t i = 0; i < minmaxOf->size(); ++i) {
      lo[i % 3] = std::min(lo[i % 3], (*minmaxOf)[i]);
      hi[i % 3] = std::max(hi[i % 3], (*minmaxOf)[i]);
    }
    acc["min"] = lo;
    acc["max"] = hi;
  }
  accessors_.push_back(acc);
  return static_cast<int>(accessors_.size() - 1);
}

// Made on first use and reused after that: a double-sided, non-metallic light grey. It is used for
// faces with no material and for all lines.
int GlbBuilder::DefaultMaterial() {
  if (defaultMaterial_ < 0) {
    materials_.push_back({{"name", "Default"},
                          {"doubleSided", true},
                          {"pbrMetallicRoughness", {{"baseColorFactor", {0.8, 0.8, 0.8, 1.0}}, {"metallicFactor", 0.0}}}});
    defaultMaterial_ = static_cast<int>(materials_.size() - 1);
  }
  return defaultMaterial_;
}

// Returns a texture index, or -1 when the image cannot be had. Only JPEG and PNG are recognised,
// by their leading bytes; any other format leaves the material untextured. The image bytes go into
// the buffer behind their own view, and the texture refers to sampler 0, which Write defines.
int GlbBuilder::ImageFor(SUTextureRef tex) {
  // The API hands out a texture's image as a file: a private temporary one, read back and removed.
  char tmpl[] = "/tmp/skp2glb_XXXXXX";
  int fd = mkstemp(tmpl);
  if (fd < 0) return -1;
  close(fd);
  std::vector<unsigned char> bytes;
  if (SUTextureWriteToFile(tex, tmpl) == SU_ERROR_NONE) {
    std::ifstream f(tmpl, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  // Removed whether or not the write succeeded.
  std::remove(tmpl);
  const char* mime = nullptr;
  if (bytes.size() > 3 && bytes[0] == 0xFF && bytes[1] == 0xD8) mime = "image/jpeg";
  if (bytes.size() > 8 && bytes[0] == 0x89 && bytes[1] == 'P') mime = "image/png";
  if (!mime) return -1;
  while (bin_.size() % 4) bin_.push_back(0);
  views_.push_back({{"buffer", 0}, {"byteOffset", bin_.size()}, {"byteLength", bytes.size()}});
  bin_.insert(bin_.end(), bytes.begin(), bytes.end());
  images_.push_back({{"bufferView", views_.size() - 1}, {"mimeType", mime}});
  textures_.push_back({{"source", images_.size() - 1}, {"sampler", 0}});
  return static_cast<int>(textures_.size() - 1);
}

// Returns the cached index for a material already seen. For an invalid reference it returns the
// default. For example, red at opacity 0.5 gives baseColorFactor {1,0,0,0.5} and alpha blending.
int GlbBuilder::MaterialIndex(SUMaterialRef m) {
  if (SUIsInvalid(m)) return DefaultMaterial();
  auto found = materialIndex_.find(m.ptr);
  if (found != materialIndex_.end()) return found->second;
  // Start values in place before the API calls fill them.
  SUColor c{128, 128, 128, 255};
  double opacity = 1.0;
  SUMaterialGetColor(m, &c);
  SUMaterialGetOpacity(m, &opacity);
  json pbr = {{"baseColorFactor", {c.red / 255.0, c.green / 255.0, c.blue / 255.0, opacity}}, {"metallicFactor", 0.0}};
  SUTextureRef tex = SU_INVALID;
  if (SUMaterialGetTexture(m, &tex) == SU_ERROR_NONE) {
    int t = ImageFor(tex);
    if (t >= 0) {
      pbr["baseColorTexture"] = {{"index", t}};
      // A white factor lets the texture show unscaled while keeping the opacity.
      pbr["baseColorFactor"] = {1.0, 1.0, 1.0, opacity};
    }
  }
  json mat = {{"name", NameOf(m, SUMaterialGetName)}, {"doubleSided", true}, {"pbrMetallicRoughness", pbr}};
  if (opacity < 1.0) mat["alphaMode"] = "BLEND";
  materials_.push_back(mat);
  // Caches and returns the new index in one step.
  return materialIndex_[m.ptr] = static_cast<int>(materials_.size() - 1);
}

// Only the front material of a face picks its primitive. Each face's vertices are appended on
// their own, so faces share no vertices.
void GlbBuilder::AddFaces(SUEntitiesRef ents, std::map<int, Primitive>& prims) {
  for (SUFaceRef face : ListOf<SUFaceRef>(ents, SUEntitiesGetNumFaces, SUEntitiesGetFaces)) {
    SUMaterialRef front = SU_INVALID;
    SUFaceGetFrontMaterial(face, &front);
    // The entry is made before triangulation, so a face that fails leaves an empty primitive,
    // which MeshFor skips.
    Primitive& p = prims[MaterialIndex(front)];
    SUMeshHelperRef mesh = SU_INVALID;
    if (SUMeshHelperCreate(&mesh, face) != SU_ERROR_NONE) continue;
    size_t nv = 0;
    SUMeshHelperGetNumVertices(mesh, &nv);
    std::vector<SUPoint3D> pts(nv), stq(nv);
    std::vector<SUVector3D> nrm(nv);
    SUMeshHelperGetVertices(mesh, nv, pts.data(), &nv);
    SUMeshHelperGetFrontSTQCoords(mesh, nv, stq.data(), &nv);
    SUMeshHelperGetNormals(mesh, nv, nrm.data(), &nv);
    SUMeshHelperRelease(&mesh);
    // Number of the first new vertex. For example, 12 floats already stored means 4 vertices, so
    // base is 4.
    uint32_t base = static_cast<uint32_t>(p.pos.size() / 3);
    for (size_t i = 0; i < nv; ++i) {
      p.pos.insert(p.pos.end(), {Narrow(pts[i].x), Narrow(pts[i].y), Narrow(pts[i].z)});
      SUVector3D n = nrm[i];
      if (n.x == 0 && n.y == 0 && n.z == 0) n.z = 1;  // degenerate faces still need a unit normal
      p.nrm.insert(p.nrm.end(), {float(n.x), float(n.y), float(n.z)});
      // SketchUp's t runs up the image, glTF's v down it.
      p.uv.insert(p.uv.end(), {Narrow(stq[i].x), Narrow(1.0 - stq[i].y)});
      p.idx.push_back(base + static_cast<uint32_t>(i));
    }
  }
}

// The true argument asks only for standalone edges. Each edge adds its two end points as new
// vertices, with no normals or UVs.
void GlbBuilder::AddLines(SUEntitiesRef ents, std::map<int, Primitive>& prims) {
  auto edges = ListOf<SUEdgeRef>(ents, [](SUEntitiesRef e, size_t* n) { return SUEntitiesGetNumEdges(e, true, n); },
                                 [](SUEntitiesRef e, size_t len, SUEdgeRef* out, size_t* n) {
                                   return SUEntitiesGetEdges(e, true, len, out, n);
                                 });
  if (edges.empty()) return;
  // Lines go into a primitive of their own, keyed below any material index.
  Primitive& p = prims[-1 - DefaultMaterial()];
  p.lines = true;
  for (SUEdgeRef e : edges) {
    for (int end = 0; end < 2; ++end) {
      SUVertexRef v = SU_INVALID;
      end ? SUEdgeGetEndVertex(e, &v) : SUEdgeGetStartVertex(e, &v);
      SUPoint3D q{};
      SUVertexGetPosition(v, &q);
      p.idx.push_back(static_cast<uint32_t>(p.pos.size() / 3));
      p.pos.insert(p.pos.end(), {Narrow(q.x), Narrow(q.y), Narrow(q.z)});
    }
  }
}

// Faces and lines are collected by key, one glTF primitive per non-empty key. The result is -1
// when nothing was drawn, and NodeFor then leaves out the mesh.
int GlbBuilder::MeshFor(SUEntitiesRef ents, const std::string& name) {
  std::map<int, Primitive> prims;
  AddFaces(ents, prims);
  AddLines(ents, prims);
  json list = json::array();
  for (auto& [key, p] : prims) {
    if (p.idx.empty()) continue;
    json attrs = {{"POSITION", Accessor(p.pos.data(), p.pos.size() * 4, 5126, p.pos.size() / 3, "VEC3", 34962, &p.pos)}};
    if (!p.lines) {
      attrs["NORMAL"] = Accessor(p.nrm.data(), p.nrm.size() * 4, 5126, p.nrm.size() / 3, "VEC3", 34962);
      // Texture coordinates only where a texture uses them.
      if (materials_[static_cast<size_t>(key)]["pbrMetallicRoughness"].contains("baseColorTexture"))
        attrs["TEXCOORD_0"] = Accessor(p.uv.data(), p.uv.size() * 4, 5126, p.uv.size() / 2, "VEC2", 34962);
    }
    // 32-bit indices, so a primitive is not limited to 65536 vertices.
    int indices = Accessor(p.idx.data(), p.idx.size() * 4, 5125, p.idx.size(), "SCALAR", 34963);
    list.push_back({{"attributes", attrs},
                    {"indices", indices},
                    {"material", p.lines ? -1 - key : key},
                    {"mode", p.lines ? 1 : 4}});
  }
  if (list.empty()) return -1;
  meshes_.push_back({{"name", name}, {"primitives", list}});
  return static_cast<int>(meshes_.size() - 1);
}

// Children are built before this node is pushed, so they get lower indices, and the returned index
// is the node's own.
int GlbBuilder::NodeFor(const std::string& name, const SUTransformation* t, SUEntitiesRef ents, int mesh, int depth) {
  json node = {{"name", name}};
  if (t) {
    std::vector<double> m(t->values, t->values + 16);
    bool identity = true;
    // i % 5 == 0 picks entries 0, 5, 10 and 15, the diagonal; an identity transform is left out of
    // the node.
    for (int i = 0; i < 16; ++i) identity = identity && m[static_cast<size_t>(i)] == ((i % 5 == 0) ? 1.0 : 0.0);
    if (!identity) node["matrix"] = m;
  }
  if (mesh >= 0) node["mesh"] = mesh;
  // An invalid entities collection gives the node no children.
  json children = SUIsValid(ents) ? ChildrenOf(ents, depth + 1) : json::array();
  if (!children.empty()) node["children"] = children;
  nodes_.push_back(node);
  return static_cast<int>(nodes_.size() - 1);
}

// Depth limit for ChildrenOf.
const int kMaxNodeDepth = 1000;

// Hidden groups and instances are left out, as a viewer of the model does not show them.
bool IsHidden(SUDrawingElementRef element) {
  // Counts as hidden only when the call succeeds and says so; a failed call counts as visible.
  bool hidden = false;
  return SUDrawingElementGetHidden(element, &hidden) == SU_ERROR_NONE && hidden;
}

// Groups come first, then instances. A group's mesh is built per group. An instance's mesh is
// shared through definitionMesh_, but its child nodes are rebuilt for every instance.
json GlbBuilder::ChildrenOf(SUEntitiesRef ents, int depth) {
  json children = json::array();
  // The reader has bounded how deep groups nest in one definition (32), but instances
  // may chain definitions within definitions; this guards the stack only.
  if (depth > kMaxNodeDepth) return children;
  for (SUGroupRef g : ListOf<SUGroupRef>(ents, SUEntitiesGetNumGroups, SUEntitiesGetGroups)) {
    if (IsHidden(SUGroupToDrawingElement(g))) continue;
    SUTransformation t{};
    SUGroupGetTransform(g, &t);
    SUEntitiesRef inner = SU_INVALID;
    SUGroupGetEntities(g, &inner);
    std::string name = NameOf(g, SUGroupGetName);
    children.push_back(NodeFor(name, &t, inner, MeshFor(inner, name), depth));
  }
  for (SUComponentInstanceRef i :
       ListOf<SUComponentInstanceRef>(ents, SUEntitiesGetNumInstances, SUEntitiesGetInstances)) {
    if (IsHidden(SUComponentInstanceToDrawingElement(i))) continue;
    SUComponentDefinitionRef def = SU_INVALID;
    SUComponentInstanceGetDefinition(i, &def);
    SUEntitiesRef inner = SU_INVALID;
    SUComponentDefinitionGetEntities(def, &inner);
    auto found = definitionMesh_.find(def.ptr);
    // A cached -1 means a definition with no geometry also gives no mesh for later instances.
    int mesh = found != definitionMesh_.end() ? found->second
                                              : (definitionMesh_[def.ptr] = MeshFor(inner, NameOf(def, SUComponentDefinitionGetName)));
    SUTransformation t{};
    SUComponentInstanceGetTransform(i, &t);
    children.push_back(NodeFor(NameOf(i, SUComponentInstanceGetName), &t, inner, mesh, depth));
  }
  return children;
}

// One root node holds the unit and axis change. Model x maps to x, y to -z and z to y, each scaled
// by k. For example, (0,0,100) inches becomes (0,2.54,0) metres.
bool GlbBuilder::Build(std::string& error) {
  SUEntitiesRef root = SU_INVALID;
  SUModelGetEntities(model_, &root);
  // Model space is inches with z up; glTF wants metres with y up.
  const double k = 0.0254;
  SUTransformation toGltf{{k, 0, 0, 0, 0, 0, -k, 0, 0, k, 0, 0, 0, 0, 0, 1}};
  rootNode_ = NodeFor("Model", &toGltf, root, MeshFor(root, "Loose geometry"), 0);
  // Infinity in a glTF file is no position at all: the file is not written.
  if (outOfRange_) error = "coordinates beyond the range of glTF's 32-bit floats";
  return !outOfRange_;
}

// Arrays are written only when non-empty. Accessors and views always add bytes, so an empty buffer
// means there are none to write.
bool GlbBuilder::Write(const std::string& path, std::string& error) {
  json doc = {{"asset", {{"version", "2.0"}, {"generator", "bvnhost skp2glb"}}},
              {"scene", 0},
              {"scenes", {{{"nodes", {rootNode_}}}}},
              {"nodes", nodes_}};
  if (!meshes_.empty()) doc["meshes"] = meshes_;
  if (!materials_.empty()) doc["materials"] = materials_;
  if (!textures_.empty()) {
    doc["textures"] = textures_;
    doc["images"] = images_;
    // Sampler 0 from ImageFor repeats in both directions (glTF REPEAT).
    doc["samplers"] = {{{"wrapS", 10497}, {"wrapT", 10497}}};
  }
  while (bin_.size() % 4) bin_.push_back(0);
  if (!bin_.empty()) {
    doc["accessors"] = accessors_;
    doc["bufferViews"] = views_;
    doc["buffers"] = {{{"byteLength", bin_.size()}}};
  }
  return WriteGlbFile(path, doc.dump(), bin_, error);
}

// Turns a model-load error into a message; any other code gets the general one.
const char* Reason(SUResult r) {
  switch (r) {
    case SU_ERROR_SERIALIZATION: return "cannot read the file";
    case SU_ERROR_MODEL_INVALID: return "not a model file, or a damaged one";
    case SU_ERROR_MODEL_VERSION: return "a model file of another layout";
    default: return "cannot load the model";
  }
}

}  // namespace

// On the success path the model is released before SUTerminate, which closes every SUInitialize.
// Write is skipped when Build fails.
bool ConvertSkpToGlb(const std::string& skpPath, const std::string& glbPath, std::string& error) {
  std::error_code ec;
  // With the error code, a missing GLB file gives false rather than throwing, so conversion goes
  // ahead.
  if (std::filesystem::equivalent(skpPath, glbPath, ec)) {
    error = "the GLB file would replace the model it is made from: " + glbPath;
    return false;
  }
  SUInitialize();
  SUModelRef model = SU_INVALID;
  SUResult r = SUModelCreateFromFile(&model, skpPath.c_str());
  bool ok = false;
  if (r != SU_ERROR_NONE) {
    error = std::string(Reason(r)) + ": " + skpPath;
  } else {
    GlbBuilder glb(model);
    ok = glb.Build(error) && glb.Write(glbPath, error);
    SUModelRelease(&model);
  }
  SUTerminate();
  return ok;
}
