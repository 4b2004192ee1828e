// Edge chamfer with segments and edge extrusion: both split the mesh open along the flagged
// edges and fill each opening with a strip of rows. A chamfer's strip lies flat until the
// caller moves the vertices by the reported deltas; an edge extrusion is a two-row strip
// whose middle row is the ridge.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "MNChamferData10.h"
#include "mnmesh.h"

namespace {

uint64_t PairKey(int a, int b) { return (uint64_t(uint32_t(a)) << 32) | uint32_t(b); }

// The faces around a vertex in rotation order: face i leaves the vertex along out[i], which
// leads into face i + 1. An open fan starts after a border edge and ends at one.
struct Fan {
  std::vector<int> faces, corners, in, out;
  bool closed = false;
  std::vector<int> sector;         // per fan face
  std::vector<int> copyOfSector;   // vertex standing for each sector
  int flaggedCount = 0;
  int endFlagged = -1;             // fan index i of the single flagged edge of a closed fan
  int vA = -1, vB = -1;            // the copies beside that edge
};

class EdgeSplitter {
 public:
  EdgeSplitter(MNMesh& m, DWORD flag, int segments, int keepRow, bool open, bool ridge)
      : m_(m), flag_(flag), n_(std::max(1, segments)), keepRow_(std::clamp(keepRow, 0, std::max(1, segments))),
        open_(open), ridge_(ridge) {}

  bool Run(MNChamferData* mcd, Tab<Point3>* upDir);

 private:
  bool IsSplitEdge(int ee) const { return ee >= 0 && split_[ee]; }
  bool BuildFan(int v, Fan& fan);
  void AssignCopies(int v, Fan& fan);
  int CopyForFace(int v, int face) const;
  int EdgeEnd(int v, int ee) const;
  std::vector<int> Rows(int v, int ee);  // row vertices 0..n at end v of split edge ee
  void AddStrip(int ee);
  void AddCaps(int v, Fan& fan);
  void SetDirections(MNChamferData* mcd, Tab<Point3>* upDir);
  // The steps of Run, in order.
  bool MarkSplitEdges();
  void PlanCopies();
  void MoveFacesToCopies();
  void RewriteChangedFaces();
  void AddStripFaces();
  Point3 Along(int v, int ee) const {
    return Normalize(m_.v[m_.e[ee].OtherVert(v)].p - m_.v[v].p);
  }

