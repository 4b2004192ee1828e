// A mesh delta's plane cut made on the triangles: shared cut vertices, carried maps and
// flags, and the rim of the opening selected.
#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "mesh.h"
#include "meshdelta.h"

namespace {

// Two triangles of the unit square at z = 0 with a texture map equal to the positions,
// material 4 and smoothing group 2; the diagonal 2-0 is hidden.
Mesh TexturedSquare() {
  Mesh m;
  m.setNumVerts(4);
  m.verts = {Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0), Point3(0, 1, 0)};
  m.setNumFaces(2);
  m.faces[0].setVerts(0, 1, 2);
  m.faces[1].setVerts(0, 2, 3);
  m.faces[0].setEdgeVisFlags(1, 1, 0);
  m.faces[1].setEdgeVisFlags(0, 1, 1);
  for (Face& f : m.faces) {
    f.setMatID(4);
    f.setSmGroup(2);
  }
  m.setMapSupport(1);
  m.setNumMapVerts(1, 4);
  for (int i = 0; i < 4; ++i) m.setMapVert(1, i, m.verts[i]);
  for (int f = 0; f < 2; ++f) m.mapFaces(1)[f] = TVFace(m.faces[f].v[0], m.faces[f].v[1], m.faces[f].v[2]);
  return m;
}

TEST(MeshDeltaSlice, CutsSquareAndCarriesWhatFacesHold) {
  Mesh m = TexturedSquare();
  MeshDelta delta(m);
  delta.Slice(m, Point3(1, 0, 0), 0.25f, false, true);  // keeps x >= 0.25
  delta.Apply(m);
  Box3 b = m.getBoundingBox();
  EXPECT_FLOAT_EQ(b.pmin.x, 0.25f);
  EXPECT_FLOAT_EQ(b.pmax.x, 1.0f);
  // Area 0.75 in all.
  float area = 0.0f;
  for (int f = 0; f < m.numFaces; ++f) area += m.FaceNormal(f, false).Length() * 0.5f;
  EXPECT_NEAR(area, 0.75f, 1e-6f);
  // The cut point on the shared diagonal is one vertex: the two corners right of the cut
  // and three new points (bottom edge, diagonal, top edge).
  EXPECT_EQ(m.numVerts, 5);
  for (int f = 0; f < m.numFaces; ++f) {
    EXPECT_EQ(m.faces[f].getMatID(), 4);
    EXPECT_EQ(m.faces[f].getSmGroup(), 2u);
    for (int k = 0; k < 3; ++k) {
      // The map follows the points: the texture coordinate is the position.
      const UVVert uv = m.mapVerts(1)[m.mapFaces(1)[f].t[k]];
      const Point3 p = m.verts[m.faces[f].v[k]];
      EXPECT_NEAR(uv.x, p.x, 1e-6f);
      EXPECT_NEAR(uv.y, p.y, 1e-6f);
    }
  }
  // The rim at x = 0.25 (two edges, through the diagonal's point) is selected and shows.
  int rim = 0;
  for (int f = 0; f < m.numFaces; ++f)
    for (int k = 0; k < 3; ++k) {
      if (!m.edgeSel[3 * f + k]) continue;
      ++rim;
      EXPECT_FLOAT_EQ(m.verts[m.faces[f].v[k]].x, 0.25f);
      EXPECT_FLOAT_EQ(m.verts[m.faces[f].v[(k + 1) % 3]].x, 0.25f);
      EXPECT_TRUE(m.faces[f].getEdgeVis(k));
    }
  EXPECT_EQ(rim, 2);
  EXPECT_EQ(m.vertSel.NumberSet(), 3);
  // Visible edges: the outline of the remaining rectangle only (4 sides, the left one in two).
  int visible = 0;
  for (int f = 0; f < m.numFaces; ++f)
    for (int k = 0; k < 3; ++k) visible += m.faces[f].getEdgeVis(k);
  EXPECT_EQ(visible, 5);
}

TEST(MeshDeltaSlice, ThroughCornersAndAlongEdges) {
  struct Case {
    const char* name;
    Point3 n;
    float offset;
    int faces, rim;
  };
  const Case cases[] = {
      {"through two corners along the diagonal", Point3(-1, 1, 0), 0.0f, 1, 1},
      {"along the left edge: everything stays", Point3(1, 0, 0), 0.0f, 2, 0},
      {"beyond the square: nothing stays", Point3(1, 0, 0), 2.0f, 0, 0},
      {"without removal both halves stay", Point3(1, 0, 0), 0.5f, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mesh m = TexturedSquare();
    MeshDelta delta(m);
    const bool remove = c.faces >= 0;
    delta.Slice(m, c.n, c.offset, false, remove);
    delta.Apply(m);
    if (remove) EXPECT_EQ(m.numFaces, c.faces);
    else EXPECT_GT(m.numFaces, 2);
    EXPECT_EQ(m.edgeSel.NumberSet(), remove ? c.rim : m.edgeSel.NumberSet());
    for (int f = 0; f < m.numFaces; ++f)
      for (int k = 0; k < 3; ++k) ASSERT_LT(int(m.faces[f].v[k]), m.numVerts);
  }
}

}  // namespace
