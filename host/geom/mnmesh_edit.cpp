// Poly mesh editing: edge and vertex removal, face deletion, welding.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <unordered_map>

#include "mnmesh.h"

namespace {

bool ValidIndex(int i, int n) { return i >= 0 && i < n; }

// Splices the corner lists of two faces across the edge at corner ia of A and ib of B:
// A from its corner after the edge round to the edge's start, then B's corners strictly
// between the edge's ends.
MNCornerList SpliceCorners(const MNCornerList& a, int ia, const MNCornerList& b, int ib) {
  int da = static_cast<int>(a.size()), db = static_cast<int>(b.size());
  MNCornerList out;
  for (int k = 1; k <= da; ++k) out.push_back(a[(ia + k) % da]);
  for (int k = 2; k < db; ++k) out.push_back(b[(ib + k) % db]);
  return out;
}

MNCornerList SpliceEdges(const MNCornerList& a, int ia, const MNCornerList& b, int ib) {
  int da = static_cast<int>(a.size()), db = static_cast<int>(b.size());
  MNCornerList out;
  for (int k = 1; k < da; ++k) out.push_back(a[(ia + k) % da]);
  for (int k = 1; k < db; ++k) out.push_back(b[(ib + k) % db]);
  return out;
}

void EraseCorners(MNCornerList& list, std::vector<int> corners) {
  std::sort(corners.begin(), corners.end(), std::greater<int>());
  for (int c : corners)
    if (c >= 0 && c < static_cast<int>(list.size())) list.erase(list.begin() + c);
}

}  // namespace

namespace {

int FindRoot(std::vector<int>& parent, int x) {
  while (parent[x] != x) x = parent[x] = parent[parent[x]];
  return x;
}

}  // namespace

void* MNMesh::GetInterface(Interface_ID id) {
  if (id == IMNMESHUTILITIES8_INTERFACE_ID) return static_cast<IMNMeshUtilities8*>(this);
  if (id == IMNMESHUTILITIES10_INTERFACE_ID) return static_cast<IMNMeshUtilities10*>(this);
  return nullptr;
}

// Removes "spikes" left in a face after a merge: an edge walked out and straight back.
static void CleanSpikes(MNMesh& mesh, int ff, std::vector<std::vector<int>>& vfac,
                        std::vector<std::vector<int>>& vedg, bool adj) {
  bool again = true;
  while (again) {
    again = false;
    MNFace& face = mesh.f[ff];
    int d = face.deg;
    if (d < 3) break;
    for (int j = 0; j < d; ++j) {
      int ed = face.edg[j];
      if (ed < 0 || face.edg[(j + 1) % d] != ed) continue;
      int tip = face.vtx[(j + 1) % d];
      // Turn the spike's start to corner 0 so that dropping two corners keeps every edge
      // beside the corner it starts from.
      std::rotate(face.vtx.begin(), face.vtx.begin() + j, face.vtx.end());
      std::rotate(face.edg.begin(), face.edg.begin() + j, face.edg.end());
      EraseCorners(face.vtx, {1, 2});
      EraseCorners(face.edg, {0, 1});
      face.deg -= 2;
      for (int mp = -NUM_HIDDENMAPS; mp < mesh.MNum(); ++mp) {
        MNMap* map = mesh.M(mp);
        if (map->GetFlag(MN_DEAD) || ff >= map->numf || map->f[ff].deg != d) continue;
        MNCornerList& tv = map->f[ff].tv;
        std::rotate(tv.begin(), tv.begin() + j, tv.end());
        EraseCorners(tv, {1, 2});
        map->f[ff].deg = static_cast<int>(tv.size());
      }
      mesh.e[ed].SetFlag(MN_DEAD);
      int other = mesh.e[ed].OtherVert(tip);
      if (adj) {
        auto drop = [](std::vector<int>& l, int x) {
          auto it = std::find(l.begin(), l.end(), x);
          if (it != l.end()) l.erase(it);
        };
        drop(vedg[tip], ed);
        drop(vedg[other], ed);
        if (face.VertIndex(tip) < 0) drop(vfac[tip], ff);
        if (vedg[tip].empty() && vfac[tip].empty()) mesh.v[tip].SetFlag(MN_DEAD);
      }
      again = true;
      break;
    }
  }
  if (mesh.f[ff].deg < 3) mesh.f[ff].SetFlag(MN_DEAD);
}

