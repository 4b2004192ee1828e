// Poly mesh: vertices, edges and n-sided faces with winged-edge links, flags, material ids,
// smoothing groups and map channels. Removed elements stay in the arrays flagged MN_DEAD
// until CollapseDeadStructs compacts them, so indices held by callers stay valid meanwhile.
//
// Edges exist once FillInMesh has run (MN_MESH_FILLED_IN). Edge e runs from v1 to v2 in the
// winding of face f1; f2 is the face on its other side or -1 on an open border. Face corner j
// of a face runs from vtx[j] to vtx[(j+1) % deg] along edg[j].
#pragma once
#include <utility>
#include <vector>

#include "Geom/bitarray.h"
#include "Geom/box3.h"
#include "ioapi.h"
#include "Geom/matrix3.h"
#include "maxtypes.h"
#include "mesh.h"
#include "mncommon.h"
#include "mncorners.h"
#include "Geom/point3.h"
#include "Geom/point3.h"
#include "tab.h"

class Mesh;
// Which algorithm splits polygons into triangles where an operation must.
enum MNMeshTriangulationType {
  TRIANGULATION_LEGACY = 0,
  TRIANGULATION_ENHANCED_2023_1 = 1,
  TRIANGULATION_ENHANCED_2024 = 2,
};

class MNMesh;

typedef Point3 UVVert;
typedef Point3 VertColor;

class MNVert : public FlagUser {
 public:
  Point3 p;
  int orig = -1;  // index in the mesh this one came from, when tracked
  MNVert() = default;
  explicit MNVert(const Point3& pos) : p(pos) {}
};

class MNEdge : public FlagUser {
 public:
  int v1 = -1, v2 = -1;
  int f1 = -1, f2 = -1;
  int track = -1;
  MNEdge() = default;
  MNEdge(int va, int vb, int fa) : v1(va), v2(vb), f1(fa) {}
  int OtherVert(int vv) const { return vv == v1 ? v2 : v1; }
  int OtherFace(int ff) const { return ff == f1 ? f2 : f1; }
  void ReplaceFace(int of, int nf) { if (f1 == of) f1 = nf; else if (f2 == of) f2 = nf; }
  void ReplaceVert(int ov, int nv) { if (v1 == ov) v1 = nv; else if (v2 == ov) v2 = nv; }
  // Swaps the ends and the faces together, so v1 -> v2 keeps following f1's winding.
  void Invert() { std::swap(v1, v2); std::swap(f1, f2); }
  int Uses(int vv) const { return vv == v1 ? 1 : (vv == v2 ? 2 : 0); }
  bool IsOpen() const { return f2 < 0; }
};

// Member order keeps each corner list's pointer slot on an 8-byte boundary (the lists start
// 4 bytes past one), where leak checkers and debuggers look for pointers.
class alignas(8) MNFace : public FlagUser {
 public:
  MNCornerList vtx;  // deg vertex indices, in winding order
  int deg = 0;
  MNCornerList edg;  // deg edge indices (filled in by FillInMesh); edg[j] joins vtx[j], vtx[j+1]
  DWORD smGroup = 0;
  MtlID material = 0;

  MNFace() = default;
  explicit MNFace(int d) { SetDeg(d); }
  void Init() { SetDeg(0); smGroup = 0; material = 0; ClearAllFlags(); }
  void SetDeg(int d) {
    deg = d < 0 ? 0 : d;
    vtx.assign(static_cast<size_t>(deg), -1);
    edg.assign(static_cast<size_t>(deg), -1);
  }
  void MakePoly(int fdeg, const int* vv) {
    SetDeg(fdeg);
    for (int i = 0; i < deg; ++i) vtx[i] = vv[i];
  }
  int VertIndex(int vv) const;  // corner of a vertex, or -1
  int EdgeIndex(int ee) const;  // corner of an edge, or -1
  void ReplaceVert(int ov, int nv) { for (int& x : vtx) if (x == ov) x = nv; }
  void ReplaceEdge(int oe, int ne) { for (int& x : edg) if (x == oe) x = ne; }
  int TriNum() const { return deg < 3 ? 0 : deg - 2; }
};
static_assert(sizeof(MNFace) == 56, "faces of millions stay seven words each");

