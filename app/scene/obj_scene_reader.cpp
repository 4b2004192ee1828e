#include "scene/obj_scene_reader.h"

#include <assimp/material.h>
#include <assimp/mesh.h>
#include <assimp/scene.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A fault in a file, its text naming the file and line.
class ObjError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Closes the file on every way out.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The next word of text, text moving past it; empty when only blanks are left.
std::string_view NextWord(std::string_view& text) {
  size_t start = 0;
  while (start < text.size() && IsBlank(text[start])) ++start;
  size_t end = start;
  while (end < text.size() && !IsBlank(text[end])) ++end;
  const std::string_view word = text.substr(start, end - start);
  text.remove_prefix(end);
  return word;
}

// Statements of numbers may end in a comment; names may not, as "#" is part of many
// material names ("Material #1").
std::string_view WithoutComment(std::string_view s) { return s.substr(0, s.find('#')); }

// Lines of a text file read in large blocks, so a file of any size is read once with no
// line copied: a line ending in a backslash goes on in the next one (joined by a blank),
// line ends may be CR LF, and a UTF-8 byte-order mark before the first line is passed over.
class LineReader {
 public:
  LineReader(std::FILE* file, std::string name) : file_(file), name_(std::move(name)) {}

  // The next line; false at the end of the file. The line stays valid until the next call.
  bool Next(std::string_view& line) {
    if (!NextPhysical(line)) return false;
    lineNumber_ = physicalLines_;
    if (line.empty() || line.back() != '\\') return true;
    joined_.assign(line.data(), line.size() - 1);
    std::string_view more;
    while (NextPhysical(more)) {
      const bool goesOn = !more.empty() && more.back() == '\\';
      joined_ += ' ';
      joined_.append(more.data(), more.size() - (goesOn ? 1 : 0));
      if (!goesOn) break;
    }
    line = joined_;
    return true;
  }

  [[noreturn]] void Fail(const std::string& what) const { FailAt(lineNumber_, what); }
  [[noreturn]] void FailAt(size_t line, const std::string& what) const {
    throw ObjError(name_ + " line " + std::to_string(line) + ": " + what);
  }
  size_t LineNumber() const { return lineNumber_; }

 private:
  bool NextPhysical(std::string_view& line) {
    for (;;) {
      const char* start = buffer_.data() + begin_;
      if (const void* end = std::memchr(start, '\n', end_ - begin_)) {
        line = std::string_view(start, static_cast<size_t>(static_cast<const char*>(end) - start));
        begin_ += line.size() + 1;
        break;
      }
      if (atEnd_) {
        if (begin_ == end_) return false;
        line = std::string_view(start, end_ - begin_);
        begin_ = end_;
        break;
      }
      Refill();
    }
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (physicalLines_++ == 0 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
    return true;
  }

  // Keeps the unfinished line, moved to the front, and reads after it; a line longer than
  // the buffer doubles the buffer.
  void Refill() {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
    if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
    const size_t got = std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, file_);
    if (std::ferror(file_)) throw ObjError(name_ + ": the file could not be read");
    end_ += got;
    atEnd_ = got == 0;
  }

  std::FILE* file_;
  std::string name_;
  std::vector<char> buffer_ = std::vector<char>(size_t(1) << 20);
  size_t begin_ = 0, end_ = 0;
  bool atEnd_ = false;
  size_t physicalLines_ = 0;
  size_t lineNumber_ = 0;  // of the first part of the line last returned
  std::string joined_;
};

std::string Quoted(std::string_view word) {
  std::string quoted(1, '\'');
  quoted.append(word);
  return quoted += '\'';
}