  MNMesh& m_;
  DWORD flag_;
  int n_, keepRow_;
  bool open_, ridge_;
  std::vector<char> split_;
  std::unordered_map<int, Fan> fans_;
  std::unordered_map<uint64_t, std::vector<int>> intermediates_;
  // Per face, each corner's replacement run of vertices (only faces that change).
  std::unordered_map<int, std::vector<std::vector<int>>> runs_;
  std::vector<std::pair<int, int>> newFaces_;  // (first corner run entry, face it copies)
  struct Row { int v, fromA, fromB, r; };       // intermediate row vertex and its two ends
  std::vector<Row> rows_;
  std::vector<std::vector<int>> stripCorners_;
  std::vector<int> stripSource_;
  std::vector<std::pair<int, int>> keepTarget_;  // per original edge: its end vertices after
  std::vector<int> order_;                        // split vertices, ascending
  std::vector<MNEdge> oldEdges_;                  // the edges before the split
};

bool EdgeSplitter::BuildFan(int v, Fan& fan) {
  const std::vector<int>& around = m_.VertFaces(v);
  if (around.empty()) return false;
  auto cornerOf = [&](int ff) { return m_.f[ff].VertIndex(v); };
  auto inEdge = [&](int ff, int j) { const MNFace& fc = m_.f[ff]; return fc.edg[(j + fc.deg - 1) % fc.deg]; };
  int start = around[0];
  for (int ff : around) {
    int ein = inEdge(ff, cornerOf(ff));
    if (ein >= 0 && m_.e[ein].f2 < 0) { start = ff; break; }
  }
  int cur = start;
  while (true) {
    int j = cornerOf(cur);
    if (j < 0) return false;
    fan.faces.push_back(cur);
    fan.corners.push_back(j);
    int eo = m_.f[cur].edg[j];
    fan.out.push_back(eo);
    fan.in.push_back(inEdge(cur, j));
    if (eo < 0) return false;
    int next = m_.e[eo].OtherFace(cur);
    if (next < 0) break;
    if (next == start) { fan.closed = true; break; }
    if (static_cast<int>(fan.faces.size()) > static_cast<int>(around.size())) return false;
    cur = next;
  }
  return static_cast<int>(fan.faces.size()) == static_cast<int>(around.size());
}

void EdgeSplitter::AssignCopies(int v, Fan& fan) {
  const int k = static_cast<int>(fan.faces.size());
  fan.sector.assign(static_cast<size_t>(k), 0);
  for (int i = 0; i < k; ++i)
    if (IsSplitEdge(fan.out[i]) && (fan.closed || i + 1 < k)) ++fan.flaggedCount;
  if (fan.closed && fan.flaggedCount == 1 && k >= 3) {
    // A strip ends inside the surface: the two faces beside the edge get their own copies
    // and the rest of the fan keeps the vertex.
    for (int i = 0; i < k; ++i)
      if (IsSplitEdge(fan.out[i])) fan.endFlagged = i;
    int a = fan.endFlagged, b = (a + 1) % k;
    fan.vA = m_.NewVert(m_.v[v].p, v);
    fan.vB = m_.NewVert(m_.v[v].p, v);
    fan.sector[a] = 1;
    fan.sector[b] = 2;
    fan.copyOfSector = {k == 3 ? -1 : v, fan.vA, fan.vB};
    return;
  }
  if (fan.flaggedCount == 0 || (fan.closed && fan.flaggedCount == 1)) {
    fan.copyOfSector = {v};
    return;
  }
  // Sectors between split edges; a closed fan's last sector wraps into the first.
  int first = 0;
  if (fan.closed)
    while (!IsSplitEdge(fan.out[(first + k - 1) % k])) ++first;
  int s = 0;
  for (int step = 0; step < k; ++step) {
    int i = (first + step) % k;
    fan.sector[i] = s;
    if (IsSplitEdge(fan.out[i]) && (fan.closed || i + 1 < k) && step + 1 < k) ++s;
  }
  fan.copyOfSector.assign(static_cast<size_t>(s + 1), v);
  for (int i = 1; i <= s; ++i) fan.copyOfSector[i] = m_.NewVert(m_.v[v].p, v);
}

int EdgeSplitter::CopyForFace(int v, int face) const {
  auto it = fans_.find(v);
  if (it == fans_.end()) return v;
  const Fan& fan = it->second;
  for (size_t i = 0; i < fan.faces.size(); ++i)
    if (fan.faces[i] == face) {
      int c = fan.copyOfSector[fan.sector[i]];
      return c < 0 ? v : c;
    }
  return v;
}

// Where an unsplit edge ends at v after the split: with the copy of the faces beside it.
int EdgeSplitter::EdgeEnd(int v, int ee) const {
  auto it = fans_.find(v);
  if (it == fans_.end()) return v;
  const Fan& fan = it->second;
  if (fan.endFlagged >= 0) {
    const int k = static_cast<int>(fan.faces.size());
    if (ee == fan.out[(fan.endFlagged + 1) % k]) return fan.vB;
    if (ee == fan.out[(fan.endFlagged + k - 1) % k]) return fan.vA;
    return v;
  }
  return CopyForFace(v, m_.e[ee].f1);
}

std::vector<int> EdgeSplitter::Rows(int v, int ee) {
  const MNEdge& ed = m_.e[ee];
  int ca = CopyForFace(v, ed.f1), cb = CopyForFace(v, ed.f2);
  std::vector<int> rows(static_cast<size_t>(n_ + 1), ca);
  rows[n_] = cb;
  if (ca == cb) return rows;
  // Rows between the same two copies are shared: a strip running on through a vertex keeps
  // one set of rows there.
  bool flip = ca > cb;
  auto [it, added] = intermediates_.try_emplace(PairKey(std::min(ca, cb), std::max(ca, cb)));
  if (added) {
    it->second.assign(static_cast<size_t>(n_ + 1), -1);
    for (int r = 1; r < n_; ++r) {
      it->second[r] = m_.NewVert(m_.v[v].p, v);
      rows_.push_back({it->second[r], std::min(ca, cb), std::max(ca, cb), r});
    }
  }
  for (int r = 1; r < n_; ++r) rows[r] = it->second[flip ? n_ - r : r];
  return rows;
}

void EdgeSplitter::AddStrip(int ee) {
  const MNEdge ed = m_.e[ee];
  std::vector<int> ra = Rows(ed.v1, ee), rb = Rows(ed.v2, ee);
  keepTarget_[ee] = {ra[keepRow_], rb[keepRow_]};
  if (open_) return;
  for (int r = 0; r < n_; ++r) {
    int quad[4] = {rb[r], ra[r], ra[r + 1], rb[r + 1]};
    std::vector<int> corners;
    for (int q : quad)
      if (corners.empty() || (corners.back() != q && corners.front() != q)) corners.push_back(q);
    if (corners.size() < 3) continue;
    stripCorners_.push_back(std::move(corners));
    stripSource_.push_back(2 * r < n_ ? ed.f1 : ed.f2);
  }
}

// Closes the opening left where three or more split edges meet, and rebuilds the faces at
// the inner end of a strip.
void EdgeSplitter::AddCaps(int v, Fan& fan) {
  const int k = static_cast<int>(fan.faces.size());
  auto reversedRows = [&](int i) {
    std::vector<int> rows = Rows(v, fan.out[i]);
    if (m_.e[fan.out[i]].f1 != fan.faces[i]) std::reverse(rows.begin(), rows.end());
    std::reverse(rows.begin(), rows.end());
    return rows;
  };
  auto runsOf = [&](int face) -> std::vector<std::vector<int>>& {
    auto [it, added] = runs_.try_emplace(face);
    if (added) for (int x : m_.f[face].vtx) it->second.push_back({x});
    return it->second;
  };
  if (fan.endFlagged >= 0) {
    std::vector<int> back = reversedRows(fan.endFlagged);  // vB ... vA
    int c1 = fan.faces[(fan.endFlagged + 2) % k], cm = fan.faces[(fan.endFlagged + k - 1) % k];
    if (c1 == cm) {
      runsOf(c1)[fan.corners[(fan.endFlagged + 2) % k]] = back;
      m_.v[v].SetFlag(MN_DEAD);
      return;
    }
    runsOf(c1)[fan.corners[(fan.endFlagged + 2) % k]] = {fan.vB, v};
    runsOf(cm)[fan.corners[(fan.endFlagged + k - 1) % k]] = {v, fan.vA};
    if (open_) return;
    std::vector<int> cap{v};
    cap.insert(cap.end(), back.begin(), back.end());
    stripCorners_.push_back(cap);
    stripSource_.push_back(fan.faces[fan.endFlagged]);
    return;
  }
  if (!fan.closed || fan.flaggedCount < 3 || open_) return;
  std::vector<int> cap;
  for (int step = 0; step < k; ++step) {
    int i = (k - 1 - step + k) % k;  // reverse rotation order
    if (!IsSplitEdge(fan.out[i])) continue;
    for (int x : reversedRows(i))
      if (cap.empty() || (cap.back() != x && cap.front() != x)) cap.push_back(x);
  }
  if (cap.size() >= 3) {
    stripCorners_.push_back(cap);
    stripSource_.push_back(fan.faces[0]);
  }
}

void EdgeSplitter::SetDirections(MNChamferData* mcd, Tab<Point3>* upDir) {
  const int nv = m_.numv;
  std::vector<Point3> dir(static_cast<size_t>(nv), Point3(0.0f, 0.0f, 0.0f));
  std::vector<float> limit(static_cast<size_t>(nv), 0.0f);
  auto setRail = [&](int copy, int v, const std::vector<int>& rails) {
    Point3 d(0.0f, 0.0f, 0.0f);
    float shortest = 0.0f;
    for (int ee : rails) {
      d += Along(v, ee);
      float len = Length(m_.v[m_.e[ee].OtherVert(v)].p - m_.v[v].p);
      shortest = shortest == 0.0f ? len : std::min(shortest, len);
    }
    dir[copy] = Normalize(d);
    limit[copy] = shortest;
  };
  for (auto& [v, fan] : fans_) {
    const int k = static_cast<int>(fan.faces.size());
    if (fan.endFlagged >= 0) {
      setRail(fan.vA, v, {fan.out[(fan.endFlagged + k - 1) % k]});
      setRail(fan.vB, v, {fan.out[(fan.endFlagged + 1) % k]});
      continue;
    }
    for (size_t s = 0; s < fan.copyOfSector.size() && fan.copyOfSector.size() > 1; ++s) {
      std::vector<int> rails, bounds;
      for (int i = 0; i < k; ++i) {
        if (fan.sector[i] != static_cast<int>(s)) continue;
        for (int ee : {fan.in[i], fan.out[i]}) {
          if (ee < 0) continue;
          auto& list = IsSplitEdge(ee) ? bounds : rails;
          if (std::find(list.begin(), list.end(), ee) == list.end()) list.push_back(ee);
        }
      }
      int copy = fan.copyOfSector[s];
      if (!rails.empty()) {
        setRail(copy, v, rails);
      } else if (bounds.size() == 2) {
        // A corner between two split edges moves off both by the amount.
        Point3 d1 = Along(v, bounds[0]), d2 = Along(v, bounds[1]);
        float s2 = Length(d1 ^ d2);
        dir[copy] = (d1 + d2) / std::max(s2, 0.1f);
      }
    }
  }
  for (const Row& row : rows_) {
    float t = float(row.r) / float(n_);
    // Rows follow a rounded profile between the two sides (a quadratic Bezier through the
    // old edge), so more segments make a smoother chamfer.
    dir[row.v] = ridge_ ? Point3(0.0f, 0.0f, 0.0f)
                        : dir[row.fromA] * ((1 - t) * (1 - t)) + dir[row.fromB] * (t * t);
    float la = limit[row.fromA], lb = limit[row.fromB];
    limit[row.v] = la > 0 && lb > 0 ? std::min(la, lb) : std::max(la, lb);
  }
  if (ridge_)
    for (auto& [v, fan] : fans_)
      for (int c : fan.copyOfSector)
        if (c >= 0) dir[c] *= 0.5f;  // the width is the whole opening, half on each side
  if (mcd) {
    mcd->setNumVerts(nv, true);
    for (int i = 0; i < nv; ++i) { mcd->vdir[i] = dir[i]; mcd->vmax[i] = limit[i]; }
    for (int mp = -NUM_HIDDENMAPS; mp < m_.MNum(); ++mp) {
      if (!m_.MapLive(mp)) continue;
      Tab<UVVert>& md = mcd->MDir(mp);
      md.SetCount(m_.M(mp)->numv);
      for (UVVert& d : md) d = UVVert(0.0f, 0.0f, 0.0f);
    }
  }
  if (upDir) {
    upDir->SetCount(nv);
    for (int i = 0; i < nv; ++i) (*upDir)[i] = Point3(0.0f, 0.0f, 0.0f);
    for (int ee = 0; ee < static_cast<int>(split_.size()); ++ee) {
      if (!split_[ee]) continue;
      const MNEdge& ed = m_.e[ee];
      Point3 n = m_.GetFaceNormal(ed.f1, true) + m_.GetFaceNormal(ed.f2, true);
      auto [ra, rb] = keepTarget_[ee];
      for (int x : {ra, rb}) (*upDir)[x] += n;
    }
    for (Point3& d : *upDir) d.Normalize();
  }
}

// Split flags of the flagged edges; vertices whose faces do not form one fan are left
// alone, with their split edges. False when nothing is left to split.
bool EdgeSplitter::MarkSplitEdges() {
  const int nume0 = m_.nume;
  split_.assign(static_cast<size_t>(nume0), 0);
  for (int i = 0; i < nume0; ++i) {
    const MNEdge& ed = m_.e[i];
    split_[i] = !ed.GetFlag(MN_DEAD) && ed.GetFlag(flag_) && ed.f1 >= 0 && ed.f2 >= 0 && ed.f1 != ed.f2;
  }
  for (int i = 0; i < nume0; ++i) {
    if (!split_[i]) continue;
    for (int v : {m_.e[i].v1, m_.e[i].v2}) {
      if (fans_.count(v)) continue;
      Fan fan;
      if (!BuildFan(v, fan)) fan.faces.clear();
      fans_.emplace(v, std::move(fan));
    }
  }
  for (int i = 0; i < nume0; ++i)
    if (split_[i] && (fans_[m_.e[i].v1].faces.empty() || fans_[m_.e[i].v2].faces.empty())) split_[i] = 0;
  for (auto it = fans_.begin(); it != fans_.end();)
    it = it->second.faces.empty() ? fans_.erase(it) : std::next(it);
  return std::any_of(split_.begin(), split_.end(), [](char c) { return c != 0; });
}

// New vertices for every sector of every fan, and where each kept edge's ends go.
void EdgeSplitter::PlanCopies() {
  for (auto& [v, fan] : fans_) order_.push_back(v);
  std::sort(order_.begin(), order_.end());  // new vertices in a stable order
  for (int v : order_) AssignCopies(v, fans_[v]);
  oldEdges_ = m_.e;
  keepTarget_.assign(oldEdges_.size(), {-1, -1});
  for (size_t i = 0; i < oldEdges_.size(); ++i) {
    if (oldEdges_[i].GetFlag(MN_DEAD) || split_[i]) continue;
    const int ee = static_cast<int>(i);
    keepTarget_[i] = {EdgeEnd(oldEdges_[i].v1, ee), EdgeEnd(oldEdges_[i].v2, ee)};
  }
}

// Faces at split vertices take their sector's copy in place of the vertex.
void EdgeSplitter::MoveFacesToCopies() {
  for (int v : order_) {
    Fan& fan = fans_[v];
    for (size_t i = 0; i < fan.faces.size(); ++i) {
      int c = fan.copyOfSector[fan.sector[i]];
      if (c < 0 || c == v) continue;
      auto [it, added] = runs_.try_emplace(fan.faces[i]);
      if (added) for (int x : m_.f[fan.faces[i]].vtx) it->second.push_back({x});
      it->second[fan.corners[i]] = {c};
    }
  }
}

// Each changed face gets its corners' runs; its map faces repeat the old corner's map
// vertex for every corner a run added.
void EdgeSplitter::RewriteChangedFaces() {
  for (auto& [face, runs] : runs_) {
    MNFace& fc = m_.f[face];
    std::vector<int> vtx;
    std::vector<int> from;  // old corner of each new corner, for the maps
    for (size_t j = 0; j < runs.size(); ++j)
      for (int x : runs[j]) { vtx.push_back(x); from.push_back(static_cast<int>(j)); }
    for (int mp = -NUM_HIDDENMAPS; mp < m_.MNum(); ++mp) {
      MNMap* map = m_.M(mp);
      if (map->GetFlag(MN_DEAD) || face >= map->numf) continue;
      MNMapFace& mf = map->f[face];
      std::vector<int> tv;
      for (int j : from) tv.push_back(j < mf.deg ? mf.tv[j] : 0);
      mf.tv = tv;
      mf.deg = static_cast<int>(tv.size());
    }
    fc.vtx = vtx;
    fc.deg = static_cast<int>(vtx.size());
    fc.edg.assign(vtx.size(), -1);
  }
}

// The strip faces between the copies, with their source face's material and smoothing.
void EdgeSplitter::AddStripFaces() {
  for (size_t s = 0; s < stripCorners_.size(); ++s) {
    const std::vector<int>& corners = stripCorners_[s];
    int src = stripSource_[s];
    int nf = m_.NewFace(-1, static_cast<int>(corners.size()), corners.data());
    m_.f[nf].material = m_.f[src].material;
    m_.f[nf].smGroup = m_.f[src].smGroup;
    for (int mp = -NUM_HIDDENMAPS; mp < m_.MNum(); ++mp) {
      MNMap* map = m_.M(mp);
      if (map->GetFlag(MN_DEAD) || src >= map->numf) continue;
      // Strip corners reuse the source face's first map vertex: valid, if not stretched.
      int tv = map->f[src].deg > 0 ? map->f[src].tv[0] : 0;
      std::fill(map->f[nf].tv.begin(), map->f[nf].tv.end(), tv);
    }
  }
}

bool EdgeSplitter::Run(MNChamferData* mcd, Tab<Point3>* upDir) {
  m_.FillInMesh();
  if (!MarkSplitEdges()) return false;
  PlanCopies();
  for (size_t i = 0; i < split_.size(); ++i)
    if (split_[i]) AddStrip(static_cast<int>(i));
  for (int v : order_) AddCaps(v, fans_[v]);
  MoveFacesToCopies();
  RewriteChangedFaces();
  AddStripFaces();
  SetDirections(mcd, upDir);  // reads the old edges, so before they are rebuilt
  m_.RebuildEdgesKeepingIndices(oldEdges_, keepTarget_);
  return true;
}

}  // namespace

bool MNMesh::SplitFlaggedEdges(DWORD edgeFlag, MNChamferData* mcd, int segments, int keepRow, bool open,
                               Tab<Point3>* upDir) {
  bool ridge = upDir != nullptr;
  return EdgeSplitter(*this, edgeFlag, segments, keepRow, open, ridge).Run(mcd, upDir);
}

bool MNMesh::ChamferEdges(DWORD edgeFlag, MNChamferData* mcd, bool open, int segments) {
  return SplitFlaggedEdges(edgeFlag, mcd, segments, 0, open, nullptr);
}

bool MNMesh::ChamferEdges(DWORD edgeFlag, MNChamferData10& mcd, bool open, int segments) {
  return SplitFlaggedEdges(edgeFlag, &mcd.GetMNChamferData(), segments, 0, open, nullptr);
}

bool MNMesh::ExtrudeEdges(DWORD edgeFlag, MNChamferData* mcd, Tab<Point3>& upDir) {
  return SplitFlaggedEdges(edgeFlag, mcd, 2, 1, false, &upDir);
}
