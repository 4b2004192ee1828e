// Poly mesh core: storage, edge building, compaction, map channels, flags and geometry.
#include "mnmesh.h"

#include "hostparallel.h"
#include "grow_touched.h"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace {

bool ValidIndex(int i, int n) { return i >= 0 && i < n; }

uint64_t EndsKey(int a, int b) { return (uint64_t(uint32_t(std::min(a, b))) << 32) | uint32_t(std::max(a, b)); }

}  // namespace

int MNFace::VertIndex(int vv) const {
  for (int j = 0; j < deg; ++j)
    if (vtx[j] == vv) return j;
  return -1;
}

int MNFace::EdgeIndex(int ee) const {
  for (int j = 0; j < deg && j < static_cast<int>(edg.size()); ++j)
    if (edg[j] == ee) return j;
  return -1;
}

MNMesh::MNMesh() { maps_.resize(NUM_HIDDENMAPS); for (MNMap& m : maps_) m.SetFlag(MN_DEAD); }

MNMesh::MNMesh(const MNMesh& from) { *this = from; }

MNMesh::~MNMesh() = default;

MNMesh& MNMesh::operator=(const MNMesh& from) {
  if (this == &from) return *this;
  FlagUser::CopyFlags(from);
  v = from.v; e = from.e; f = from.f;
  numv = from.numv; nume = from.nume; numf = from.numf;
  maps_ = from.maps_;
  adjValid_ = false;
  vfac_.clear();
  vedg_.clear();
  return *this;
}

MNMesh::MNMesh(MNMesh&& from) : MNMesh() { *this = std::move(from); }

MNMesh& MNMesh::operator=(MNMesh&& from) {
  if (this == &from) return *this;
  FlagUser::CopyFlags(from);
  v = std::move(from.v); e = std::move(from.e); f = std::move(from.f);
  numv = from.numv; nume = from.nume; numf = from.numf;
  maps_ = std::move(from.maps_);
  adjValid_ = false;
  vfac_.clear();
  vedg_.clear();
  from.ClearAndFree();
  return *this;
}

// --- sizes and creation ---

void MNMap::setNumVerts(int n) {
  numv = std::max(0, n);
  ResizeTouched(v, static_cast<size_t>(numv));
}

void MNMap::setNumFaces(int n) {
  numf = std::max(0, n);
  ResizeTouched(f, static_cast<size_t>(numf));
}

void MNMesh::setNumVerts(int n) {
  numv = std::max(0, n);
  ResizeTouched(v, static_cast<size_t>(numv));
  DropVertAdjacency();
}

void MNMesh::setNumEdges(int n) {
  nume = std::max(0, n);
  ResizeTouched(e, static_cast<size_t>(nume));
  DropVertAdjacency();
}

void MNMesh::setNumFaces(int n) {
  int old = numf;
  numf = std::max(0, n);
  ResizeTouched(f, static_cast<size_t>(numf));
  for (int mp = -NUM_HIDDENMAPS; mp < MNum(); ++mp) {
    MNMap* map = M(mp);
    if (map->GetFlag(MN_DEAD)) continue;
    map->setNumFaces(numf);
  }
  if (numf < old) ClearFlag(MN_MESH_FILLED_IN);
  DropVertAdjacency();
}

int MNMesh::NewVert(const Point3& p) {
  Point3 pos = p;  // p may live in v itself
  v.emplace_back(pos);
  if (adjValid_) { vfac_.emplace_back(); vedg_.emplace_back(); }
  return numv++;
}

int MNMesh::NewVert(const Point3& p, int vid) {
  int nv = NewVert(p);
  if (ValidIndex(vid, numv - 1)) v[nv].CopyFlags(v[vid]);
  v[nv].ClearFlag(MN_DEAD);
  return nv;
}

int MNMesh::NewFace(int initFace, int degg, const int* vv, bool*, bool*) {
  MNFace face;
  if (ValidIndex(initFace, numf)) {
    face.smGroup = f[initFace].smGroup;
    face.material = f[initFace].material;
    face.CopyFlags(f[initFace]);
    face.ClearFlag(MN_DEAD);
  }
  face.SetDeg(degg);
  if (vv) for (int j = 0; j < face.deg; ++j) face.vtx[j] = vv[j];
  f.push_back(std::move(face));
  int ff = numf++;
  for (int mp = -NUM_HIDDENMAPS; mp < MNum(); ++mp) {
    MNMap* map = M(mp);
    if (map->GetFlag(MN_DEAD)) continue;
    if (map->numv == 0) map->NewVert(UVVert(0.0f, 0.0f, 0.0f));
    map->f.emplace_back(f[ff].deg);
    map->numf++;
  }
  if (adjValid_ && vv) {
    for (int j = 0; j < f[ff].deg; ++j)
      if (ValidIndex(f[ff].vtx[j], numv)) AdjAdd(vfac_[f[ff].vtx[j]], ff);
  }
  return ff;
}

