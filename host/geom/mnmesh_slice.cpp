// Cutting a poly mesh with a plane.
//
// The cut works locally: crossed edges are split in place (the first half keeps the edge's
// index, the second half is appended), crossed faces are split along chords, and only the
// faces along the cut are visited after the first pass over the vertices and edges. Meshes
// of millions of faces cut by one plane therefore cost little more than the faces it meets.
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "mnmesh.h"

namespace {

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

// Corners from..to (inclusive, going round) of a corner list of d corners, into out.
void CornerRun(const std::vector<int>& list, int from, int to, std::vector<int>& scratch, MNCornerList& out) {
  const int d = static_cast<int>(list.size());
  scratch.clear();
  for (int j = from;; j = (j + 1) % d) {
    scratch.push_back(list[j]);
    if (j == to) break;
  }
  out.assign(scratch.begin(), scratch.end());
}

// The map vertex made on a split edge, so the face on its other side can share it.
struct EdgeMapSplit {
  int atV1, atV2, made;
};

class Slicer {
 public:
  Slicer(MNMesh& m, Point3 n, float offset, float thresh, bool flaggedOnly, DWORD faceFlags)
      : m_(m), n_(n), offset_(offset), thresh_(std::max(0.0f, thresh)), flaggedOnly_(flaggedOnly), faceFlags_(faceFlags) {}

  void Run(bool split, bool remove) {
    m_.FillInMesh();
    numf0_ = m_.numf;
    ClassifyVertices();
    SplitCrossedEdges();
    CollectFacesOnCut();
    for (int ff : onCut_)
      if (Cuts(ff)) CutFace(ff);
    if (split) SplitAlongCut();
    if (remove) RemoveBackSide();
  }

 private:
  // Faces made by cutting are pieces of faces that were cut.
  bool Cuts(int ff) const {
    if (ff < 0 || ff >= m_.numf) return false;
    if (ff >= numf0_) return true;
    const MNFace& fc = m_.f[ff];
    return !fc.GetFlag(MN_DEAD) && (!flaggedOnly_ || fc.GetFlag(faceFlags_));
  }

  // Every cut visits all vertices and edges once, so these two passes are kept lean; the
  // rest of the cut only visits what the plane meets. (Spreading them over two cores cost
  // more in thread start-up than it saved at a hundred thousand faces.)
  void ClassifyVertices() {
    const int n = m_.numv;
    side_.resize(static_cast<size_t>(n));
    const MNVert* verts = m_.v.data();
    signed char* side = side_.data();
    const Point3 normal = n_;
    const float offset = offset_, thresh = thresh_;
    for (int i = 0; i < n; ++i) {
      const float d = normal % verts[i].p - offset;
      side[i] = static_cast<signed char>(int(d > thresh) - int(d < -thresh));
    }
  }

  // Edges whose ends lie on both sides. Faces around vertices that lie on the plane may be
  // cut through them without any edge crossing; every such face has an edge at the vertex,
  // so the same pass notes them.
  std::vector<int> CrossedEdges() {
    const MNEdge* edges = m_.e.data();
    const signed char* side = side_.data();
    const int n = m_.nume;
    std::vector<int> crossed, touching;
    for (int ee = 0; ee < n; ++ee) {
      const MNEdge& ed = edges[ee];
      const int s1 = side[ed.v1], s2 = side[ed.v2];
      if (s1 * s2 > 0) continue;  // both ends on one side: most edges leave here
      if (ed.GetFlag(MN_DEAD)) continue;
      (s1 * s2 < 0 ? crossed : touching).push_back(ee);
    }
    for (int ee : touching) {
      onCut_.push_back(edges[ee].f1);
      if (edges[ee].f2 >= 0) onCut_.push_back(edges[ee].f2);
    }
    return crossed;
  }

  void SplitCrossedEdges() {
    for (int ee : CrossedEdges()) {
      const MNEdge ed = m_.e[ee];
      if (!Cuts(ed.f1) && !Cuts(ed.f2)) continue;
      const Point3 p1 = m_.v[ed.v1].p, p2 = m_.v[ed.v2].p;
      float d1 = n_ % p1 - offset_, d2 = n_ % p2 - offset_;
      float t = d1 / (d1 - d2);
      int nv = m_.NewVert(p1 + (p2 - p1) * t);
      m_.v[nv].ClearAllFlags();
      side_.push_back(0);
      // The second half carries the flags of the edge it came from.
      MNEdge half(nv, ed.v2, ed.f1);
      half.f2 = ed.f2;
      half.CopyFlags(ed);
      half.track = ed.track;
      m_.e.push_back(half);
      int hi = m_.nume++;
      m_.e[ee].v2 = nv;
      for (int i = 0; i < m_.MNum() + NUM_HIDDENMAPS; ++i) mapSplits_[i].clear();
      InsertEdgeVertex(ed.f1, ed, ee, hi, nv, t, true);
      if (ed.f2 >= 0 && ed.f2 != ed.f1) InsertEdgeVertex(ed.f2, ed, ee, hi, nv, t, false);
      onCut_.push_back(ed.f1);
      if (ed.f2 >= 0) onCut_.push_back(ed.f2);
    }
  }

