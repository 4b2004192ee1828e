// Cutting a poly mesh with a plane.
#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "mnmesh.h"

namespace {

uint64_t PairKey(int a, int b) { return (uint64_t(uint32_t(a)) << 32) | uint32_t(b); }

int SignOf(float d, float thresh) { return d > thresh ? 1 : (d < -thresh ? -1 : 0); }

// Which side of the plane a face lies on once cut: 1, -1, or 0 for a face in the plane or one
// that still straddles it.
int FaceSide(const MNFace& fc, const std::vector<signed char>& side) {
  bool plus = false, minus = false;
  for (int x : fc.vtx) {
    plus |= side[x] > 0;
    minus |= side[x] < 0;
  }
  return plus == minus ? 0 : (plus ? 1 : -1);
}

class Slicer {
 public:
  Slicer(MNMesh& m, Point3 n, float offset, float thresh, bool flaggedOnly, DWORD faceFlags)
      : m_(m), n_(n), offset_(offset), thresh_(std::max(0.0f, thresh)), flaggedOnly_(flaggedOnly), faceFlags_(faceFlags) {}

  void Run(bool split, bool remove) {
    m_.FillInMesh();
    numf0_ = m_.numf;
    const std::vector<MNEdge> oldEdges = m_.e;
    cuts_.assign(static_cast<size_t>(numf0_), 0);
    for (int ff = 0; ff < numf0_; ++ff)
      cuts_[ff] = !m_.f[ff].GetFlag(MN_DEAD) && (!flaggedOnly_ || m_.f[ff].GetFlag(faceFlags_));
    side_.resize(static_cast<size_t>(m_.numv));
    for (int i = 0; i < m_.numv; ++i) side_[i] = SignOf(n_ % m_.v[i].p - offset_, thresh_);
    SplitCrossedEdges(oldEdges);
    InsertEdgeVertices(oldEdges);
    for (int ff = 0; ff < numf0_; ++ff)
      if (cuts_[ff]) CutFace(ff);
    std::vector<std::pair<int, int>> target(oldEdges.size());
    for (size_t i = 0; i < oldEdges.size(); ++i)
      target[i] = {oldEdges[i].v1, edgeVert_[i] >= 0 ? edgeVert_[i] : oldEdges[i].v2};
    if (split) SplitAlongCut(oldEdges, target);
    m_.RebuildEdgesKeepingIndices(oldEdges, target);
    MarkCutEdges(oldEdges);
    if (remove) RemoveBackSide();
  }

 private:
  bool Cuts(int ff) const { return ff >= 0 && ff < static_cast<int>(cuts_.size()) && cuts_[ff]; }

  void SplitCrossedEdges(const std::vector<MNEdge>& oldEdges) {
    edgeVert_.assign(oldEdges.size(), -1);
    edgeT_.assign(oldEdges.size(), 0.0f);
    for (size_t i = 0; i < oldEdges.size(); ++i) {
      const MNEdge& ed = oldEdges[i];
      if (ed.GetFlag(MN_DEAD) || side_[ed.v1] * side_[ed.v2] >= 0) continue;
      if (!Cuts(ed.f1) && !Cuts(ed.f2)) continue;
      const Point3 p1 = m_.v[ed.v1].p, p2 = m_.v[ed.v2].p;
      float d1 = n_ % p1 - offset_, d2 = n_ % p2 - offset_;
      float t = d1 / (d1 - d2);
      int nv = m_.NewVert(p1 + (p2 - p1) * t);
      m_.v[nv].ClearAllFlags();
      side_.push_back(0);
      edgeVert_[i] = nv;
      edgeT_[i] = t;
    }
  }