int MNMesh::CreateFace(int degg, const int* vv) {
  if (degg < 3 || vv == nullptr) return -1;
  for (int j = 0; j < degg; ++j)
    if (!ValidIndex(vv[j], numv)) return -1;
  bool filled = GetFlag(MN_MESH_FILLED_IN);
  if (filled) EnsureVertAdjacency();
  int ff = NewFace(-1, degg, vv);
  if (!filled) return ff;
  MNFace& face = f[ff];
  for (int j = 0; j < degg; ++j) {
    int a = face.vtx[j], b = face.vtx[(j + 1) % degg];
    int found = -1;
    for (int ee : vedg_[a]) {
      const MNEdge& ed = e[ee];
      if (ed.v1 == b && ed.v2 == a && ed.f2 < 0) { found = ee; break; }
    }
    if (found >= 0) {
      e[found].f2 = ff;
    } else {
      e.emplace_back(a, b, ff);
      found = nume++;
      AdjAdd(vedg_[a], found);
      AdjAdd(vedg_[b], found);
    }
    face.edg[j] = found;
  }
  return ff;
}

int MNMesh::NewTri(int a, int b, int c, DWORD smG, MtlID mt) {
  int vv[3] = {a, b, c};
  int ff = CreateFace(3, vv);
  if (ff >= 0) { f[ff].smGroup = smG; f[ff].material = mt; }
  return ff;
}

int MNMesh::NewQuad(int a, int b, int c, int d, DWORD smG, MtlID mt) {
  int vv[4] = {a, b, c, d};
  int ff = CreateFace(4, vv);
  if (ff >= 0) { f[ff].smGroup = smG; f[ff].material = mt; }
  return ff;
}

void MNMesh::Clear() {
  v.clear(); e.clear(); f.clear();
  numv = nume = numf = 0;
  for (MNMap& m : maps_) m.ClearAndFree();
  ClearAllFlags();
  DropVertAdjacency();
}

void MNMesh::ClearAndFree() {
  std::vector<MNVert>().swap(v);
  std::vector<MNEdge>().swap(e);
  std::vector<MNFace>().swap(f);
  numv = nume = numf = 0;
  maps_.assign(NUM_HIDDENMAPS, MNMap());
  for (MNMap& m : maps_) m.SetFlag(MN_DEAD);
  ClearAllFlags();
  DropVertAdjacency();
  std::vector<std::vector<int>>().swap(vfac_);
  std::vector<std::vector<int>>().swap(vedg_);
}

// --- topology ---

// Whether the edge list still describes the faces exactly: every corner's edge joins its two
// vertices and names the face on the matching side, and every live edge is a corner of the
// faces it names. Topology edits that keep their edges (appending filled-in meshes, cutting)
// pass; faces added or changed without their edges fail, and so do open edges a rebuild
// would join. Read-only, so it runs in bands.
//
// The second half needs no lookups: an edge side names one face, and a face naming the same
// edge twice is refused, so corners match distinct edge sides; with as many corners as live
// edge sides, every side is a corner.
bool MNMesh::EdgesMatchFaces() const {
  if (nume == 0 || static_cast<int>(e.size()) != nume || static_cast<int>(f.size()) != numf) return false;
  std::atomic<bool> match{true};
  std::atomic<int64_t> corners{0}, sides{0};
  auto faceBand = [&](int64_t begin, int64_t end) {
    int64_t count = 0;
    for (int64_t ff = begin; ff < end && match.load(std::memory_order_relaxed); ++ff) {
      const MNFace& face = f[ff];
      if (face.GetFlag(MN_DEAD)) continue;
      if (!CornersNameTheirEdges(static_cast<int>(ff))) match = false;
      count += face.deg;
    }
    corners += count;
  };
  std::vector<uint64_t> openEnds;
  std::mutex openLock;
  auto edgeBand = [&](int64_t begin, int64_t end) {
    int64_t count = 0;
    std::vector<uint64_t> open;
    for (int64_t x = begin; x < end; ++x) {
      const MNEdge& ed = e[x];
      if (ed.GetFlag(MN_DEAD)) continue;
      count += ed.f2 >= 0 ? 2 : 1;
      if (ed.f2 < 0) open.push_back(EndsKey(ed.v1, ed.v2));
    }
    sides += count;
    std::lock_guard<std::mutex> hold(openLock);
    openEnds.insert(openEnds.end(), open.begin(), open.end());
  };
  HostForBands(numf, faceBand, 100000);
  if (!match) return false;
  HostForBands(nume, edgeBand, 100000);
  if (corners != sides) return false;
  // Two open edges between the same vertices (left by welding, say) are one edge to a
  // rebuild, which joins them.
  std::sort(openEnds.begin(), openEnds.end());
  return std::adjacent_find(openEnds.begin(), openEnds.end()) == openEnds.end();
}

bool MNMesh::CornersNameTheirEdges(int ff) const {
  const MNFace& face = f[ff];
  const int d = face.deg;
  if (d < 1 || face.vtx.size() != size_t(d) || face.edg.size() != size_t(d)) return false;
  for (int j = 0; j < d; ++j) {
    int x = face.edg[j], a = face.vtx[j], b = face.vtx[(j + 1) % d];
    if (!ValidIndex(x, nume) || !ValidIndex(a, numv) || !ValidIndex(b, numv)) return false;
    const MNEdge& ed = e[x];
    bool side1 = ed.f1 == ff && ed.v1 == a && ed.v2 == b, side2 = ed.f2 == ff && ed.v1 == b && ed.v2 == a;
    if (ed.GetFlag(MN_DEAD) || !(side1 || side2)) return false;
    for (int k = 0; k < j; ++k)
      if (face.edg[k] == x) return false;
  }
  return true;
}