bool MNMesh::RemoveEdge(int edge) {
  if (!ValidIndex(edge, nume) || e[edge].GetFlag(MN_DEAD)) return false;
  FillInMesh();
  EnsureVertAdjacency();
  MNEdge& ed = e[edge];
  int fa = ed.f1, fb = ed.f2;
  if (!ValidIndex(fa, numf) || !ValidIndex(fb, numf) || fa == fb) return false;
  MNFace &A = f[fa], &B = f[fb];
  int ia = A.EdgeIndex(edge), ib = B.EdgeIndex(edge);
  if (ia < 0 || ib < 0) return false;
  int u = A.vtx[ia], w = A.vtx[(ia + 1) % A.deg];
  if (B.vtx[ib] != w || B.vtx[(ib + 1) % B.deg] != u) return false;  // faces wound inconsistently

  for (int mp = -NUM_HIDDENMAPS; mp < MNum(); ++mp) {
    MNMap* map = M(mp);
    if (map->GetFlag(MN_DEAD) || fa >= map->numf || fb >= map->numf) continue;
    MNMapFace& ma = map->f[fa];
    ma.tv = SpliceCorners(ma.tv, ia, map->f[fb].tv, ib);
    ma.deg = static_cast<int>(ma.tv.size());
    map->f[fb].SetSize(0);
  }
  std::vector<int> nv = SpliceCorners(A.vtx, ia, B.vtx, ib);
  std::vector<int> ne = SpliceEdges(A.edg, ia, B.edg, ib);
  for (int x : B.edg)
    if (x != edge && ValidIndex(x, nume)) e[x].ReplaceFace(fb, fa);
  for (int x : B.vtx) {
    AdjRemove(vfac_[x], fb);
    AdjAdd(vfac_[x], fa);
  }
  A.vtx = std::move(nv);
  A.edg = std::move(ne);
  A.deg = static_cast<int>(A.vtx.size());
  B.SetDeg(0);
  B.SetFlag(MN_DEAD);
  ed.SetFlag(MN_DEAD);
  AdjRemove(vedg_[u], edge);
  AdjRemove(vedg_[w], edge);
  CleanSpikes(*this, fa, vfac_, vedg_, true);
  return true;
}

