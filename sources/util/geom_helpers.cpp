// Geometry helpers shared by the plug-in classes.
#include "util/geom_helpers.h"
#include "util/bit_scan.h"
#include "MNChamferData10.h"

#include <algorithm>
#include <cmath>
#include <limits>

float ClampFloat(float value, float low, float high) {
  if (low > value) return low;
  if (value > high) return high;
  return value;
}

float PointDistance(const Point3& a, const Point3& b) { return (a - b).Length(); }

Point3 FlatDirection(const Point3& v) {
  Point3 flat(v.x, v.y, 0.0f);
  return flat.Normalize();
}

std::vector<int32_t> BitIndices(const BitArray& bits) {
  std::vector<int32_t> indices;
  for (int i = bvn::NextSet(bits, 0); i >= 0; i = bvn::NextSet(bits, i + 1)) indices.push_back(i);
  return indices;
}

float PointToLineDistance(const Point3& p, const Point3& a, const Point3& b) {
  return ((b - a) ^ (p - a)).Length() / (b - a).Length();
}

float PointToSegmentDistance(const Point3& p, const Point3& a, const Point3& b) {
  if (a == b) return PointDistance(p, a);
  if ((p - a) % (b - a) < 0.0f) return PointDistance(p, a);
  if ((p - b) % (a - b) < 0.0f) return PointDistance(p, b);
  return PointToLineDistance(p, a, b);
}

// The list may come from a degenerate spline: with fewer than two points there
// is no segment to read, so a single point stands for itself and an empty list
// is infinitely far.
float PointToPolylineDistance(const Point3& p, std::vector<Point3> points) {
  if (points.empty()) return std::numeric_limits<float>::infinity();
  if (points.size() == 1) return PointDistance(p, points[0]);
  float best = PointToSegmentDistance(p, points[0], points[1]);
  for (size_t i = 1; i + 1 < points.size(); ++i) {
    float d = PointToSegmentDistance(p, points[i], points[i + 1]);
    if (d < best) best = d;
  }
  return best;
}

// ---- poly-mesh helpers ----

namespace {

bool Live(const FlagUser& element) { return !element.GetFlag(MN_DEAD); }

BitArray SingleBit(int size, int index) {
  BitArray bits(size);
  bits.Set(index);
  return bits;
}

}  // namespace

BitArray OpenEdges(const MNMesh& mesh) {
  BitArray open(mesh.nume);
  for (int i = 0; i < mesh.nume; ++i) {
    const MNEdge& e = mesh.e[i];
    if (Live(e) && (e.f2 < 0 || e.f1 < 0)) open.Set(i);
  }
  return open;
}

std::vector<BitArray> ElementFaceSets(MNMesh& mesh) {
  std::vector<BitArray> elements;
  BitArray remaining(mesh.numf);
  for (int i = 0; i < mesh.numf; ++i)
    if (Live(mesh.f[i])) remaining.Set(i);
  for (int f = bvn::NextSet(remaining, 0); f >= 0; f = bvn::NextSet(remaining, f + 1)) {
    BitArray element(mesh.numf);
    mesh.ElementFromFace(f, element);
    element.SetSize(mesh.numf, 1);
    remaining ^= element;
    elements.push_back(std::move(element));
  }
  return elements;
}

float EdgeLength(const MNMesh& mesh, int edge) {
  const MNEdge& e = mesh.e[edge];
  return PointDistance(mesh.P(e.v1), mesh.P(e.v2));
}

BitArray EdgesFromVerts(const MNMesh& mesh, BitArray verts) {
  BitArray edges(mesh.nume);
  for (int i = 0; i < mesh.nume; ++i) {
    const MNEdge& e = mesh.e[i];
    if (Live(e) && (verts[e.v1] || verts[e.v2])) edges.Set(i);
  }
  return edges;
}

BitArray EdgesOfVert(const MNMesh& mesh, int vert) { return EdgesFromVerts(mesh, SingleBit(mesh.numv, vert)); }

BitArray VertsFromEdges(const MNMesh& mesh, BitArray edges) {
  BitArray verts(mesh.numv);
  int count = std::min<int>(edges.GetSize(), mesh.nume);
  for (int i = bvn::NextSet(edges, 0); i >= 0 && i < count; i = bvn::NextSet(edges, i + 1)) {
    const MNEdge& e = mesh.e[i];
    if (!Live(e)) continue;
    verts.Set(e.v1);
    verts.Set(e.v2);
  }
  return verts;
}