namespace {

// Edges between the same two vertices, chained in the order they were made: an
// open-addressing table from the two ends to the first edge of their chain, the first one
// that may still have a free side and the last, and one link per edge. Nothing is allocated
// per pair, so a fan of millions of faces costs a few flat arrays.
class PairChains {
 public:
  struct Chain {
    uint64_t key = kNoKey;
    int first = -1, open = -1, last = -1;
  };

  explicit PairChains(size_t maxEdges) : slots_(1024) {
    ReserveLarge(next_, maxEdges);
    next_.resize(maxEdges, -1);
  }

  Chain* Find(uint64_t key) {
    for (size_t i = Home(key);; i = (i + 1) & (slots_.size() - 1)) {
      if (slots_[i].key == key) return &slots_[i];
      if (slots_[i].key == kNoKey) return nullptr;
    }
  }

  void Append(uint64_t key, int edge) {
    Chain& chain = FindOrInsert(key);
    if (chain.first < 0) chain.first = edge;
    if (chain.open < 0) chain.open = edge;
    if (chain.last >= 0) next_[chain.last] = edge;
    chain.last = edge;
  }

  int Next(int edge) const { return next_[edge]; }

 private:
  static constexpr uint64_t kNoKey = ~uint64_t{0};  // no two vertex indices make it

  // The lower vertex is scattered and the higher one added as it is, so that the edges of a
  // fan, made round its centre in turn, land in neighbouring slots.
  size_t Home(uint64_t key) const {
    const uint64_t lo = key >> 32, hi = key & 0xffffffffu;
    return static_cast<size_t>(((lo * 0x9E3779B97F4A7C15ull) >> 24) + hi) & (slots_.size() - 1);
  }

  Chain& FindOrInsert(uint64_t key) {
    if (2 * (used_ + 1) > slots_.size()) Grow();
    size_t i = Home(key);
    while (slots_[i].key != key && slots_[i].key != kNoKey) i = (i + 1) & (slots_.size() - 1);
    if (slots_[i].key == kNoKey) { slots_[i].key = key; ++used_; }
    return slots_[i];
  }

  void Grow() {
    std::vector<Chain> old;
    ReserveLarge(old, slots_.size() * 2);
    old.resize(slots_.size() * 2);
    old.swap(slots_);
    for (const Chain& c : old) {
      if (c.key == kNoKey) continue;
      size_t i = Home(c.key);
      while (slots_[i].key != kNoKey) i = (i + 1) & (slots_.size() - 1);
      slots_[i] = c;
    }
  }

  std::vector<int> next_;
  std::vector<Chain> slots_;
  size_t used_ = 0;
};

// The edges made so far by a fill-in, found by their two vertices. Each edge sits in a
// bucket at its lower vertex, in the order it was made (its higher vertex tells it apart
// there), and most buckets hold a handful of edges searched in turn. A vertex whose bucket
// grows past kCrowded (thousands of faces on one edge, or a fan round one vertex) has its
// edges chained by their other vertex as well, so each search there looks only at the edges
// between the same two vertices: a mesh of n faces so fills in in O(n) whatever its shape.
class EdgeFinder {
 public:
  EdgeFinder(const std::vector<MNEdge>& edges, std::vector<int> start, size_t slots)
      : edges_(edges), start_(std::move(start)), fill_(start_.begin(), start_.end() - 1),
        crowded_(fill_.size(), 0) {
    ReserveLarge(bucket_, slots);
    bucket_.resize(slots);
  }

  // The first edge made between lo and hi whose second side is free and whose first side
  // is not face ff; -1 when there is none.
  int FindOpen(int lo, int hi, int ff) {
    if (crowded_[lo]) return FindOpenCrowded(lo, hi, ff);
    for (int k = start_[lo]; k < fill_[lo]; ++k) {
      const MNEdge& ed = edges_[bucket_[k]];
      if (ed.f2 < 0 && ed.f1 != ff && std::max(ed.v1, ed.v2) == hi) return bucket_[k];
    }
    return -1;
  }

  // The first edge made between lo and hi; -1 when there is none.
  int FindFirst(int lo, int hi) {
    if (crowded_[lo]) {
      PairChains::Chain* chain = pairs_->Find(EndsKey(lo, hi));
      return chain ? chain->first : -1;
    }
    for (int k = start_[lo]; k < fill_[lo]; ++k) {
      if (std::max(edges_[bucket_[k]].v1, edges_[bucket_[k]].v2) == hi) return bucket_[k];
    }
    return -1;
  }

  void Add(int lo, int hi, int edge) {
    bucket_[fill_[lo]++] = edge;
    if (crowded_[lo]) {
      pairs_->Append(EndsKey(lo, hi), edge);
    } else if (fill_[lo] - start_[lo] > kCrowded) {
      crowded_[lo] = 1;
      // Every corner may make an edge, so the bucket slots bound the edges.
      if (!pairs_) pairs_ = std::make_unique<PairChains>(bucket_.size());
      for (int k = start_[lo]; k < fill_[lo]; ++k) {
        const MNEdge& ed = edges_[bucket_[k]];
        pairs_->Append(EndsKey(ed.v1, ed.v2), bucket_[k]);
      }
    }
  }

 private:
  static constexpr int kCrowded = 32;