class alignas(8) MNMapFace {
 public:
  int deg = 0;
  MNCornerList tv;
  MNMapFace() = default;
  explicit MNMapFace(int d) { SetSize(d); }
  void SetSize(int d) { deg = d < 0 ? 0 : d; tv.assign(static_cast<size_t>(deg), 0); }
  void MakePoly(int fdeg, const int* tt) { SetSize(fdeg); for (int i = 0; i < deg; ++i) tv[i] = tt[i]; }
};

// One map channel: its own vertices and one map face per mesh face, corner for corner.
class MNMap : public FlagUser {
 public:
  int numv = 0, numf = 0;
  std::vector<UVVert> v;
  std::vector<MNMapFace> f;

  int VNum() const { return numv; }
  int FNum() const { return numf; }
  UVVert& V(int i) { return v[i]; }
  const UVVert& V(int i) const { return v[i]; }
  MNMapFace* F(int i) { return &f[i]; }
  const MNMapFace* F(int i) const { return &f[i]; }
  void setNumVerts(int n);
  void setNumFaces(int n);
  int NewVert(const UVVert& p) { v.push_back(p); return numv++; }
  void ClearAndFree() { v.clear(); f.clear(); numv = numf = 0; }
};

// Connected groups of flagged faces (sharing edges). clust[f] is the group of face f, -1 if
// it is not flagged.
class MNFaceClusters {
 public:
  Tab<int> clust;
  int count = 0;

  MNFaceClusters() = default;
  MNFaceClusters(MNMesh& mesh, DWORD clusterFlags) { MakeClusters(mesh, clusterFlags); }
  void MakeClusters(MNMesh& mesh, DWORD clusterFlags);
  // Area-weighted unit normal and vertex centre of every cluster.
  void GetNormalsCenters(MNMesh& mesh, Tab<Point3>& norm, Tab<Point3>& ctr) const;
  int operator[](int f) const { return clust[f]; }
};

// Per-vertex (and per map vertex) directions of a chamfer or extrusion: moving by an amount
// adds vdir[i] * min(amount, vmax[i]) to vertex i (vmax 0 means no limit).
class MNChamferData {
 public:
  Tab<Point3> vdir;
  Tab<float> vmax;

  MNChamferData() = default;
  explicit MNChamferData(const MNMesh& mesh) { InitToMesh(mesh); }
  void InitToMesh(const MNMesh& mesh);
  void setNumVerts(int nv, bool keep = true, int resizer = 0);
  void ClearLimits();
  Tab<UVVert>& MDir(int mp);  // map directions of channel mp (-2 .. MNum-1)
  const Tab<UVVert>* MDirIfAny(int mp) const;
  void GetDelta(float amount, Tab<Point3>& delta) const;
  bool GetMapDelta(MNMesh& mesh, int mp, float amount, Tab<UVVert>& delta) const;

 private:
  std::vector<Tab<UVVert>> mdir_;  // index mp + NUM_HIDDENMAPS
};

class MNChamferData10;

// Cached derived data of a mesh (outline directions).
class MNTempData {
 public:
  MNTempData() = default;
  explicit MNTempData(MNMesh* mesh) : mesh_(mesh) {}
  void SetMesh(MNMesh* mesh) { mesh_ = mesh; outline_.ZeroCount(); }
  // Directions in the faces' plane that grow the flagged regions' borders outward by one
  // unit; kind 1 uses each cluster's normal, kind 2 each vertex's local normal. Vertices off
  // the borders get zero. Null without a mesh.
  Tab<Point3>* OutlineDir(int extrusionType, DWORD faceFlag = MN_SEL);
  void Invalidate(DWORD) { outline_.ZeroCount(); }

 private:
  MNMesh* mesh_ = nullptr;
  Tab<Point3> outline_;
};

