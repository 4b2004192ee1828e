// Face clusters, face extrusion, extrusion and outline directions, chamfer data.
#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "mnmesh.h"

namespace {

// True only for 0 <= i < n, so -1 and stale indices are filtered out before they index the mesh
// arrays.
bool ValidIndex(int i, int n) { return i >= 0 && i < n; }

// Puts a in the high 32 bits and b in the low 32; casting through uint32_t stops a negative b from
// sign-extending over a, so each pair has its own key.
uint64_t PairKey(int a, int b) { return (uint64_t(uint32_t(a)) << 32) | uint32_t(b); }

}  // namespace

// --- clusters ---

void MNFaceClusters::MakeClusters(MNMesh& mesh, DWORD clusterFlags) {
  mesh.FillInMesh();
  clust.SetCount(mesh.numf);
  for (int i = 0; i < mesh.numf; ++i) clust[i] = -1;
  count = 0;
  std::vector<int> stack;
  // Each live flagged face not yet reached seeds a cluster, grown depth-first across shared edges,
  // so ids run 0..count-1 in order of each cluster's lowest face index; other faces keep -1.
  for (int seed = 0; seed < mesh.numf; ++seed) {
    const MNFace& sf = mesh.f[seed];
    if (clust[seed] >= 0 || sf.GetFlag(MN_DEAD) || !sf.GetFlag(clusterFlags)) continue;
    clust[seed] = count;
    stack.assign(1, seed);
    while (!stack.empty()) {
      int cur = stack.back();
      stack.pop_back();
      for (int ee : mesh.f[cur].edg) {
        if (!ValidIndex(ee, mesh.nume)) continue;
        int nb = mesh.e[ee].OtherFace(cur);
        if (!ValidIndex(nb, mesh.numf) || clust[nb] >= 0) continue;
        const MNFace& nf = mesh.f[nb];
        if (nf.GetFlag(MN_DEAD) || !nf.GetFlag(clusterFlags)) continue;
        // Faces are labelled when pushed, not when popped, so each face enters the stack at most
        // once.
        clust[nb] = count;
        stack.push_back(nb);
      }
    }
    ++count;
  }
}

// A cluster's normal is the normalized sum of its unnormalized face normals. Its centre averages
// face corners, so two triangles sharing an edge give six corners, with each shared vertex
// weighted 2/6.
void MNFaceClusters::GetNormalsCenters(MNMesh& mesh, Tab<Point3>& norm, Tab<Point3>& ctr) const {
  norm.SetCount(count);
  ctr.SetCount(count);
  std::vector<int> corners(static_cast<size_t>(count), 0);
  for (int i = 0; i < count; ++i) norm[i] = ctr[i] = Point3(0.0f, 0.0f, 0.0f);
  for (int ff = 0; ff < mesh.numf && ff < clust.Count(); ++ff) {
    int c = clust[ff];
    if (c < 0 || c >= count) continue;
    norm[c] += mesh.GetFaceNormal(ff, false);  // area-weighted
    for (int vv : mesh.f[ff].vtx) {
      ctr[c] += mesh.v[vv].p;
      ++corners[c];
    }
  }
  for (int i = 0; i < count; ++i) {
    norm[i].Normalize();
    if (corners[i]) ctr[i] /= float(corners[i]);
  }
}

// --- face extrusion ---

namespace {

// Extrudes groups of faces: cl[f] is the group of face f or -1. Every group gets its own copy
// of the vertices it shares with other faces or with an open border; each border edge of a
// group gets a quad wall whose base keeps the old edge and whose top is a new edge.
class ClusterExtruder {
 public:
  ClusterExtruder(MNMesh& m, const std::vector<int>& cl) : m_(m), cl_(cl) {}

  // Vertices to copy are chosen on the untouched mesh, then clustered faces move onto their
  // copies, then each original edge is either moved (inside one cluster) or given walls. numf0 and
  // nume0 keep new walls and edges from being revisited.
  void Run() {
    int numf0 = m_.numf, nume0 = m_.nume;
    MarkVertsToCopy(numf0, nume0);
    for (int ff = 0; ff < numf0; ++ff) {
      int c = Cluster(ff);
      if (c < 0) continue;
      for (int& vv : m_.f[ff].vtx) vv = CopyOf(vv, c);
    }
    for (int ee = 0; ee < nume0; ++ee) {
      // Copied by value because AddWall appends to m_.e, which can reallocate.
      MNEdge ed = m_.e[ee];
      if (ed.GetFlag(MN_DEAD)) continue;
      int c1 = Cluster(ed.f1), c2 = Cluster(ed.f2);
      if (c1 >= 0 && c1 == c2) {
        m_.e[ee].v1 = CopyOf(ed.v1, c1);
        m_.e[ee].v2 = CopyOf(ed.v2, c1);
        continue;
      }
      if (c1 >= 0) AddWall(ee, ed.f1, c1);
      if (c2 >= 0 && ed.f2 != ed.f1) AddWall(ee, ed.f2, c2);
    }
  }