  // Edges before a chain's open one all have both sides taken, and a side once taken stays
  // so: the search starts there and moves it on past edges it finds closed.
  int FindOpenCrowded(int lo, int hi, int ff) {
    PairChains::Chain* chain = pairs_->Find(EndsKey(lo, hi));
    if (!chain) return -1;
    while (chain->open >= 0 && edges_[chain->open].f2 >= 0) chain->open = pairs_->Next(chain->open);
    for (int k = chain->open; k >= 0; k = pairs_->Next(k)) {
      const MNEdge& ed = edges_[k];
      if (ed.f2 < 0 && ed.f1 != ff) return k;
    }
    return -1;
  }

  const std::vector<MNEdge>& edges_;
  std::vector<int> start_, fill_;
  std::vector<int> bucket_;  // edge indices bucketed by their lower vertex
  std::vector<uint8_t> crowded_;
  std::unique_ptr<PairChains> pairs_;
};

}  // namespace

// Builds the edges from the faces in one pass: each corner looks for an edge already made
// between its two vertices (see EdgeFinder). Flags of the edges that existed before carry
// over to the rebuilt edge between the same vertices.
// An edge list that still matches the faces is kept as it is: a rebuild would give the same
// edges (numbered face by face, at most in another order), and on meshes of millions of
// faces the rebuild is the slowest step of an edit.
void MNMesh::FillInMesh() {
  if (GetFlag(MN_MESH_FILLED_IN)) return;
  if (EdgesMatchFaces()) {
    SetFlag(MN_MESH_FILLED_IN);
    DropVertAdjacency();
    return;
  }
  std::vector<MNEdge> old;
  old.swap(e);
  std::vector<int> start(static_cast<size_t>(numv) + 1, 0);
  size_t corners = 0;
  for (int ff = 0; ff < numf; ++ff) {
    MNFace& face = f[ff];
    if (face.GetFlag(MN_DEAD)) continue;
    face.edg.assign(static_cast<size_t>(face.deg), -1);
    for (int j = 0; j < face.deg; ++j) {
      int a = face.vtx[j], b = face.vtx[(j + 1) % face.deg];
      if (!ValidIndex(a, numv) || !ValidIndex(b, numv)) continue;
      ++start[std::min(a, b) + 1];
      ++corners;
    }
  }
  for (int i = 0; i < numv; ++i) start[i + 1] += start[i];
  e.clear();
  // A corner makes at most one edge; the room an edge shared by two faces leaves unused is
  // address space only, never written.
  ReserveLarge(e, corners + 16);
  EdgeFinder finder(e, std::move(start), corners);
  for (int ff = 0; ff < numf; ++ff) {
    MNFace& face = f[ff];
    if (face.GetFlag(MN_DEAD)) continue;
    for (int j = 0; j < face.deg; ++j) {
      int a = face.vtx[j], b = face.vtx[(j + 1) % face.deg];
      if (!ValidIndex(a, numv) || !ValidIndex(b, numv)) continue;
      int lo = std::min(a, b), hi = std::max(a, b);
      int found = finder.FindOpen(lo, hi, ff);
      if (found >= 0) {
        e[found].f2 = ff;
      } else {
        found = static_cast<int>(e.size());
        e.emplace_back(a, b, ff);
        finder.Add(lo, hi, found);
      }
      face.edg[j] = found;
    }
  }
  nume = static_cast<int>(e.size());
  for (const MNEdge& oe : old) {
    if (oe.GetFlag(MN_DEAD) || !ValidIndex(oe.v1, numv) || !ValidIndex(oe.v2, numv)) continue;
    int ne = finder.FindFirst(std::min(oe.v1, oe.v2), std::max(oe.v1, oe.v2));
    if (ne >= 0) { e[ne].CopyFlags(oe.ExportFlags()); e[ne].track = oe.track; }
  }
  SetFlag(MN_MESH_FILLED_IN);
  DropVertAdjacency();
}

void MNMesh::InvalidateTopoCache(bool) {
  ClearFlag(MN_MESH_FILLED_IN);
  DropVertAdjacency();
}

void MNMesh::InvalidateGeomCache() {}

// Removes every element flagged MN_DEAD and renumbers all references, the maps included.
// Faces on dead or missing vertices die with them; edges left without a live face die too.
// A mesh with nothing dead keeps its arrays as they are (only unused map vertices go).
void MNMesh::CollapseDeadStructs() {
  bool anyDead = false;
  for (MNFace& face : f) {
    if (face.GetFlag(MN_DEAD)) { anyDead = true; continue; }
    for (int vv : face.vtx)
      if (!ValidIndex(vv, numv) || v[vv].GetFlag(MN_DEAD)) { face.SetFlag(MN_DEAD); anyDead = true; break; }
  }
  auto faceLive = [&](int ff) { return ValidIndex(ff, numf) && !f[ff].GetFlag(MN_DEAD); };
  for (MNEdge& ed : e) {
    if (ed.GetFlag(MN_DEAD)) { anyDead = true; continue; }
    if (!faceLive(ed.f1)) ed.f1 = -1;
    if (!faceLive(ed.f2)) ed.f2 = -1;
    if (ed.f1 < 0 && ed.f2 >= 0) ed.Invert();
    if (ed.f1 < 0) { ed.SetFlag(MN_DEAD); anyDead = true; }
  }
  for (int i = 0; i < numv && !anyDead; ++i) anyDead = v[i].GetFlag(MN_DEAD);
  if (anyDead) DropDeadElements();
  for (int mp = -NUM_HIDDENMAPS; mp < MNum(); ++mp) {
    MNMap* map = M(mp);
    if (!map->GetFlag(MN_DEAD)) DropUnusedMapVerts(*map);
  }
  DropVertAdjacency();
}

