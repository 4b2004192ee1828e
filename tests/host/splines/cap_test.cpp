#include <gtest/gtest.h>

#include <cmath>

#include "mesh.h"
#include "polyshp.h"

namespace {

// A square of side size centred at c in the plane spanned by a and b (a x b is
// the side it faces when run in this order).
PolyLine Square(Point3 c, float size, Point3 a = Point3(1, 0, 0), Point3 b = Point3(0, 1, 0), bool reverse = false) {
  PolyLine line;
  float h = size / 2;
  Point3 corners[4] = {c - a * h - b * h, c + a * h - b * h, c + a * h + b * h, c - a * h + b * h};
  for (int i = 0; i < 4; ++i) line.Append(PolyPt(corners[reverse ? 3 - i : i]));
  line.Close();
  return line;
}

Point3 CapPoint(const PolyShape& shape, const MeshCapInfo& info, int v) {
  const CapVert& cv = info.verts[v];
  return shape.lines[cv.poly].pts[cv.point].p;
}

// Sum of the triangles' vector areas (their normals times their areas).
Point3 VectorArea(const PolyShape& shape, const MeshCapInfo& info) {
  Point3 total(0, 0, 0);
  for (int f = 0; f < info.faces.Count(); ++f) {
    Point3 a = CapPoint(shape, info, info.faces[f].v[0]);
    Point3 b = CapPoint(shape, info, info.faces[f].v[1]);
    Point3 c = CapPoint(shape, info, info.faces[f].v[2]);
    total += ((b - a) ^ (c - a)) * 0.5f;
  }
  return total;
}

int VisibleEdges(const MeshCapInfo& info) {
  int n = 0;
  for (int f = 0; f < info.faces.Count(); ++f)
    for (bool vis : info.faces[f].visible) n += vis ? 1 : 0;
  return n;
}

TEST(MakeCap, NestedLinesGiveHolesAndIslands) {
  struct Case {
    const char* what;
    std::vector<PolyLine> lines;
    Point3 area;
    int visible;
  };
  const std::vector<Case> cases = {
      {"outline", {Square(Point3(), 10)}, Point3(0, 0, 100), 4},
      {"clockwise outline faces down", {Square(Point3(), 10, Point3(1, 0, 0), Point3(0, 1, 0), true)},
       Point3(0, 0, -100), 4},
      {"hole", {Square(Point3(), 10), Square(Point3(), 2)}, Point3(0, 0, 96), 8},
      {"island in a hole", {Square(Point3(), 10), Square(Point3(), 6), Square(Point3(), 2)}, Point3(0, 0, 68), 12},
      {"upright square", {Square(Point3(0, 5, 0), 4, Point3(1, 0, 0), Point3(0, 0, 1))}, Point3(0, -16, 0), 4},
      {"two outlines", {Square(Point3(), 2), Square(Point3(10, 0, 0), 2)}, Point3(0, 0, 8), 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PolyShape shape;
    for (const PolyLine& l : c.lines) shape.Append(l);
    MeshCapInfo info;
    ASSERT_EQ(shape.MakeCap(0, info), 1);
    Point3 area = VectorArea(shape, info);
    EXPECT_NEAR(area.x, c.area.x, 1e-3f);
    EXPECT_NEAR(area.y, c.area.y, 1e-3f);
    EXPECT_NEAR(area.z, c.area.z, 1e-3f);
    EXPECT_EQ(VisibleEdges(info), c.visible);  // exactly the line edges
  }
}

TEST(MakeCap, NothingToCap) {
  MeshCapInfo info;
  PolyShape empty;
  EXPECT_EQ(empty.MakeCap(0, info), 0);
  PolyShape open;
  PolyLine line = Square(Point3(), 4);
  line.Open();
  open.Append(line);
  EXPECT_EQ(open.MakeCap(0, info), 0);
  // Crossing outlines have no well-defined inside.
  PolyShape crossing;
  crossing.Append(Square(Point3(), 4));
  crossing.Append(Square(Point3(1, 1, 0), 4));
  EXPECT_EQ(crossing.MakeCap(0, info), 0);
  EXPECT_EQ(info.faces.Count(), 0);
}

TEST(MeshCapper, AddsFacesOverMappedAndNewVertices) {
  // A mesh holding the outline's four corners; the hole's points are not in it.
  PolyShape shape;
  shape.Append(Square(Point3(), 10));
  shape.Append(Square(Point3(), 2));
  Mesh mesh;
  mesh.setNumVerts(4);
  for (int i = 0; i < 4; ++i) mesh.setVert(i, shape.lines[0].pts[i].p);
  MeshCapInfo info;
  ASSERT_EQ(shape.MakeCap(0, info), 1);
  MeshCapper capper(shape);
  for (int i = 0; i < 4; ++i) capper[0].SetVert(i, i);
  Matrix3 lift = TransMatrix(Point3(0, 0, 1));
  ASSERT_EQ(capper.CapMesh(mesh, info, TRUE, 0, &lift, 3), 1);
  EXPECT_EQ(mesh.numVerts, 8);  // the hole's points, placed through the matrix
  EXPECT_EQ(mesh.getVert(4).z, 1.0f);
  ASSERT_EQ(mesh.numFaces, 8);
  for (int f = 0; f < mesh.numFaces; ++f) {
    EXPECT_LT(mesh.FaceNormal(f).z, 0.0f) << f;  // flipped: facing down
    EXPECT_EQ(mesh.faces[f].getMatID(), 3);
  }
  // A cap that does not fit the capper's shape adds nothing.
  PolyShape other;
  MeshCapper wrong(other);
  EXPECT_EQ(wrong.CapMesh(mesh, info, FALSE, 0), 0);
  EXPECT_EQ(mesh.numFaces, 8);
}

}  // namespace