// Extension interfaces of the mesh, reached with MNMesh::GetInterface.
#define IMNMESHUTILITIES8_INTERFACE_ID Interface_ID(0x484A5448, 0x22AE6ACD)
#define IMNMESHUTILITIES10_INTERFACE_ID Interface_ID(0x7B1ACB31, 0x763982D5)

class IMNMeshUtilities8 {
 public:
  virtual ~IMNMeshUtilities8() = default;
  // Fills mcd.vdir with one unit direction per vertex of the flagged faces: the normalised
  // sum of the normals of its flagged faces, times weight. Other vertices get zero.
  virtual bool ExtrudeFaceClusterAlongLocalNormals(MNChamferData& mcd, DWORD faceFlag, float weight) = 0;
};

class IMNMeshUtilities10 {
 public:
  virtual ~IMNMeshUtilities10() = default;
  // Chamfers the flagged edges: every flagged edge becomes a strip of `segments` rows of
  // quads (fewer than 1 counts as 1); new faces follow the existing ones. Nothing moves:
  // the chamfer data tells how vertices move for an amount. open leaves the strips empty.
  virtual bool ChamferEdges(DWORD edgeFlag, MNChamferData10& mcd, bool open, int segments) = 0;
};

class MNMesh : public FlagUser, public IMNMeshUtilities8, public IMNMeshUtilities10 {
 public:
  std::vector<MNVert> v;
  std::vector<MNEdge> e;
  std::vector<MNFace> f;
  int numv = 0, nume = 0, numf = 0;

  MNMesh();
  explicit MNMesh(const Mesh& from);
  MNMesh(const MNMesh& from);
  MNMesh& operator=(const MNMesh& from);
  // Takes the other mesh's arrays without copying them; the other is left empty.
  MNMesh(MNMesh&& from);
  MNMesh& operator=(MNMesh&& from);
  ~MNMesh() override;

  // Element access.
  int VNum() const { return numv; }
  int ENum() const { return nume; }
  int FNum() const { return numf; }
  MNVert* V(int i) { return &v[i]; }
  MNEdge* E(int i) { return &e[i]; }
  MNFace* F(int i) { return &f[i]; }
  const MNVert* V(int i) const { return &v[i]; }
  const MNEdge* E(int i) const { return &e[i]; }
  const MNFace* F(int i) const { return &f[i]; }
  Point3& P(int i) { return v[i].p; }
  const Point3& P(int i) const { return v[i].p; }

  // Sizes and creation. New elements follow the existing ones.
  void setNumVerts(int n);
  void setNumEdges(int n);
  void setNumFaces(int n);
  int NewVert(const Point3& p);
  int NewVert(const Point3& p, int vid);  // copies the flags of vertex vid
  int NewFace(int initFace, int degg = 0, const int* vv = nullptr, bool* vis = nullptr, bool* sel = nullptr);
  // Adds a face over the given vertices; in a filled-in mesh its edges are found or made.
  // Returns the face index, or -1 when a vertex index is out of range or degg < 3.
  int CreateFace(int degg, const int* vv);
  int NewTri(int a, int b, int c, DWORD smG = 0, MtlID mt = 0);
  int NewQuad(int a, int b, int c, int d, DWORD smG = 0, MtlID mt = 0);
  void Clear();        // empties the mesh, keeping its map channel count
  void ClearAndFree();  // empties the mesh and drops its map channels
  void Init() { ClearAndFree(); }

  // Topology.
  void FillInMesh();
  bool EdgesMatchFaces() const;  // the edge list still describes the faces, so FillInMesh keeps it
  void FillInFaceEdges() { FillInMesh(); }
  void InvalidateTopoCache(bool clearFlags = true);
  void InvalidateGeomCache();
  void CollapseDeadStructs();
  void CollapseDeadVerts() { CollapseDeadStructs(); }
  void CollapseDeadEdges() { CollapseDeadStructs(); }
  void CollapseDeadFaces() { CollapseDeadStructs(); }
  bool IsClosed();
  // Edge from v1 to v2 (either direction), or -1; needs a filled-in mesh.
  int FindEdgeFromVertToVert(int va, int vb);
  void ElementFromFace(int ff, BitArray& fset);
  // Live faces and edges around a vertex (needs a filled-in mesh; built on demand).
  const std::vector<int>& VertFaces(int vv);
  const std::vector<int>& VertEdges(int vv);