// Compacts the vertex, edge and face arrays (and the maps' faces) over dead elements.
void MNMesh::DropDeadElements() {
  std::vector<int> vmap(numv, -1), emap(nume, -1), fmap(numf, -1);
  int nv = 0, ne = 0, nf = 0;
  for (int i = 0; i < numv; ++i)
    if (!v[i].GetFlag(MN_DEAD)) { vmap[i] = nv; if (nv != i) v[nv] = v[i]; ++nv; }
  for (int i = 0; i < nume; ++i)
    if (!e[i].GetFlag(MN_DEAD)) { emap[i] = ne; if (ne != i) e[ne] = e[i]; ++ne; }
  for (int i = 0; i < numf; ++i)
    if (!f[i].GetFlag(MN_DEAD)) { fmap[i] = nf; if (nf != i) f[nf] = std::move(f[i]); ++nf; }
  bool edgesIntact = true;
  for (int i = 0; i < ne; ++i) {
    MNEdge& ed = e[i];
    ed.v1 = ValidIndex(ed.v1, numv) ? vmap[ed.v1] : -1;
    ed.v2 = ValidIndex(ed.v2, numv) ? vmap[ed.v2] : -1;
    ed.f1 = ed.f1 >= 0 ? fmap[ed.f1] : -1;
    ed.f2 = ed.f2 >= 0 ? fmap[ed.f2] : -1;
  }
  for (int i = 0; i < nf; ++i) {
    MNFace& face = f[i];
    for (int& vv : face.vtx) vv = vmap[vv];
    for (int& ee : face.edg) {
      ee = ValidIndex(ee, nume) ? emap[ee] : -1;
      if (ee < 0) edgesIntact = false;
    }
  }
  for (int mp = -NUM_HIDDENMAPS; mp < MNum(); ++mp) {
    MNMap* map = M(mp);
    if (map->GetFlag(MN_DEAD)) continue;
    int mf = 0;
    for (int i = 0; i < numf && i < map->numf; ++i)
      if (fmap[i] >= 0) { if (mf != i) map->f[mf] = std::move(map->f[i]); ++mf; }
    map->setNumFaces(mf);
  }
  v.resize(nv); e.resize(ne); f.resize(nf);
  numv = nv; nume = ne; numf = nf;
  if (!edgesIntact) ClearFlag(MN_MESH_FILLED_IN);
}

// Map vertices no live map face uses are dropped; references to missing ones read vertex 0.
void MNMesh::DropUnusedMapVerts(MNMap& map) {
  std::vector<int> tmap(map.numv, -1);
  bool bad = false;
  for (const MNMapFace& mfc : map.f)
    for (int t : mfc.tv) {
      if (ValidIndex(t, map.numv)) tmap[t] = 0;
      else bad = true;
    }
  int nt = 0;
  for (int t = 0; t < map.numv; ++t)
    if (tmap[t] == 0) tmap[t] = nt++;
  if (nt == map.numv && !bad) return;  // every vertex used: nothing moves
  for (int t = 0; t < map.numv; ++t)
    if (tmap[t] >= 0) map.v[tmap[t]] = map.v[t];
  map.setNumVerts(nt);
  for (MNMapFace& mfc : map.f)
    for (int& t : mfc.tv) t = ValidIndex(t, static_cast<int>(tmap.size())) ? std::max(0, tmap[t]) : 0;
}

bool MNMesh::IsClosed() {
  FillInMesh();
  for (const MNEdge& ed : e)
    if (!ed.GetFlag(MN_DEAD) && ed.f2 < 0) return false;
  return true;
}

int MNMesh::FindEdgeFromVertToVert(int va, int vb) {
  if (!ValidIndex(va, numv) || !ValidIndex(vb, numv)) return -1;
  FillInMesh();
  EnsureVertAdjacency();
  for (int ee : vedg_[va])
    if (e[ee].OtherVert(va) == vb) return ee;
  return -1;
}

// The faces reachable from ff across shared edges.
void MNMesh::ElementFromFace(int ff, BitArray& fset) {
  fset.SetSize(numf);
  if (!ValidIndex(ff, numf) || f[ff].GetFlag(MN_DEAD)) return;
  FillInMesh();
  std::vector<int> stack{ff};
  fset.Set(ff);
  while (!stack.empty()) {
    int cur = stack.back();
    stack.pop_back();
    for (int ee : f[cur].edg) {
      if (!ValidIndex(ee, nume)) continue;
      for (int nb : {e[ee].f1, e[ee].f2}) {
        if (!ValidIndex(nb, numf) || fset[nb] || f[nb].GetFlag(MN_DEAD)) continue;
        fset.Set(nb);
        stack.push_back(nb);
      }
    }
  }
}

void MNMesh::AdjRemove(std::vector<int>& list, int x) {
  auto it = std::find(list.begin(), list.end(), x);
  if (it != list.end()) list.erase(it);
}

void MNMesh::AdjAdd(std::vector<int>& list, int x) {
  if (std::find(list.begin(), list.end(), x) == list.end()) list.push_back(x);
}

