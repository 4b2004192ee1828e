// Poly mesh face operations: winding, smoothing groups, detaching, tessellation, ray casts.
#include <algorithm>
#include <cmath>
#include <limits>

#include "mnmesh.h"

namespace {

bool ValidIndex(int i, int n) { return i >= 0 && i < n; }

}  // namespace

// Reverses the corner order of each live flagged face and of its map faces, one face at a time;
// returns false when no face is flagged.
bool MNMesh::FlipElementNormals(DWORD flag) {
  FillInMesh();
  const std::vector<MNEdge> oldEdges = e;
  bool any = false;
  for (int ff = 0; ff < numf; ++ff) {
    MNFace& fc = f[ff];
    if (fc.GetFlag(MN_DEAD) || !fc.GetFlag(flag)) continue;
    std::reverse(fc.vtx.begin(), fc.vtx.end());
    for (int mp = -NUM_HIDDENMAPS; mp < MNum(); ++mp) {
      MNMap* map = M(mp);
      if (map->GetFlag(MN_DEAD) || ff >= map->numf) continue;
      std::reverse(map->f[ff].tv.begin(), map->f[ff].tv.end());
    }
    any = true;
  }
  if (!any) return false;
  std::vector<std::pair<int, int>> target(oldEdges.size());
  // Each edge keeps its own endpoints as its target, since reversing winding changes direction,
  // not which vertices an edge joins.
  for (size_t i = 0; i < oldEdges.size(); ++i) target[i] = {oldEdges[i].v1, oldEdges[i].v2};
  RebuildEdgesKeepingIndices(oldEdges, target);
  return true;
}

void MNMesh::Resmooth(bool smooth, bool targonly, DWORD targmask) {
  for (MNFace& fc : f) {
    if (fc.GetFlag(MN_DEAD) || (targonly && !fc.GetFlag(MN_TARG))) continue;
    // smooth puts each chosen face in group 1 alone; otherwise the targmask bits are cleared, so
    // 0b0110 with mask 0b0010 becomes 0b0100.
    fc.smGroup = smooth ? 1 : (fc.smGroup & ~targmask);
  }
}

// Regions grow across edges sharper than nothing but gentler than angle. Preventing
// indirect smoothing keeps each region within angle of its first face, so a gentle curve
// does not smooth its two ends together through the faces between them. Each region gets
// one bit that no face beside it has, whether that face was smoothed here or not.
void MNMesh::AutoSmooth(float angle, bool useSel, bool preventIndirectSmoothing) {
  FillInMesh();
  auto takes = [&](int ff) { return ValidIndex(ff, numf) && !f[ff].GetFlag(MN_DEAD) && (!useSel || f[ff].GetFlag(MN_SEL)); };
  std::vector<int> region(static_cast<size_t>(numf), -1);
  int regions = 0;
  std::vector<int> stack;
  for (int seed = 0; seed < numf; ++seed) {
    if (!takes(seed) || region[seed] >= 0) continue;
    region[seed] = regions;
    stack.assign(1, seed);
    const Point3 seedNormal = GetFaceNormal(seed, true);
    while (!stack.empty()) {
      int cur = stack.back();
      stack.pop_back();
      for (int ee : f[cur].edg) {
        if (!ValidIndex(ee, nume)) continue;
        int nb = e[ee].OtherFace(cur);
        if (!takes(nb) || region[nb] >= 0 || EdgeAngle(ee) >= angle) continue;
        if (preventIndirectSmoothing) {
          // Clamped because rounding can push the dot product just past ±1, where acos is
          // undefined. angle is compared with acos's result, so it is in radians.
          double d = std::clamp(double(seedNormal % GetFaceNormal(nb, true)), -1.0, 1.0);
          if (std::acos(d) >= angle) continue;
        }
        region[nb] = regions;
        stack.push_back(nb);
      }
    }
    ++regions;
  }
  // Regions take bits greedily in order. Each takes the lowest bit not in an unsmoothed
  // neighbour's group and not already given to a neighbouring region; regions not yet processed
  // still hold 0 and block nothing.
  std::vector<DWORD> bit(static_cast<size_t>(regions), 0);
  std::vector<std::vector<int>> members(static_cast<size_t>(regions));
  for (int ff = 0; ff < numf; ++ff)
    if (region[ff] >= 0) members[region[ff]].push_back(ff);
  for (int r = 0; r < regions; ++r) {
    DWORD taken = 0;
    for (int ff : members[r])
      for (int ee : f[ff].edg) {
        if (!ValidIndex(ee, nume)) continue;
        int nb = e[ee].OtherFace(ff);
        if (!ValidIndex(nb, numf) || f[nb].GetFlag(MN_DEAD)) continue;
        if (region[nb] < 0) taken |= f[nb].smGroup;
        else if (region[nb] != r) taken |= bit[region[nb]];
      }
    // If neighbours hold 0b1011, b ends at 4. If all 32 bits are taken, b shifts out to 0 and
    // group 1 is used.
    DWORD b = 1;
    while (b && (taken & b)) b <<= 1;
    bit[r] = b ? b : 1;
    for (int ff : members[r]) f[ff].smGroup = bit[r];
  }
}