  // Every face along a crossed edge takes its new vertex, so no face is left with a T-joint.
  void InsertEdgeVertices(const std::vector<MNEdge>& oldEdges) {
    std::vector<std::unordered_map<uint64_t, int>> mapVerts(static_cast<size_t>(m_.MNum() + NUM_HIDDENMAPS));
    for (int ff = 0; ff < numf0_; ++ff) {
      MNFace& fc = m_.f[ff];
      if (fc.GetFlag(MN_DEAD)) continue;
      bool touched = false;
      for (int ee : fc.edg) touched |= ee >= 0 && edgeVert_[ee] >= 0;
      if (!touched) continue;
      std::vector<int> vtx;
      std::vector<std::pair<int, int>> inserted;  // (new corner, edge)
      for (int j = 0; j < fc.deg; ++j) {
        vtx.push_back(fc.vtx[j]);
        int ee = fc.edg[j];
        if (ee >= 0 && edgeVert_[ee] >= 0) {
          inserted.push_back({static_cast<int>(vtx.size()), ee});
          vtx.push_back(edgeVert_[ee]);
        }
      }
      for (int mp = -NUM_HIDDENMAPS; mp < m_.MNum(); ++mp) {
        MNMap* map = m_.M(mp);
        if (map->GetFlag(MN_DEAD) || ff >= map->numf || map->f[ff].deg != fc.deg) continue;
        const std::vector<int> tv = map->f[ff].tv;
        std::vector<int> out;
        for (int j = 0; j < fc.deg; ++j) {
          out.push_back(tv[j]);
          int ee = fc.edg[j];
          if (ee < 0 || edgeVert_[ee] < 0) continue;
          // The map vertex at the edge's first end, and at its second.
          bool forward = fc.vtx[j] == oldEdges[ee].v1;
          int ta = forward ? tv[j] : tv[(j + 1) % fc.deg], tb = forward ? tv[(j + 1) % fc.deg] : tv[j];
          auto [it, added] = mapVerts[mp + NUM_HIDDENMAPS].try_emplace(PairKey(ta, tb), -1);
          if (added) it->second = map->NewVert(map->v[ta] + (map->v[tb] - map->v[ta]) * edgeT_[ee]);
          out.push_back(it->second);
        }
        map->f[ff].tv = out;
        map->f[ff].deg = static_cast<int>(out.size());
      }
      fc.vtx = vtx;
      fc.deg = static_cast<int>(vtx.size());
      fc.edg.assign(vtx.size(), -1);
    }
  }

  // Corners where the outline passes from one side to the other; a run of corners on the
  // plane counts once, at its first corner.
  std::vector<int> Crossings(const MNFace& fc) const {
    std::vector<int> out;
    const int d = fc.deg;
    int start = -1;
    for (int j = 0; j < d; ++j)
      if (side_[fc.vtx[j]] != 0) { start = j; break; }
    if (start < 0) return out;
    int last = side_[fc.vtx[start]];
    int runStart = -1;
    for (int k = 1; k <= d; ++k) {
      int j = (start + k) % d;
      int s = side_[fc.vtx[j]];
      if (s == 0) {
        if (runStart < 0) runStart = j;
        continue;
      }
      if (runStart >= 0 && s != last) out.push_back(runStart);
      runStart = -1;
      last = s;
    }
    return out;
  }

  void CutFace(int ff) {
    if (FaceSide(m_.f[ff], side_) != 0) return;
    std::vector<int> crossing = Crossings(m_.f[ff]);
    if (crossing.size() < 2 || crossing.size() % 2) return;
    // Pair the crossings along the cut line; between consecutive pairs the line is inside.
    Point3 along = n_ ^ m_.GetFaceNormal(ff, true);
    std::vector<int> verts;
    for (int c : crossing) verts.push_back(m_.f[ff].vtx[c]);
    std::sort(verts.begin(), verts.end(), [&](int a, int b) { return along % m_.v[a].p < along % m_.v[b].p; });
    std::vector<int> pieces{ff};
    for (size_t k = 0; k + 1 < verts.size(); k += 2) {
      int a = verts[k], b = verts[k + 1];
      for (int piece : pieces) {
        int ia = m_.f[piece].VertIndex(a), ib = m_.f[piece].VertIndex(b);
        if (ia < 0 || ib < 0) continue;
        int nf = SplitFace(piece, ia, ib);
        if (nf >= 0) pieces.push_back(nf);
        break;
      }
    }
  }

  // Splits a face along the chord between corners ia and ib; the second piece is a new face.
  int SplitFace(int ff, int ia, int ib) {
    const int d = m_.f[ff].deg;
    if (ia == ib || (ia + 1) % d == ib || (ib + 1) % d == ia) return -1;
    auto pieceOf = [d](const std::vector<int>& list, int from, int to) {
      std::vector<int> out;
      for (int j = from;; j = (j + 1) % d) {
        out.push_back(list[j]);
        if (j == to) break;
      }
      return out;
    };
    std::vector<int> first = pieceOf(m_.f[ff].vtx, ia, ib), second = pieceOf(m_.f[ff].vtx, ib, ia);
    int nf = m_.NewFace(ff, static_cast<int>(second.size()), second.data());
    for (int mp = -NUM_HIDDENMAPS; mp < m_.MNum(); ++mp) {
      MNMap* map = m_.M(mp);
      if (map->GetFlag(MN_DEAD) || ff >= map->numf || map->f[ff].deg != d) continue;
      std::vector<int> tv = map->f[ff].tv;
      map->f[ff].tv = pieceOf(tv, ia, ib);
      map->f[ff].deg = static_cast<int>(map->f[ff].tv.size());
      map->f[nf].tv = pieceOf(tv, ib, ia);
      map->f[nf].deg = static_cast<int>(map->f[nf].tv.size());
    }
    MNFace& fc = m_.f[ff];
    fc.vtx = first;
    fc.deg = static_cast<int>(first.size());
    fc.edg.assign(first.size(), -1);
    m_.f[nf].edg.assign(second.size(), -1);
    chords_.push_back(PairKey(std::min(first.front(), first.back()), std::max(first.front(), first.back())));
    if (cuts_.size() < static_cast<size_t>(m_.numf)) cuts_.resize(static_cast<size_t>(m_.numf), 1);
    return nf;
  }