BitArray FacesFromEdges(const MNMesh& mesh, BitArray edges) {
  BitArray faces(mesh.numf);
  for (int i = 0; i < mesh.numf; ++i) {
    const MNFace& f = mesh.f[i];
    if (!Live(f)) continue;
    for (int j = 0; j < f.deg; ++j) {
      if (edges[f.edg[j]]) {
        faces.Set(i);
        break;
      }
    }
  }
  return faces;
}

BitArray FacesOfEdge(const MNMesh& mesh, int edge) { return FacesFromEdges(mesh, SingleBit(mesh.nume, edge)); }

BitArray EdgesFromFaces(const MNMesh& mesh, BitArray faces) {
  BitArray edges(mesh.nume);
  int count = std::min<int>(faces.GetSize(), mesh.numf);
  for (int i = bvn::NextSet(faces, 0); i >= 0 && i < count; i = bvn::NextSet(faces, i + 1)) {
    const MNFace& f = mesh.f[i];
    if (!Live(f)) continue;
    for (int j = 0; j < f.deg; ++j) edges.Set(f.edg[j]);
  }
  return edges;
}

BitArray EdgesOfFace(const MNMesh& mesh, int face) { return EdgesFromFaces(mesh, SingleBit(mesh.numf, face)); }

void ClearMNSelection(MNMesh& mesh) {
  mesh.ClearVFlags(MN_SEL);
  mesh.ClearEFlags(MN_SEL);
  mesh.ClearFFlags(MN_SEL);
}

namespace {

// Element is a callable giving the i-th vertex, edge or face of the mesh (V, E or F).
template <typename Element>
void SetToUserFlag(Element element, int count, const BitArray& set) {
  int limit = std::min(count, set.GetSize());
  for (int i = 0; i < limit; ++i)
    if (Live(*element(i))) element(i)->SetFlag(MN_USER, set[i]);
}

template <typename Element>
void FlagsFromSet(Element element, int count, const BitArray& set, DWORD flag, bool keep) {
  if (!keep)
    for (int i = 0; i < count; ++i) element(i)->ClearFlag(flag);
  int limit = std::min(count, set.GetSize());
  for (int i = bvn::NextSet(set, 0); i >= 0 && i < limit; i = bvn::NextSet(set, i + 1)) element(i)->SetFlag(flag);
}

template <typename Element>
void FlagAll(Element element, int count, DWORD flag) {
  for (int i = 0; i < count; ++i) element(i)->SetFlag(flag);
}

auto Verts(MNMesh& mesh) { return [&mesh](int i) { return mesh.V(i); }; }
auto Edges(MNMesh& mesh) { return [&mesh](int i) { return mesh.E(i); }; }
auto Faces(MNMesh& mesh) { return [&mesh](int i) { return mesh.F(i); }; }

}  // namespace

void EdgeSetToUserFlag(MNMesh& mesh, BitArray edges) { SetToUserFlag(Edges(mesh), mesh.nume, edges); }
void FaceSetToUserFlag(MNMesh& mesh, BitArray faces) { SetToUserFlag(Faces(mesh), mesh.numf, faces); }

void SetVertFlagsFromSet(MNMesh& mesh, BitArray verts, DWORD flag, bool keep) {
  FlagsFromSet(Verts(mesh), mesh.numv, verts, flag, keep);
}
void SetEdgeFlagsFromSet(MNMesh& mesh, BitArray edges, DWORD flag, bool keep) {
  FlagsFromSet(Edges(mesh), mesh.nume, edges, flag, keep);
}
void SetFaceFlagsFromSet(MNMesh& mesh, BitArray faces, DWORD flag, bool keep) {
  FlagsFromSet(Faces(mesh), mesh.numf, faces, flag, keep);
}
void SetAllVertFlags(MNMesh& mesh, DWORD flag) { FlagAll(Verts(mesh), mesh.numv, flag); }
void SetAllEdgeFlags(MNMesh& mesh, DWORD flag) { FlagAll(Edges(mesh), mesh.nume, flag); }
void SetAllFaceFlags(MNMesh& mesh, DWORD flag) { FlagAll(Faces(mesh), mesh.numf, flag); }

void RemoveSelectedEdges(MNMesh& mesh, BitArray edges) {
  for (int i = bvn::NextSet(edges, 0); i >= 0 && i < mesh.nume; i = bvn::NextSet(edges, i + 1))
    if (Live(mesh.e[i])) mesh.RemoveEdge(i);
}

