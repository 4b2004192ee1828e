// The scene walk of the SketchUp export: which nodes are written and in what order,
// groups, component definitions shared by nodes sharing an object, faces by mesh
// element with their soft, smooth and hidden edges, and shapes as curves.
#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <unordered_map>

#include "dummy.h"
#include "ilayer.h"
#include "polyobj.h"
#include "splshape.h"
#include "suexport/su_export.h"
#include "triobj.h"

namespace {

// Brackets one use of the API: the model made in it is released and the API ended
// on every way out, exceptions included.
class ApiSession {
 public:
  ApiSession() { SUInitialize(); }
  ~ApiSession() {
    if (SUIsValid(model)) SUModelRelease(&model);
    SUTerminate();
  }
  ApiSession(const ApiSession&) = delete;
  ApiSession& operator=(const ApiSession&) = delete;
  SUModelRef model = SU_INVALID;
};

// Ends the progress bar however the export leaves.
class ProgressGuard {
 public:
  explicit ProgressGuard(ExportProgress& p) : p_(p) {}
  ~ProgressGuard() { p_.end(); }
  ProgressGuard(const ProgressGuard&) = delete;
  ProgressGuard& operator=(const ProgressGuard&) = delete;

 private:
  ExportProgress& p_;
};

int KindOf(INode* node, Object* obj) {
  if (!obj) return -1;
  SClass_ID super = obj->SuperClassID();
  if (super == GEOMOBJECT_CLASS_ID && obj->CanConvertToType(triObjectClassID)) return kEntryMesh;
  if (super == SHAPE_CLASS_ID && obj->CanConvertToType(splineShapeClassID)) return kEntryShape;
  if (super == HELPER_CLASS_ID && obj->ClassID() == Class_ID(DUMMY_CLASS_ID, 0) && node->IsGroupHead()) return kEntryGroup;
  return -1;
}

bool CornersInMesh(const Face& face, size_t numVerts) {
  return face.v[0] < numVerts && face.v[1] < numVerts && face.v[2] < numVerts;
}

// The node's object transform, scaled by s on top of the object offset.
Matrix3 ObjectTransform(INode* node, TimeValue t, float extraScale) {
  Matrix3 tm = node->GetNodeTM(t);
  tm.SetTrans(tm.PointTransform(node->GetObjOffsetPos()));
  PreRotateMatrix(tm, node->GetObjOffsetRot());
  ApplyScaling(tm, ScaleValue(node->GetObjOffsetScale() * extraScale));
  return tm;
}

SUTransformation ToSUTransformation(const Matrix3& tm, float unitFactor) {
  std::array<double, 16> v = bvn::SuTransform(tm, unitFactor);
  SUTransformation out;
  std::copy(v.begin(), v.end(), out.values);
  return out;
}

class SceneWriter {
 public:
  SceneWriter(SUModelRef model, float unitFactor, const bvn::SuExportParams& o, ExportProgress& prg, int uniqueCount)
      : model_(model), unitFactor_(unitFactor), o_(o), prg_(prg), unique_(static_cast<float>(std::max(1, uniqueCount))) {
    SUModelGetEntities(model, &root_);
  }
  // false when the user cancelled.
  bool Write(SceneEntry& e, const SceneEnumProc& enumProc, TimeValue t);

 private:
  SULayerRef LayerFor(INode* node, bool& useLayer);
  bool WriteMesh(SUEntitiesRef ents, Object* obj, Mtl* mtl, TimeValue t, float localScale);
  bool WriteElement(SUEntitiesRef ents, Mesh& mesh, const std::vector<int>& faces,
                    const std::vector<SUPoint3D>& vertices, Mtl* mtl, std::vector<int>& vertMap,
                    std::vector<int>& faceOrder);
  bool WriteEdges(SUEntitiesRef ents, Mesh& mesh, const std::vector<int>& faceOrder);
  bool WriteShape(SUEntitiesRef ents, Object* obj, TimeValue t, float localScale);