bool MNMesh::RemoveVertex(int vertex) {
  if (!ValidIndex(vertex, numv) || v[vertex].GetFlag(MN_DEAD)) return false;
  FillInMesh();
  EnsureVertAdjacency();
  if (vedg_[vertex].size() >= 3) {
    // Merge the faces around the vertex by removing its inner edges.
    bool removed = true;
    while (removed && !v[vertex].GetFlag(MN_DEAD)) {
      removed = false;
      std::vector<int> around = vedg_[vertex];
      for (int ee : around) {
        if (e[ee].GetFlag(MN_DEAD) || e[ee].f2 < 0 || e[ee].f1 == e[ee].f2) continue;
        if (RemoveEdge(ee)) { removed = true; break; }
      }
    }
    if (v[vertex].GetFlag(MN_DEAD)) return true;
  }
  std::vector<int> edges = vedg_[vertex];
  std::vector<int> faces = vfac_[vertex];
  if (edges.empty()) {
    if (!faces.empty()) return false;
    v[vertex].SetFlag(MN_DEAD);
    return true;
  }
  if (edges.size() == 1) {
    for (int ff : faces) CleanSpikes(*this, ff, vfac_, vedg_, true);
    if (!vedg_[vertex].empty()) return false;
    v[vertex].SetFlag(MN_DEAD);
    return true;
  }
  if (edges.size() != 2) return false;
  // Two edges: the faces lose the corner and the edges become one.
  int keep = std::min(edges[0], edges[1]), drop = std::max(edges[0], edges[1]);
  for (int ff : faces) {
    const MNFace& face = f[ff];
    int j = face.VertIndex(vertex);
    int prev = face.edg[(j + face.deg - 1) % face.deg], next = face.edg[j];
    bool bothEdges = (prev == keep && next == drop) || (prev == drop && next == keep);
    if (!bothEdges || face.deg <= 3) return false;
  }
  for (int ff : faces) {
    MNFace& face = f[ff];
    int j = face.VertIndex(vertex);
    int pj = (j + face.deg - 1) % face.deg;
    face.edg[pj] = keep;
    EraseCorners(face.edg, {j});
    EraseCorners(face.vtx, {j});
    face.deg -= 1;
    for (int mp = -NUM_HIDDENMAPS; mp < MNum(); ++mp) {
      MNMap* map = M(mp);
      if (map->GetFlag(MN_DEAD) || ff >= map->numf) continue;
      EraseCorners(map->f[ff].tv, {j});
      map->f[ff].deg = static_cast<int>(map->f[ff].tv.size());
    }
  }
  int a = e[keep].OtherVert(vertex), b = e[drop].OtherVert(vertex);
  MNEdge& k = e[keep];
  // Orient the joined edge along its first face's winding.
  const MNFace& f1 = f[k.f1];
  int c = f1.EdgeIndex(keep);
  k.v1 = f1.vtx[c];
  k.v2 = f1.vtx[(c + 1) % f1.deg];
  (void)a;
  e[drop].SetFlag(MN_DEAD);
  AdjRemove(vedg_[b], drop);
  AdjAdd(vedg_[b], keep);
  vedg_[vertex].clear();
  vfac_[vertex].clear();
  v[vertex].SetFlag(MN_DEAD);
  return true;
}

void MNMesh::DeleteFlaggedFaces(DWORD deathflags, DWORD) {
  std::vector<char> used(static_cast<size_t>(numv), 0);
  for (MNFace& face : f) {
    if (face.GetFlag(MN_DEAD)) continue;
    if (face.ExportFlags() & deathflags) { face.SetFlag(MN_DEAD); continue; }
    for (int x : face.vtx)
      if (ValidIndex(x, numv)) used[x] = 1;
  }
  auto live = [&](int ff) { return ValidIndex(ff, numf) && !f[ff].GetFlag(MN_DEAD); };
  for (MNEdge& ed : e) {
    if (ed.GetFlag(MN_DEAD)) continue;
    if (!live(ed.f1)) ed.f1 = -1;
    if (!live(ed.f2)) ed.f2 = -1;
    if (ed.f1 < 0 && ed.f2 >= 0) ed.Invert();
    if (ed.f1 < 0) ed.SetFlag(MN_DEAD);
  }
  for (int i = 0; i < numv; ++i)
    if (!used[i]) v[i].SetFlag(MN_DEAD);
  DropVertAdjacency();
}

// Joins vertex b into a at their midpoint; faces lose the corner they shared along an a-b
// edge and die below three corners.
bool MNMesh::WeldVerts(int a, int b) {
  if (a == b || !ValidIndex(a, numv) || !ValidIndex(b, numv)) return false;
  if (v[a].GetFlag(MN_DEAD) || v[b].GetFlag(MN_DEAD)) return false;
  std::vector<int> parent(static_cast<size_t>(numv));
  std::iota(parent.begin(), parent.end(), 0);
  parent[b] = a;
  MergeVertexGroups(parent);
  return true;
}