  // Puts the new vertex nv into a face along the crossed edge ee (now v1 -> nv, with the
  // half hi from nv -> v2). Every face along the edge takes it, so no face keeps a T-joint.
  void InsertEdgeVertex(int ff, const MNEdge& old, int ee, int hi, int nv, float t, bool isF1) {
    if (ff < 0 || ff >= m_.numf) return;
    MNFace& fc = m_.f[ff];
    const int d = fc.deg;
    int j = -1;
    for (int k = 0; k < d && k < static_cast<int>(fc.edg.size()); ++k)
      if (fc.edg[k] == ee && fc.vtx[k] == (isF1 ? old.v1 : old.v2)) { j = k; break; }
    if (j < 0) return;
    for (int mp = -NUM_HIDDENMAPS; mp < m_.MNum(); ++mp) {
      MNMap* map = m_.M(mp);
      if (map->GetFlag(MN_DEAD) || ff >= map->numf || map->f[ff].deg != d) continue;
      MNCornerList& tv = map->f[ff].tv;
      int here = tv[j], next = tv[(j + 1) % d];
      int atV1 = isF1 ? here : next, atV2 = isF1 ? next : here;
      tv.insert(tv.begin() + j + 1, SharedMapVert(*map, mp, atV1, atV2, t));
      map->f[ff].deg = d + 1;
    }
    fc.vtx.insert(fc.vtx.begin() + j + 1, nv);
    if (isF1) {
      fc.edg.insert(fc.edg.begin() + j + 1, hi);
    } else {
      fc.edg[j] = hi;
      fc.edg.insert(fc.edg.begin() + j + 1, ee);
    }
    fc.deg = d + 1;
  }

  // The map vertex at parameter t from the map vertex at v1; the faces on both sides of an
  // edge that share map vertices there share the new one too.
  int SharedMapVert(MNMap& map, int mp, int atV1, int atV2, float t) {
    for (const EdgeMapSplit& s : mapSplits_[mp + NUM_HIDDENMAPS])
      if (s.atV1 == atV1 && s.atV2 == atV2) return s.made;
    int made = map.NewVert(map.v[atV1] + (map.v[atV2] - map.v[atV1]) * t);
    mapSplits_[mp + NUM_HIDDENMAPS].push_back({atV1, atV2, made});
    return made;
  }

  // Faces along crossed edges and around vertices on the plane, each once.
  void CollectFacesOnCut() {
    std::sort(onCut_.begin(), onCut_.end());
    onCut_.erase(std::unique(onCut_.begin(), onCut_.end()), onCut_.end());
  }

  // Corners where the outline passes from one side to the other; a run of corners on the
  // plane counts once, at its first corner.
  void FindCrossings(const MNFace& fc, std::vector<int>& out) const {
    out.clear();
    const int d = fc.deg;
    int start = -1;
    for (int j = 0; j < d; ++j)
      if (side_[fc.vtx[j]] != 0) { start = j; break; }
    if (start < 0) return;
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
  }

  // Cutting visits every face along the plane, so its lists live in the slicer and keep
  // their room from one face to the next.
  void CutFace(int ff) {
    if (FaceSide(m_.f[ff], side_) != 0) return;
    FindCrossings(m_.f[ff], crossing_);
    if (crossing_.size() < 2 || crossing_.size() % 2) return;
    // Pair the crossings along the cut line; between consecutive pairs the line is inside.
    Point3 along = n_ ^ m_.GetFaceNormal(ff, true);
    cutVerts_.clear();
    for (int c : crossing_) cutVerts_.push_back(m_.f[ff].vtx[c]);
    std::sort(cutVerts_.begin(), cutVerts_.end(), [&](int a, int b) { return along % m_.v[a].p < along % m_.v[b].p; });
    pieces_.assign(1, ff);
    for (size_t k = 0; k + 1 < cutVerts_.size(); k += 2) {
      int a = cutVerts_[k], b = cutVerts_[k + 1];
      for (int piece : pieces_) {
        int ia = m_.f[piece].VertIndex(a), ib = m_.f[piece].VertIndex(b);
        if (ia < 0 || ib < 0) continue;
        int nf = SplitFace(piece, ia, ib);
        if (nf >= 0) pieces_.push_back(nf);
        break;
      }
    }
  }