  SUModelRef model_;
  SUEntitiesRef root_ = SU_INVALID;
  float unitFactor_;
  const bvn::SuExportParams& o_;
  ExportProgress& prg_;
  float unique_;
  // One definition per object and material: instances share it, but an instance with a
  // material of its own gets a definition with that material, as the host shows it.
  std::map<std::pair<Object*, Mtl*>, SUComponentDefinitionRef> objMap_;
  // Where a group's members go: the entities they are added to, the node whose frame
  // those entities are in (null for the model's own), and how deep they lie.
  struct GroupPlace {
    SUEntitiesRef entities;
    INode* frame;
    int depth;
  };
  std::map<INode*, GroupPlace> grpMap_;
  std::map<std::wstring, SULayerRef> layerMap_;
  MaterialMap matMap_;
};

SULayerRef SceneWriter::LayerFor(INode* node, bool& useLayer) {
  auto* layer = static_cast<ILayer*>(node->GetReference(NODE_LAYER_REF));
  std::wstring name = layer ? std::wstring(layer->GetName().data()) : std::wstring(L"0");
  useLayer = name != L"0";
  if (!useLayer) return SU_INVALID;
  auto found = layerMap_.find(name);
  if (found != layerMap_.end()) return found->second;
  SULayerRef made = SU_INVALID;
  SULayerCreate(&made);
  SULayerSetName(made, ToUtf8(name.c_str()).c_str());
  SUModelAddLayers(model_, 1, &made);
  layerMap_[name] = made;
  return made;
}

bool SceneWriter::Write(SceneEntry& e, const SceneEnumProc& enumProc, TimeValue t) {
  INode* node = e.node;
  INode* parent = node->GetParentNode();
  std::string name = ToUtf8(node->GetName());
  Object* obj = node->EvalWorldState(t).obj;
  if (!obj) return true;
  Box3 box;
  obj->GetDeformBBox(0, box, nullptr, FALSE);
  // A model holds it, or the export says so: past the range, sizes and coordinates
  // overflow and the object would be written collapsed or at infinity.
  if (!bvn::SuWithinModelRange(box, ObjectTransform(node, t, 1.0f), unitFactor_))
    throw std::runtime_error(name + ": lies beyond the coordinates a SketchUp model holds");
  float size = bvn::SuDiagonalMetres(box, unitFactor_);
  if (size == 0.0f) return true;  // nothing to see: no definition, no progress
  float localScale = bvn::SuDefinitionScale(size, o_.antiBreak);

  // Members of a written group are placed in its frame; of a group flattened away, in
  // the frame of the group that took its members.
  GroupPlace place{root_, nullptr, 0};
  if (parent && parent->IsGroupHead() && enumProc.Holds(parent)) {
    auto g = grpMap_.find(parent);
    if (g != grpMap_.end()) place = g->second;
  }
  Matrix3 tm = ObjectTransform(node, t, e.kind == kEntryGroup ? 1.0f : localScale);
  if (place.frame) tm = tm * Inverse(ObjectTransform(place.frame, t, 1.0f));
  SUTransformation transform = ToSUTransformation(tm, unitFactor_);
  bool useLayer = false;
  SULayerRef layer = LayerFor(node, useLayer);
  SUEntitiesRef container = place.entities;

  if (e.kind == kEntryGroup) {
    // Model files nest groups so deep and no deeper: a group below that gives its
    // members to the deepest group, which keeps them where they are in the scene.
    if (place.depth >= bvn::kSuMaxGroupDepth) {
      grpMap_[node] = place;
      return prg_.update(unique_, 100.0f);
    }
    SUGroupRef group = SU_INVALID;
    SUGroupCreate(&group);
    SUGroupSetName(group, name.c_str());
    SUEntitiesAddGroup(container, group);
    SUGroupSetTransform(group, &transform);
    if (useLayer) SUDrawingElementSetLayer(SUGroupToDrawingElement(group), layer);
    if (node->IsHidden()) SUDrawingElementSetHidden(SUGroupToDrawingElement(group), true);
    SUEntitiesRef groupEntities = SU_INVALID;
    SUGroupGetEntities(group, &groupEntities);
    grpMap_[node] = GroupPlace{groupEntities, node, place.depth + 1};
    return prg_.update(unique_, 100.0f);
  }

  const std::pair<Object*, Mtl*> key{e.object, node->GetMtl()};
  auto def = objMap_.find(key);
  if (def == objMap_.end()) {
    SUComponentDefinitionRef made = SU_INVALID;
    SUComponentDefinitionCreate(&made);
    SUModelAddComponentDefinitions(model_, 1, &made);
    SUEntitiesRef ents = SU_INVALID;
    SUComponentDefinitionGetEntities(made, &ents);
    def = objMap_.emplace(key, made).first;
    bool goOn = e.kind == kEntryMesh ? WriteMesh(ents, obj, node->GetMtl(), t, localScale)
                                     : WriteShape(ents, obj, t, localScale);
    if (!goOn) return false;
  }
  SUComponentInstanceRef instance = SU_INVALID;
  SUComponentDefinitionCreateInstance(def->second, &instance);
  SUComponentInstanceSetName(instance, name.c_str());
  SUEntitiesAddInstance(container, instance, nullptr);
  SUComponentInstanceSetTransform(instance, &transform);
  if (useLayer) SUDrawingElementSetLayer(SUComponentInstanceToDrawingElement(instance), layer);
  // Hidden in the scene, hidden in the model: shown, a picked original would float
  // beside the railing built from it.
  if (node->IsHidden()) SUDrawingElementSetHidden(SUComponentInstanceToDrawingElement(instance), true);
  return true;
}

// Deletes a converted object unless it is the one it was converted from.
struct ConvertedObject {
  Object* from;
  Object* obj;
  ~ConvertedObject() {
    if (obj && obj != from) obj->DeleteThis();
  }
};

bool SceneWriter::WriteMesh(SUEntitiesRef ents, Object* obj, Mtl* mtl, TimeValue t, float localScale) {
  ConvertedObject poly{obj, obj->ConvertToType(t, polyObjectClassID)};
  if (!poly.obj) return true;
  ConvertedObject tri{poly.obj, poly.obj->ConvertToType(t, triObjectClassID)};
  if (!tri.obj) return true;
  Mesh& mesh = static_cast<TriObject*>(tri.obj)->GetMesh();
  int nv = mesh.getNumVerts(), nf = mesh.getNumFaces();
  std::vector<SUPoint3D> vertices(static_cast<size_t>(nv));
  for (int i = 0; i < nv; ++i) {
    Point3 p = mesh.verts[i] * unitFactor_ / localScale;
    vertices[static_cast<size_t>(i)] = SUPoint3D{p.x, p.y, p.z};
  }
  // Elements in the order of their lowest face, found in one pass: asking the mesh for
  // each element in turn walks the whole mesh once per element.
  std::vector<std::array<uint32_t, 3>> corners(static_cast<size_t>(nf));
  for (int f = 0; f < nf; ++f)
    for (int k = 0; k < 3; ++k) corners[static_cast<size_t>(f)][static_cast<size_t>(k)] = mesh.faces[f].v[k];
  std::vector<int> faceOrder;  // mesh face of each SketchUp face, in the order they are made
  faceOrder.reserve(static_cast<size_t>(nf));
  std::vector<int> vertMap(vertices.size(), -1);
  for (const std::vector<int>& element : bvn::SuMeshElements(corners, static_cast<uint32_t>(nv)))
    if (!WriteElement(ents, mesh, element, vertices, mtl, vertMap, faceOrder)) return false;
  return WriteEdges(ents, mesh, faceOrder);
}

bool SceneWriter::WriteElement(SUEntitiesRef ents, Mesh& mesh, const std::vector<int>& faces,
                               const std::vector<SUPoint3D>& vertices, Mtl* mtl, std::vector<int>& vertMap,
                               std::vector<int>& faceOrder) {
  SUGeometryInputRef input = SU_INVALID;
  SUGeometryInputCreate(&input);
  std::unique_ptr<SUGeometryInputRef, void (*)(SUGeometryInputRef*)> release(&input, [](SUGeometryInputRef* in) {
    SUGeometryInputRelease(in);
  });
  // vertMap is shared by the mesh's elements: the entries this one sets are cleared on the way out.
  std::vector<int> used;
  struct ClearUsed {
    std::vector<int>& map;
    std::vector<int>& used;
    ~ClearUsed() {
      for (int v : used) map[static_cast<size_t>(v)] = -1;
    }
  } clearUsed{vertMap, used};
  int added = 0;
  float total = static_cast<float>(mesh.getNumFaces()) * unique_;
  for (int f : faces) {
    const Face& face = mesh.faces[f];
    if (!CornersInMesh(face, vertices.size())) {  // a broken face has nothing to draw
      if (!prg_.update(total, 80.0f)) return false;
      continue;
    }
    SULoopInputRef loop = SU_INVALID;
    SULoopInputCreate(&loop);
    for (int k = 0; k < 3; ++k) {
      int v = static_cast<int>(face.v[k]);
      if (vertMap[static_cast<size_t>(v)] < 0) {
        vertMap[static_cast<size_t>(v)] = added++;
        used.push_back(v);
        SUGeometryInputAddVertex(input, &vertices[static_cast<size_t>(v)]);
      }
      SULoopInputAddVertexIndex(loop, static_cast<size_t>(vertMap[static_cast<size_t>(v)]));
      if (!face.getEdgeVis(k)) SULoopInputEdgeSetSoft(loop, static_cast<size_t>(k), true);
    }
    size_t faceIndex = 0;
    if (SUGeometryInputAddFace(input, &loop, &faceIndex) != SU_ERROR_NONE) {
      SULoopInputRelease(&loop);
      continue;
    }
    faceOrder.push_back(f);
    if (!o_.ignoreMat && mtl) SetFaceMaterials(input, faceIndex, mesh, f, vertMap, mtl, matMap_, o_.imageSize);
    if (!prg_.update(total, 80.0f)) return false;
  }
  SUEntitiesFill(ents, input, false);
  return true;
}

bool SceneWriter::WriteEdges(SUEntitiesRef ents, Mesh& mesh, const std::vector<int>& faceOrder) {
  size_t nfaces = 0, nedges = 0;
  SUEntitiesGetNumFaces(ents, &nfaces);
  std::vector<SUFaceRef> faces(nfaces);
  if (nfaces) SUEntitiesGetFaces(ents, nfaces, faces.data(), &nfaces);
  // A SketchUp face stands for the mesh face it was made from (faces are listed in
  // the order they were filled in).
  std::unordered_map<int32_t, int> meshFaceOf;
  meshFaceOf.reserve(nfaces);
  for (size_t i = 0; i < nfaces && i < faceOrder.size(); ++i) {
    int32_t id = 0;
    SUEntityGetID(SUFaceToEntity(faces[i]), &id);
    meshFaceOf[id] = faceOrder[i];
  }
  SUEntitiesGetNumEdges(ents, false, &nedges);
  std::vector<SUEdgeRef> edges(nedges);
  if (nedges) SUEntitiesGetEdges(ents, false, nedges, edges.data(), &nedges);
  float total = static_cast<float>(nedges) * unique_;
  for (SUEdgeRef edge : edges) {
    bool erased = false;
    size_t n = 0;
    SUEdgeGetNumFaces(edge, &n);
    if (n == 2) {
      SUFaceRef two[2] = {SU_INVALID, SU_INVALID};
      SUEdgeGetFaces(edge, 2, two, &n);
      int32_t id1 = 0, id2 = 0;
      SUEntityGetID(SUFaceToEntity(two[0]), &id1);
      SUEntityGetID(SUFaceToEntity(two[1]), &id2);
      auto p1 = meshFaceOf.find(id1), p2 = meshFaceOf.find(id2);
      if (!o_.clearSmGrp && p1 != meshFaceOf.end() && p2 != meshFaceOf.end() &&
          (mesh.faces[p1->second].getSmGroup() & mesh.faces[p2->second].getSmGroup()) != 0)
        SUEdgeSetSmooth(edge, true);
      bool soft = false;
      SUEdgeGetSoft(edge, &soft);
      // Both sides one face: the edge bridges the face to a hole in it, nothing to merge.
      if (soft && two[0].ptr != two[1].ptr) {
        SUVector3D n1{}, n2{};
        SUFaceGetNormal(two[0], &n1);
        SUFaceGetNormal(two[1], &n2);
        if (bvn::SuCoplanarNormals({n1.x, n1.y, n1.z}, {n2.x, n2.y, n2.z})) {
          SUEntityRef ent = SUEdgeToEntity(edge);
          erased = SUEntitiesErase(ents, 1, &ent) == SU_ERROR_NONE;
        }
      }
    }
    if (o_.hideEdges && !erased) SUDrawingElementSetHidden(SUEdgeToDrawingElement(edge), true);
    if (!prg_.update(total, 20.0f)) return false;
  }
  return true;
}

bool SceneWriter::WriteShape(SUEntitiesRef ents, Object* obj, TimeValue t, float localScale) {
  ConvertedObject conv{obj, obj->ConvertToType(t, splineShapeClassID)};
  if (!conv.obj) return prg_.update(unique_, 100.0f);
  BezierShape& shape = static_cast<SplineShape*>(conv.obj)->GetShape();
  std::vector<SUCurveRef> curves;
  auto toSU = [&](const Point3& p) {
    Point3 q = p * unitFactor_ / localScale;
    return SUPoint3D{q.x, q.y, q.z};
  };
  for (int s = 0; s < shape.splineCount; ++s) {
    std::vector<SUEdgeRef> edges;
    for (const std::vector<Point3>& points : bvn::SuCurveSegments(*shape.splines[s], shape.steps)) {
      for (size_t i = 0; i + 1 < points.size(); ++i) {
        SUPoint3D a = toSU(points[i]), b = toSU(points[i + 1]);
        SUEdgeRef edge = SU_INVALID;
        if (SUEdgeCreate(&edge, &a, &b) == SU_ERROR_NONE) edges.push_back(edge);
      }
    }
    if (edges.empty()) continue;
    SUCurveRef curve = SU_INVALID;
    if (SUCurveCreateWithEdges(&curve, edges.data(), edges.size()) == SU_ERROR_NONE) curves.push_back(curve);
  }
  if (!curves.empty()) SUEntitiesAddCurves(ents, curves.size(), curves.data());
  return prg_.update(unique_, 100.0f);
}

}  // namespace