 private:
  int Cluster(int ff) const {
    if (!ValidIndex(ff, static_cast<int>(cl_.size())) || m_.f[ff].GetFlag(MN_DEAD)) return -1;
    return cl_[ff];
  }

  // A vertex is marked when live faces with different cluster values use it, with -1 counting as a
  // value. It is also marked when it ends an edge with a cluster on one side and a different
  // value, or no face, on the other.
  void MarkVertsToCopy(int numf0, int nume0) {
    std::vector<int> owner(static_cast<size_t>(m_.numv), kUnseen);
    copy_.assign(static_cast<size_t>(m_.numv), 0);
    for (int ff = 0; ff < numf0; ++ff) {
      if (m_.f[ff].GetFlag(MN_DEAD)) continue;
      int c = Cluster(ff);
      for (int vv : m_.f[ff].vtx) {
        if (owner[vv] == kUnseen) owner[vv] = c;
        else if (owner[vv] != c) copy_[vv] = 1;  // groups meet here
      }
    }
    for (int ee = 0; ee < nume0; ++ee) {
      const MNEdge& ed = m_.e[ee];
      if (ed.GetFlag(MN_DEAD)) continue;
      int c1 = Cluster(ed.f1), c2 = ed.f2 >= 0 ? Cluster(ed.f2) : -1;
      if ((c1 >= 0 || c2 >= 0) && (c1 != c2 || ed.f2 < 0)) copy_[ed.v1] = copy_[ed.v2] = 1;
    }
  }

  // Makes at most one new vertex per (vertex, cluster) pair, at the same position, on first
  // request; unmarked vertices are returned unchanged.
  int CopyOf(int vv, int c) {
    if (!copy_[vv]) return vv;
    auto [it, added] = copies_.try_emplace(PairKey(vv, c), -1);
    if (added) it->second = m_.NewVert(m_.v[vv].p, vv);
    return it->second;
  }

  int NewEdge(int a, int b, int face) {
    m_.e.emplace_back(a, b, face);
    return m_.nume++;
  }

  // The edge from a vertex up to its copy, shared by the two walls beside it.
  int RiserEdge(int base, int top, int c, int face, bool upward) {
    // The first wall at a vertex creates the riser in its own winding: b to bn on its right side,
    // or an to a on its left. The neighbouring wall crosses it the other way and becomes its
    // second face.
    auto [it, added] = risers_.try_emplace(PairKey(base, c), -1);
    if (added) {
      it->second = upward ? NewEdge(base, top, face) : NewEdge(top, base, face);
    } else if (m_.e[it->second].f2 < 0) {
      m_.e[it->second].f2 = face;
    }
    return it->second;
  }

  // The wall a, b, bn, an takes fs's place on ee with the same direction, a to b. fs takes the new
  // top edge an to bn in slot j, which the wall crosses as bn to an.
  void AddWall(int ee, int fs, int c) {
    MNFace& side = m_.f[fs];
    int j = side.EdgeIndex(ee);
    if (j < 0) return;
    const MNEdge ed = m_.e[ee];
    int a = fs == ed.f1 ? ed.v1 : ed.v2, b = fs == ed.f1 ? ed.v2 : ed.v1;
    int an = CopyOf(a, c), bn = CopyOf(b, c);
    int quad[4] = {a, b, bn, an};
    int wall = m_.NewFace(-1, 4, quad);
    // side is not touched after NewFace, which can move the face array; w stays valid because only
    // edges are added from here.
    MNFace& w = m_.f[wall];
    w.material = m_.f[fs].material;
    m_.e[ee].ReplaceFace(fs, wall);
    int top = NewEdge(an, bn, fs);
    m_.e[top].f2 = wall;
    m_.f[fs].edg[j] = top;
    int riseB = RiserEdge(b, bn, c, wall, true);
    int riseA = RiserEdge(a, an, c, wall, false);
    w.edg = {ee, riseB, top, riseA};
    for (int mp = -NUM_HIDDENMAPS; mp < m_.MNum(); ++mp) {
      MNMap* map = m_.M(mp);
      if (map->GetFlag(MN_DEAD) || fs >= map->numf || wall >= map->numf) continue;
      const MNMapFace& mf = map->f[fs];
      // Corners j and j+1 are the ends of edge j, so base and top reuse the same map vertices and
      // the wall has no height in map space.
      int ta = mf.tv[j], tb = mf.tv[(j + 1) % mf.deg];
      map->f[wall].tv = {ta, tb, tb, ta};
      map->f[wall].deg = 4;
    }
  }