void MNMesh::EnsureVertAdjacency() {
  if (adjValid_ && static_cast<int>(vfac_.size()) == numv) return;
  vfac_.assign(static_cast<size_t>(numv), {});
  vedg_.assign(static_cast<size_t>(numv), {});
  for (int ff = 0; ff < numf; ++ff) {
    if (f[ff].GetFlag(MN_DEAD)) continue;
    for (int vv : f[ff].vtx)
      if (ValidIndex(vv, numv) && (vfac_[vv].empty() || vfac_[vv].back() != ff)) AdjAdd(vfac_[vv], ff);
  }
  if (GetFlag(MN_MESH_FILLED_IN)) {
    for (int ee = 0; ee < nume; ++ee) {
      const MNEdge& ed = e[ee];
      if (ed.GetFlag(MN_DEAD)) continue;
      if (ValidIndex(ed.v1, numv)) vedg_[ed.v1].push_back(ee);
      if (ValidIndex(ed.v2, numv) && ed.v2 != ed.v1) vedg_[ed.v2].push_back(ee);
    }
  }
  adjValid_ = true;
}

const std::vector<int>& MNMesh::VertFaces(int vv) {
  FillInMesh();
  EnsureVertAdjacency();
  return vfac_[vv];
}

const std::vector<int>& MNMesh::VertEdges(int vv) {
  FillInMesh();
  EnsureVertAdjacency();
  return vedg_[vv];
}

// --- geometry ---

void MNMesh::Transform(const Matrix3& xfm) {
  for (MNVert& vert : v) vert.p = vert.p * xfm;
}

Box3 MNMesh::getBoundingBox(const Matrix3* tm, bool targonly) const {
  Box3 box;
  for (const MNVert& vert : v) {
    if (vert.GetFlag(MN_DEAD)) continue;
    if (targonly && !vert.GetFlag(MN_TARG)) continue;
    box += tm ? vert.p * *tm : vert.p;
  }
  return box;
}

// Newell's normal: robust for concave and slightly non-planar polygons.
Point3 MNMesh::GetFaceNormal(int fc, bool nrmlz) const {
  Point3 n(0.0f, 0.0f, 0.0f);
  if (!ValidIndex(fc, numf)) return n;
  const MNFace& face = f[fc];
  for (int j = 0; j < face.deg; ++j) {
    int a = face.vtx[j], b = face.vtx[(j + 1) % face.deg];
    if (!ValidIndex(a, numv) || !ValidIndex(b, numv)) continue;
    const Point3 &p = v[a].p, &q = v[b].p;
    n.x += (p.y - q.y) * (p.z + q.z);
    n.y += (p.z - q.z) * (p.x + q.x);
    n.z += (p.x - q.x) * (p.y + q.y);
  }
  // Unnormalised, the length is twice the polygon's area.
  return nrmlz ? n.Normalize() : n;
}

void MNMesh::ComputeCenter(int ff, Point3& ctr) const {
  ctr = Point3(0.0f, 0.0f, 0.0f);
  if (!ValidIndex(ff, numf) || f[ff].deg == 0) return;
  int n = 0;
  for (int vv : f[ff].vtx)
    if (ValidIndex(vv, numv)) { ctr += v[vv].p; ++n; }
  if (n) ctr /= float(n);
}

void MNMesh::ComputeCenters(Point3* ctr, bool targonly) const {
  for (int ff = 0; ff < numf; ++ff)
    if (!targonly || f[ff].GetFlag(MN_TARG)) ComputeCenter(ff, ctr[ff]);
}

float MNMesh::EdgeAngle(int ed) const {
  if (!ValidIndex(ed, nume) || e[ed].f1 < 0 || e[ed].f2 < 0) return 0.0f;
  // atan2 of the cross and dot products keeps small angles exact, where acos of a dot
  // product near 1 cannot tell a tenth of a degree from nothing.
  Point3 n1 = GetFaceNormal(e[ed].f1, true), n2 = GetFaceNormal(e[ed].f2, true);
  double cx = double(n1.y) * n2.z - double(n1.z) * n2.y, cy = double(n1.z) * n2.x - double(n1.x) * n2.z,
         cz = double(n1.x) * n2.y - double(n1.y) * n2.x;
  double dot = double(n1.x) * n2.x + double(n1.y) * n2.y + double(n1.z) * n2.z;
  return static_cast<float>(std::atan2(std::sqrt(cx * cx + cy * cy + cz * cz), dot));
}

// --- flags ---

void MNMesh::ClearVFlags(DWORD fl) { for (MNVert& x : v) x.ClearFlag(fl); }
void MNMesh::ClearEFlags(DWORD fl) { for (MNEdge& x : e) x.ClearFlag(fl); }
void MNMesh::ClearFFlags(DWORD fl) { for (MNFace& x : f) x.ClearFlag(fl); }

namespace {

// Dead elements only match when the flags asked for include MN_DEAD.
template <class Elem>
bool FlaggedSet(const std::vector<Elem>& elems, int n, BitArray& set, DWORD flags, DWORD fmask) {
  if (fmask == 0) fmask = flags;
  set.SetSize(n);
  bool any = false;
  for (int i = 0; i < n; ++i) {
    const Elem& x = elems[i];
    if (x.GetFlag(MN_DEAD) && !(flags & MN_DEAD)) continue;
    if ((x.ExportFlags() & fmask) == (flags & fmask)) { set.Set(i); any = true; }
  }
  return any;
}

template <class Elem>
void SelectFromSet(std::vector<Elem>& elems, const BitArray& set) {
  for (size_t i = 0; i < elems.size(); ++i) {
    if (elems[i].GetFlag(MN_DEAD)) continue;
    elems[i].SetFlag(MN_SEL, set[static_cast<int>(i)]);
  }
}

}  // namespace

