// Numbers that are not finite (from a scene file or a controller: the script boundary
// refuses them) reaching an engine: the object is left as it was and the engine answers
// InvalidParameter, which the class shows on the prompt line.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "engines/array.h"
#include "engines/dash_pattern.h"
#include "engines/height_map.h"
#include "engines/path_bend.h"
#include "engines/rail_layout.h"
#include "engines/section_cut.h"
#include "engines/slice_grid.h"
#include "engines/slot_grooves.h"
#include "engines/stretch_scale.h"
#include "engines/terrain_input.h"
#include "engines/tile_layout.h"
#include "hostprims.h"
#include "util/groove_ops.h"

namespace {

using namespace bvn;

// Each test runs over all three of these values: NaN, positive infinity, and negative infinity
// (written as -kInf).
const float kNaN = std::numeric_limits<float>::quiet_NaN(), kInf = std::numeric_limits<float>::infinity();

// Returns the mesh of a 2 x 4 x 1 box by value and deletes the box object, so every case starts
// from its own fresh mesh.
MNMesh BoxMesh() {
  PolyObject* obj = MakeBoxObject(2.0f, 4.0f, 1.0f);
  MNMesh mm = obj->mm;
  obj->DeleteMe();
  return mm;
}

// Returns the same box in triangle form, for the engines that take a Mesh rather than an MNMesh.
Mesh BoxTriMesh() {
  Mesh tri;
  BoxMesh().OutToTri(tri);
  return tri;
}

// An open straight spline 10 units along X. Both knots are corners with their handles on the knot.
// ComputeBezPoints runs after the knots are added so the spline's curve data is ready.
Spline3D Line() {
  Spline3D s;
  for (Point3 p : {Point3(0.0f, 0.0f, 0.0f), Point3(10.0f, 0.0f, 0.0f)}) s.AddKnot(SplineKnot(KTYPE_CORNER, LTYPE_LINE, p, p, p));
  s.ComputeBezPoints();
  return s;
}

// Wraps Line() as the only spline of a shape. UpdateSels runs after the spline is added so the
// shape's selection data covers it.
BezierShape LineShape() {
  BezierShape shape;
  *shape.NewSpline() = Line();
  shape.UpdateSels();
  return shape;
}

// Every vertex as it was: nothing moved, nothing added or taken away.
::testing::AssertionResult SameVertices(const MNMesh& a, const MNMesh& b) {
  // Counts are compared first so the loop below can index both meshes with the same v. Only
  // positions and the vertex and face counts are checked, not edges.
  if (a.numv != b.numv || a.numf != b.numf) return ::testing::AssertionFailure() << "counts changed";
  for (int v = 0; v < a.numv; ++v)
    if (!(a.P(v) == b.P(v))) return ::testing::AssertionFailure() << "vertex " << v << " moved";
  return ::testing::AssertionSuccess();
}

// Each of the six float fields, in turn, gets each of the three bad values, while the rest keep
// their defaults.
TEST(ArrayNonFinite, EveryFloatParameterLeavesTheMeshAsItWas) {
  float ArrayParams::*fields[] = {&ArrayParams::numx, &ArrayParams::numy, &ArrayParams::ofsx,
                                  &ArrayParams::ofsy, &ArrayParams::gapx, &ArrayParams::gapy};
  for (float ArrayParams::*field : fields)
    for (float bad : {kNaN, kInf, -kInf}) {
      MNMesh mm = BoxMesh();
      const MNMesh before = mm;
      ArrayParams p;
      // numx starts at 3 so there is something to array. When the field under test is numx itself,
      // the next line overwrites it.
      p.numx = 3.0f;
      p.*field = bad;
      EXPECT_FALSE(ArrayParamsAreFinite(p));
      // The engine runs with an identity context and the mesh's own box, so the bad field is the
      // only non-finite input.
      EXPECT_EQ(ArrayMesh(mm, Matrix3(), mm.getBoundingBox(), p).code, bvn::StatusCode::InvalidParameter);
      EXPECT_TRUE(SameVertices(mm, before));
    }
}

// One row per engine and input: the status it answers, and whether it left its input alone.
struct EngineCase {
  std::string name;
  std::function<bool(bvn::Status&)> run;  // true when the input is as it was
};

// Every lambda captures by value, so bad, badTM and the chosen member pointer stay valid after
// this function returns. polyCase captures cases by reference, but it is only called inside this
// function.
std::vector<EngineCase> EngineCases(float bad) {
  std::vector<EngineCase> cases;
  // Wraps an engine that works on an MNMesh. The case builds a fresh box, keeps a copy, runs the
  // engine, and reports whether every vertex is where it was.
  auto polyCase = [&](std::string name, std::function<bvn::Status(MNMesh&)> engine) {
    cases.push_back({std::move(name), [engine](bvn::Status& s) {
                       MNMesh mm = BoxMesh();
                       const MNMesh before = mm;
                       s = engine(mm);
                       return static_cast<bool>(SameVertices(mm, before));
                     }});
  };
  // badTM is the identity except for its X translation. It serves as the bad context or gizmo
  // matrix.
  Matrix3 badTM;
  badTM.SetTrans(Point3(bad, 0.0f, 0.0f));
  polyCase("slice: context", [=](MNMesh& mm) { return bvn::SliceGrid(mm, badTM, mm.getBoundingBox(), {}); });
  // Here the context is fine and the box's maximum X is the non-finite number.
  polyCase("slice: box", [=](MNMesh& mm) { return bvn::SliceGrid(mm, Matrix3(), Box3(Point3(0.0f, 0.0f, 0.0f), Point3(bad, 1.0f, 1.0f)), {}); });
  // Each pass adds one case under the same name. The cases differ only in which member gets the
  // bad value.
  for (float bvn::PathBendParams::*field : {&bvn::PathBendParams::offset, &bvn::PathBendParams::stretch, &bvn::PathBendParams::offsetY})
    polyCase("path deform", [=](MNMesh& mm) {
      bvn::PathBendParams p;
      p.*field = bad;
      Spline3D path = Line();
      return bvn::BendMeshAlongPath(mm, Matrix3(), mm.getBoundingBox(), path, p);
    });
  for (float bvn::TileParams::*field : {&bvn::TileParams::embedH, &bvn::TileParams::embedV, &bvn::TileParams::capOfs,
                                        &bvn::TileParams::ridgeEmb, &bvn::TileParams::ridgeOfs, &bvn::TileParams::scale})
    polyCase("tile", [=](MNMesh& roof) {
      // The cap mesh is static: it is built once, and tiles.cap keeps pointing at it across every
      // case and call.
      static const MNMesh cap = BoxMesh();
      bvn::TileMeshes tiles;
      tiles.cap = &cap;
      bvn::TileParams p;
      p.*field = bad;
      return bvn::BuildTiles(roof, tiles, p);
    });
  for (float bvn::SlotParams::*field : {&bvn::SlotParams::gapWidth, &bvn::SlotParams::gapDepth, &bvn::SlotParams::horiDist,
                                        &bvn::SlotParams::vertDist})
    polyCase("slot", [=](MNMesh& mm) {
      bvn::SlotParams p;
      // Both distances start at 1 so only the field under test is non-finite. When that field is
      // horiDist or vertDist, the next line overwrites the 1.
      p.horiDist = p.vertDist = 1.0f;
      p.*field = bad;
      return bvn::SlotGrooves(mm, Matrix3(), mm.getBoundingBox(), p, HelperGrooveOps());
    });
  polyCase("slot: gizmo", [=](MNMesh& mm) {
    bvn::SlotParams p;
    p.horiDist = p.vertDist = 1.0f;
    return bvn::SlotGrooves(mm, badTM, mm.getBoundingBox(), p, HelperGrooveOps());
  });
  // These fields are points, so only their y component gets the bad value.
  for (Point3 bvn::ScaleParams::*field : {&bvn::ScaleParams::min, &bvn::ScaleParams::max, &bvn::ScaleParams::center})
    polyCase("scale", [=](MNMesh& mm) {
      bvn::ScaleParams p;
      (p.*field).y = bad;
      return bvn::StretchScale(mm, Matrix3(), mm.getBoundingBox(), p);
    });
  // Rail builds a new mesh instead of changing one. Here "left alone" means the output stays
  // empty, with zero faces.
  for (float bvn::RailParams::*field : {&bvn::RailParams::gap, &bvn::RailParams::offset, &bvn::RailParams::stretch,
                                        &bvn::RailParams::scale})
    cases.push_back({"rail", [=](bvn::Status& s) {
                       BezierShape shape = LineShape();
                       bvn::RailParams p;
                       p.*field = bad;
                       MNMesh out;
                       s = bvn::BuildRail(shape, BoxMesh(), nullptr, p, out);
                       return out.numf == 0;
                     }});
  // The three sizes start at 1. Success means the triangle mesh keeps its face count after the
  // cut.
  for (float bvn::SectionParams::*field : {&bvn::SectionParams::width, &bvn::SectionParams::length, &bvn::SectionParams::height})
    cases.push_back({"section", [=](bvn::Status& s) {
                       Mesh mesh = BoxTriMesh();
                       const int faces = mesh.getNumFaces();
                       bvn::SectionParams p;
                       p.width = p.length = p.height = 1.0f;
                       p.*field = bad;
                       s = bvn::CutToSectionBox(mesh, Matrix3(), p);
                       return mesh.getNumFaces() == faces;
                     }});
  // The status comes from CheckDashParams. DashedShape is also run with the bad value, and must
  // hand back the line as it was: one spline with its two knots. dashDot is on so that dot is
  // used.
  for (float bvn::DashLineParams::*field : {&bvn::DashLineParams::dash, &bvn::DashLineParams::space, &bvn::DashLineParams::dot})
    cases.push_back({"dash", [=](bvn::Status& s) {
                       bvn::DashLineParams p;
                       p.dashDot = true;
                       p.*field = bad;
                       s = bvn::CheckDashParams(p);
                       BezierShape line = LineShape();
                       BezierShape dashed = bvn::DashedShape(line, p);
                       return dashed.splineCount == 1 && dashed.GetSpline(0)->KnotCount() == 2;
                     }});
  // The status comes from CheckMountainParams. BuildPyramid and RescaleHeights are then called
  // directly with the bad value, and must keep the box's 8 vertices and its first vertex's
  // position.
  for (float bvn::MountainParams::*field : {&bvn::MountainParams::width, &bvn::MountainParams::length, &bvn::MountainParams::height})
    cases.push_back({"mountain", [=](bvn::Status& s) {
                       bvn::MountainParams p;
                       p.width = p.length = 10.0f;
                       p.*field = bad;
                       s = bvn::CheckMountainParams(p);
                       Mesh mesh = BoxTriMesh();
                       const Point3 first = mesh.getVert(0);
                       bvn::BuildPyramid(mesh, p.width, p.length, p.height);
                       bvn::RescaleHeights(mesh, p.height);
                       return mesh.getNumVerts() == 8 && mesh.getVert(0) == first;
                     }});
  // Only the status is checked here: the contour points are built inline, so there is no input to
  // compare.
  cases.push_back({"terrain", [=](bvn::Status& s) {
                     s = bvn::CheckContourPoints({{0, 0, 0}, {1, double(bad), 0}, {0, 1, 2}});
                     return true;
                   }});
  return cases;
}

// Runs each case for each bad value. Every case must leave its input alone and answer
// InvalidParameter, and status.detail is printed when it does not.
TEST(EnginesNonFinite, EveryEngineRefusesANumberThatIsNotFiniteAndLeavesItsInput) {
  for (float bad : {kNaN, kInf, -kInf})
    for (const EngineCase& c : EngineCases(bad)) {
      SCOPED_TRACE(c.name + " with " + std::to_string(bad));
      bvn::Status status;
      EXPECT_TRUE(c.run(status)) << "input changed";
      EXPECT_EQ(status.code, bvn::StatusCode::InvalidParameter) << status.detail;
    }
}

// A side of 0 is a mountain before it is dragged out. The same mesh is mapped again for each side,
// and every coordinate in map channel 1 must be finite.
TEST(EnginesNonFinite, TheTopViewMapOfAMountainNotYetDraggedOutIsFinite) {
  Mesh mesh = BoxTriMesh();
  for (float side : {0.0f, kNaN, kInf}) {
    bvn::ApplyTopViewMap(mesh, side, side);
    for (int i = 0; i < mesh.getNumMapVerts(1); ++i) {
      EXPECT_TRUE(std::isfinite(mesh.mapVerts(1)[i].x));
      EXPECT_TRUE(std::isfinite(mesh.mapVerts(1)[i].y));
    }
  }
}

}  // namespace