  // Vertices on the cut that faces on both sides use get a copy for the front side.
  void SplitAlongCut(const std::vector<MNEdge>& oldEdges, std::vector<std::pair<int, int>>& target) {
    std::vector<signed char> usedBy(static_cast<size_t>(m_.numv), 0);  // bit 0 front, bit 1 back
    for (int ff = 0; ff < m_.numf; ++ff) {
      const MNFace& fc = m_.f[ff];
      if (fc.GetFlag(MN_DEAD)) continue;
      int s = FaceSide(fc, side_);
      for (int x : fc.vtx)
        if (side_[x] == 0) usedBy[x] |= s > 0 ? 1 : (s < 0 ? 2 : 0);
    }
    std::vector<int> copy(static_cast<size_t>(m_.numv), -1);
    for (int i = 0; i < static_cast<int>(usedBy.size()); ++i)
      if (usedBy[i] == 3) {
        copy[i] = m_.NewVert(m_.v[i].p, i);
        side_.push_back(0);
      }
    for (int ff = 0; ff < m_.numf; ++ff) {
      MNFace& fc = m_.f[ff];
      if (fc.GetFlag(MN_DEAD) || FaceSide(fc, side_) <= 0) continue;
      for (int& x : fc.vtx)
        if (x < static_cast<int>(copy.size()) && copy[x] >= 0) x = copy[x];
    }
    // Old edges on the front side follow the copies; chords are made on both sides.
    for (size_t i = 0; i < oldEdges.size(); ++i) {
      const MNEdge& ed = oldEdges[i];
      if (ed.GetFlag(MN_DEAD) || ed.f1 < 0 || FaceSide(m_.f[ed.f1], side_) <= 0) continue;
      for (int* end : {&target[i].first, &target[i].second})
        if (*end < static_cast<int>(copy.size()) && copy[*end] >= 0) *end = copy[*end];
    }
    std::vector<uint64_t> more;
    for (uint64_t c : chords_) {
      int a = int(c >> 32), b = int(c & 0xffffffffu);
      int ca = copy[a] >= 0 ? copy[a] : a, cb = copy[b] >= 0 ? copy[b] : b;
      more.push_back(PairKey(std::min(ca, cb), std::max(ca, cb)));
    }
    chords_.insert(chords_.end(), more.begin(), more.end());
  }

  void MarkCutEdges(const std::vector<MNEdge>& oldEdges) {
    std::unordered_map<uint64_t, char> chordSet;
    for (uint64_t c : chords_) chordSet.emplace(c, 1);
    for (int i = 0; i < m_.nume; ++i) {
      MNEdge& ed = m_.e[i];
      if (ed.GetFlag(MN_DEAD)) continue;
      if (chordSet.count(PairKey(std::min(ed.v1, ed.v2), std::max(ed.v1, ed.v2)))) ed.SetFlag(MN_SEL);
    }
    // The second half of a split edge carries the flags of the edge it came from.
    for (size_t i = 0; i < oldEdges.size(); ++i) {
      if (edgeVert_[i] < 0) continue;
      int half = m_.FindEdgeFromVertToVert(edgeVert_[i], oldEdges[i].v2);
      if (half >= static_cast<int>(oldEdges.size())) m_.e[half].CopyFlags(oldEdges[i].ExportFlags());
    }
  }

  void RemoveBackSide() {
    for (int ff = 0; ff < m_.numf; ++ff) {
      MNFace& fc = m_.f[ff];
      if (!fc.GetFlag(MN_DEAD) && Cuts(ff) && FaceSide(fc, side_) < 0) fc.SetFlag(MN_DEAD);
    }
    m_.DeleteFlaggedFaces(MN_DEAD);  // drops the edges and vertices left without a face
  }

  MNMesh& m_;
  Point3 n_;
  float offset_, thresh_;
  bool flaggedOnly_;
  DWORD faceFlags_;
  int numf0_ = 0;
  std::vector<char> cuts_;
  std::vector<signed char> side_;
  std::vector<int> edgeVert_;
  std::vector<float> edgeT_;
  std::vector<uint64_t> chords_;
};

}  // namespace

bool MNMesh::Slice(Point3 N, float offset, float thresh, bool split, bool remove, bool flaggedFacesOnly,
                   DWORD faceFlags, int) {
  if (N.LengthSquared() == 0.0f) return false;
  Slicer(*this, N, offset, thresh, flaggedFacesOnly, faceFlags).Run(split, remove);
  return true;
}