bool MNMesh::getVerticesByFlag(BitArray& vset, DWORD flags, DWORD fmask) const {
  return FlaggedSet(v, numv, vset, flags, fmask);
}
bool MNMesh::getEdgesByFlag(BitArray& eset, DWORD flags, DWORD fmask) const {
  return FlaggedSet(e, nume, eset, flags, fmask);
}
bool MNMesh::getFacesByFlag(BitArray& fset, DWORD flags, DWORD fmask) const {
  return FlaggedSet(f, numf, fset, flags, fmask);
}
void MNMesh::VertexSelect(const BitArray& vsel) { SelectFromSet(v, vsel); }
void MNMesh::EdgeSelect(const BitArray& esel) { SelectFromSet(e, esel); }
void MNMesh::FaceSelect(const BitArray& fsel) { SelectFromSet(f, fsel); }

int MNMesh::PropegateComponentFlags(int slTo, DWORD flTo, int slFrom, DWORD flFrom, bool ampersand, bool set) {
  if (slTo < MNM_SL_VERTEX || slTo > MNM_SL_FACE || slFrom < MNM_SL_VERTEX || slFrom > MNM_SL_FACE) return 0;
  if (slTo == MNM_SL_EDGE || slFrom == MNM_SL_EDGE) FillInMesh();
  auto fromFlag = [&](int i) -> bool {
    switch (slFrom) {
      case MNM_SL_VERTEX: return !v[i].GetFlag(MN_DEAD) && v[i].GetFlag(flFrom);
      case MNM_SL_EDGE: return !e[i].GetFlag(MN_DEAD) && e[i].GetFlag(flFrom);
      default: return !f[i].GetFlag(MN_DEAD) && f[i].GetFlag(flFrom);
    }
  };
  // The from-elements each to-element touches.
  auto touches = [&](int i, auto visit) {
    if (slTo == slFrom) { visit(i); return; }
    if (slTo == MNM_SL_VERTEX) {
      EnsureVertAdjacency();
      const auto& list = slFrom == MNM_SL_EDGE ? vedg_[i] : vfac_[i];
      for (int x : list) visit(x);
    } else if (slTo == MNM_SL_EDGE) {
      if (slFrom == MNM_SL_VERTEX) { visit(e[i].v1); visit(e[i].v2); }
      else { visit(e[i].f1); if (e[i].f2 >= 0) visit(e[i].f2); }
    } else {
      for (int x : slFrom == MNM_SL_VERTEX ? f[i].vtx : f[i].edg) visit(x);
    }
  };
  int count = 0;
  int n = slTo == MNM_SL_VERTEX ? numv : (slTo == MNM_SL_EDGE ? nume : numf);
  for (int i = 0; i < n; ++i) {
    FlagUser* to = slTo == MNM_SL_VERTEX ? static_cast<FlagUser*>(&v[i])
                   : slTo == MNM_SL_EDGE ? static_cast<FlagUser*>(&e[i]) : static_cast<FlagUser*>(&f[i]);
    if (to->GetFlag(MN_DEAD)) continue;
    int seen = 0, hits = 0;
    touches(i, [&](int x) {
      if (x < 0) return;
      ++seen;
      if (fromFlag(x)) ++hits;
    });
    bool match = ampersand ? (seen > 0 && hits == seen) : hits > 0;
    if (!match) continue;
    to->SetFlag(flTo, set);
    ++count;
  }
  return count;
}

// --- appending ---

namespace {

// Gives a live map as many map faces as the mesh has faces; missing ones use a zero vertex.
void PadMapFaces(MNMap& map, const std::vector<MNFace>& faces, int from, int to) {
  int zero = -1;
  for (int i = from; i < to; ++i) {
    if (zero < 0) zero = map.NewVert(UVVert(0.0f, 0.0f, 0.0f));
    MNMapFace mf(faces[i].deg);
    std::fill(mf.tv.begin(), mf.tv.end(), zero);
    map.f.push_back(std::move(mf));
    ++map.numf;
  }
}

}  // namespace

