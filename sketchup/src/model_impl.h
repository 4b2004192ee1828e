// The in-memory model behind the API's references. A reference's ptr points at one of
// these objects. Objects made by a create call and not yet added to a model belong to
// the session (freed by the last SUTerminate); added ones belong to their model.
// Erased faces and edges stay allocated until their model is released, so references
// that a caller still holds answer SU_ERROR_INVALID_INPUT instead of dangling.
#pragma once
#include <SketchUpAPI/sketchup.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace skp {

enum class Kind : uint8_t { Face, Edge, Curve, Group, Definition, Instance, Layer, Material, Texture, Vertex };

struct Entities;
struct Model;
struct Layer;

struct Entity {
  explicit Entity(Kind k);
  virtual ~Entity() = default;
  Kind kind;
  int32_t id;
  bool erased = false;
};

struct DrawingElement : Entity {
  using Entity::Entity;
  Layer* layer = nullptr;
  bool hidden = false;
};

struct Layer : Entity {
  Layer() : Entity(Kind::Layer) {}
  std::string name;
  Model* owner = nullptr;
};

struct Texture : Entity {
  Texture() : Entity(Kind::Texture) {}
  std::string fileName;  // without the folder
  std::vector<unsigned char> bytes;
  uint32_t width = 0, height = 0;
  double sScale = 1.0, tScale = 1.0;
  bool owned = false;
};

struct Material : Entity {
  Material() : Entity(Kind::Material) {}
  std::string name;
  SUColor color{128, 128, 128, 255};
  double opacity = 1.0;
  std::unique_ptr<Texture> texture;
  Model* owner = nullptr;
};

struct Face;

// Index of a vertex in its entities' vertex list, as the vertex reference's payload.
struct Vertex : Entity {
  Vertex() : Entity(Kind::Vertex) {}
  Entities* owner = nullptr;
  uint32_t index = 0;
};

struct Edge : DrawingElement {
  Edge() : DrawingElement(Kind::Edge) {}
  uint32_t v[2] = {0, 0};
  bool soft = false, smooth = false;
  std::vector<Face*> faces;
  // Positions of an edge made by SUEdgeCreate until its curve is added to entities.
  std::unique_ptr<std::array<SUPoint3D, 2>> loose;
  struct Curve* curve = nullptr;
  Entities* owner = nullptr;
  // Position among the live edges while its entities are being written to a file.
  mutable uint32_t fileIndex = 0;
};

struct Face : DrawingElement {
  Face() : DrawingElement(Kind::Face) {}
  std::vector<uint32_t> loop;    // vertex indices, counter-clockwise seen from the front
  std::vector<Edge*> edges;      // edges[i] joins loop[i] and loop[i + 1]
  std::vector<uint32_t> tris;    // three vertex indices per triangle; empty for a triangle face
  // The face's triangles (a triangle face is its own loop).
  const std::vector<uint32_t>& Tris() const { return tris.empty() && loop.size() == 3 ? loop : tris; }
  Material* front = nullptr;
  Material* back = nullptr;
  // Texture coordinates per triangle corner (2 per corner), empty when not given.
  std::vector<float> frontUV, backUV;
  Entities* owner = nullptr;
};

struct Curve : Entity {
  Curve() : Entity(Kind::Curve) {}
  std::vector<Edge*> edges;
  Entities* owner = nullptr;
};

struct Group;
struct Instance;
struct Definition;

struct Entities {
  Model* model = nullptr;
  Entity* parent = nullptr;  // the group or definition holding it; null at the root
  std::vector<SUPoint3D> verts;
  std::vector<std::unique_ptr<Vertex>> vertexRefs;  // made on demand, one per vertex
  std::vector<std::unique_ptr<Face>> faces;
  std::vector<std::unique_ptr<Edge>> edges;
  std::vector<std::unique_ptr<Curve>> curves;
  std::vector<std::unique_ptr<Group>> groups;
  std::vector<std::unique_ptr<Instance>> instances;
  Vertex* VertexRef(uint32_t index);
};

struct Group : DrawingElement {
  Group() : DrawingElement(Kind::Group) { entities.parent = this; }
  std::string name;
  SUTransformation transform{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
  Entities entities;
  bool added = false;
};

struct Definition : Entity {
  Definition() : Entity(Kind::Definition) { entities.parent = this; }
  std::string name;
  Entities entities;
  Model* owner = nullptr;
};

struct Instance : DrawingElement {
  Instance() : DrawingElement(Kind::Instance) {}
  std::string name;
  Definition* definition = nullptr;
  SUTransformation transform{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
  bool added = false;
};

struct TypedValue {
  SUTypedValueType type = SUTypedValueType_Empty;
  int32_t i = 0;
  double d = 0;
  bool b = false;
};

struct OptionsProvider {
  std::string name;
  std::vector<std::pair<std::string, TypedValue>> values;
  TypedValue* Find(const std::string& key);
};

struct Style {
  std::string name;
  std::vector<unsigned char> bytes;
};

struct Camera {
  SUPoint3D position{-1000, -1000, 1000};
  SUPoint3D target{0, 0, 0};
  SUVector3D up{0, 0, 1};
  bool perspective = true;
  double fov = 35.0;
};

struct Model {
  Model();
  int major = 21, minor = 0, build = 0;  // the file version; a new model the current one
  Entities root;
  std::vector<std::unique_ptr<Layer>> layers;  // layers[0] is "Layer0"
  std::vector<std::unique_ptr<Definition>> definitions;
  std::vector<std::unique_ptr<Material>> materials;
  std::vector<OptionsProvider> options;
  std::vector<Style> styles;
  int activeStyle = -1;
  Camera camera;
  OptionsProvider* Provider(const std::string& name);
  void AdoptMaterial(Material* m);
};

// The session: what was created and not yet added to a model.
void SessionAdopt(Entity* e);
std::unique_ptr<Entity> SessionRelease(Entity* e);  // null when the session does not hold it
bool SessionHolds(const Entity* e);
void SessionClear();

// Geometry helpers shared by the fill, the erase and the file reader.
SUVector3D FaceNormal(const Entities& ents, const Face& f);
// Merges face b into face a across edge e (both faces use it). Returns false when the
// loops do not meet along e in a way one loop can replace.
bool MergeFaces(Entities& ents, Face& a, Face& b, Edge& e);

// Model file: writing and reading (model_file.cpp). Read fails with a clear result on
// any malformed input and never reads past the buffer.
SUResult WriteModelFile(const Model& m, const std::string& path, int major);
SUResult ReadModelFile(const std::string& path, std::unique_ptr<Model>& out);

// The whole content of a regular file of at most limit bytes; false for anything else
// (a folder, a device, a file too large), before any memory is taken for it. Folders
// may be separated by backslashes, as the API takes Windows paths.
bool ReadWholeFile(const char* path, std::vector<unsigned char>& bytes, size_t limit);
SUResult ReadModelBytes(const unsigned char* data, size_t size, std::unique_ptr<Model>& out);

int MajorOfVersion(SUModelVersion v);

}  // namespace skp