SceneEnumProc::SceneEnumProc(IScene* s, bool selected) : scene(s), selectedOnly(selected) {
  if (scene) scene->EnumTree(this, FALSE, TRUE);
}

SceneEnumProc::~SceneEnumProc() {
  while (head) {
    SceneEntry* next = head->next;
    delete head;
    head = next;
  }
}

int SceneEnumProc::callback(INode* node) {
  if (selectedOnly && !node->Selected()) return TREE_CONTINUE;
  Object* obj = node->EvalWorldState(GetCOREInterface()->GetTime()).obj;
  int kind = KindOf(node, obj);
  if (kind < 0) return TREE_CONTINUE;
  auto* e = new SceneEntry{node, obj, kind, nullptr};
  (tail ? tail->next : head) = e;
  tail = e;
  ++count;
  if (objects_.insert({obj, node->GetMtl()}).second) ++uniqueCount;
  nodes_.insert(node);
  return TREE_CONTINUE;
}

std::vector<SceneEntry*> CollectSceneEntries(SceneEnumProc& enumProc) {
  std::vector<SceneEntry*> list;
  std::vector<int> depths;
  for (SceneEntry* e = enumProc.head; e; e = e->next) {
    int depth = 0;
    for (INode* p = e->node->GetParentNode(); p; p = p->GetParentNode()) ++depth;
    list.push_back(e);
    depths.push_back(depth);
  }
  std::vector<SceneEntry*> ordered;
  ordered.reserve(list.size());
  for (size_t i : bvn::SuOrderAncestorsFirst(depths)) ordered.push_back(list[i]);
  return ordered;
}