// A finite number, the whole of word.
float Number(std::string_view word, const LineReader& in) {
  if (!word.empty() && word.front() == '+') word.remove_prefix(1);
  const char* end = word.data() + word.size();
  float value = 0.0f;
  std::from_chars_result read = std::from_chars(word.data(), end, value);
  if (read.ec == std::errc::result_out_of_range) {
    // Too small for a float reads as zero (or the nearest tiny float); too large is refused below.
    double wide = 0.0;
    read = std::from_chars(word.data(), end, wide);
    value = read.ec == std::errc::result_out_of_range ? HUGE_VALF : static_cast<float>(wide);
  }
  if (word.empty() || read.ptr != end || read.ec == std::errc::invalid_argument) in.Fail(Quoted(word) + " is not a number");
  if (!std::isfinite(value)) in.Fail(Quoted(word) + " is not a finite number");
  return value;
}

// The numbers of a statement, at most max of them.
int Numbers(std::string_view text, float* out, int max, const char* what, const LineReader& in) {
  text = WithoutComment(text);
  int count = 0;
  for (std::string_view word = NextWord(text); !word.empty(); word = NextWord(text)) {
    if (count == max) in.Fail(std::string(what) + " has more than " + std::to_string(max) + " numbers");
    out[count++] = Number(word, in);
  }
  return count;
}

// One kind of indexed value (positions, texture coordinates, normals) and the furthest
// index that pointed past those read so far: files may name values before they give them.
struct ValuePool {
  const char* what;
  std::vector<aiVector3D> values;
  long long furthest = 0;
  size_t furthestLine = 0;
};

// A face corner: indices of its position, texture coordinate and normal (-1 when not given).
struct Corner {
  int v, vt, vn;
};

// The faces of an object in one material.
struct FaceSet {
  unsigned material = 0;
  std::vector<Corner> corners;
  std::vector<unsigned> sizes;
  bool uvs = false, normals = false;
};

struct ObjectFaces {
  std::string name;
  std::vector<size_t> faceSets;
};

struct MaterialDef {
  std::string name;
  aiColor3D diffuse{0.6f, 0.6f, 0.6f};
};

// What a welded vertex is made of; absent values are zero, as the library has them.
struct VertexKey {
  aiVector3D position, uv, normal;
  bool operator==(const VertexKey& o) const { return position == o.position && uv == o.uv && normal == o.normal; }
};

uint64_t HashOf(const VertexKey& k) {
  uint64_t h = 0x9E3779B97F4A7C15ull;
  for (float f : {k.position.x, k.position.y, k.position.z, k.uv.x, k.uv.y, k.uv.z, k.normal.x, k.normal.y, k.normal.z}) {
    f += 0.0f;  // -0 as +0: they are equal, so they must hash alike
    uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    h = (h ^ bits) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 29;
  }
  return h;
}

// Corners made into a mesh's vertices: corners of equal position, UV and normal share one,
// numbered in the order they first appear (as the library's joining of identical vertices
// numbers them). An open-addressed table that doubles, so each corner costs about one probe.
// One welder serves every mesh of a file: emptying it costs what the last mesh put in, and
// no memory goes back and forth between meshes (with many small meshes, that churn cost
// more than the welding).
class VertexWelder {
 public:
  unsigned IndexOf(const VertexKey& key) {
    if (2 * (keys_.size() + 1) > slots_.size()) Grow();
    const size_t mask = slots_.size() - 1;
    for (size_t slot = HashOf(key) & mask;; slot = (slot + 1) & mask) {
      if (slots_[slot] == kEmpty) return Insert(slot, key);
      if (keys_[slots_[slot]] == key) return slots_[slot];
    }
  }
  const std::vector<VertexKey>& Vertices() const { return keys_; }
  void Clear() {
    for (size_t slot : used_) slots_[slot] = kEmpty;
    used_.clear();
    keys_.clear();
  }

 private:
  static constexpr unsigned kEmpty = UINT_MAX;
  unsigned Insert(size_t slot, const VertexKey& key) {
    slots_[slot] = static_cast<unsigned>(keys_.size());
    used_.push_back(slot);
    keys_.push_back(key);
    return slots_[slot];
  }
  void Grow() {
    slots_.assign(std::max<size_t>(16, slots_.size() * 2), kEmpty);
    used_.clear();
    const size_t mask = slots_.size() - 1;
    for (unsigned i = 0; i < keys_.size(); ++i) {
      size_t slot = HashOf(keys_[i]) & mask;
      while (slots_[slot] != kEmpty) slot = (slot + 1) & mask;
      slots_[slot] = i;
      used_.push_back(slot);
    }
  }
  std::vector<unsigned> slots_;
  std::vector<size_t> used_;
  std::vector<VertexKey> keys_;
};