  // Geometry.
  void Transform(const Matrix3& xfm);
  Box3 getBoundingBox(const Matrix3* tm = nullptr, bool targonly = false) const;
  void BBox(Box3& box, bool targonly = false) const { box = getBoundingBox(nullptr, targonly); }
  Point3 GetFaceNormal(int fc, bool nrmlz = false) const;
  void ComputeCenter(int ff, Point3& ctr) const;
  void ComputeCenters(Point3* ctr, bool targonly = false) const;
  float EdgeAngle(int ed) const;  // angle between the normals of the edge's faces

  // Flags.
  void ClearVFlags(DWORD fl);
  void ClearEFlags(DWORD fl);
  void ClearFFlags(DWORD fl);
  bool getVerticesByFlag(BitArray& vset, DWORD flags, DWORD fmask = 0) const;
  bool getEdgesByFlag(BitArray& eset, DWORD flags, DWORD fmask = 0) const;
  bool getFacesByFlag(BitArray& fset, DWORD flags, DWORD fmask = 0) const;
  void getVertexSel(BitArray& vsel) const { getVerticesByFlag(vsel, MN_SEL); }
  void getEdgeSel(BitArray& esel) const { getEdgesByFlag(esel, MN_SEL); }
  void getFaceSel(BitArray& fsel) const { getFacesByFlag(fsel, MN_SEL); }
  void VertexSelect(const BitArray& vsel);
  void EdgeSelect(const BitArray& esel);
  void FaceSelect(const BitArray& fsel);
  // Sets flTo on every element of kind slTo (MNM_SL_VERTEX/EDGE/FACE) that touches an element
  // of kind slFrom carrying flFrom (all such touching elements with ampersand). Returns the count.
  int PropegateComponentFlags(int slTo, DWORD flTo, int slFrom, DWORD flFrom, bool ampersand = false, bool set = true);

  // Appends a mesh with its maps, material ids and flags.
  void operator+=(const MNMesh& from);

  // Map channels: -NUM_HIDDENMAPS .. MNum()-1. New channels are dead until InitMap.
  int MNum() const { return static_cast<int>(maps_.size()) - NUM_HIDDENMAPS; }
  void SetMapNum(int mpnum);
  MNMap* M(int mp);
  const MNMap* M(int mp) const;
  void InitMap(int mp);  // per-vertex map: white colours for 0, box-normalised positions else
  void ClearMap(int mp);
  bool MapLive(int mp) const;

