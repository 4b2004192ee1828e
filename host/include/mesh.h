// Triangle mesh: vertices, triangles with per-edge visibility, smoothing groups and material
// ids, map channels of TVFaces, and vertex, edge and face selections.
#pragma once
#include <set>
#include <vector>

#include "Geom/bitarray.h"
#include "Geom/box3.h"
#include "Geom/matrix3.h"
#include "channels.h"
#include "maxtypes.h"
#include "mncommon.h"
#include "Geom/point3.h"

typedef Point3 UVVert;
typedef Point3 VertColor;

// Edge visibility bits of a face: edge k runs from v[k] to v[(k+1) % 3].
#define EDGE_A (1 << 0)
#define EDGE_B (1 << 1)
#define EDGE_C (1 << 2)
#define EDGE_ALL (EDGE_A | EDGE_B | EDGE_C)
#define FACE_HIDDEN 8
#define FACE_MATID_SHIFT 16
#define FACE_MATID_MASK 0xFFFF


// Selection levels.
#define MESH_OBJECT (1 << 0)
#define MESH_VERTEX (1 << 1)
#define MESH_FACE (1 << 2)
#define MESH_EDGE (1 << 3)

class Face {
 public:
  DWORD v[3] = {0, 0, 0};
  DWORD smGroup = 0;
  DWORD flags = EDGE_ALL;  // edge visibility, hidden bit, and the material id in the high half

  void setVerts(int a, int b, int c) { v[0] = DWORD(a); v[1] = DWORD(b); v[2] = DWORD(c); }
  void setVerts(const int* vv) { setVerts(vv[0], vv[1], vv[2]); }
  DWORD getVert(int k) const { return v[k]; }
  DWORD* getAllVerts() { return v; }
  void setSmGroup(DWORD s) { smGroup = s; }
  DWORD getSmGroup() const { return smGroup; }
  void setMatID(MtlID id) { flags = (flags & ~(DWORD(FACE_MATID_MASK) << FACE_MATID_SHIFT)) | (DWORD(id) << FACE_MATID_SHIFT); }
  MtlID getMatID() const { return MtlID((flags >> FACE_MATID_SHIFT) & FACE_MATID_MASK); }
  void setEdgeVis(int k, bool vis) { vis ? (flags |= (1u << k)) : (flags &= ~(1u << k)); }
  void setEdgeVisFlags(int va, int vb, int vc) { setEdgeVis(0, va != 0); setEdgeVis(1, vb != 0); setEdgeVis(2, vc != 0); }
  bool getEdgeVis(int k) const { return (flags & (1u << k)) != 0; }
  void Hide() { flags |= FACE_HIDDEN; }
  void Show() { flags &= ~DWORD(FACE_HIDDEN); }
  bool Hidden() const { return (flags & FACE_HIDDEN) != 0; }
  // Corner of vertex vv, or -1.
  int GetVertIndex(DWORD vv) const { return v[0] == vv ? 0 : (v[1] == vv ? 1 : (v[2] == vv ? 2 : -1)); }
};

// Which map channels an operation covers: texture channels (1 and up) and colour channels
// (0 and the hidden ones below it) each default to a value, and single channels differ.
class MapBitArray {
 public:
  MapBitArray() = default;
  MapBitArray(bool defaultValue) : texture_(defaultValue), color_(defaultValue) {}
  MapBitArray(bool textureDefault, bool colorDefault) : texture_(textureDefault), color_(colorDefault) {}
  void Set(int mapChannel, bool val = true) {
    if (val == Default(mapChannel)) flipped_.erase(mapChannel);
    else flipped_.insert(mapChannel);
  }
  void Clear(int mapChannel) { Set(mapChannel, false); }
  bool Get(int mapChannel) const { return Default(mapChannel) != (flipped_.count(mapChannel) != 0); }

 private:
  bool Default(int mapChannel) const { return mapChannel > 0 ? texture_ : color_; }
  bool texture_ = false, color_ = false;
  std::set<int> flipped_;
};