aiMaterial* NewMaterial(const MaterialDef& def) {
  auto* mat = new aiMaterial();
  const aiString name(def.name);
  mat->AddProperty(&name, AI_MATKEY_NAME);
  mat->AddProperty(&def.diffuse, 1, AI_MATKEY_COLOR_DIFFUSE);
  return mat;
}

class ObjReader {
 public:
  explicit ObjReader(const fs::path& path) : path_(path), fileName_(path.filename().string()) {
    materials_.push_back({"DefaultMaterial"});
    materialIndex_.emplace(materials_.front().name, 0u);
  }

  std::unique_ptr<aiScene> Read() {
    FilePtr file(std::fopen(path_.c_str(), "rb"));
    if (!file) throw ObjError(fileName_ + ": the file could not be opened");
    LineReader in(file.get(), fileName_);
    in_ = &in;
    ReadStatements(in);
    for (const ValuePool* pool : {&positions_, &uvs_, &normals_}) {
      if (pool->furthest > static_cast<long long>(pool->values.size()))
        in.FailAt(pool->furthestLine, std::string(pool->what) + " index " + std::to_string(pool->furthest) +
                                          " is out of range (the file has " + std::to_string(pool->values.size()) + ")");
    }
    in_ = nullptr;
    return BuildScene();
  }

 private:
  void ReadStatements(LineReader& in) {
    bool insideCurve = false;
    std::string_view line;
    while (in.Next(line)) {
      std::string_view rest = line;
      const std::string_view keyword = NextWord(rest);
      if (insideCurve) {
        insideCurve = keyword != "end";
      } else if (keyword == "v") {
        ReadPosition(rest);
      } else if (keyword == "vt") {
        ReadUv(rest);
      } else if (keyword == "vn") {
        ReadNormal(rest);
      } else if (keyword == "f") {
        ReadFace(rest);
      } else if (keyword == "o") {
        EnterObject(NextWord(rest));
      } else if (keyword == "g") {
        EnterGroup(Trim(rest));
      } else if (keyword == "usemtl") {
        const std::string_view name = Trim(rest);
        if (!name.empty()) currentMaterial_ = MaterialNamed(name);
      } else if (keyword == "mtllib") {
        ReadLibraries(Trim(rest));
      } else if (keyword == "cstype") {
        insideCurve = true;  // free-form curves and surfaces are not read, up to their "end"
      }
      // Anything else (comments, smoothing and merging groups, lines, points) says nothing
      // the import keeps.
    }
  }

  void Add(ValuePool& pool, const aiVector3D& value) {
    if (pool.values.size() >= static_cast<size_t>(INT_MAX)) in_->Fail(std::string("too many ") + pool.what + " values");
    pool.values.push_back(value);
  }