// Unites candidate vertices closer than thresh, hashing them into cells of that size so only
// neighbouring cells are compared. Returns whether any two were united.
static bool UniteNearVertices(const MNMesh& m, const std::vector<char>& candidate, float thresh,
                              std::vector<int>& parent) {
  const float cell = std::max(thresh, 1e-6f);
  auto cellKey = [](int64_t x, int64_t y, int64_t z) {
    return uint64_t(x * 73856093) ^ uint64_t(y * 19349663) ^ uint64_t(z * 83492791);
  };
  std::unordered_multimap<uint64_t, int> grid;
  bool any = false;
  for (int i = 0; i < m.numv; ++i) {
    if (!candidate[i] || m.v[i].GetFlag(MN_DEAD)) continue;
    const Point3& p = m.v[i].p;
    int64_t cx = int64_t(std::floor(p.x / cell)), cy = int64_t(std::floor(p.y / cell)), cz = int64_t(std::floor(p.z / cell));
    for (int64_t dx = -1; dx <= 1; ++dx)
      for (int64_t dy = -1; dy <= 1; ++dy)
        for (int64_t dz = -1; dz <= 1; ++dz) {
          auto range = grid.equal_range(cellKey(cx + dx, cy + dy, cz + dz));
          for (auto it = range.first; it != range.second; ++it) {
            if (Length(m.v[it->second].p - p) > thresh) continue;
            int a = FindRoot(parent, it->second), b = FindRoot(parent, i);
            if (a != b) { parent[b] = a; any = true; }
          }
        }
    grid.emplace(cellKey(cx, cy, cz), i);
  }
  return any;
}

// Each group of united vertices becomes its root, at the group's mean. Faces lose the corners
// that fold onto their neighbour and die below three. A filled-in mesh keeps its edges: a
// folded corner takes the collapsed edge that led to it, dying faces leave their edges, and
// the two open edges a dead sliver leaves between the same vertices become one again (their
// flags joined). Anything this does not mend (folds into non-manifold fans) fails the edge
// check and the edges are rebuilt.
void MNMesh::MergeVertexGroups(std::vector<int>& parent) {
  const bool filled = GetFlag(MN_MESH_FILLED_IN);
  std::vector<Point3> sum(static_cast<size_t>(numv), Point3(0.0f, 0.0f, 0.0f));
  std::vector<int> count(static_cast<size_t>(numv), 0);
  for (int i = 0; i < numv; ++i) {
    int r = FindRoot(parent, i);
    sum[r] += v[i].p;
    ++count[r];
  }
  for (int i = 0; i < numv; ++i) {
    int r = FindRoot(parent, i);
    if (r != i) v[i].SetFlag(MN_DEAD);
    else if (count[i] > 1) v[i].p = sum[i] / float(count[i]);
  }
  std::vector<int> dying;
  for (int ff = 0; ff < numf; ++ff) {
    MNFace& face = f[ff];
    if (face.GetFlag(MN_DEAD)) continue;
    for (int& x : face.vtx) x = FindRoot(parent, x);
    // Corner j folds onto corner j + 1: both go with the edge between them (edg[j]), so
    // every remaining edg[j] still leads from vtx[j] to the next corner, wrapping included.
    std::vector<int> repeat;
    for (int j = 0; j < face.deg; ++j)
      if (face.vtx[j] == face.vtx[(j + 1) % face.deg]) repeat.push_back(j);
    if (repeat.empty()) continue;
    if (face.edg.size() == face.vtx.size()) EraseCorners(face.edg, repeat);
    EraseCorners(face.vtx, repeat);
    face.deg = static_cast<int>(face.vtx.size());
    for (int mp = -NUM_HIDDENMAPS; mp < MNum(); ++mp) {
      MNMap* map = M(mp);
      if (map->GetFlag(MN_DEAD) || ff >= map->numf) continue;
      EraseCorners(map->f[ff].tv, repeat);
      map->f[ff].deg = static_cast<int>(map->f[ff].tv.size());
    }
    if (face.deg < 3) {
      face.SetFlag(MN_DEAD);
      dying.push_back(ff);
    }
  }
  for (MNEdge& ed : e) {
    ed.v1 = FindRoot(parent, ed.v1);
    ed.v2 = FindRoot(parent, ed.v2);
    if (ed.v1 == ed.v2) ed.SetFlag(MN_DEAD);
  }
  if (filled) {
    ReleaseEdgesOf(dying);
    JoinOpenTwins();
  }
  InvalidateTopoCache();
  FillInMesh();
}

