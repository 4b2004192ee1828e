/*
 * Turns an assimp scene into glTF 2.0, either as a .gltf text file beside a .bin buffer or as one
 * binary GLB. GltfDocument gathers materials, meshes and nodes as JSON and packs every vertex and
 * index array into one byte buffer, each reached through an accessor and a buffer view. Build must
 * run before Json and Bin. Files are written under a .partial name and renamed into place only
 * when every write succeeded. Targets that exist but are not files are refused before anything is
 * built.
 */
#include "scene/gltf_scene_writer.h"

#include <assimp/material.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <type_traits>
#include <vector>

#include "scene/scene_paths.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Numeric codes from the glTF specification: component types, buffer-view targets and primitive
// modes.
constexpr int kFloat = 5126, kUnsignedInt = 5125;
constexpr int kArrayBuffer = 34962, kElementArrayBuffer = 34963;
constexpr int kModeLines = 1, kModeTriangles = 4;

class GltfDocument {
 public:
  explicit GltfDocument(const aiScene& scene) : scene_(scene) {}

  // Materials and meshes keep the scene's order, so mMaterialIndex and node mesh indices stay
  // valid as glTF indices. Only the root's direct children become nodes. The root is pushed last,
  // which is why Json names index nodes_.size() - 1 as the scene.
  void Build() {
    for (unsigned i = 0; i < scene_.mNumMaterials; ++i) materials_.push_back(MaterialJson(*scene_.mMaterials[i]));
    for (unsigned i = 0; i < scene_.mNumMeshes; ++i) meshes_.push_back(MeshJson(*scene_.mMeshes[i]));
    const aiNode* root = scene_.mRootNode;
    json children = json::array();
    for (unsigned c = 0; c < root->mNumChildren; ++c) {
      nodes_.push_back(NodeJson(*root->mChildren[c]));
      children.push_back(nodes_.size() - 1);
    }
    json rootNode = {{"name", root->mName.C_Str()}};
    if (!children.empty()) rootNode["children"] = children;
    nodes_.push_back(rootNode);
  }

  // The document, its buffer named by uri (a GLB's buffer has none).
  json Json(const std::string& bufferUri) const {
    json doc = {{"asset", {{"version", "2.0"}, {"generator", "bvnhost"}}},
                {"scene", 0},
                {"scenes", {{{"nodes", {nodes_.size() - 1}}}}},
                {"nodes", nodes_}};
    if (!materials_.empty()) doc["materials"] = materials_;
    if (!meshes_.empty()) doc["meshes"] = meshes_;
    // With no vertex data there are no accessors, views or buffer at all.
    if (!bin_.empty()) {
      doc["accessors"] = accessors_;
      doc["bufferViews"] = views_;
      json buffer = {{"byteLength", bin_.size()}};
      if (!bufferUri.empty()) buffer["uri"] = bufferUri;
      doc["buffers"] = {buffer};
    }
    return doc;
  }

  const std::vector<unsigned char>& Bin() const { return bin_; }

 private:
  // Base colour first, then the diffuse colour, and 0.8 grey when neither is set; metallic is
  // always 0.
  static json MaterialJson(const aiMaterial& m) {
    aiString name;
    aiColor4D c(0.8f, 0.8f, 0.8f, 1.0f);
    if (m.Get(AI_MATKEY_BASE_COLOR, c) != AI_SUCCESS) m.Get(AI_MATKEY_COLOR_DIFFUSE, c);
    json mat = {{"pbrMetallicRoughness", {{"baseColorFactor", {c.r, c.g, c.b, c.a}}, {"metallicFactor", 0.0}}}};
    if (m.Get(AI_MATKEY_NAME, name) == AI_SUCCESS) mat["name"] = name.C_Str();
    return mat;
  }

