// Small meshes and shapes built in code for the text-format tests and benchmark.
#pragma once
#include <cmath>

#include "shape.h"
#include "mesh.h"

namespace fixtures {

// One triangle, first edge invisible, smoothing group 1, material 0; channel 0
// off and channel 1 on with the triangle's own corners as texture vertices.
inline Mesh Triangle() {
  Mesh m;
  m.setNumVerts(3);
  m.verts[0] = Point3(0.0f, 0.0f, 0.0f);
  m.verts[1] = Point3(1.0f, 0.0f, 0.0f);
  m.verts[2] = Point3(0.0f, 1.0f, 0.0f);
  m.setNumFaces(1);
  m.faces[0].setVerts(0, 1, 2);
  m.faces[0].setEdgeVisFlags(0, 1, 1);
  m.faces[0].setSmGroup(1);
  m.faces[0].setMatID(0);
  m.setNumMaps(2);
  m.setMapSupport(1);
  m.setNumMapVerts(1, 3);
  m.Map(1).tv = {Point3(0.0f, 0.0f, 0.0f), Point3(1.0f, 0.0f, 0.0f), Point3(0.0f, 1.0f, 0.0f)};
  m.setNumMapFaces(1, 1);
  m.Map(1).tf[0] = TVFace(0, 1, 2);
  return m;
}

// Adds quad a-b-c-d as two triangles whose shared diagonal is invisible.
inline void AddQuad(Mesh& m, int f, int a, int b, int c, int d) {
  m.faces[f].setVerts(a, b, c);
  m.faces[f].setEdgeVisFlags(1, 1, 0);
  m.faces[f + 1].setVerts(c, d, a);
  m.faces[f + 1].setEdgeVisFlags(1, 1, 0);
}

// A cube of the given edge: 8 vertices, 12 faces, one smoothing group and
// material per side, planar texture coordinates in channel 1.
inline Mesh Box(float size) {
  Mesh m;
  m.setNumVerts(8);
  for (int i = 0; i < 8; ++i)
    m.verts[i] = Point3((i & 1) ? size : 0.0f, (i & 2) ? size : 0.0f, (i & 4) ? size : -size * 0.5f);
  m.setNumFaces(12);
  const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {1, 3, 7, 5}, {3, 2, 6, 7}, {2, 0, 4, 6}};
  for (int s = 0; s < 6; ++s) {
    AddQuad(m, 2 * s, quads[s][0], quads[s][1], quads[s][2], quads[s][3]);
    for (int k = 0; k < 2; ++k) {
      m.faces[2 * s + k].setSmGroup(1u << (s * 5));
      m.faces[2 * s + k].setMatID(static_cast<MtlID>(s + 1));
    }
  }
  m.setMapSupport(1);
  m.setNumMapVerts(1, 8);
  for (int i = 0; i < 8; ++i) m.Map(1).tv[i] = Point3((i & 1) ? 1.0f : 0.0f, (i & 2) ? 0.75f : 0.125f, 0.0f);
  m.setNumMapFaces(1, 12);
  for (int f = 0; f < 12; ++f) m.Map(1).tf[f] = TVFace(m.faces[f].v[0], m.faces[f].v[1], m.faces[f].v[2]);
  return m;
}

// A wavy grid of cols x rows quads (2 * cols * rows faces) with texture
// coordinates in channel 1; channel 0 stays off.
inline Mesh Grid(int cols, int rows) {
  Mesh m;
  const int vx = cols + 1, vy = rows + 1;
  m.setNumVerts(vx * vy);
  for (int y = 0; y < vy; ++y)
    for (int x = 0; x < vx; ++x)
      m.verts[y * vx + x] = Point3(x * 10.25f, y * 7.5f, 3.0f * std::sin(x * 0.3f) * std::cos(y * 0.2f));
  m.setNumFaces(2 * cols * rows);
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < cols; ++x) {
      const int f = 2 * (y * cols + x), v = y * vx + x;
      AddQuad(m, f, v, v + 1, v + 1 + vx, v + vx);
      m.faces[f].setSmGroup(1);
      m.faces[f + 1].setSmGroup(1);
    }
  m.setNumMaps(2);
  m.setMapSupport(1);
  m.setNumMapVerts(1, vx * vy);
  for (int i = 0; i < vx * vy; ++i)
    m.Map(1).tv[i] = Point3(float(i % vx) / float(cols), float(i / vx) / float(rows), 0.0f);
  m.setNumMapFaces(1, m.numFaces);
  for (int f = 0; f < m.numFaces; ++f) m.Map(1).tf[f] = TVFace(m.faces[f].v[0], m.faces[f].v[1], m.faces[f].v[2]);
  return m;
}

inline SplineKnot Knot(int type, Point3 p, Point3 in, Point3 out) {
  return SplineKnot(type, LTYPE_CURVE, p, in, out);
}

// An open spline with corner, Bezier, Bezier-corner and smooth knots, and a
// closed triangle of corners.
inline BezierShape MixedShape() {
  BezierShape shape;
  Spline3D* open = shape.NewSpline();
  const Point3 o(0.0f, 0.0f, 0.0f);
  open->AddKnot(Knot(KTYPE_CORNER, o, o, o));
  open->AddKnot(Knot(KTYPE_BEZIER, Point3(10.0f, 0.0f, 0.0f), Point3(8.0f, -1.0f, 0.0f), Point3(12.0f, 1.0f, 0.0f)));
  open->AddKnot(Knot(KTYPE_BEZIER_CORNER, Point3(20.0f, 5.0f, 1.0f), Point3(18.0f, 5.0f, 1.0f),
                     Point3(20.0f, 8.0f, 2.0f)));
  open->AddKnot(Knot(KTYPE_AUTO, Point3(25.0f, 12.5f, 0.0f), Point3(25.0f, 12.5f, 0.0f), Point3(25.0f, 12.5f, 0.0f)));
  Spline3D* closed = shape.NewSpline();
  const Point3 tri[3] = {Point3(-5.0f, -5.0f, 0.0f), Point3(5.0f, -5.0f, 0.0f), Point3(0.0f, 4.0f, 0.0f)};
  for (const Point3& p : tri) closed->AddKnot(Knot(KTYPE_CORNER, p, p, p));
  closed->SetClosed();
  return shape;
}

inline BezierShape CircleShape(float radius) {
  BezierShape shape;
  Spline3D* s = shape.NewSpline();
  const float h = radius * 0.5522847f;
  const Point3 c[4] = {Point3(radius, 0.0f, 0.0f), Point3(0.0f, radius, 0.0f), Point3(-radius, 0.0f, 0.0f),
                       Point3(0.0f, -radius, 0.0f)};
  const Point3 t[4] = {Point3(0.0f, h, 0.0f), Point3(-h, 0.0f, 0.0f), Point3(0.0f, -h, 0.0f), Point3(h, 0.0f, 0.0f)};
  for (int i = 0; i < 4; ++i) s->AddKnot(Knot(KTYPE_BEZIER, c[i], c[i] - t[i], c[i] + t[i]));
  s->SetClosed();
  return shape;
}

}  // namespace fixtures
