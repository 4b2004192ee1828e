// Section sizes for a run, and host meshes to worker blocks and back.
#include <gtest/gtest.h>

#include <cmath>

#include "engines/terrain_input.h"
#include "worker/worker_mesh.h"

using namespace bvn;

namespace {

TEST(WorkerSizes, InputSectionsKeepOneMiBToSpare) {
  // Even 0 points still gets 1 MiB, the spare megabyte on its own.
  EXPECT_EQ(TerrainInputMiB(10000), 2);
  EXPECT_EQ(TerrainInputMiB(100000), 4);
  EXPECT_EQ(TerrainInputMiB(0), 1);
  EXPECT_EQ(MountainInputMiB(100, 200), 2);
  EXPECT_EQ(MountainInputMiB(1024, 1024), 9);
  // Sized from the mesh block: a fan of 50,000 triangles around 1,000 vertices
  // needs 624,016 bytes, more than a vertex count alone would allow for.
  EXPECT_EQ(BoundingInputMiB(999, 0), 2);
  // 624,016 bytes plus the spare MiB still rounds to 2 MiB; doubling the triangles to 100,000
  // needs 3.
  EXPECT_EQ(BoundingInputMiB(1000, 50000), 2);
  EXPECT_EQ(BoundingInputMiB(1000, 100000), 3);
  // The MiB count, shifted to bytes, must cover the real mesh block size.
  EXPECT_GE(static_cast<uint64_t>(BoundingInputMiB(40000, 80000)) << 20, MeshBlockBytes(40000, 80000));
}

TEST(WorkerMesh, HostMeshRoundTrip) {
  Mesh mesh;
  mesh.setNumVerts(4);
  mesh.setNumFaces(2);
  mesh.setVert(0, 0, 0, 0);
  mesh.setVert(1, 1, 0, 0.5f);
  mesh.setVert(2, 1, 1, 1);
  mesh.setVert(3, 0, 1, 2);
  mesh.faces[0].setVerts(0, 1, 2);
  mesh.faces[1].setVerts(2, 3, 0);
  std::vector<WorkerPoint> verts;
  std::vector<WorkerTriangle> tris;
  // The faces are copied in order with their corners as a, b, c, so face 1 (2, 3, 0) has b = 3.
  MeshToWorkerBlock(mesh, verts, tris);
  ASSERT_EQ(verts.size(), 4u);
  ASSERT_EQ(tris.size(), 2u);
  EXPECT_EQ(verts[1].z, 0.5);
  EXPECT_EQ(tris[1].b, 3);

  Mesh back;
  ASSERT_TRUE(WorkerBlockToMesh(verts, tris, true, back));
  ASSERT_EQ(back.getNumVerts(), 4);
  ASSERT_EQ(back.getNumFaces(), 2);
  EXPECT_EQ(back.getVert(3).z, 2.0f);
  EXPECT_EQ(back.faces[1].getVert(1), 3u);
  // Face 0 (0, 1, 2) shares its edge from corner 2 to corner 0 with face 1; only that shared edge
  // is hidden.
  EXPECT_TRUE(back.faces[0].getEdgeVis(0));
  EXPECT_TRUE(back.faces[0].getEdgeVis(1));
  EXPECT_FALSE(back.faces[0].getEdgeVis(2)) << "the diagonal of a quad pair";
  EXPECT_EQ(back.faces[0].smGroup, 1u);
}

TEST(WorkerMesh, BadBlocksLeaveTheMeshAlone) {
  std::vector<WorkerPoint> verts = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  struct Case {
    const char* what;
    std::vector<WorkerPoint> verts;
    std::vector<WorkerTriangle> tris;
  } cases[] = {
      {"index past the vertices", verts, {{0, 1, 3}}},
      {"negative index", verts, {{-1, 1, 2}}},
      {"coordinate not a number", {{0, 0, 0}, {NAN, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}},
      {"infinite coordinate", {{0, 0, INFINITY}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Mesh mesh;
    mesh.setNumVerts(1);
    mesh.setVert(0, 7, 7, 7);
    // Each bad block must be rejected before the mesh is touched, so the single vertex at (7, 7,
    // 7) survives.
    EXPECT_FALSE(WorkerBlockToMesh(c.verts, c.tris, false, mesh));
    EXPECT_EQ(mesh.getNumVerts(), 1);
    EXPECT_EQ(mesh.getVert(0).x, 7.0f);
  }
}

TEST(WorkerMesh, ShapePointsLineAfterLine) {
  PolyShape shape;
  shape.NewShape();
  shape.SetNumLines(2);
  shape.lines[0].SetNumPts(2);
  shape.lines[0].pts[0].p = Point3(0, 0, 1);
  shape.lines[0].pts[1].p = Point3(1, 0, 1);
  shape.lines[1].SetNumPts(1);
  shape.lines[1].pts[0].p = Point3(5, 5, 2);
  // The points of all lines are joined in line order, so the third point comes from the second
  // line.
  std::vector<WorkerPoint> points = bvn::ShapeContourPoints(shape);
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(points[2].x, 5.0);
  EXPECT_EQ(points[2].z, 2.0);
}

}  // namespace
