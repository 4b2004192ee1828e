// Small poly meshes built in code, and a checker of the winged-edge links.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "mnmesh.h"

namespace geomtest {

// nx by ny unit quads in the XY plane, facing +z; vertex (i, j) has index j * (nx + 1) + i.
inline MNMesh MakeGrid(int nx, int ny) {
  MNMesh m;
  m.setNumVerts((nx + 1) * (ny + 1));
  for (int j = 0; j <= ny; ++j)
    for (int i = 0; i <= nx; ++i) m.P(j * (nx + 1) + i) = Point3(float(i), float(j), 0.0f);
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      int a = j * (nx + 1) + i;
      int quad[4] = {a, a + 1, a + nx + 2, a + nx + 1};
      m.NewFace(-1, 4, quad);
    }
  m.FillInMesh();
  return m;
}

inline int GridVert(int nx, int i, int j) { return j * (nx + 1) + i; }

// Unit cube with outward faces: bottom, top, front (y=0), right (x=1), back (y=1), left (x=0).
inline MNMesh MakeBox(Point3 offset = Point3(0.0f, 0.0f, 0.0f)) {
  MNMesh m;
  const Point3 corners[8] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                             {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  for (const Point3& c : corners) m.NewVert(c + offset);
  const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
  for (const auto& q : faces) m.NewFace(-1, 4, q);
  m.FillInMesh();
  return m;
}

inline int LiveFaces(const MNMesh& m) {
  int n = 0;
  for (int i = 0; i < m.numf; ++i) n += !m.f[i].GetFlag(MN_DEAD);
  return n;
}

inline int LiveVerts(const MNMesh& m) {
  int n = 0;
  for (int i = 0; i < m.numv; ++i) n += !m.v[i].GetFlag(MN_DEAD);
  return n;
}

inline int LiveEdges(const MNMesh& m) {
  int n = 0;
  for (int i = 0; i < m.nume; ++i) n += !m.e[i].GetFlag(MN_DEAD);
  return n;
}

// Every live face's edges join its corners and name it; every live edge runs v1 -> v2 in
// f1's winding and back in f2's; maps have a face per face with matching degree.
inline ::testing::AssertionResult LinksConsistent(const MNMesh& m) {
  for (int ff = 0; ff < m.numf; ++ff) {
    const MNFace& fc = m.f[ff];
    if (fc.GetFlag(MN_DEAD)) continue;
    if (fc.deg < 3 || int(fc.vtx.size()) != fc.deg || int(fc.edg.size()) != fc.deg)
      return ::testing::AssertionFailure() << "face " << ff << " has degree " << fc.deg;
    for (int j = 0; j < fc.deg; ++j) {
      int a = fc.vtx[j], b = fc.vtx[(j + 1) % fc.deg], ee = fc.edg[j];
      if (a < 0 || a >= m.numv || m.v[a].GetFlag(MN_DEAD))
        return ::testing::AssertionFailure() << "face " << ff << " uses bad vertex " << a;
      if (ee < 0 || ee >= m.nume || m.e[ee].GetFlag(MN_DEAD))
        return ::testing::AssertionFailure() << "face " << ff << " corner " << j << " has bad edge " << ee;
      const MNEdge& ed = m.e[ee];
      bool forward = ed.v1 == a && ed.v2 == b && ed.f1 == ff;
      bool backward = ed.v1 == b && ed.v2 == a && ed.f2 == ff;
      if (!forward && !backward)
        return ::testing::AssertionFailure() << "edge " << ee << " (" << ed.v1 << "," << ed.v2 << " f " << ed.f1
                                             << "," << ed.f2 << ") does not match face " << ff << " corner " << j;
    }
  }
  for (int ee = 0; ee < m.nume; ++ee) {
    const MNEdge& ed = m.e[ee];
    if (ed.GetFlag(MN_DEAD)) continue;
    for (int ff : {ed.f1, ed.f2}) {
      if (ff < 0) continue;
      if (ff >= m.numf || m.f[ff].GetFlag(MN_DEAD) || m.f[ff].EdgeIndex(ee) < 0)
        return ::testing::AssertionFailure() << "edge " << ee << " names face " << ff << " that lacks it";
    }
    if (ed.f1 < 0) return ::testing::AssertionFailure() << "live edge " << ee << " without a face";
  }
  for (int mp = -NUM_HIDDENMAPS; mp < m.MNum(); ++mp) {
    if (!m.MapLive(mp)) continue;
    const MNMap* map = m.M(mp);
    if (map->numf != m.numf) return ::testing::AssertionFailure() << "map " << mp << " face count";
    for (int ff = 0; ff < m.numf; ++ff) {
      if (m.f[ff].GetFlag(MN_DEAD)) continue;
      if (map->f[ff].deg != m.f[ff].deg) return ::testing::AssertionFailure() << "map " << mp << " face " << ff;
      for (int t : map->f[ff].tv)
        if (t < 0 || t >= map->numv) return ::testing::AssertionFailure() << "map " << mp << " vertex " << t;
    }
  }
  return ::testing::AssertionSuccess();
}

inline bool IsClosedSurface(MNMesh& m) {
  for (const MNEdge& ed : m.e)
    if (!ed.GetFlag(MN_DEAD) && ed.f2 < 0) return false;
  return true;
}

}  // namespace geomtest