void MNMesh::operator+=(const MNMesh& from) {
  if (&from == this) { MNMesh copy(from); *this += copy; return; }
  int vo = numv, eo = nume, fo = numf;
  // An empty mesh takes the other's edges as they are.
  bool mineFilled = GetFlag(MN_MESH_FILLED_IN) || (numf == 0 && nume == 0);
  bool bothFilled = mineFilled && from.GetFlag(MN_MESH_FILLED_IN);
  v.insert(v.end(), from.v.begin(), from.v.end());
  for (const MNFace& src : from.f) {
    MNFace face = src;
    for (int& x : face.vtx) if (x >= 0) x += vo;
    for (int& x : face.edg) x = bothFilled && x >= 0 ? x + eo : -1;
    f.push_back(std::move(face));
  }
  if (bothFilled) {
    for (const MNEdge& src : from.e) {
      MNEdge ed = src;
      ed.v1 += vo; ed.v2 += vo;
      if (ed.f1 >= 0) ed.f1 += fo;
      if (ed.f2 >= 0) ed.f2 += fo;
      e.push_back(ed);
    }
    nume += from.nume;
    SetFlag(MN_MESH_FILLED_IN);
  } else {
    ClearFlag(MN_MESH_FILLED_IN);
  }
  numv += from.numv;
  numf += from.numf;
  if (from.MNum() > MNum()) SetMapNum(from.MNum());
  for (int mp = -NUM_HIDDENMAPS; mp < MNum(); ++mp) {
    MNMap* mine = M(mp);
    const MNMap* theirs = from.M(mp);
    bool theirsLive = theirs && !theirs->GetFlag(MN_DEAD);
    if (mine->GetFlag(MN_DEAD) && !theirsLive) continue;
    if (mine->GetFlag(MN_DEAD)) { mine->ClearAndFree(); mine->ClearFlag(MN_DEAD); }
    if (mine->numf > fo) mine->setNumFaces(fo);
    PadMapFaces(*mine, f, mine->numf, fo);
    if (!theirsLive) { PadMapFaces(*mine, f, fo, numf); continue; }
    int to = mine->numv;
    mine->v.insert(mine->v.end(), theirs->v.begin(), theirs->v.end());
    mine->numv += theirs->numv;
    for (int i = 0; i < from.numf; ++i) {
      MNMapFace mf = i < theirs->numf ? theirs->f[i] : MNMapFace(from.f[i].deg);
      for (int& t : mf.tv) t += to;
      mine->f.push_back(std::move(mf));
      ++mine->numf;
    }
  }
  DropVertAdjacency();
}

// --- maps ---

void MNMesh::SetMapNum(int mpnum) {
  mpnum = std::clamp(mpnum, 0, MAX_MESHMAPS);
  size_t old = maps_.size();
  maps_.resize(static_cast<size_t>(mpnum + NUM_HIDDENMAPS));
  for (size_t i = old; i < maps_.size(); ++i) maps_[i].SetFlag(MN_DEAD);
}

MNMap* MNMesh::M(int mp) {
  if (mp < -NUM_HIDDENMAPS || mp >= MNum()) return nullptr;
  return &maps_[static_cast<size_t>(mp + NUM_HIDDENMAPS)];
}

const MNMap* MNMesh::M(int mp) const {
  if (mp < -NUM_HIDDENMAPS || mp >= MNum()) return nullptr;
  return &maps_[static_cast<size_t>(mp + NUM_HIDDENMAPS)];
}

bool MNMesh::MapLive(int mp) const {
  const MNMap* map = M(mp);
  return map && !map->GetFlag(MN_DEAD);
}

void MNMesh::InitMap(int mp) {
  if (mp >= MNum()) SetMapNum(mp + 1);
  MNMap* map = M(mp);
  if (!map) return;
  map->ClearAndFree();
  map->ClearFlag(MN_DEAD);
  map->setNumVerts(numv);
  if (mp == 0) {
    std::fill(map->v.begin(), map->v.end(), UVVert(1.0f, 1.0f, 1.0f));
  } else {
    Box3 box = getBoundingBox();
    Point3 size = box.Width();
    for (int i = 0; i < numv; ++i) {
      Point3 rel = v[i].p - box.pmin;
      map->v[i] = UVVert(size.x > 0 ? rel.x / size.x : 0.0f, size.y > 0 ? rel.y / size.y : 0.0f,
                         size.z > 0 ? rel.z / size.z : 0.0f);
    }
  }
  map->setNumFaces(numf);
  for (int i = 0; i < numf; ++i) {
    map->f[i].SetSize(f[i].deg);
    for (int j = 0; j < f[i].deg; ++j) map->f[i].tv[j] = std::max(0, f[i].vtx[j]);
  }
}

void MNMesh::ClearMap(int mp) {
  MNMap* map = M(mp);
  if (!map) return;
  map->ClearAndFree();
  map->SetFlag(MN_DEAD);
}

void MNMesh::RebuildEdgesKeepingIndices(const std::vector<MNEdge>& oldEdges,
                                        const std::vector<std::pair<int, int>>& target) {
  const int nume0 = static_cast<int>(oldEdges.size());
  InvalidateTopoCache();
  FillInMesh();
  std::unordered_map<uint64_t, int> byEnds;
  byEnds.reserve(static_cast<size_t>(nume) * 2);
  for (int i = 0; i < nume; ++i) byEnds.emplace(EndsKey(e[i].v1, e[i].v2), i);
  std::vector<int> newIndex(static_cast<size_t>(nume), -1);
  std::vector<char> taken(static_cast<size_t>(nume), 0);
  std::vector<MNEdge> out(static_cast<size_t>(nume0));
  for (int i = 0; i < nume0; ++i) {
    out[i] = oldEdges[i];
    out[i].SetFlag(MN_DEAD);
    if (oldEdges[i].GetFlag(MN_DEAD) || i >= static_cast<int>(target.size())) continue;
    auto it = byEnds.find(EndsKey(target[i].first, target[i].second));
    if (it == byEnds.end() || taken[it->second]) continue;
    taken[it->second] = 1;
    out[i] = e[it->second];
    out[i].CopyFlags(oldEdges[i].ExportFlags());
    newIndex[it->second] = i;
  }
  for (int i = 0; i < nume; ++i) {
    if (taken[i]) continue;
    newIndex[i] = static_cast<int>(out.size());
    out.push_back(e[i]);
    out.back().ClearAllFlags();
  }
  for (MNFace& fc : f)
    for (int& x : fc.edg)
      if (x >= 0) x = newIndex[x];
  e = std::move(out);
  nume = static_cast<int>(e.size());
  DropVertAdjacency();
}
