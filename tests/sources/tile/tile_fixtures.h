// Roofs and tiles built in code for the tile engine tests, and a reader of a tiled
// result piece by piece.
#pragma once
#include <algorithm>
#include <vector>

#include "mnmesh.h"

namespace tiletest {

// A closed box tile from lo to hi, every face with the material.
inline MNMesh TileBox(Point3 lo, Point3 hi, MtlID material) {
  MNMesh m;
  for (int k = 0; k < 8; ++k)
    m.NewVert(Point3((k & 1) ? hi.x : lo.x, (k & 2) ? hi.y : lo.y, (k & 4) ? hi.z : lo.z));
  const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {1, 3, 7, 5}, {3, 2, 6, 7}, {2, 0, 4, 6}};
  for (const auto& q : faces) m.NewQuad(q[0], q[1], q[2], q[3], 0, material);
  m.FillInMesh();
  return m;
}

// A tile width wide, length long and height high, from y = 0 and centred on x = 0.
inline MNMesh Tile(float width, float length, float height, MtlID material) {
  return TileBox(Point3(-width / 2.0f, 0.0f, 0.0f), Point3(width / 2.0f, length, height), material);
}

// The test roof's slope: width along x, rising rise over run along +y from the eave at y = 0.
struct Slope {
  float width = 1.05f, run = 1.2f, rise = 0.5f;
  float Length() const { return std::sqrt(run * run + rise * rise); }
  Point3 Up() const { return Normalize(Point3(0.0f, run, rise)); }           // up the slope
  Point3 Normal() const { return Normalize(Point3(0.0f, -rise, run)); }      // out of the roof
};

inline void AddQuad(MNMesh& m, Point3 a, Point3 b, Point3 c, Point3 d, DWORD group = 0) {
  int base = m.numv;
  for (const Point3& p : {a, b, c, d}) m.NewVert(p);
  m.NewQuad(base, base + 1, base + 2, base + 3, group);
}

inline MNMesh OneSlopeRoof(const Slope& s) {
  MNMesh m;
  AddQuad(m, Point3(0.0f, 0.0f, 0.0f), Point3(s.width, 0.0f, 0.0f), Point3(s.width, s.run, s.rise), Point3(0.0f, s.run, s.rise));
  m.FillInMesh();
  return m;
}

// Two slopes meeting at a ridge along x at y = run, sharing its vertices.
inline MNMesh GableRoof(const Slope& s, DWORD group1, DWORD group2) {
  MNMesh m;
  m.NewVert(Point3(0.0f, 0.0f, 0.0f));
  m.NewVert(Point3(s.width, 0.0f, 0.0f));
  m.NewVert(Point3(s.width, s.run, s.rise));
  m.NewVert(Point3(0.0f, s.run, s.rise));
  m.NewVert(Point3(s.width, 2.0f * s.run, 0.0f));
  m.NewVert(Point3(0.0f, 2.0f * s.run, 0.0f));
  m.NewQuad(0, 1, 2, 3, group1);
  m.NewQuad(4, 5, 3, 2, group2);
  m.FillInMesh();
  return m;
}

// One connected piece of a result: its material, its points.
struct Piece {
  MtlID material = 0;
  std::vector<Point3> points;
  Box3 box;
};

inline std::vector<Piece> Pieces(MNMesh& m) {
  m.FillInMesh();
  std::vector<Piece> pieces;
  std::vector<char> seen(static_cast<size_t>(m.numf), 0);
  for (int ff = 0; ff < m.numf; ++ff) {
    if (seen[ff] || m.f[ff].GetFlag(MN_DEAD)) continue;
    BitArray element;
    m.ElementFromFace(ff, element);
    Piece piece;
    piece.material = m.f[ff].material;
    std::vector<char> used(static_cast<size_t>(m.numv), 0);
    for (int g = element.FirstSet(); g >= 0; g = element.FirstSet(g + 1)) {
      seen[g] = 1;
      for (int x : m.f[g].vtx)
        if (!used[x]) {
          used[x] = 1;
          piece.points.push_back(m.P(x));
          piece.box += m.P(x);
        }
    }
    pieces.push_back(std::move(piece));
  }
  return pieces;
}

// Smallest and largest of dir . (p - origin) over a piece.
inline std::pair<float, float> Extent(const Piece& piece, Point3 dir, Point3 origin = Point3(0.0f, 0.0f, 0.0f)) {
  float lo = 1e30f, hi = -1e30f;
  for (const Point3& p : piece.points) {
    float d = dir % (p - origin);
    lo = std::min(lo, d);
    hi = std::max(hi, d);
  }
  return {lo, hi};
}

}  // namespace tiletest