  // Editing. Each keeps the indices of untouched elements; new faces follow existing ones.
  bool RemoveEdge(int edge);      // merges the edge's two faces; false on a border edge
  bool RemoveVertex(int vertex);  // merges the faces around the vertex (joins its two edges)
  void DeleteFlaggedFaces(DWORD deathflags, DWORD nvCopyFlags = 0);
  bool WeldVerts(int a, int b);
  // Welds flagged vertices on open borders that lie within thresh of each other into one
  // (at their mean). Faces that fold to fewer than three corners go. True if any welded.
  bool WeldBorderVerts(float thresh, DWORD flag = MN_SEL);
  // The same for any flagged vertices, on a border or not.
  bool WeldVertsByThreshold(float thresh, DWORD flag = MN_SEL);
  // Merges each group of vertices sharing a root in parent (union-find links, updated) into
  // the root, at the group's mean; see WeldBorderVerts for what happens to the faces.
  void MergeVertexGroups(std::vector<int>& parent);
  bool ExtrudeFaces(DWORD flag = MN_SEL);  // each flagged face by itself
  bool ExtrudeFaceClusters(MNFaceClusters& fclust);
  bool ExtrudeFaceCluster(MNFaceClusters& fclust, int cl);
  void GetExtrudeDirection(MNChamferData* mcd, MNFaceClusters* fclust, Point3* clustNormals = nullptr);
  // Directions along the local normals of the faces carrying faceFlag (no clusters).
  void GetExtrudeDirection(MNChamferData* mcd, DWORD faceFlag) { ExtrudeFaceClusterAlongLocalNormals(*mcd, faceFlag, 1.0f); }
  // Splits every flagged edge into a ridge between two new faces; fills mcd with the width
  // directions of the split vertices and upDir (resized to numv) with the ridge vertices'
  // extrusion directions. False when no edge is flagged.
  bool ExtrudeEdges(DWORD edgeFlag, MNChamferData* mcd, Tab<Point3>& upDir);
  bool ChamferEdges(DWORD edgeFlag, MNChamferData* mcd, bool open = false, int segments = 1);
  // Cuts the faces (all, or those carrying faceFlags) with the plane N . p = offset (N unit
  // length): crossed edges get a vertex (maps interpolated), crossed faces split along the
  // plane, and the edges made by the cut come out selected (MN_SEL). Vertices within thresh
  // of the plane count as on it. split gives each side its own vertices along the cut;
  // remove deletes (flags MN_DEAD) the cut faces on the side N points away from. New faces
  // follow the existing ones; old edges keep their indices. The triangulation argument is
  // accepted for the host's signature; faces are kept as polygons.
  bool Slice(Point3& N, float offset, float thresh, bool split, bool remove, bool flaggedFacesOnly = false,
             DWORD faceFlags = MN_SEL, MNMeshTriangulationType triangulation = TRIANGULATION_ENHANCED_2024);

  // Face-level operations.
  // Reverses the winding of the flagged faces (meant for whole elements); edges keep indices.
  bool FlipElementNormals(DWORD flag = MN_SEL);
  // smooth: every (MN_TARG with targonly) face gets smoothing group 1; otherwise the bits of
  // targmask are cleared.
  void Resmooth(bool smooth = true, bool targonly = false, DWORD targmask = ~DWORD(0));
  // Faces meeting at less than angle (radians) across an edge share a smoothing group; each
  // such region gets one bit that no region beside it has. useSel limits it to MN_SEL faces.
  void AutoSmooth(float angle, bool useSel = false, bool preventIndirectSmoothing = false);
  // Gives the flagged faces their own vertices where they touch unflagged faces.
  bool DetachFaces(DWORD flag = MN_SEL);
  // Appends copies of the flagged faces (with their vertices, maps and material ids) to
  // nmesh, and deletes them here (MN_DEAD) when delDetached is set.
  void DetachElementToObject(MNMesh& nmesh, DWORD fflags = MN_SEL, bool delDetached = true);
  // Splits every live face into triangles around a new vertex at its centre; the first
  // triangle keeps the face's index.
  void TessellateByCenters();
  bool PrepForBoolean();
  // This mesh becomes the union, intersection or difference (MESHBOOL_*) of two closed
  // meshes; false (this mesh left empty) when either is not a closed, consistently wound
  // surface (or crosses itself) or the operation fails; an empty result is a success with
  // no faces. Material ids and maps come from the first mesh's nearest face, also on the
  // faces the second mesh cuts.
  bool MakeBoolean(MNMesh& m1, MNMesh& m2, int type, void* progress = nullptr);
  // Nearest hit of the ray with a live face at a distance along the ray (in units of
  // ray.dir's length) of at least zero: at and the face's unit normal. False on a miss.
  bool IntersectRay(const Ray& ray, float& at, Point3& norm) const;
  bool IntersectRay(const Ray& ray, float& at, Point3& norm, int& fi) const;