  void ReadPosition(std::string_view text) {
    float c[6];
    const int n = Numbers(text, c, 6, "a vertex", *in_);
    if (n != 3 && n != 4 && n != 6) in_->Fail("a vertex needs 3 numbers (4 with a weight, 6 with a colour), not " + std::to_string(n));
    aiVector3D p(c[0], c[1], c[2]);
    if (n == 4) {
      // A weighted vertex stands for its position divided by the weight, as the library read it.
      if (c[3] == 0.0f) in_->Fail("a vertex has a weight of 0");
      p /= c[3];
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) in_->Fail("a vertex divided by its weight is not finite");
    }
    Add(positions_, p);
  }

  void ReadUv(std::string_view text) {
    float c[3] = {0.0f, 0.0f, 0.0f};
    const int n = Numbers(text, c, 3, "a texture coordinate", *in_);
    if (n == 0) in_->Fail("a texture coordinate needs 1 to 3 numbers");
    uvComponents_ = std::max(uvComponents_, std::max(n, 2));
    Add(uvs_, aiVector3D(c[0], c[1], c[2]));
  }

  void ReadNormal(std::string_view text) {
    float c[3];
    if (Numbers(text, c, 3, "a normal", *in_) != 3) in_->Fail("a normal needs 3 numbers");
    Add(normals_, aiVector3D(c[0], c[1], c[2]));
  }

  long long WholeNumber(std::string_view word) const {
    if (!word.empty() && word.front() == '+') word.remove_prefix(1);
    long long value = 0;
    const auto [stop, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (word.empty() || ec != std::errc() || stop != word.data() + word.size()) in_->Fail(Quoted(word) + " is not an index");
    return value;
  }

  // The 0-based index of a 1-based or (negative) relative one.
  int Resolve(std::string_view word, ValuePool& pool) {
    const long long raw = WholeNumber(word);
    const long long count = static_cast<long long>(pool.values.size());
    const auto fail = [&](const std::string& why) { in_->Fail(std::string(pool.what) + " index " + std::string(word) + why); };
    if (raw == 0) fail(" is not valid (indices start at 1)");
    if (raw < 0) {
      if (raw < -count) fail(" reaches back before the first (" + std::to_string(count) + " so far)");
      return static_cast<int>(count + raw);
    }
    if (raw > INT_MAX) fail(" is out of range");
    if (raw > count && raw > pool.furthest) {
      pool.furthest = raw;
      pool.furthestLine = in_->LineNumber();
    }
    return static_cast<int>(raw - 1);
  }

  // v, v/vt, v//vn or v/vt/vn.
  Corner ReadCorner(std::string_view word) {
    std::string_view parts[3];
    int count = 0;
    for (size_t start = 0;;) {
      const size_t slash = word.find('/', start);
      if (count == 3) in_->Fail("face corner " + Quoted(word) + " has more than 3 parts");
      parts[count++] = word.substr(start, slash == std::string_view::npos ? slash : slash - start);
      if (slash == std::string_view::npos) break;
      start = slash + 1;
    }
    if (parts[0].empty()) in_->Fail("face corner " + Quoted(word) + " has no vertex index");
    return {Resolve(parts[0], positions_), parts[1].empty() ? -1 : Resolve(parts[1], uvs_),
            parts[2].empty() ? -1 : Resolve(parts[2], normals_)};
  }

  void ReadFace(std::string_view text) {
    text = WithoutComment(text);
    face_.clear();
    for (std::string_view word = NextWord(text); !word.empty(); word = NextWord(text)) face_.push_back(ReadCorner(word));
    if (face_.size() < 3) return;  // not a face the import can make
    if (face_.size() > INT_MAX) in_->Fail("a face has too many corners");
    FaceSet& set = CurrentFaceSet();
    set.corners.insert(set.corners.end(), face_.begin(), face_.end());
    set.sizes.push_back(static_cast<unsigned>(face_.size()));
    for (const Corner& c : face_) {
      set.uvs |= c.vt >= 0;
      set.normals |= c.vn >= 0;
    }
  }

  // The faces of the current object in the current material: the object's last set when
  // it is in that material, else a new one (an object's faces in red, blue, red are three).
  FaceSet& CurrentFaceSet() {
    if (currentObject_ == kNone) currentObject_ = NewObject("defaultobject");
    ObjectFaces& object = objects_[currentObject_];
    if (object.faceSets.empty() || faceSets_[object.faceSets.back()].material != currentMaterial_) {
      object.faceSets.push_back(faceSets_.size());
      faceSets_.emplace_back().material = currentMaterial_;
    }
    return faceSets_[object.faceSets.back()];
  }

  size_t NewObject(std::string_view name) {
    objects_.push_back({std::string(name), {}});
    objectIndex_.try_emplace(objects_.back().name, objects_.size() - 1);
    return objects_.size() - 1;
  }

  // "o name": the object of that name (the first of them) takes the faces that follow,
  // made when the name is new.
  void EnterObject(std::string_view name) {
    if (name.empty()) return;
    const auto found = objectIndex_.find(std::string(name));
    currentObject_ = found != objectIndex_.end() ? found->second : NewObject(name);
  }

  // "g name": a group other than the one in force starts a new object, as the library
  // read groups (a group named again later is an object of its own; "g" alone after a
  // named group starts one without a name).
  void EnterGroup(std::string_view name) {
    if (name == activeGroup_) return;
    currentObject_ = NewObject(name);
    activeGroup_ = name;
  }

  unsigned MaterialNamed(std::string_view name) {
    const auto [it, added] = materialIndex_.try_emplace(std::string(name), static_cast<unsigned>(materials_.size()));
    if (added) materials_.push_back({it->first});
    return it->second;
  }

  // "mtllib": the whole rest of the line as one file (names may hold blanks), else each word
  // as a file of its own, else the library named after the OBJ file. None found is no fault.
  void ReadLibraries(std::string_view names) {
    if (names.empty()) return;
    if (ReadLibrary(names)) return;
    bool any = false;
    if (names.find_first_of(" \t") != std::string_view::npos) {
      std::string_view rest = names;
      for (std::string_view word = NextWord(rest); !word.empty(); word = NextWord(rest)) any |= ReadLibrary(word);
    }
    if (!any) ReadLibrary(fs::path(fileName_).replace_extension(".mtl").string());
  }

  // A library named by an absolute path or one climbing out of the OBJ file's folder is
  // looked for in that folder by its file name: a model file may not make the host read
  // files elsewhere.
  fs::path LibraryPath(std::string_view name) const {
    std::string text(name);
    std::replace(text.begin(), text.end(), '\\', '/');
    const fs::path given(text);
    const bool leaves = given.has_root_path() || std::any_of(given.begin(), given.end(), [](const fs::path& p) { return p == ".."; });
    return path_.parent_path() / (leaves ? given.filename() : given);
  }

  bool ReadLibrary(std::string_view name) {
    const fs::path file = LibraryPath(name);
    std::error_code ec;
    if (file.filename().empty() || !fs::is_regular_file(file, ec)) return false;
    FilePtr f(std::fopen(file.c_str(), "rb"));
    if (!f) return false;
    LineReader in(f.get(), file.filename().string());
    std::string_view line;
    size_t current = SIZE_MAX;
    while (in.Next(line)) {
      std::string_view rest = line;
      const std::string_view keyword = NextWord(rest);
      if (keyword == "newmtl") {
        const std::string_view material = Trim(rest);
        current = MaterialNamed(material.empty() ? std::string_view(materials_.front().name) : material);
      } else if ((keyword == "Kd" || keyword == "kd") && current != SIZE_MAX) {
        ReadColour(rest, materials_[current].diffuse, in);
      }
    }
    return true;
  }

  // "Kd r g b", or "Kd v" for grey; the spectral and CIE XYZ forms are not read.
  static void ReadColour(std::string_view text, aiColor3D& colour, const LineReader& in) {
    std::string_view peek = text;
    const std::string_view first = NextWord(peek);
    if (first == "spectral" || first == "xyz") return;
    float c[3];
    const int n = Numbers(text, c, 3, "a colour", in);
    if (n == 1) colour = aiColor3D(c[0], c[0], c[0]);
    else if (n == 3) colour = aiColor3D(c[0], c[1], c[2]);
    else in.Fail("a colour needs 1 or 3 numbers");
  }

  std::unique_ptr<aiScene> BuildScene() {
    auto scene = std::make_unique<aiScene>();
    aiNode* root = scene->mRootNode = new aiNode(fileName_);
    scene->mMaterials = new aiMaterial*[materials_.size()];
    for (const MaterialDef& def : materials_) scene->mMaterials[scene->mNumMaterials++] = NewMaterial(def);

    size_t sets = 0, nodes = 0;
    for (const ObjectFaces& object : objects_) {
      const size_t used = std::count_if(object.faceSets.begin(), object.faceSets.end(), [&](size_t s) { return !faceSets_[s].sizes.empty(); });
      sets += used;
      nodes += used ? 1 : 0;
    }
    if (sets == 0) throw ObjError(fileName_ + ": the file has no faces");
    scene->mMeshes = new aiMesh*[sets];
    root->mChildren = new aiNode*[nodes];
    for (const ObjectFaces& object : objects_) {
      aiNode* node = nullptr;
      for (size_t s : object.faceSets) {
        const FaceSet& set = faceSets_[s];
        if (set.sizes.empty()) continue;
        if (!node) {
          node = root->mChildren[root->mNumChildren++] = new aiNode(object.name);
          node->mParent = root;
          node->mMeshes = new unsigned[object.faceSets.size()];
        }
        scene->mMeshes[scene->mNumMeshes] = MeshOf(set, object.name);
        node->mMeshes[node->mNumMeshes++] = scene->mNumMeshes++;
      }
    }
    return scene;
  }

  aiMesh* MeshOf(const FaceSet& set, const std::string& name) {
    auto mesh = std::make_unique<aiMesh>();
    mesh->mName = aiString(name);
    mesh->mMaterialIndex = set.material;
    mesh->mFaces = new aiFace[set.sizes.size()];
    mesh->mNumFaces = static_cast<unsigned>(set.sizes.size());
    welder_.Clear();
    const aiVector3D zero(0.0f, 0.0f, 0.0f);
    size_t next = 0;
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
      aiFace& face = mesh->mFaces[f];
      face.mIndices = new unsigned[set.sizes[f]];
      face.mNumIndices = set.sizes[f];
      mesh->mPrimitiveTypes |= face.mNumIndices == 3 ? aiPrimitiveType_TRIANGLE : aiPrimitiveType_POLYGON;
      for (unsigned k = 0; k < face.mNumIndices; ++k) {
        const Corner& c = set.corners[next++];
        face.mIndices[k] = welder_.IndexOf({positions_.values[c.v], set.uvs && c.vt >= 0 ? uvs_.values[c.vt] : zero,
                                           set.normals && c.vn >= 0 ? normals_.values[c.vn] : zero});
      }
    }
    const std::vector<VertexKey>& vertices = welder_.Vertices();
    mesh->mNumVertices = static_cast<unsigned>(vertices.size());
    mesh->mVertices = new aiVector3D[vertices.size()];
    for (size_t i = 0; i < vertices.size(); ++i) mesh->mVertices[i] = vertices[i].position;
    if (set.uvs) {
      mesh->mNumUVComponents[0] = static_cast<unsigned>(uvComponents_);
      mesh->mTextureCoords[0] = new aiVector3D[vertices.size()];
      for (size_t i = 0; i < vertices.size(); ++i) mesh->mTextureCoords[0][i] = vertices[i].uv;
    }
    if (set.normals) {
      mesh->mNormals = new aiVector3D[vertices.size()];
      for (size_t i = 0; i < vertices.size(); ++i) mesh->mNormals[i] = vertices[i].normal;
    }
    return mesh.release();
  }

  static constexpr size_t kNone = SIZE_MAX;

  fs::path path_;
  std::string fileName_;
  const LineReader* in_ = nullptr;  // the OBJ file's, while it is read
  ValuePool positions_{"vertex"}, uvs_{"texture coordinate"}, normals_{"normal"};
  int uvComponents_ = 2;
  std::vector<ObjectFaces> objects_;
  std::unordered_map<std::string, size_t> objectIndex_;
  std::vector<FaceSet> faceSets_;
  std::vector<MaterialDef> materials_;
  std::unordered_map<std::string, unsigned> materialIndex_;
  size_t currentObject_ = kNone;
  unsigned currentMaterial_ = 0;
  std::string activeGroup_;
  std::vector<Corner> face_;
  VertexWelder welder_;
};

}  // namespace

std::unique_ptr<aiScene> ReadObjScene(const fs::path& path, std::string& error) {
  try {
    return ObjReader(path).Read();
  } catch (const ObjError& e) {
    error = e.what();
  } catch (const std::bad_alloc&) {
    error = path.filename().string() + ": not enough memory to read the file";
  }
  return nullptr;
}