  json MeshJson(const aiMesh& m) {
    // Only a mesh made purely of lines is drawn as lines; anything else goes out as triangles.
    const bool lines = m.mPrimitiveTypes == aiPrimitiveType_LINE;
    std::vector<float> pos, nrm, uv;
    // Only the first texture channel is written, with v flipped: 0.25 becomes 0.75.
    for (unsigned i = 0; i < m.mNumVertices; ++i) {
      pos.insert(pos.end(), {m.mVertices[i].x, m.mVertices[i].y, m.mVertices[i].z});
      if (m.mNormals) nrm.insert(nrm.end(), {m.mNormals[i].x, m.mNormals[i].y, m.mNormals[i].z});
      // glTF's v runs down the image.
      if (m.mTextureCoords[0]) uv.insert(uv.end(), {m.mTextureCoords[0][i].x, 1.0f - m.mTextureCoords[0][i].y});
    }
    std::vector<uint32_t> idx;
    for (unsigned f = 0; f < m.mNumFaces; ++f) idx.insert(idx.end(), m.mFaces[f].mIndices, m.mFaces[f].mIndices + m.mFaces[f].mNumIndices);
    // Only POSITION asks for bounds, since glTF requires min and max on it.
    json attrs = {{"POSITION", Accessor(pos, 3, "VEC3", kArrayBuffer, true)}};
    if (!nrm.empty()) attrs["NORMAL"] = Accessor(nrm, 3, "VEC3", kArrayBuffer, false);
    if (!uv.empty()) attrs["TEXCOORD_0"] = Accessor(uv, 2, "VEC2", kArrayBuffer, false);
    json primitive = {{"attributes", attrs},
                      {"indices", Accessor(idx, 1, "SCALAR", kElementArrayBuffer, false)},
                      {"material", m.mMaterialIndex},
                      {"mode", lines ? kModeLines : kModeTriangles}};
    return {{"name", m.mName.C_Str()}, {"primitives", {primitive}}};
  }

  json NodeJson(const aiNode& n) const {
    json node = {{"name", n.mName.C_Str()}};
    // Only the node's first mesh is referenced, and no transform is written.
    if (n.mNumMeshes > 0) node["mesh"] = n.mMeshes[0];
    return node;
  }

  // Appends the values to the buffer, starting each view on a four-byte boundary, and returns the
  // new accessor's index. count is values over width, so 12 floats as VEC3 give 4. Bounds track
  // each component by i % width: positions 0,5,1 and 2,-1,3 give min 0,-1,1 and max 2,5,3.
  template <class T>
  int Accessor(const std::vector<T>& values, size_t width, const char* type, int target, bool bounds) {
    while (bin_.size() % 4) bin_.push_back(0);
    const size_t offset = bin_.size(), bytes = values.size() * sizeof(T);
    bin_.resize(offset + bytes);
    if (bytes) std::memcpy(bin_.data() + offset, values.data(), bytes);
    views_.push_back({{"buffer", 0}, {"byteOffset", offset}, {"byteLength", bytes}, {"target", target}});
    json acc = {{"bufferView", views_.size() - 1},
                {"componentType", std::is_same_v<T, float> ? kFloat : kUnsignedInt},
                {"count", values.size() / width},
                {"type", type}};
    if (bounds && !values.empty()) {
      std::vector<T> lo(values.begin(), values.begin() + width), hi = lo;
      for (size_t i = 0; i < values.size(); ++i) {
        lo[i % width] = std::min(lo[i % width], values[i]);
        hi[i % width] = std::max(hi[i % width], values[i]);
      }
      acc["min"] = lo;
      acc["max"] = hi;
    }
    accessors_.push_back(acc);
    return static_cast<int>(accessors_.size() - 1);
  }

  const aiScene& scene_;
  json nodes_ = json::array(), meshes_ = json::array(), materials_ = json::array(), accessors_ = json::array(),
       views_ = json::array();
  std::vector<unsigned char> bin_;  // grows by doubling, as a vector does
};

// Little-endian, as GLB requires: 0x12345678 goes out as 78 56 34 12.
void Put32(std::ofstream& f, uint32_t v) {
  const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                              static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
  f.write(reinterpret_cast<const char*>(b), 4);
}

// Writes filler until the size reaches a multiple of four: 10 bytes get 2.
void Pad(std::ofstream& f, size_t size, char with) {
  for (size_t i = size; i % 4; ++i) f.put(with);
}

// Rounds up to four: 10 gives 12, and 12 stays 12.
size_t Padded(size_t size) { return (size + 3) / 4 * 4; }