  // Distinct from -1, so a vertex's first face always claims it.
  static constexpr int kUnseen = -2;
  MNMesh& m_;
  const std::vector<int>& cl_;
  std::vector<char> copy_;
  std::unordered_map<uint64_t, int> copies_, risers_;
};

}  // namespace

bool MNMesh::ExtrudeFaceClusters(MNFaceClusters& fclust) {
  FillInMesh();
  std::vector<int> cl(static_cast<size_t>(numf), -1);
  for (int ff = 0; ff < numf && ff < fclust.clust.Count(); ++ff) cl[ff] = fclust.clust[ff];
  ClusterExtruder(*this, cl).Run();
  // The extruder added vertices, edges and faces without updating vertex adjacency.
  DropVertAdjacency();
  return true;
}

bool MNMesh::ExtrudeFaceCluster(MNFaceClusters& fclust, int clusterId) {
  FillInMesh();
  std::vector<int> cl(static_cast<size_t>(numf), -1);
  for (int ff = 0; ff < numf && ff < fclust.clust.Count(); ++ff)
    if (fclust.clust[ff] == clusterId) cl[ff] = clusterId;
  ClusterExtruder(*this, cl).Run();
  DropVertAdjacency();
  return true;
}

bool MNMesh::ExtrudeFaces(DWORD flag) {
  FillInMesh();
  std::vector<int> cl(static_cast<size_t>(numf), -1);
  // Each flagged face is its own cluster, so two flagged quads sharing an edge each get a wall on
  // it.
  for (int ff = 0; ff < numf; ++ff)
    if (!f[ff].GetFlag(MN_DEAD) && f[ff].GetFlag(flag)) cl[ff] = ff;
  ClusterExtruder(*this, cl).Run();
  DropVertAdjacency();
  return true;
}

// Each vertex sums its faces' cluster normals once per face corner and is then normalized: a
// vertex on two faces of cluster 0 and one of cluster 1 gets normalize(2 n0 + n1).
void MNMesh::GetExtrudeDirection(MNChamferData* mcd, MNFaceClusters* fclust, Point3* clustNormals) {
  if (!mcd || !fclust) return;
  Tab<Point3> norms, ctrs;
  if (!clustNormals) {
    fclust->GetNormalsCenters(*this, norms, ctrs);
    clustNormals = norms.Addr(0);
  }
  mcd->setNumVerts(numv, false);
  for (int ff = 0; ff < numf && ff < fclust->clust.Count(); ++ff) {
    int c = fclust->clust[ff];
    if (c < 0 || c >= fclust->count || f[ff].GetFlag(MN_DEAD)) continue;
    for (int vv : f[ff].vtx) mcd->vdir[vv] += clustNormals[c];
  }
  for (int i = 0; i < numv; ++i) mcd->vdir[i].Normalize();
}

bool MNMesh::ExtrudeFaceClusterAlongLocalNormals(MNChamferData& mcd, DWORD faceFlag, float weight) {
  mcd.setNumVerts(numv, false);
  for (int ff = 0; ff < numf; ++ff) {
    if (f[ff].GetFlag(MN_DEAD) || !f[ff].GetFlag(faceFlag)) continue;
    Point3 n = GetFaceNormal(ff, true);
    for (int vv : f[ff].vtx) mcd.vdir[vv] += n;
  }
  for (int i = 0; i < numv; ++i) mcd.vdir[i] = Normalize(mcd.vdir[i]) * weight;
  return true;
}

// --- outline directions ---