void ExportProgress::start(const MCHAR* title) {
  ip_->ProgressStart(title, TRUE, [](LPVOID) -> DWORD { return 0; }, nullptr);
  running_ = true;
}

bool ExportProgress::update(float total, float share) {
  accum_ += share / total;
  if (static_cast<int>(accum_) > percent_) {
    percent_ = static_cast<int>(accum_);
    ip_->ProgressUpdate(percent_, TRUE, nullptr);
  }
  if (ip_->GetCancel()) {
    end();
    return false;
  }
  return true;
}

void ExportProgress::end() {
  if (!running_) return;
  running_ = false;
  ip_->ProgressEnd();
}

int ExportToSketchUp(const MCHAR* name, SceneEnumProc& enumProc, const bvn::SuExportParams& options) {
  ApiSession api;
  if (SUModelCreate(&api.model) != SU_ERROR_NONE) return 0;
  float unitFactor = 1.0f;
  SetModelUnits(api.model, unitFactor);
  AddModelStyle(api.model);
  SetModelCamera(api.model, unitFactor);

  Interface* ip = GetCOREInterface();
  TimeValue t = ip->GetTime();
  ExportProgress prg(ip);
  ProgressGuard endProgress(prg);
  prg.start(_M("BVN --> SketchUp :"));
  std::vector<SceneEntry*> ses = CollectSceneEntries(enumProc);
  SceneWriter writer(api.model, unitFactor, options, prg, enumProc.uniqueCount);
  for (SceneEntry* e : ses)
    if (!writer.Write(*e, enumProc, t)) return 0;  // cancelled: nothing is saved
  std::string path = ToUtf8(name);
  return SUModelSaveToFileWithVersion(api.model, path.c_str(), SUModelVersion_SU8) == SU_ERROR_NONE ? 1 : 0;
}