void RemoveSelectedVerts(MNMesh& mesh, BitArray verts) {
  for (int i = bvn::NextSet(verts, 0); i >= 0 && i < mesh.numv; i = bvn::NextSet(verts, i + 1))
    if (Live(mesh.v[i])) mesh.RemoveVertex(i);
}

namespace {

// A candidate vertex goes when it is left with no edge, one edge, or two edges
// running on in a straight line; with a corner or three edges it stays.
bool VertexIsRedundant(const MNMesh& mesh, int v) {
  BitArray around = EdgesOfVert(mesh, v);
  std::vector<int32_t> edges = BitIndices(around);
  if (edges.size() >= 3) return false;
  if (edges.size() < 2) return true;
  BitArray neighbours = VertsFromEdges(mesh, around);
  neighbours.Clear(v);
  std::vector<int32_t> ends = BitIndices(neighbours);
  if (ends.size() < 2) return false;  // both edges to one neighbour: not a straight run
  Point3 p = mesh.P(v);
  Point3 dir1 = Normalize(mesh.P(ends[0]) - p);
  Point3 dir2 = Normalize(mesh.P(ends[1]) - p);
  return !(double(dir1 % dir2) > -0.999);
}

}  // namespace

void RemoveEdgesClean(MNMesh& mesh, BitArray edges) {
  BitArray verts = VertsFromEdges(mesh, edges);
  RemoveSelectedEdges(mesh, edges);
  for (int32_t v : BitIndices(verts))
    if (!VertexIsRedundant(mesh, v)) verts.Clear(v);
  RemoveSelectedVerts(mesh, verts);
  mesh.CollapseDeadStructs();
}

// Same runs as scanning the edge set from its lowest index again after every
// step, without the quadratic rescans: each vertex keeps its set edges in
// increasing order and a count of those still unused.
void EdgesToBezierShape(const MNMesh& mesh, BitArray edges, BezierShape& shape) {
  edges.SetSize(mesh.nume, 1);
  for (int i = bvn::NextSet(edges, 0); i >= 0; i = bvn::NextSet(edges, i + 1))
    if (!Live(mesh.e[i]) || mesh.e[i].v1 == mesh.e[i].v2) edges.Clear(i);
  BitArray verts = VertsFromEdges(mesh, edges);
  std::vector<std::vector<int>> incident(static_cast<size_t>(mesh.numv));
  std::vector<int> unused(static_cast<size_t>(mesh.numv), 0);
  for (int i = bvn::NextSet(edges, 0); i >= 0; i = bvn::NextSet(edges, i + 1)) {
    for (int end : {mesh.e[i].v1, mesh.e[i].v2}) {
      incident[end].push_back(i);
      ++unused[end];
    }
  }
  auto nextEdge = [&](int vert) {
    for (int e : incident[vert])
      if (edges[e]) return e;
    return -1;
  };
  // A vertex still waiting in verts never loses an edge (every used edge has
  // both ends in a run), so a vertex passed over once stays passed over and
  // the search for the next start can go on from the last one.
  int scanFrom = 0;
  while (true) {
    int start = -1;
    for (int v = bvn::NextSet(verts, scanFrom); v >= 0; v = bvn::NextSet(verts, v + 1)) {
      if (unused[v] == 1) {
        start = v;
        break;
      }
    }
    if (start < 0) break;  // only closed loops left
    scanFrom = start;
    std::vector<int> run = {start};
    verts.Clear(start);
    for (int e = nextEdge(start); e >= 0; e = nextEdge(run.back())) {
      int other = mesh.e[e].OtherVert(run.back());
      run.push_back(other);
      verts.Clear(other);
      edges.Clear(e);
      --unused[mesh.e[e].v1];
      --unused[mesh.e[e].v2];
    }
    if (run.size() < 2) continue;
    Spline3D* spline = shape.NewSpline(KTYPE_CORNER, KTYPE_BEZIER, PARM_UNIFORM);
    for (int v : run) {
      Point3 p = mesh.P(v);
      spline->AddKnot(SplineKnot(KTYPE_CORNER, LTYPE_LINE, p, p, p));
    }
  }
  shape.InvalidateGeomCache();
  shape.UpdateSels();
}