class TVFace {
 public:
  DWORD t[3] = {0, 0, 0};
  TVFace() = default;
  TVFace(DWORD a, DWORD b, DWORD c) { t[0] = a; t[1] = b; t[2] = c; }
  void setTVerts(DWORD a, DWORD b, DWORD c) { t[0] = a; t[1] = b; t[2] = c; }
  void setTVerts(const int* vv) { setTVerts(DWORD(vv[0]), DWORD(vv[1]), DWORD(vv[2])); }
  DWORD getTVert(int k) const { return t[k]; }
  DWORD* getAllTVerts() { return t; }
};

class MeshMap {
 public:
  std::vector<UVVert> tv;
  std::vector<TVFace> tf;
  int vnum = 0, fnum = 0;
  DWORD flags = 0;

  bool IsUsed() const { return (flags & 1) != 0; }
  void SetUsed(bool used) { flags = used ? (flags | 1) : (flags & ~1u); }
  void setNumVerts(int n, bool keep = false);
  void setNumFaces(int n, bool keep = false);
  int getNumVerts() const { return vnum; }
  int getNumFaces() const { return fnum; }
  void Clear() { tv.clear(); tf.clear(); vnum = fnum = 0; }
};

class Mesh {
 public:
  int numVerts = 0, numFaces = 0;
  std::vector<Point3> verts;
  std::vector<Face> faces;
  BitArray vertSel, faceSel, edgeSel;  // edgeSel has 3 bits per face
  DWORD selLevel = MESH_OBJECT;

  Mesh();
  Mesh(const Mesh&) = default;
  Mesh& operator=(const Mesh&) = default;

  // Sizes. Without keep the contents are reset; selections follow the counts.
  bool setNumVerts(int n, bool keep = false, bool synchSel = true);
  bool setNumFaces(int n, bool keep = false, bool synchSel = true);
  int getNumVerts() const { return numVerts; }
  int getNumFaces() const { return numFaces; }
  void setVert(int i, const Point3& p) { verts[i] = p; }
  void setVert(int i, float x, float y, float z) { verts[i] = Point3(x, y, z); }
  Point3& getVert(int i) { return verts[i]; }
  const Point3& getVert(int i) const { return verts[i]; }
  Point3* getVertPtr(int i) { return &verts[i]; }

  // Map channels: -NUM_HIDDENMAPS .. getNumMaps()-1; channel 1 is the default texture map.
  int getNumMaps() const { return static_cast<int>(maps_.size()) - NUM_HIDDENMAPS; }
  void setNumMaps(int ct, bool keep = false);
  bool mapSupport(int mp) const;
  // Turning a channel on gives it one map face per face, all on map vertex 0.
  void setMapSupport(int mp, bool support = true);
  void setNumMapVerts(int mp, int n, bool keep = false);
  void setNumMapFaces(int mp, int n, bool keep = false);
  int getNumMapVerts(int mp) const;
  UVVert* mapVerts(int mp);
  TVFace* mapFaces(int mp);
  MeshMap& Map(int mp);
  const MeshMap& Map(int mp) const;
  void setMapVert(int mp, int i, const UVVert& p) { Map(mp).tv[i] = p; }
  // Channel 1 under its traditional names.
  int getNumTVerts() const { return getNumMapVerts(1); }
  bool setNumTVerts(int n, bool keep = false) { setMapSupport(1); setNumMapVerts(1, n, keep); return true; }

  void DeepCopy(const Mesh* src, ChannelMask channels = ALL_CHANNELS);
  void FreeAll();
  // The faces reachable from face f across edges shared by two faces (same two vertices).
  void ElementFromFace(int f, BitArray& set, void* adjacency = nullptr) const;
  Box3 getBoundingBox(const Matrix3* tm = nullptr) const;
  void buildBoundingBox() {}
  Point3 FaceNormal(int f, bool nrmlz = false) const;
  Point3 FaceCenter(int f) const;
  void InvalidateGeomCache() {}
  void InvalidateTopologyCache() {}
  void InvalidateEdgeList() {}
  void buildNormals() {}
  void Transform(const Matrix3& tm) { for (Point3& p : verts) p = p * tm; }
  void DeleteFaceSet(const BitArray& set, BitArray* isoVert = nullptr);
  void DeleteIsoVerts();

  BitArray& VertSel() { return vertSel; }
  BitArray& FaceSel() { return faceSel; }
  BitArray& EdgeSel() { return edgeSel; }

 private:
  std::vector<MeshMap> maps_;  // index mp + NUM_HIDDENMAPS
};