// Vertices used by both flagged and unflagged live faces get a copy at the same position, and
// flagged faces move onto the copies, splitting them off within this mesh. Returns false when no
// vertex is shared.
bool MNMesh::DetachFaces(DWORD flag) {
  FillInMesh();
  std::vector<char> inFlagged(static_cast<size_t>(numv), 0), inOther(static_cast<size_t>(numv), 0);
  for (const MNFace& fc : f) {
    if (fc.GetFlag(MN_DEAD)) continue;
    for (int x : fc.vtx) (fc.GetFlag(flag) ? inFlagged : inOther)[x] = 1;
  }
  std::vector<int> copy(static_cast<size_t>(numv), -1);
  bool any = false;
  const int nv0 = numv;
  for (int i = 0; i < nv0; ++i)
    if (inFlagged[i] && inOther[i]) { copy[i] = NewVert(v[i].p, i); any = true; }
  if (!any) return false;
  const std::vector<MNEdge> oldEdges = e;
  for (MNFace& fc : f) {
    if (fc.GetFlag(MN_DEAD) || !fc.GetFlag(flag)) continue;
    for (int& x : fc.vtx)
      if (copy[x] >= 0) x = copy[x];
  }
  // Old edges stay with the unflagged side when they have one.
  std::vector<std::pair<int, int>> target(oldEdges.size());
  for (size_t i = 0; i < oldEdges.size(); ++i) {
    const MNEdge& ed = oldEdges[i];
    target[i] = {ed.v1, ed.v2};
    // An edge is flagged-only when its first face is flagged and its second is missing or flagged;
    // only such edges move onto the copies.
    bool flaggedOnly = ValidIndex(ed.f1, numf) && f[ed.f1].GetFlag(flag) &&
                       (!ValidIndex(ed.f2, numf) || f[ed.f2].GetFlag(flag));
    if (!flaggedOnly) continue;
    if (ValidIndex(ed.v1, nv0) && copy[ed.v1] >= 0) target[i].first = copy[ed.v1];
    if (ValidIndex(ed.v2, nv0) && copy[ed.v2] >= 0) target[i].second = copy[ed.v2];
  }
  RebuildEdgesKeepingIndices(oldEdges, target);
  return true;
}

// Live faces with fflags are copied into a new mesh, with their vertices renumbered in first-use
// order and map channels handled likewise. The piece is appended to nmesh and, if delDetached, the
// originals are then deleted.
void MNMesh::DetachElementToObject(MNMesh& nmesh, DWORD fflags, bool delDetached) {
  MNMesh part;
  part.SetMapNum(MNum());
  std::vector<int> vmap(static_cast<size_t>(numv), -1);
  for (int ff = 0; ff < numf; ++ff) {
    const MNFace& fc = f[ff];
    if (fc.GetFlag(MN_DEAD) || !fc.GetFlag(fflags)) continue;
    std::vector<int> vv;
    for (int x : fc.vtx) {
      if (vmap[x] < 0) {
        vmap[x] = part.NewVert(v[x].p);
        part.v[vmap[x]].CopyFlags(v[x]);
      }
      vv.push_back(vmap[x]);
    }
    MNFace copy = fc;
    copy.vtx = vv;
    // Edges are left at -1 for FillInMesh below to build.
    copy.edg.assign(vv.size(), -1);
    part.f.push_back(std::move(copy));
    part.numf++;
  }
  for (int mp = -NUM_HIDDENMAPS; mp < MNum(); ++mp) {
    const MNMap* src = M(mp);
    if (src->GetFlag(MN_DEAD)) continue;
    MNMap* dst = part.M(mp);
    dst->ClearFlag(MN_DEAD);
    std::vector<int> tmap(static_cast<size_t>(src->numv), -1);
    // Uses the same skip test and order as the face loop, so map faces line up with the copied
    // faces.
    for (int ff = 0; ff < numf && ff < src->numf; ++ff) {
      if (f[ff].GetFlag(MN_DEAD) || !f[ff].GetFlag(fflags)) continue;
      MNMapFace mf = src->f[ff];
      for (int& t : mf.tv) {
        if (!ValidIndex(t, src->numv)) { t = 0; continue; }
        if (tmap[t] < 0) tmap[t] = dst->NewVert(src->v[t]);
        t = tmap[t];
      }
      dst->f.push_back(std::move(mf));
      dst->numf++;
    }
  }
  part.FillInMesh();
  nmesh += part;
  if (delDetached) DeleteFlaggedFaces(fflags);
}