Tab<Point3>* MNTempData::OutlineDir(int extrusionType, DWORD faceFlag) {
  if (!mesh_) return nullptr;
  MNMesh& m = *mesh_;
  MNFaceClusters clusters(m, faceFlag);
  Tab<Point3> clusterNormals, centres;
  clusters.GetNormalsCenters(m, clusterNormals, centres);
  outline_.SetCount(m.numv);
  std::vector<Point3> sum(static_cast<size_t>(m.numv), Point3(0.0f, 0.0f, 0.0f));
  std::vector<int> borderCount(static_cast<size_t>(m.numv), 0);
  auto flagged = [&](int ff) {
    return ValidIndex(ff, m.numf) && !m.f[ff].GetFlag(MN_DEAD) && m.f[ff].GetFlag(faceFlag);
  };
  // Only edges with a flagged face on exactly one side count, open edges included. Each adds the
  // in-plane direction away from that face to both of its ends.
  for (const MNEdge& ed : m.e) {
    if (ed.GetFlag(MN_DEAD)) continue;
    bool in1 = flagged(ed.f1), in2 = flagged(ed.f2);
    if (in1 == in2) continue;
    int face = in1 ? ed.f1 : ed.f2;
    int a = in1 ? ed.v1 : ed.v2, b = in1 ? ed.v2 : ed.v1;  // in the flagged face's winding
    Point3 n = extrusionType == 1 ? clusterNormals[clusters.clust[face]] : m.GetFaceNormal(face, true);
    // With normal +z, edge (0,0,0) to (1,0,0) gives (1,0,0) x (0,0,1) = (0,-1,0), away from a face
    // lying at +y.
    Point3 out = Normalize((m.v[b].p - m.v[a].p) ^ n);  // the face's inside is on the left
    for (int x : {a, b}) {
      sum[x] += out;
      ++borderCount[x];
    }
  }
  for (int i = 0; i < m.numv; ++i) {
    Point3 s = sum[i];
    float len2 = s.LengthSquared();
    if (borderCount[i] < 2 || len2 < 1e-12f) {
      outline_[i] = borderCount[i] ? Normalize(s) : Point3(0.0f, 0.0f, 0.0f);
      continue;
    }
    // Moves both border edges at the vertex out by one unit (n1 + n2) / (1 + n1.n2), bounded
    // at needle-sharp corners.
    Point3 d = s * (float(borderCount[i]) / len2);
    // As n1.n2 nears -1 the length grows without bound.
    if (d.Length() > 8.0f) d = Normalize(d) * 8.0f;
    outline_[i] = d;
  }
  return &outline_;
}

// --- chamfer data ---

void MNChamferData::InitToMesh(const MNMesh& mesh) {
  setNumVerts(mesh.numv, false);
  mdir_.assign(static_cast<size_t>(mesh.MNum() + NUM_HIDDENMAPS), Tab<UVVert>());
  for (int mp = -NUM_HIDDENMAPS; mp < mesh.MNum(); ++mp) {
    if (!mesh.MapLive(mp)) continue;
    Tab<UVVert>& md = MDir(mp);
    md.SetCount(mesh.M(mp)->numv);
    for (UVVert& d : md) d = UVVert(0.0f, 0.0f, 0.0f);
  }
}

// With keep false every entry is zeroed; with keep true only new ones are, so growing from 5 to 8
// zeroes entries 5 to 7. The third argument is unused.
void MNChamferData::setNumVerts(int nv, bool keep, int) {
  if (!keep) { vdir.ZeroCount(); vmax.ZeroCount(); }
  int old = vdir.Count();
  vdir.SetCount(nv);
  vmax.SetCount(nv);
  for (int i = keep ? old : 0; i < nv; ++i) { vdir[i] = Point3(0.0f, 0.0f, 0.0f); vmax[i] = 0.0f; }
}

void MNChamferData::ClearLimits() {
  for (float& x : vmax) x = 0.0f;
}

Tab<UVVert>& MNChamferData::MDir(int mp) {
  // Channels below -NUM_HIDDENMAPS land in slot 0, and the list grows on demand.
  size_t at = static_cast<size_t>(std::max(0, mp + NUM_HIDDENMAPS));
  if (at >= mdir_.size()) mdir_.resize(at + 1);
  return mdir_[at];
}

const Tab<UVVert>* MNChamferData::MDirIfAny(int mp) const {
  size_t at = static_cast<size_t>(mp + NUM_HIDDENMAPS);
  if (mp < -NUM_HIDDENMAPS || at >= mdir_.size()) return nullptr;
  return &mdir_[at];
}

namespace {

// A limit of zero or less means no limit. Otherwise the magnitude is capped with the sign kept, so
// -5 with limit 2 gives -2.
float LimitedAmount(float amount, float limit) {
  if (limit <= 0.0f || std::fabs(amount) <= limit) return amount;
  return amount < 0.0f ? -limit : limit;
}

}  // namespace

void MNChamferData::GetDelta(float amount, Tab<Point3>& delta) const {
  delta.SetCount(vdir.Count());
  for (int i = 0; i < vdir.Count(); ++i)
    delta[i] = vdir[i] * LimitedAmount(amount, i < vmax.Count() ? vmax[i] : 0.0f);
}

// A dead channel yields an empty delta and false, and map vertices without a stored direction get
// zero. Map deltas ignore vmax.
bool MNChamferData::GetMapDelta(MNMesh& mesh, int mp, float amount, Tab<UVVert>& delta) const {
  if (!mesh.MapLive(mp)) { delta.ZeroCount(); return false; }
  int n = mesh.M(mp)->numv;
  delta.SetCount(n);
  const Tab<UVVert>* md = MDirIfAny(mp);
  for (int i = 0; i < n; ++i)
    delta[i] = md && i < md->Count() ? (*md)[i] * amount : UVVert(0.0f, 0.0f, 0.0f);
  return true;
}