// Dead faces no longer hold their edges; an edge left with no face dies.
void MNMesh::ReleaseEdgesOf(const std::vector<int>& deadFaces) {
  for (int ff : deadFaces) {
    for (int x : f[ff].edg) {
      if (!ValidIndex(x, nume)) continue;
      MNEdge& ed = e[x];
      ed.ReplaceFace(ff, -1);
      if (ed.f1 < 0 && ed.f2 >= 0) ed.Invert();
      if (ed.f1 < 0) ed.SetFlag(MN_DEAD);
    }
  }
}

// Two open edges running opposite ways between the same two vertices become one edge
// between their faces.
void MNMesh::JoinOpenTwins() {
  std::vector<std::pair<uint64_t, int>> open;
  for (int x = 0; x < nume; ++x) {
    const MNEdge& ed = e[x];
    if (ed.GetFlag(MN_DEAD) || ed.f2 >= 0) continue;
    uint64_t key = (uint64_t(uint32_t(std::min(ed.v1, ed.v2))) << 32) | uint32_t(std::max(ed.v1, ed.v2));
    open.emplace_back(key, x);
  }
  std::sort(open.begin(), open.end());
  for (size_t k = 0, next = 0; k < open.size(); k = next) {
    next = k + 1;
    while (next < open.size() && open[next].first == open[k].first) ++next;
    if (next - k != 2) continue;  // alone, or three and more: a rebuild decides
    MNEdge &keep = e[open[k].second], &drop = e[open[k + 1].second];
    if (keep.v1 != drop.v2 || keep.v2 != drop.v1 || keep.f1 == drop.f1) continue;
    keep.f2 = drop.f1;
    keep.SetFlag(drop.ExportFlags());
    f[drop.f1].ReplaceEdge(open[k + 1].second, open[k].second);
    drop.SetFlag(MN_DEAD);
  }
}

bool MNMesh::WeldBorderVerts(float thresh, DWORD flag) {
  if (!(thresh >= 0.0f)) return false;
  FillInMesh();
  std::vector<char> candidate(static_cast<size_t>(numv), 0);
  for (const MNEdge& ed : e) {
    if (ed.GetFlag(MN_DEAD) || ed.f2 >= 0) continue;
    candidate[ed.v1] = candidate[ed.v2] = 1;
  }
  for (int i = 0; i < numv; ++i) candidate[i] = candidate[i] && v[i].GetFlag(flag);
  std::vector<int> parent(static_cast<size_t>(numv));
  std::iota(parent.begin(), parent.end(), 0);
  if (!UniteNearVertices(*this, candidate, thresh, parent)) return false;
  MergeVertexGroups(parent);
  return true;
}

bool MNMesh::WeldVertsByThreshold(float thresh, DWORD flag) {
  if (!(thresh >= 0.0f)) return false;
  FillInMesh();
  std::vector<char> candidate(static_cast<size_t>(numv), 0);
  for (int i = 0; i < numv; ++i) candidate[i] = v[i].GetFlag(flag);
  std::vector<int> parent(static_cast<size_t>(numv));
  std::iota(parent.begin(), parent.end(), 0);
  if (!UniteNearVertices(*this, candidate, thresh, parent)) return false;
  MergeVertexGroups(parent);
  return true;
}

bool MNMeshUtilities::CollapseEdges(DWORD edgeFlag) {
  if (!mesh_) return false;
  MNMesh& m = *mesh_;
  m.FillInMesh();
  std::vector<int> parent(static_cast<size_t>(m.numv));
  std::iota(parent.begin(), parent.end(), 0);
  bool any = false;
  for (const MNEdge& ed : m.e) {
    if (ed.GetFlag(MN_DEAD) || !ed.GetFlag(edgeFlag)) continue;
    int a = FindRoot(parent, ed.v1), b = FindRoot(parent, ed.v2);
    if (a == b) continue;
    parent[std::max(a, b)] = std::min(a, b);  // the lower index survives
    any = true;
  }
  if (any) m.MergeVertexGroups(parent);
  return any;
}