// Fans each live face of three or more corners around a new centre vertex: a quad 0,1,2,3 keeps
// index ff as (0,1,c) and appends (1,2,c), (2,3,c) and (3,0,c).
void MNMesh::TessellateByCenters() {
  // New triangles lie past nf0, so they are not split again.
  const int nf0 = numf;
  for (int ff = 0; ff < nf0; ++ff) {
    if (f[ff].GetFlag(MN_DEAD) || f[ff].deg < 3) continue;
    Point3 c;
    ComputeCenter(ff, c);
    int cv = NewVert(c);
    const std::vector<int> corners = f[ff].vtx;
    const int d = static_cast<int>(corners.size());
    for (int j = 1; j < d; ++j) {
      int tri[3] = {corners[j], corners[(j + 1) % d], cv};
      NewFace(ff, 3, tri);
    }
    for (int mp = -NUM_HIDDENMAPS; mp < MNum(); ++mp) {
      MNMap* map = M(mp);
      if (map->GetFlag(MN_DEAD) || ff >= map->numf || map->f[ff].deg != d) continue;
      // The centre's map vertex is the mean of the face's.
      UVVert mc(0.0f, 0.0f, 0.0f);
      for (int t : map->f[ff].tv) mc += map->v[t];
      int tc = map->NewVert(mc / float(d));
      const std::vector<int> tv = map->f[ff].tv;
      for (int j = 0; j < d; ++j) {
        // Triangle j >= 1 was appended as face numf - d + j: with numf at 10 after fanning a quad,
        // j = 1 is face 7 and j = 3 is face 9.
        int at = j == 0 ? ff : numf - d + j;
        map->f[at].tv = {tv[j], tv[(j + 1) % d], tc};
        map->f[at].deg = 3;
      }
    }
    MNFace& fc = f[ff];
    fc.vtx = {corners[0], corners[1], cv};
    fc.deg = 3;
  }
  // Cached topology is invalidated and links are rebuilt for the new faces.
  InvalidateTopoCache();
  FillInMesh();
}

bool MNMesh::PrepForBoolean() {
  CollapseDeadStructs();
  FillInMesh();
  return true;
}

bool MNMesh::IntersectRay(const Ray& ray, float& at, Point3& norm) const {
  int fi;
  return IntersectRay(ray, at, norm, fi);
}

// Moller-Trumbore over each face's triangles.
bool MNMesh::IntersectRay(const Ray& ray, float& at, Point3& norm, int& fi) const {
  // The nearest hit so far; only a strictly nearer t replaces it.
  float best = std::numeric_limits<float>::max();
  fi = -1;
  std::vector<int> corners;
  for (int ff = 0; ff < numf; ++ff) {
    const MNFace& fc = f[ff];
    if (fc.GetFlag(MN_DEAD) || fc.deg < 3) continue;
    bool valid = true;
    for (int x : fc.vtx) valid &= ValidIndex(x, numv);
    if (!valid) continue;
    // GetTriangles gives corner positions within the face, three per triangle.
    GetTriangles(ff, corners);
    for (size_t c = 0; c + 2 < corners.size(); c += 3) {
      const Point3& p0 = v[fc.vtx[corners[c]]].p;
      Point3 e1 = v[fc.vtx[corners[c + 1]]].p - p0, e2 = v[fc.vtx[corners[c + 2]]].p - p0;
      Point3 pv = ray.dir ^ e2;
      float det = e1 % pv;
      if (std::fabs(det) < 1e-12f) continue;
      Point3 tv = ray.p - p0;
      float u = (tv % pv) / det;
      // u and w are barycentric coordinates; the hit is inside when both are at least 0 and their
      // sum is at most 1.
      if (u < 0.0f || u > 1.0f) continue;
      Point3 qv = tv ^ e1;
      float w = (ray.dir % qv) / det;
      if (w < 0.0f || u + w > 1.0f) continue;
      float t = (e2 % qv) / det;
      // t is measured in units of ray.dir's length, and hits behind ray.p are rejected.
      if (t < 0.0f || t >= best) continue;
      best = t;
      fi = ff;
    }
  }
  if (fi < 0) return false;
  at = best;
  // The normal returned is the whole face's, not the hit triangle's.
  norm = GetFaceNormal(fi, true);
  return true;
}