  // Conversions with triangle meshes.
  void SetFromTri(const Mesh& from);
  // Writes every live face as triangles (concave ones included); edge visibility marks the
  // polygon outlines, so inner diagonals are hidden.
  void OutToTri(Mesh& tmesh);
  // Triangulation of one face as corner indices, three per triangle. Degenerate faces give
  // a fan.
  void GetTriangles(int ff, std::vector<int>& corners) const;
  void RetriangulateFace(int ff, MNMeshTriangulationType = TRIANGULATION_ENHANCED_2024) {}

  // Rebuilds the edges from the faces, then gives every old edge i (still live) the index i
  // again, found by the vertex pair target[i]; its old flags go with it. New edges follow,
  // flags cleared.
  void RebuildEdgesKeepingIndices(const std::vector<MNEdge>& oldEdges,
                                  const std::vector<std::pair<int, int>>& target);

  // Saving and loading (chunk streams). Save writes the mesh as a run of chunks inside the
  // caller's current chunk; Load reads such a run up to the end of that chunk. Load checks
  // every count and index against the data and refuses (IO_ERROR) a mesh that does not hold
  // together, leaving this mesh as it was.
  IOResult Save(ISave* isave) const;
  IOResult Load(ILoad* iload);

  // The extension interfaces above (the mesh implements them), or null.
  void* GetInterface(Interface_ID id);
  bool ExtrudeFaceClusterAlongLocalNormals(MNChamferData& mcd, DWORD faceFlag, float weight) override;
  bool ChamferEdges(DWORD edgeFlag, MNChamferData10& mcd, bool open, int segments) override;

 private:
  friend class MNChamferData;
  friend class MNFaceClusters;
  friend class MNTempData;
  void EnsureVertAdjacency();
  void DropVertAdjacency() { adjValid_ = false; }
  bool CornersNameTheirEdges(int ff) const;
  void ReleaseEdgesOf(const std::vector<int>& deadFaces);
  void DropDeadElements();
  void DropUnusedMapVerts(MNMap& map);
  void JoinOpenTwins();
  void AdjRemove(std::vector<int>& list, int x);
  void AdjAdd(std::vector<int>& list, int x);
  bool SplitFlaggedEdges(DWORD edgeFlag, MNChamferData* mcd, int segments, int keepRow, bool open,
                         Tab<Point3>* upDir);

  std::vector<MNMap> maps_;  // index mp + NUM_HIDDENMAPS
  std::vector<std::vector<int>> vfac_, vedg_;
  bool adjValid_ = false;
};

// Keeps textures in place while vertices slide: remembers, for every map vertex of the chosen
// channels, how its coordinates change as its vertex moves along the faces around it, so a
// later move can be matched by a map change.
class MNMapPreserveData {
 public:
  // mapsToDo: the channels (0 and up) to preserve.
  void Initialize(MNMesh& mm, const MapBitArray& mapsToDo);
  // delta[i] is vertex i's move since Initialize (numDeltas entries, extra vertices ignored).
  void Apply(MNMesh& mm, const Point3* delta, int numDeltas);
  void Clear() { channels_.clear(); }

 private:
  struct Channel {
    int mp;
    std::vector<int> vertexOf;            // map vertex -> mesh vertex, -1 when unused
    std::vector<Point3> du, dv, dw;       // gradients of the three map coordinates
  };
  std::vector<Channel> channels_;
};

// Mesh-wide helpers.
class MNMeshUtilities {
 public:
  explicit MNMeshUtilities(MNMesh* mesh) : mesh_(mesh) {}
  // Collapses every flagged edge: its two ends become one vertex at their mean (a run of
  // flagged edges becomes one vertex). Faces folded below three corners go.
  bool CollapseEdges(DWORD edgeFlag = MN_SEL);

 private:
  MNMesh* mesh_;
};

#define MESHBOOL_UNION 1
#define MESHBOOL_INTERSECTION 2
#define MESHBOOL_DIFFERENCE 3

// Element kinds of PropegateComponentFlags.
#define MNM_SL_OBJECT 0
#define MNM_SL_VERTEX 1
#define MNM_SL_EDGE 2
#define MNM_SL_FACE 3