SplineShape* EdgesToSplineShape(const MNMesh& mesh, BitArray edges) {
  auto* shape = new SplineShape();
  EdgesToBezierShape(mesh, std::move(edges), shape->shape);
  return shape;
}

// ---- extrusion and chamfer ----

namespace {

// Moves vertex i by dirs[i] * amount; entries beyond either list are skipped.
void AddScaled(MNMesh& mesh, const Tab<Point3>& dirs, float amount) {
  int count = std::min<int>(mesh.numv, dirs.Count());
  for (int i = 0; i < count; ++i) mesh.P(i) += dirs[i] * amount;
}

void AddMapDeltas(MNMesh& mesh, MNChamferData& data, float amount) {
  for (int m = -NUM_HIDDENMAPS; m < mesh.MNum(); ++m) {
    MNMap* map = mesh.M(m);
    if (map == nullptr || map->GetFlag(MN_DEAD)) continue;
    Tab<UVVert> delta;
    if (!data.GetMapDelta(mesh, m, amount, delta)) continue;
    int count = std::min(map->numv, delta.Count());
    for (int i = 0; i < count; ++i) map->v[i] += delta[i];
  }
}

void ClusterDirections(MNMesh& mesh, MNChamferData& chamData) {
  MNFaceClusters clusters(mesh, MN_USER);
  Tab<Point3> normals, centres;
  clusters.GetNormalsCenters(mesh, normals, centres);
  mesh.GetExtrudeDirection(&chamData, &clusters, normals.Addr(0));
}

}  // namespace

bool ExtrudeFaceSet(MNMesh& mesh, BitArray faces, float height, float outline, int type) {
  FaceSetToUserFlag(mesh, faces);
  MNChamferData chamData;
  if (type >= 2 && type != 3) {
    if (!mesh.ExtrudeFaces(MN_USER)) return false;
    ClusterDirections(mesh, chamData);
  } else {
    MNFaceClusters clusters(mesh, MN_USER);
    if (!mesh.ExtrudeFaceClusters(clusters)) return false;
    if (type == 0) {
      ClusterDirections(mesh, chamData);
    } else if (type == 1 || type == 3) {
      mesh.GetExtrudeDirection(&chamData, MN_USER);
    }
  }
  // A negative type computes no directions: vdir stays empty and nothing moves.
  if (height != 0.0f) AddScaled(mesh, chamData.vdir, height);
  if (outline != 0.0f) {
    MNTempData temp(&mesh);
    Tab<Point3>* dirs = temp.OutlineDir(type == 0 ? 1 : 2, MN_USER);
    if (dirs != nullptr && dirs->Count() > 0) AddScaled(mesh, *dirs, outline);
  }
  return true;
}

bool ExtrudeFaces(MNMesh& mesh, BitArray faces, float height, int type) {
  return ExtrudeFaceSet(mesh, std::move(faces), height, 0.0f, type);
}

void ChamferEdgeSet(MNMesh& mesh, BitArray edges, float amount, int segments) {
  EdgeSetToUserFlag(mesh, edges);
  auto* utilities = static_cast<IMNMeshUtilities10*>(mesh.GetInterface(IMNMESHUTILITIES10_INTERFACE_ID));
  if (utilities == nullptr) return;
  MNChamferData chamData;
  MNChamferData10 chamData10(chamData);
  utilities->ChamferEdges(MN_USER, chamData10, false, segments);
  AddMapDeltas(mesh, chamData, amount);
  Tab<Point3> delta;
  chamData10.GetDelta(amount, delta);
  AddScaled(mesh, delta, 1.0f);
}

// The cosine is clamped because rounding can push a dot product of unit
// vectors past 1, where acos gives NaN. An edge exactly along its extrusion
// direction has no slant to make up for, so it keeps the plain height.
float EdgeExtrusionMitreFactor(float cosine) {
  double c = std::clamp(double(cosine), -1.0, 1.0);
  double sine = std::sin(std::acos(c));
  if (c == 1.0 || c == -1.0 || sine <= 0.0) return 1.0f;
  return static_cast<float>(1.0 / sine);
}