  // Splits a face along the chord between corners ia and ib: the face keeps corners ia..ib,
  // a new face takes ib..ia, and a new edge (selected, as cut edges come out) joins them.
  int SplitFace(int ff, int ia, int ib) {
    const int d = m_.f[ff].deg;
    if (ia == ib || (ia + 1) % d == ib || (ib + 1) % d == ia) return -1;
    vtx_.assign(m_.f[ff].vtx.begin(), m_.f[ff].vtx.end());
    edg_.assign(m_.f[ff].edg.begin(), m_.f[ff].edg.end());
    MNCornerList second;
    CornerRun(vtx_, ib, ia, run_, second);
    int nf = m_.NewFace(ff, static_cast<int>(second.size()), second.data());
    MNEdge chord(vtx_[ib], vtx_[ia], ff);
    chord.f2 = nf;
    chord.SetFlag(MN_SEL);
    m_.e.push_back(chord);
    int ce = m_.nume++;
    for (int mp = -NUM_HIDDENMAPS; mp < m_.MNum(); ++mp) {
      MNMap* map = m_.M(mp);
      if (map->GetFlag(MN_DEAD) || ff >= map->numf || map->f[ff].deg != d) continue;
      tv_.assign(map->f[ff].tv.begin(), map->f[ff].tv.end());
      CornerRun(tv_, ia, ib, run_, map->f[ff].tv);
      map->f[ff].deg = static_cast<int>(map->f[ff].tv.size());
      CornerRun(tv_, ib, ia, run_, map->f[nf].tv);
      map->f[nf].deg = static_cast<int>(map->f[nf].tv.size());
    }
    MNFace& fc = m_.f[ff];
    CornerRun(vtx_, ia, ib, run_, fc.vtx);
    fc.deg = static_cast<int>(fc.vtx.size());
    CornerRun(edg_, ia, (ib + d - 1) % d, run_, fc.edg);
    fc.edg.push_back(ce);
    MNFace& nfc = m_.f[nf];
    CornerRun(edg_, ib, (ia + d - 1) % d, run_, nfc.edg);
    nfc.edg.push_back(ce);
    for (size_t k = 0; k + 1 < nfc.edg.size(); ++k) {
      int x = nfc.edg[k];
      if (x >= 0 && x < m_.nume) m_.e[x].ReplaceFace(ff, nf);
    }
    return nf;
  }

  // Faces whose corners may lie on the plane: those along the cut and their new pieces.
  std::vector<int> FacesTouchingPlane() const {
    std::vector<int> faces = onCut_;
    for (int ff = numf0_; ff < m_.numf; ++ff) faces.push_back(ff);
    return faces;
  }

  // Vertices on the cut that faces on both sides use get a copy for the front side; edges
  // between a front and a back face become two open edges, one on each side.
  void SplitAlongCut() {
    const std::vector<int> faces = FacesTouchingPlane();
    std::vector<signed char> usedBy(static_cast<size_t>(m_.numv), 0);  // bit 0 front, bit 1 back
    for (int ff : faces) {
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
    for (int ff : faces) {
      MNFace& fc = m_.f[ff];
      if (fc.GetFlag(MN_DEAD) || FaceSide(fc, side_) <= 0) continue;
      bool moved = false;
      for (int& x : fc.vtx)
        if (x < static_cast<int>(copy.size()) && copy[x] >= 0) { x = copy[x]; moved = true; }
      if (moved) FollowCopies(ff);
    }
  }

  // The edges of a front face whose corners moved to copies: shared with another front face
  // (or open) they move along; shared with a back face they are split in two.
  void FollowCopies(int ff) {
    MNFace& fc = m_.f[ff];
    for (int j = 0; j < fc.deg; ++j) {
      int x = fc.edg[j];
      if (x < 0 || x >= m_.nume) continue;
      int a = fc.vtx[j], b = fc.vtx[(j + 1) % fc.deg];
      MNEdge& ed = m_.e[x];
      bool forward = ed.f1 == ff;
      if (forward ? (ed.v1 == a && ed.v2 == b) : (ed.v1 == b && ed.v2 == a)) continue;
      int other = ed.OtherFace(ff);
      bool otherFront = other >= 0 && !m_.f[other].GetFlag(MN_DEAD) && FaceSide(m_.f[other], side_) > 0;
      if (other < 0 || otherFront) {
        ed.v1 = forward ? a : b;
        ed.v2 = forward ? b : a;
        continue;
      }
      MNEdge front(a, b, ff);
      front.CopyFlags(ed);
      front.track = ed.track;
      if (forward) ed.Invert();
      ed.f2 = -1;
      m_.e.push_back(front);
      fc.edg[j] = m_.nume++;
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
  std::vector<signed char> side_;
  std::vector<int> onCut_;
  std::vector<int> crossing_, cutVerts_, pieces_, vtx_, edg_, tv_, run_;  // kept between faces
  std::array<std::vector<EdgeMapSplit>, MAX_MESHMAPS + NUM_HIDDENMAPS> mapSplits_;
};

}  // namespace

bool MNMesh::Slice(Point3& normal, float offset, float thresh, bool split, bool remove, bool flaggedFacesOnly,
                   DWORD faceFlags, MNMeshTriangulationType) {
  Point3 N = normal;  // the caller's plane stays as given
  if (N.LengthSquared() == 0.0f) return false;
  Slicer(*this, N, offset, thresh, flaggedFacesOnly, faceFlags).Run(split, remove);
  DropVertAdjacency();
  return true;
}