bool WriteGlb(const fs::path& tmp, const std::string& text, const std::vector<unsigned char>& bin, std::string& error) {
  // A 12-byte header, then an 8-byte JSON chunk header and the padded text, then the BIN chunk if
  // there is one. JSON of 10 bytes and 24 binary bytes total 64. The sum is taken in 64 bits, so a
  // scene too large for the 32-bit length field is refused before the file is opened.
  const uint64_t total = 12 + 8 + Padded(text.size()) + (bin.empty() ? 0 : 8 + Padded(bin.size()));
  if (total > UINT32_MAX) {
    error = "the scene is too large for one GLB file";
    return false;
  }
  std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
  f.write("glTF", 4);
  Put32(f, 2);
  Put32(f, static_cast<uint32_t>(total));
  Put32(f, static_cast<uint32_t>(Padded(text.size())));
  f.write("JSON", 4);
  f.write(text.data(), static_cast<std::streamsize>(text.size()));
  // The JSON chunk is padded with spaces and the BIN chunk with zeros.
  Pad(f, text.size(), ' ');
  if (!bin.empty()) {
    Put32(f, static_cast<uint32_t>(Padded(bin.size())));
    f.write("BIN\0", 4);
    f.write(reinterpret_cast<const char*>(bin.data()), static_cast<std::streamsize>(bin.size()));
    Pad(f, bin.size(), '\0');
  }
  return static_cast<bool>(f.flush());
}

bool WriteBytes(const fs::path& tmp, const void* data, size_t size) {
  std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
  f.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(f.flush());
}

// Appends to the whole name: x.gltf becomes x.gltf.partial.
fs::path Partial(const fs::path& p) {
  fs::path tmp = p;
  tmp += ".partial";
  return tmp;
}

// Renames each written temporary file to its name; on any failure removes what this
// write made (the files renamed so far and the temporary ones), never what stood there.
bool Finish(const std::vector<fs::path>& paths, bool written, std::string& error) {
  std::error_code ec;
  size_t renamed = 0;
  // Renaming stops at the first failure. The caller lists the bin first, so the buffer is in place
  // before the text file that names it.
  while (written && renamed < paths.size()) {
    fs::rename(Partial(paths[renamed]), paths[renamed], ec);
    if (ec) written = false;
    else ++renamed;
  }
  if (written) return true;
  for (size_t i = 0; i < paths.size(); ++i) fs::remove(i < renamed ? paths[i] : Partial(paths[i]), ec);
  // An error already set, such as the size message from WriteGlb, is kept.
  if (error.empty()) error = "cannot write " + paths.back().string();
  return false;
}

// Nothing is written over a folder, a device or anything else that is not a file.
bool RefusedTargets(const std::vector<fs::path>& paths, std::string& error) {
  for (const fs::path& path : paths)
    if (!IsReplaceable(path)) {
      error = path.string() + " exists and is not a file; nothing was written";
      return true;
    }
  return false;
}

}  // namespace

bool WriteGltfScene(const aiScene& scene, const fs::path& path, bool binary, std::string& error) {
  fs::path bin = path;
  // out/x.gltf gets its buffer in out/x.bin, which the document names by file name alone.
  bin.replace_extension(".bin");
  // The .bin target is checked even when no buffer will be written.
  if (RefusedTargets(binary ? std::vector<fs::path>{path} : std::vector<fs::path>{path, bin}, error)) return false;
  GltfDocument doc(scene);
  doc.Build();
  if (binary) return WriteGlbFile(path, doc.Json("").dump(), doc.Bin(), error);
  const std::string uri = doc.Bin().empty() ? std::string() : bin.filename().string();
  const std::string text = doc.Json(uri).dump(4);
  bool written = WriteBytes(Partial(path), text.data(), text.size());
  // The buffer is written only when the text file was.
  if (!uri.empty()) written = written && WriteBytes(Partial(bin), doc.Bin().data(), doc.Bin().size());
  return Finish(uri.empty() ? std::vector<fs::path>{path} : std::vector<fs::path>{bin, path}, written, error);
}

// Refuses a target that is not a file, writes the GLB under its .partial name, then renames it.
bool WriteGlbFile(const fs::path& path, const std::string& json, const std::vector<unsigned char>& bin, std::string& error) {
  if (RefusedTargets({path}, error)) return false;
  return Finish({path}, WriteGlb(Partial(path), json, bin, error), error);
}