namespace {

// The lowest-numbered edge of the set at each vertex (-1 where none), found in
// one pass over the edges: asking per vertex would scan every edge each time.
std::vector<int> LowestSetEdgeOfEachVert(const MNMesh& mesh, const BitArray& edges) {
  std::vector<int> lowest(static_cast<size_t>(std::max<int>(mesh.numv, 0)), -1);
  int count = std::min<int>(edges.GetSize(), mesh.nume);
  for (int i = bvn::NextSet(edges, 0); i >= 0 && i < count; i = bvn::NextSet(edges, i + 1)) {
    const MNEdge& e = mesh.e[i];
    if (!Live(e)) continue;
    for (int v : {e.v1, e.v2})
      if (v >= 0 && v < mesh.numv && lowest[static_cast<size_t>(v)] < 0) lowest[static_cast<size_t>(v)] = i;
  }
  return lowest;
}

}  // namespace

bool ExtrudeEdgeSet(MNMesh& mesh, BitArray edges, float width, float height) {
  EdgeSetToUserFlag(mesh, edges);
  MNChamferData chamData;
  chamData.InitToMesh(mesh);
  Tab<Point3> upDir;
  upDir.SetCount(mesh.numv);
  if (!mesh.ExtrudeEdges(MN_USER, &chamData, upDir)) return false;
  AddMapDeltas(mesh, chamData, width);
  Tab<Point3> widthDelta;
  chamData.GetDelta(width, widthDelta);
  AddScaled(mesh, widthDelta, 1.0f);

  // The extrusion added edges after the old ones; the caller's set still names
  // only old edges.
  edges.SetSize(mesh.nume, 1);
  int count = std::min<int>(upDir.Count(), mesh.numv);
  std::vector<int> lowestEdge = LowestSetEdgeOfEachVert(mesh, edges);
  std::vector<Point3> heightDelta(static_cast<size_t>(count), Point3(0.0f, 0.0f, 0.0f));
  for (int v = 0; v < count; ++v) {
    int first = lowestEdge[static_cast<size_t>(v)];
    if (first < 0) continue;
    int other = mesh.e[first].OtherVert(v);
    Point3 dir = Normalize(mesh.P(v) - mesh.P(other));
    heightDelta[v] = upDir[v] * height * EdgeExtrusionMitreFactor(dir % upDir[v]);
  }
  for (int v = 0; v < count; ++v) mesh.P(v) += heightDelta[v];
  return true;
}

// ---- scene nodes ----

// The node's own deleted state stands in for the host's node flag query: a
// node removed from the scene answers it as a deleted animatable would.
bool IsNodeUsable(INode* node) {
  if (node == nullptr) return false;
  if (node->TestAFlag(A_IS_DELETED)) return false;
  return node->GetParentNode() != nullptr;
}

namespace {

// Frees the object a modifier stack handed out for one evaluation. A bare object evaluates
// to itself and stays with its node.
class EvaluatedObject {
 public:
  EvaluatedObject(Object* ref, TimeValue t) : ref_(ref), obj_(ref->Eval(t).obj) {}
  ~EvaluatedObject() {
    if (obj_ != nullptr && obj_ != ref_) obj_->DeleteThis();
  }
  EvaluatedObject(const EvaluatedObject&) = delete;
  EvaluatedObject& operator=(const EvaluatedObject&) = delete;
  Object* get() const { return obj_; }

 private:
  Object* ref_;
  Object* obj_;
};

}  // namespace

PolyObject* NodeToPolyObject(INode* node, TimeValue t, bool geometryOnly) {
  if (!IsNodeUsable(node) || node->GetObjectRef() == nullptr) return nullptr;
  EvaluatedObject held(node->GetObjectRef(), t);
  Object* evaluated = held.get();
  if (evaluated == nullptr) return nullptr;
  if (geometryOnly && evaluated->SuperClassID() != GEOMOBJECT_CLASS_ID) return nullptr;
  Object* source = evaluated;
  if (!evaluated->IsSubClassOf(polyObjectClassID)) {
    if (!evaluated->CanConvertToType(polyObjectClassID)) return nullptr;
    source = evaluated->ConvertToType(t, polyObjectClassID);
    if (source == nullptr) return nullptr;
  }
  auto* result = new PolyObject();
  result->mm = static_cast<PolyObject*>(source)->mm;
  // A conversion is a new object that nothing else holds; keeping it would leak.
  if (source != evaluated) source->MaybeAutoDelete();
  Matrix3 ntm = node->GetNodeTM(t);
  ntm.NoTrans();
  Matrix3 tm = TransMatrix(node->GetObjOffsetPos()) * ntm;
  result->mm.Transform(tm);
  result->mm.CollapseDeadStructs();
  return result;
}
