// importFile and exportFile through assimp (OBJ files read by our own reader): meshes in as
// editable poly nodes, the evaluated scene out as GLB, glTF, OBJ or STL (shapes as line sets
// where the format has them).
#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "inode.h"
#include "maxapi.h"
#include "maxscript/maxscript.h"
#include "maxscript/maxwrapper/mxsobjects.h"
#include "mtl.h"
#include "stdmat.h"
#include "polyobj.h"
#include "scene/gltf_scene_writer.h"
#include "scene/model_file_guard.h"
#include "scene/obj_scene_reader.h"
#include "scene/scene_functions.h"
#include "scene/scene_paths.h"
#include "splshape.h"
#include "triobj.h"

namespace fs = std::filesystem;

namespace {

// Faces of one node that show one material.
struct MeshPart {
  std::unique_ptr<aiMesh> mesh;
  Mtl* mtl = nullptr;
};

// The unit normal of a triangle, worked in doubles: the squares of a float cross product
// overflow for coordinates past about 1e19 and would give NaN. A triangle without area
// gets a zero normal.
Point3 TriangleNormal(const Point3& a, const Point3& b, const Point3& c) {
  const double u[3] = {double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
  const double v[3] = {double(c.x) - a.x, double(c.y) - a.y, double(c.z) - a.z};
  double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  const double scale = std::max({std::fabs(n[0]), std::fabs(n[1]), std::fabs(n[2])});
  if (!(scale > 0.0) || !std::isfinite(scale)) return Point3(0.0f, 0.0f, 0.0f);
  for (double& x : n) x /= scale;
  const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  return Point3(float(n[0] / length), float(n[1] / length), float(n[2] / length));
}

// Triangles f of mesh (world space through tm) as one exported mesh.
std::unique_ptr<aiMesh> TrianglesOf(Mesh& mesh, const Matrix3& tm, const std::vector<int>& faces) {
  auto out = std::make_unique<aiMesh>();
  out->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
  out->mNumVertices = static_cast<unsigned>(faces.size() * 3);
  out->mVertices = new aiVector3D[out->mNumVertices];
  out->mNormals = new aiVector3D[out->mNumVertices];
  bool uvs = mesh.mapSupport(1) && mesh.getNumMapVerts(1) > 0;
  if (uvs) {
    out->mTextureCoords[0] = new aiVector3D[out->mNumVertices];
    out->mNumUVComponents[0] = 2;
  }
  out->mNumFaces = static_cast<unsigned>(faces.size());
  out->mFaces = new aiFace[out->mNumFaces];
  // Corners are not shared: each face keeps its own normal and UVs (flat shading, exact seams).
  for (size_t i = 0; i < faces.size(); ++i) {
    int f = faces[i];
    Point3 p[3];
    for (int k = 0; k < 3; ++k) p[k] = tm.PointTransform(mesh.verts[mesh.faces[f].v[k]]);
    Point3 n = TriangleNormal(p[0], p[1], p[2]);
    aiFace& face = out->mFaces[i];
    face.mNumIndices = 3;
    face.mIndices = new unsigned[3];
    for (int k = 0; k < 3; ++k) {
      unsigned idx = static_cast<unsigned>(i * 3 + k);
      face.mIndices[k] = idx;
      out->mVertices[idx] = aiVector3D(p[k].x, p[k].y, p[k].z);
      out->mNormals[idx] = aiVector3D(n.x, n.y, n.z);
      if (uvs) {
        const TVFace* tf = mesh.mapFaces(1);
        UVVert uv = mesh.Map(1).tv[tf[f].t[k]];
        out->mTextureCoords[0][idx] = aiVector3D(uv.x, uv.y, 0.0f);
      }
    }
  }
  return out;
}

// The node's evaluated geometry in world space, as triangles: one part per material the
// faces show (a multi-material's slots are picked by the faces' ids, wrapping round).
std::vector<MeshPart> TriangleMeshesOf(INode* node, TimeValue t) {
  std::vector<MeshPart> parts;
  Object* obj = node->EvalWorldState(t).obj;
  if (!obj || !obj->CanConvertToType(triObjectClassID) || obj->SuperClassID() != GEOMOBJECT_CLASS_ID) return parts;
  Object* conv = obj->ConvertToType(t, triObjectClassID);
  if (!conv) return parts;
  Mesh& mesh = static_cast<TriObject*>(conv)->mesh;
  Mtl* mtl = node->GetMtl();
  int slots = mtl ? mtl->NumSubMtls() : 0;
  std::map<int, std::vector<int>> bySlot;
  for (int f = 0; f < mesh.getNumFaces(); ++f) bySlot[slots > 0 ? mesh.faces[f].getMatID() % slots : 0].push_back(f);
  Matrix3 tm = node->GetObjTMAfterWSM(t);
  for (auto& [slot, faces] : bySlot) {
    MeshPart part{TrianglesOf(mesh, tm, faces), slots > 0 ? mtl->GetSubMtl(slot) : mtl};
    std::string name = wide_to_utf8(node->GetName());
    if (bySlot.size() > 1) name += "_" + std::to_string(slot + 1);
    part.mesh->mName = aiString(name);
    parts.push_back(std::move(part));
  }
  if (conv != obj) conv->DeleteThis();
  return parts;
}

// A shape as line segments sampled along each spline, in world space.
std::unique_ptr<aiMesh> LineSetOf(INode* node, TimeValue t) {
  Object* obj = node->EvalWorldState(t).obj;
  if (!obj || !obj->IsShapeObject()) return nullptr;
  auto* shape = static_cast<ShapeObject*>(obj);
  Matrix3 tm = node->GetObjTMAfterWSM(t);
  std::vector<Point3> pts;
  const int steps = 16;
  for (int c = 0; c < shape->NumberOfCurves(t); ++c) {
    int pieces = std::max(1, shape->NumberOfPieces(t, c)) * steps;
    Point3 prev = tm.PointTransform(shape->InterpCurve3D(t, c, 0.0f, 1));
    for (int i = 1; i <= pieces; ++i) {
      Point3 next = tm.PointTransform(shape->InterpCurve3D(t, c, float(i) / pieces, 1));
      pts.push_back(prev);
      pts.push_back(next);
      prev = next;
    }
  }
  if (pts.empty()) return nullptr;
  auto out = std::make_unique<aiMesh>();
  out->mPrimitiveTypes = aiPrimitiveType_LINE;
  out->mNumVertices = static_cast<unsigned>(pts.size());
  out->mVertices = new aiVector3D[pts.size()];
  for (size_t i = 0; i < pts.size(); ++i) out->mVertices[i] = aiVector3D(pts[i].x, pts[i].y, pts[i].z);
  out->mNumFaces = static_cast<unsigned>(pts.size() / 2);
  out->mFaces = new aiFace[out->mNumFaces];
  for (unsigned f = 0; f < out->mNumFaces; ++f) {
    out->mFaces[f].mNumIndices = 2;
    out->mFaces[f].mIndices = new unsigned[2]{2 * f, 2 * f + 1};
  }
  out->mName = aiString(wide_to_utf8(node->GetName()));
  return out;
}

aiMaterial* NewMaterial(const std::string& name, const Color& diffuse) {
  auto* mat = new aiMaterial();
  aiString n(name);
  mat->AddProperty(&n, AI_MATKEY_NAME);
  aiColor4D c(diffuse.r, diffuse.g, diffuse.b, 1.0f);
  mat->AddProperty(&c, 1, AI_MATKEY_COLOR_DIFFUSE);
  // glTF takes its base colour from here; other writers read the diffuse colour.
  mat->AddProperty(&c, 1, AI_MATKEY_BASE_COLOR);
  return mat;
}

// One exported material per host material in use; index 0 for nodes without one.
class ExportMaterials {
 public:
  ExportMaterials() { list_.push_back(NewMaterial("Default", Color(0.8f, 0.8f, 0.8f))); }
  ~ExportMaterials() {
    for (aiMaterial* m : list_) delete m;
  }
  unsigned IndexOf(Mtl* mtl) {
    if (!mtl) return 0;
    auto found = index_.find(mtl);
    if (found != index_.end()) return found->second;
    list_.push_back(NewMaterial(wide_to_utf8(mtl->GetName().data()), mtl->GetDiffuse()));
    return index_[mtl] = static_cast<unsigned>(list_.size() - 1);
  }
  void MoveInto(aiScene* scene) {
    scene->mNumMaterials = static_cast<unsigned>(list_.size());
    scene->mMaterials = new aiMaterial*[list_.size()];
    for (size_t i = 0; i < list_.size(); ++i) scene->mMaterials[i] = list_[i];
    list_.clear();
  }

 private:
  std::vector<aiMaterial*> list_;
  std::map<Mtl*, unsigned> index_;
};

const char* FormatOf(const fs::path& p, bool& linesOk) {
  std::string ext = p.extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  linesOk = ext == ".glb" || ext == ".gltf";
  if (ext == ".glb") return "glb2";
  if (ext == ".gltf") return "gltf2";
  if (ext == ".obj") return "obj";
  if (ext == ".stl") return "stlb";
  return nullptr;
}

Value* ExportFileFn(Value** a, int c) {
  // File types of the library's exporters (and using:) go to the exporter class.
  if (IsLibraryExport(a, c)) return LibraryExport(a, c);
  int n = 0;
  while (n < c && a[n] != &keyarg_marker_value) ++n;
  if (n != 1) throw ArgCountError(L"exportFile", 1, n);
  fs::path path = OutputPath(a[0]->to_string());
  bool linesOk = false;
  const char* format = FormatOf(path, linesOk);
  if (!format) throw RuntimeError(_M("exportFile: unsupported file type (use .glb, .gltf, .obj or .stl): "), a[0]);
  TimeValue t = GetCOREInterface()->GetTime();

  std::vector<std::unique_ptr<aiMesh>> meshes;
  ExportMaterials materials;
  for (INode* node : HostSceneNodes()) {
    if (node->IsHidden()) continue;
    std::vector<MeshPart> parts = TriangleMeshesOf(node, t);
    if (parts.empty() && linesOk) parts.push_back({LineSetOf(node, t), node->GetMtl()});
    for (MeshPart& part : parts) {
      if (!part.mesh) continue;
      part.mesh->mMaterialIndex = materials.IndexOf(part.mtl);
      meshes.push_back(std::move(part.mesh));
    }
  }
  auto scene = std::make_unique<aiScene>();
  scene->mRootNode = new aiNode("Scene Root");
  materials.MoveInto(scene.get());
  scene->mNumMeshes = static_cast<unsigned>(meshes.size());
  scene->mMeshes = new aiMesh*[std::max<size_t>(1, meshes.size())];
  scene->mRootNode->mNumChildren = static_cast<unsigned>(meshes.size());
  scene->mRootNode->mChildren = new aiNode*[std::max<size_t>(1, meshes.size())];
  for (size_t i = 0; i < meshes.size(); ++i) {
    aiMesh* m = meshes[i].release();
    scene->mMeshes[i] = m;
    auto* child = new aiNode(m->mName.C_Str());
    child->mParent = scene->mRootNode;
    child->mNumMeshes = 1;
    child->mMeshes = new unsigned[1]{static_cast<unsigned>(i)};
    scene->mRootNode->mChildren[i] = child;
  }
  std::error_code ec;
  fs::create_directories(path.parent_path().empty() ? fs::path(".") : path.parent_path(), ec);
  if (linesOk) {
    std::string error;
    if (!WriteGltfScene(*scene, path, std::string(format) == "glb2", error))
      throw RuntimeError(_M("exportFile failed: "), utf8_to_wide(error).c_str());
    return &true_value;
  }
  if (!IsReplaceable(path)) throw RuntimeError(_M("exportFile: not a file, left as it is: "), a[0]);
  // Written under a temporary name and renamed, so a failed export leaves no file behind.
  fs::path tmp = path;
  tmp += ".partial";
  Assimp::Exporter exporter;
  if (exporter.Export(scene.get(), format, tmp.string()) != AI_SUCCESS) {
    fs::remove(tmp, ec);
    throw RuntimeError(_M("exportFile failed: "), utf8_to_wide(exporter.GetErrorString()).c_str());
  }
  fs::rename(tmp, path, ec);
  if (ec) {
    fs::remove(tmp, ec);
    throw RuntimeError(_M("exportFile could not write "), a[0]);
  }
  return &true_value;
}

PolyObject* PolyFromAiMesh(const aiMesh* m) {
  auto* obj = CreateEditablePolyObject();
  MNMesh& mm = obj->mm;
  for (unsigned i = 0; i < m->mNumVertices; ++i) mm.NewVert(Point3(m->mVertices[i].x, m->mVertices[i].y, m->mVertices[i].z));
  std::vector<int> corners;
  for (unsigned f = 0; f < m->mNumFaces; ++f) {
    const aiFace& face = m->mFaces[f];
    if (face.mNumIndices < 3) continue;
    corners.assign(face.mIndices, face.mIndices + face.mNumIndices);
    int id = mm.CreateFace(static_cast<int>(corners.size()), corners.data());
    if (id >= 0) mm.F(id)->material = static_cast<MtlID>(m->mMaterialIndex);
  }
  if (m->HasTextureCoords(0)) {
    mm.SetMapNum(2);
    mm.InitMap(1);
    MNMap* map = mm.M(1);
    map->setNumVerts(static_cast<int>(m->mNumVertices));
    for (unsigned i = 0; i < m->mNumVertices; ++i)
      map->V(static_cast<int>(i)) = UVVert(m->mTextureCoords[0][i].x, m->mTextureCoords[0][i].y, 0.0f);
    for (int f = 0; f < mm.numf; ++f) map->F(f)->MakePoly(mm.F(f)->deg, mm.F(f)->vtx.data());
  }
  mm.FillInMesh();
  return obj;
}

Matrix3 ToMatrix(const aiMatrix4x4& m) {
  // assimp's matrices act on column vectors; ours on row vectors.
  Matrix3 r;
  r.SetRow(0, Point3(m.a1, m.b1, m.c1));
  r.SetRow(1, Point3(m.a2, m.b2, m.c2));
  r.SetRow(2, Point3(m.a3, m.b3, m.c3));
  r.SetRow(3, Point3(m.a4, m.b4, m.c4));
  return r;
}

// The file's materials as host materials, made on first use so unused ones cost nothing.
class ImportMaterials {
 public:
  explicit ImportMaterials(const aiScene* scene) : scene_(scene), made_(scene->mNumMaterials, nullptr) {}
  Mtl* Get(unsigned index) {
    if (index >= made_.size()) return nullptr;
    if (!made_[index]) {
      const aiMaterial* src = scene_->mMaterials[index];
      Mtl* m = NewDefaultStdMat();
      aiString name;
      if (src->Get(AI_MATKEY_NAME, name) == AI_SUCCESS) m->SetName(utf8_to_wide(name.C_Str()).c_str());
      aiColor4D c;
      if (src->Get(AI_MATKEY_BASE_COLOR, c) == AI_SUCCESS || src->Get(AI_MATKEY_COLOR_DIFFUSE, c) == AI_SUCCESS)
        m->SetDiffuse(Color(c.r, c.g, c.b));
      made_[index] = m;
    }
    return made_[index];
  }

 private:
  const aiScene* scene_;
  std::vector<Mtl*> made_;
};

// The file's nodes, each mesh as a node of its own placed by the node's world transform;
// walked with a list of pending nodes, so node chains of any depth cost no stack. Nodes are
// made in the file's order, parents before their children.
void ImportNodes(const aiScene* scene, ImportMaterials& materials, Array* made) {
  std::vector<std::pair<const aiNode*, aiMatrix4x4>> pending{{scene->mRootNode, aiMatrix4x4()}};
  while (!pending.empty()) {
    const auto [n, parent] = pending.back();
    pending.pop_back();
    const aiMatrix4x4 world = parent * n->mTransformation;
    for (unsigned i = 0; i < n->mNumMeshes; ++i) {
      const aiMesh* m = scene->mMeshes[n->mMeshes[i]];
      if (!(m->mPrimitiveTypes & (aiPrimitiveType_TRIANGLE | aiPrimitiveType_POLYGON))) continue;
      std::string name = n->mName.length ? n->mName.C_Str() : (m->mName.length ? m->mName.C_Str() : "Imported");
      INode* node = CreateObjectNode(PolyFromAiMesh(m), utf8_to_wide(name).c_str());
      node->SetNodeTM(0, ToMatrix(world));
      node->SetMtl(materials.Get(m->mMaterialIndex));
      made->append(MAXNode::intern(node));
    }
    for (unsigned c = n->mNumChildren; c-- > 0;) pending.emplace_back(n->mChildren[c], world);
  }
}

// Whether every number the scene would bring in is finite: positions, texture coordinates,
// node transforms, colours. Checked before any node is made, so a refused file adds nothing.
bool FiniteScene(const aiScene* scene) {
  auto finite = [](std::initializer_list<ai_real> values) {
    for (ai_real v : values)
      if (!std::isfinite(v)) return false;
    return true;
  };
  for (unsigned i = 0; i < scene->mNumMeshes; ++i) {
    const aiMesh* m = scene->mMeshes[i];
    for (unsigned v = 0; v < m->mNumVertices; ++v) {
      const aiVector3D& p = m->mVertices[v];
      if (!finite({p.x, p.y, p.z})) return false;
      if (m->mTextureCoords[0] && !finite({m->mTextureCoords[0][v].x, m->mTextureCoords[0][v].y})) return false;
    }
  }
  std::vector<const aiNode*> pending{scene->mRootNode};
  while (!pending.empty()) {
    const aiNode* n = pending.back();
    pending.pop_back();
    const aiMatrix4x4& t = n->mTransformation;
    if (!finite({t.a1, t.a2, t.a3, t.a4, t.b1, t.b2, t.b3, t.b4, t.c1, t.c2, t.c3, t.c4, t.d1, t.d2, t.d3, t.d4}))
      return false;
    for (unsigned c = 0; c < n->mNumChildren; ++c) pending.push_back(n->mChildren[c]);
  }
  for (unsigned i = 0; i < scene->mNumMaterials; ++i) {
    aiColor4D c;
    const aiMaterial* mat = scene->mMaterials[i];
    for (bool base : {true, false}) {
      aiReturn got = base ? mat->Get(AI_MATKEY_BASE_COLOR, c) : mat->Get(AI_MATKEY_COLOR_DIFFUSE, c);
      if (got == AI_SUCCESS && !finite({c.r, c.g, c.b, c.a})) return false;
    }
  }
  return true;
}

bool IsObjFile(const fs::path& path) {
  std::string ext = path.extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".obj";
}

// The importer and the scene it read. The library frees a scene's nodes by recursion, so
// it is freed on the deep stack it was read on. OBJ files are read by our own reader (the
// library's time grows with the square of the number of objects); its scenes are two
// levels deep.
class ReadModel {
 public:
  ~ReadModel() {
    if (importer_ && !RunOnDeepStack([this] { importer_.reset(); })) (void)importer_.release();  // a leak, not a crash
  }
  const aiScene* Read(const std::string& path) {
    if (IsObjFile(path)) {
      std::string error;
      objScene_ = ReadObjScene(path, error);
      if (!objScene_) throw RuntimeError(_M("importFile failed: "), utf8_to_wide(error).c_str());
      return objScene_.get();
    }
    importer_ = std::make_unique<Assimp::Importer>();
    const aiScene* scene = nullptr;
    const unsigned steps = aiProcess_JoinIdenticalVertices | aiProcess_ValidateDataStructure;
    if (!RunOnDeepStack([&] { scene = importer_->ReadFile(path, steps); }))
      throw RuntimeError(_M("importFile: no thread to read the file on"));
    if (!scene || !scene->mRootNode) throw RuntimeError(_M("importFile failed: "), utf8_to_wide(importer_->GetErrorString()).c_str());
    return scene;
  }

 private:
  std::unique_ptr<Assimp::Importer> importer_;  // made only for the files the library reads
  std::unique_ptr<aiScene> objScene_;
};

Value* ImportFileFn(Value** a, int c) {
  int n = 0;
  while (n < c && a[n] != &keyarg_marker_value) ++n;
  if (n != 1) throw ArgCountError(L"importFile", 1, n);
  std::string path = InputPath(a[0]->to_string()).string();
  if (!fs::exists(path)) throw RuntimeError(_M("importFile: no such file: "), a[0]);
  if (std::optional<std::string> refusal = ModelFileRefusal(path))
    throw RuntimeError(_M("importFile refuses the file: "), utf8_to_wide(*refusal).c_str());
  ReadModel model;
  const aiScene* scene = model.Read(path);
  if (!FiniteScene(scene))
    throw RuntimeError(_M("importFile refuses the file: a position, transform or colour is not a finite number: "), a[0]);
  auto* made = new Array();
  ImportMaterials materials(scene);
  ImportNodes(scene, materials, made);
  return made;
}

}  // namespace

void InstallMeshIO() {
  RegisterGlobalFunction(L"exportFile", ExportFileFn);
  RegisterGlobalFunction(L"importFile", ImportFileFn);
}
