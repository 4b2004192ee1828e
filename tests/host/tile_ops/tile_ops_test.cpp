// The mesh operations the roof tile layout leans on: booleans on touching, coplanar and
// broken operands, small edge angles, smoothing of selected faces, and the wait cursor.
#include <gtest/gtest.h>

#include <cmath>

#include "../geom/fixtures.h"
#include "hostui.h"
#include "mnmesh.h"

using namespace geomtest;

namespace {

// Sums the signed volumes of tetrahedra from the origin to a fan of triangles across each live
// face, using the dot (%) of the first corner with the cross (^) of the next two. On a closed mesh
// the origin cancels out and outward faces give a positive result, so the unit cube gives 1. Dead
// faces are skipped so removed faces do not count.
float Volume(const MNMesh& m) {
  float volume = 0.0f;
  for (int ff = 0; ff < m.numf; ++ff) {
    const MNFace& fc = m.f[ff];
    if (fc.GetFlag(MN_DEAD)) continue;
    for (int j = 1; j + 1 < fc.deg; ++j)
      volume += (m.P(fc.vtx[0]) % (m.P(fc.vtx[j]) ^ m.P(fc.vtx[j + 1]))) / 6.0f;
  }
  return volume;
}

MNMesh ScaledBox(Point3 offset, Point3 size) {
  MNMesh m = MakeBox();
  m.Transform(ScaleMatrix(size) * TransMatrix(offset));
  return m;
}

TEST(TileOpsBoolean, IntersectionOfTouchingCoplanarAndApartBoxes) {
  struct Case {
    const char* name;
    Point3 offset, size;  // the second box; the first is the unit cube
    float volume;
  };
  const Case cases[] = {
      {"sharing a face", Point3(1.0f, 0.0f, 0.0f), Point3(1.0f, 1.0f, 1.0f), 0.0f},
      {"sharing an edge", Point3(1.0f, 1.0f, 0.0f), Point3(1.0f, 1.0f, 1.0f), 0.0f},
      {"apart", Point3(3.0f, 0.0f, 0.0f), Point3(1.0f, 1.0f, 1.0f), 0.0f},
      {"inside, on the same floor", Point3(0.25f, 0.25f, 0.0f), Point3(0.5f, 0.5f, 0.5f), 0.125f},
      {"same box", Point3(0.0f, 0.0f, 0.0f), Point3(1.0f, 1.0f, 1.0f), 1.0f},
      {"overlapping with coplanar sides", Point3(0.5f, 0.0f, 0.0f), Point3(1.0f, 1.0f, 1.0f), 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MNMesh a = MakeBox();
    // Tags every face of the first operand; the loop below expects every face of the result to
    // carry this material, including faces lying on the second box's sides.
    for (MNFace& fc : a.f) fc.material = 7;
    MNMesh b = ScaledBox(c.offset, c.size);
    MNMesh out;
    ASSERT_TRUE(out.MakeBoolean(a, b, MESHBOOL_INTERSECTION));
    EXPECT_NEAR(Volume(out), c.volume, 1e-5f);
    // Touching or separate boxes must give no faces at all, not a flat sliver, so closedness is
    // only checked when volume remains.
    if (c.volume == 0.0f) {
      EXPECT_EQ(out.numf, 0);
      continue;
    }
    EXPECT_TRUE(out.IsClosed());
    for (int ff = 0; ff < out.numf; ++ff) EXPECT_EQ(out.f[ff].material, 7);
  }
}

TEST(TileOpsBoolean, BrokenOperandsFailCleanly) {
  MNMesh inward = MakeBox();
  for (MNFace& fc : inward.f) fc.SetFlag(MN_USER);
  // Flips every flagged face, so the whole box faces inward.
  inward.FlipElementNormals(MN_USER);
  // Two boxes overlapping in one mesh: closed, but crossing itself.
  MNMesh crossing = MakeBox();
  crossing += MakeBox(Point3(0.5f, 0.5f, 0.5f));
  MNMesh open = MakeBox();
  // One dead face leaves a hole, so the mesh is no longer closed.
  open.f[1].SetFlag(MN_DEAD);
  struct Case {
    const char* name;
    const MNMesh* second;
    bool ok;
    float volume;
  };
  const Case cases[] = {
      {"inside out: turned round", &inward, true, 1.0f},
      {"crossing itself", &crossing, false, 0.0f},
      {"open", &open, false, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Against the unit cube this box overlaps from 0.25 to 1 on each axis, so a good result holds
    // 0.75³.
    MNMesh a = MakeBox(Point3(0.25f, 0.25f, 0.25f));
    MNMesh b = *c.second;
    // Starts as a full box, so a failing call must leave it empty rather than keeping its old
    // faces.
    MNMesh out = MakeBox();
    EXPECT_EQ(out.MakeBoolean(a, b, MESHBOOL_INTERSECTION), c.ok);
    if (c.ok) {
      EXPECT_NEAR(Volume(out), 0.75f * 0.75f * 0.75f, 1e-5f);
    } else {
      EXPECT_EQ(out.numf, 0);
    }
  }
}

// The second operand's converted form is reused only while its geometry is unchanged.
TEST(TileOpsBoolean, RepeatedSecondOperandFollowsItsChanges) {
  MNMesh solid = MakeBox();
  MNMesh piece = ScaledBox(Point3(0.5f, 0.0f, 0.0f), Point3(1.0f, 1.0f, 1.0f));
  MNMesh out;
  ASSERT_TRUE(out.MakeBoolean(piece, solid, MESHBOOL_INTERSECTION));
  EXPECT_NEAR(Volume(out), 0.5f, 1e-5f);
  ASSERT_TRUE(out.MakeBoolean(piece, solid, MESHBOOL_INTERSECTION));
  EXPECT_NEAR(Volume(out), 0.5f, 1e-5f);
  // Moving the solid by 0.25 puts it at 0.25 to 1.25 against the piece's 0.5 to 1.5, so the
  // overlap grows to 0.75. A stale cached form would still give 0.5.
  solid.Transform(TransMatrix(Point3(0.25f, 0.0f, 0.0f)));
  ASSERT_TRUE(out.MakeBoolean(piece, solid, MESHBOOL_INTERSECTION));
  EXPECT_NEAR(Volume(out), 0.75f, 1e-5f);
}

TEST(TileOpsEdges, EdgeAngleTellsTenthsOfADegree) {
  const double kDegree = 3.14159265358979 / 180.0;
  for (double degrees : {0.0, 0.05, 0.2, 30.0, 90.0}) {
    SCOPED_TRACE(degrees);
    MNMesh g = MakeGrid(2, 1);
    // Fold the right quad about x = 1 by the angle.
    for (int j = 0; j <= 1; ++j) g.P(GridVert(2, 2, j)).z = float(std::tan(degrees * kDegree));
    int middle = g.FindEdgeFromVertToVert(GridVert(2, 1, 0), GridVert(2, 1, 1));
    ASSERT_GE(middle, 0);
    // The 2e-6 radian tolerance is far below 0.05 degrees (about 8.7e-4 radians), so a tiny fold
    // must not read as flat.
    EXPECT_NEAR(g.EdgeAngle(middle), degrees * kDegree, 2e-6);
    int border = g.FindEdgeFromVertToVert(GridVert(2, 0, 0), GridVert(2, 1, 0));
    // An edge with only one face has no fold and must read exactly 0.
    EXPECT_EQ(g.EdgeAngle(border), 0.0f);
  }
}

TEST(TileOpsSmoothing, SelectedFacesOnlyAvoidTheirNeighboursGroups) {
  // A strip of five quads, each turned 20 degrees further: a gentle curve of 80 degrees.
  MNMesh m;
  float x = 0, z = 0;
  const float step = 20.0f * 3.14159265f / 180.0f;
  // Quad i heads down at 20·i degrees, so the quads run at 0, 20, 40, 60 and 80 degrees, each 20
  // degrees off its neighbour.
  for (int i = 0; i <= 5; ++i) {
    m.NewVert(Point3(x, 0.0f, z));
    m.NewVert(Point3(x, 1.0f, z));
    x += std::cos(step * i);
    z -= std::sin(step * i);
  }
  for (int i = 0; i < 5; ++i) m.NewQuad(2 * i, 2 * i + 2, 2 * i + 3, 2 * i + 1);
  m.FillInMesh();
  m.f[0].smGroup = 1;  // not selected: keeps its group, which nobody beside it may take
  for (int i = 1; i < 5; ++i) m.f[i].SetFlag(MN_SEL);

  MNMesh indirect = m;
  // 0.5235988 radians is 30 degrees. Each 20-degree step is within it, so the four selected faces
  // chain into one group.
  indirect.AutoSmooth(0.5235988f, true, false);
  EXPECT_EQ(indirect.f[0].smGroup, 1u);
  for (int i = 1; i < 5; ++i) EXPECT_EQ(indirect.f[i].smGroup, indirect.f[1].smGroup);
  // Face 1 borders face 0, which holds group 1, so the shared group must not use that bit.
  EXPECT_EQ(indirect.f[1].smGroup & 1u, 0u);

  // Kept within 30 degrees of each region's first face: faces 1-2 and 3-4 form two regions.
  MNMesh direct = m;
  // Face 3 at 60 degrees is 40 degrees from face 1 at 20, beyond 30, so it starts a second region
  // that face 4 at 80 joins.
  direct.AutoSmooth(0.5235988f, true, true);
  EXPECT_EQ(direct.f[0].smGroup, 1u);
  EXPECT_EQ(direct.f[1].smGroup, direct.f[2].smGroup);
  EXPECT_EQ(direct.f[3].smGroup, direct.f[4].smGroup);
  EXPECT_EQ(direct.f[2].smGroup & direct.f[3].smGroup, 0u);
  EXPECT_EQ(direct.f[1].smGroup & 1u, 0u);
}

TEST(TileOpsCursor, WaitCursorShownAndRestored) {
  HCURSOR wait = LoadCursor(nullptr, IDC_WAIT);
  ASSERT_NE(wait, nullptr);
  EXPECT_EQ(HostCursorShape(wait), 32514);
  // Clearing first means only the two SetCursor calls below are recorded.
  HostCursorHistory().clear();
  HCURSOR before = SetCursor(wait);
  EXPECT_EQ(GetCursor(), wait);
  // SetCursor hands back the cursor it replaced, so setting `before` again returns the wait
  // cursor.
  EXPECT_EQ(SetCursor(before), wait);
  EXPECT_EQ(HostCursorShape(GetCursor()), HostCursorShape(before));
  // The history lists each shape set, in order: the wait shape, then the restored one.
  EXPECT_EQ(HostCursorHistory(), (std::vector<int>{32514, HostCursorShape(before)}));
}

}  // namespace
