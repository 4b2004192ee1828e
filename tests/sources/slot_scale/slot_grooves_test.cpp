// The groove grid on a 1200 x 1200 x 600 box (walls of two 600 x 300 panels by two) and on
// small planes: which faces are cut, what the grooves leave, and the output selection.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>

#include "engines/slot_grooves.h"
#include "hostprims.h"
#include "util/groove_ops.h"

namespace {

using bvn::SlotParams;

constexpr float kSide = 1200.0f, kHeight = 600.0f;

// The box's minimum corner is the origin, where the gizmo sits.
MNMesh PanelBox() {
  PolyObject* obj = MakeBoxObject(kSide, kSide, kHeight);
  MNMesh mm = obj->mm;
  obj->DeleteMe();
  mm.Transform(TransMatrix(Point3(kSide / 2, kSide / 2, 0.0f)));
  mm.FillInMesh();
  return mm;
}

Box3 BoxOf(const MNMesh& mm) { return mm.getBoundingBox(); }

bvn::Status Slot(MNMesh& mm, SlotParams p, Matrix3 gizmo = Matrix3()) {
  return bvn::SlotGrooves(mm, gizmo, BoxOf(mm), p, HelperGrooveOps());
}

int LiveFaces(const MNMesh& mm) {
  int n = 0;
  for (int f = 0; f < mm.numf; ++f) n += mm.F(f)->GetFlag(MN_DEAD) ? 0 : 1;
  return n;
}

// Faces of the box by where their normal points: +z, -z, or sideways.
struct FaceCounts {
  int top = 0, bottom = 0, walls = 0;
};
FaceCounts CountFaces(const MNMesh& mm) {
  FaceCounts c;
  for (int f = 0; f < mm.numf; ++f) {
    if (mm.F(f)->GetFlag(MN_DEAD)) continue;
    float z = mm.GetFaceNormal(f, true).z;
    if (z > 0.99f) ++c.top;
    else if (z < -0.99f) ++c.bottom;
    else ++c.walls;
  }
  return c;
}

bool OnBoxSurface(const Point3& p) {
  auto near = [](float a, float b) { return std::fabs(a - b) < 0.01f; };
  bool inside = p.x > -0.01f && p.x < kSide + 0.01f && p.y > -0.01f && p.y < kSide + 0.01f && p.z > -0.01f &&
                p.z < kHeight + 0.01f;
  return inside && (near(p.x, 0) || near(p.x, kSide) || near(p.y, 0) || near(p.y, kSide) || near(p.z, 0) ||
                    near(p.z, kHeight));
}

// Closed, every edge between exactly two faces that run it in opposite directions, no
// dead element left, map corners in range and finite.
void ExpectClosedConsistent(const MNMesh& mm) {
  std::map<std::pair<int, int>, int> directed;
  for (int f = 0; f < mm.numf; ++f) {
    const MNFace* face = mm.F(f);
    ASSERT_FALSE(face->GetFlag(MN_DEAD));
    for (int j = 0; j < face->deg; ++j) ++directed[{face->vtx[j], face->vtx[(j + 1) % face->deg]}];
  }
  for (const auto& [edge, count] : directed) {
    EXPECT_EQ(count, 1) << "edge " << edge.first << "-" << edge.second << " runs twice the same way";
    auto back = directed.find({edge.second, edge.first});
    EXPECT_TRUE(back != directed.end() && back->second == 1) << "edge " << edge.first << "-" << edge.second
                                                             << " is open or shared by more than two faces";
  }
  for (int mp = 1; mp < mm.MNum(); ++mp) {
    const MNMap* map = mm.M(mp);
    if (!mm.MapLive(mp)) continue;
    ASSERT_EQ(map->numf, mm.numf);
    for (int f = 0; f < mm.numf; ++f) {
      ASSERT_EQ(map->F(f)->deg, mm.F(f)->deg);
      for (int j = 0; j < map->F(f)->deg; ++j) {
        int tv = map->F(f)->tv[j];
        ASSERT_GE(tv, 0);
        ASSERT_LT(tv, map->numv);
        EXPECT_TRUE(std::isfinite(map->V(tv).x) && std::isfinite(map->V(tv).y));
      }
    }
  }
}

double SignedVolume(const MNMesh& mm) {
  double vol = 0.0;
  std::vector<int> tri;
  for (int f = 0; f < mm.numf; ++f) {
    if (mm.F(f)->GetFlag(MN_DEAD)) continue;
    mm.GetTriangles(f, tri);
    const MNFace* face = mm.F(f);
    for (size_t t = 0; t + 2 < tri.size(); t += 3) {
      Point3 a = mm.P(face->vtx[tri[t]]), b = mm.P(face->vtx[tri[t + 1]]), c = mm.P(face->vtx[tri[t + 2]]);
      vol += double(a % (b ^ c)) / 6.0;
    }
  }
  return vol;
}

SlotParams WithAffect(int affect) {
  SlotParams p;
  p.affect = affect;
  return p;
}

TEST(SlotGrooves, WireGridOnTheBoxByAffect) {
  struct Case {
    const char* name;
    int affect;
    FaceCounts expected;
  };
  // Sides become 2 x 2 panels of 600 x 300; top and bottom a 2 x 2 cross of 600 x 600.
  const Case cases[] = {
      {"all", bvn::kAffectAll, {4, 4, 16}},
      {"wall", bvn::kAffectWall, {1, 1, 16}},
      {"top and bottom", bvn::kAffectTopBottom, {4, 4, 4}},
      {"top", bvn::kAffectTop, {4, 1, 4}},
      {"bottom", bvn::kAffectBottom, {1, 4, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MNMesh mm = PanelBox();
    ASSERT_TRUE(Slot(mm, WithAffect(c.affect)).ok());
    FaceCounts got = CountFaces(mm);
    EXPECT_EQ(got.top, c.expected.top);
    EXPECT_EQ(got.bottom, c.expected.bottom);
    EXPECT_EQ(got.walls, c.expected.walls);
    for (int v = 0; v < mm.numv; ++v) EXPECT_TRUE(OnBoxSurface(mm.P(v))) << "wire mode moves nothing";
    for (int f = 0; f < mm.numf; ++f) EXPECT_FALSE(mm.F(f)->GetFlag(MN_SEL)) << "wire mode leaves no selection";
  }
}

TEST(SlotGrooves, WireLinesSitOnTheGrid) {
  MNMesh mm = PanelBox();
  ASSERT_TRUE(Slot(mm, SlotParams{}).ok());
  // Every vertex of the cut box lies on grid lines: x and y at multiples of 600, z of 300.
  for (int v = 0; v < mm.numv; ++v) {
    Point3 p = mm.P(v);
    EXPECT_NEAR(std::fmod(p.x, 600.0f), 0.0f, 0.01f);
    EXPECT_NEAR(std::fmod(p.y, 600.0f), 0.0f, 0.01f);
    EXPECT_NEAR(std::fmod(p.z, 300.0f), 0.0f, 0.01f);
  }
  EXPECT_EQ(mm.numv, 26);
}

TEST(SlotGrooves, SelectionAffectCutsOnlyTheSelectedFaces) {
  MNMesh mm = PanelBox();
  for (int f = 0; f < mm.numf; ++f)
    if (mm.GetFaceNormal(f, true).z > 0.99f) mm.F(f)->SetFlag(MN_SEL);
  ASSERT_TRUE(Slot(mm, WithAffect(bvn::kAffectSelected)).ok());
  FaceCounts got = CountFaces(mm);
  EXPECT_EQ(got.top, 4);
  EXPECT_EQ(got.bottom, 1);
  EXPECT_EQ(got.walls, 4);
}

// Two coplanar triangles: the diagonal goes before the cut unless both are selected and
// only the selection is slotted. No grid line crosses the 500-wide square.
TEST(SlotGrooves, CoplanarTrianglesLoseTheirDiagonal) {
  for (bool selected : {false, true}) {
    SCOPED_TRACE(selected ? "selected" : "all");
    MNMesh mm;
    mm.NewVert(Point3(50, 50, 0));
    mm.NewVert(Point3(550, 50, 0));
    mm.NewVert(Point3(550, 550, 0));
    mm.NewVert(Point3(50, 550, 0));
    mm.NewTri(0, 1, 2);
    mm.NewTri(0, 2, 3);
    mm.FillInMesh();
    if (selected) mm.F(0)->SetFlag(MN_SEL), mm.F(1)->SetFlag(MN_SEL);
    ASSERT_TRUE(Slot(mm, WithAffect(selected ? bvn::kAffectSelected : bvn::kAffectAll)).ok());
    EXPECT_EQ(LiveFaces(mm), selected ? 2 : 1);
  }
}

TEST(SlotGrooves, GapTooWideForTheGridCutsLinesOnly) {
  MNMesh mm = PanelBox();
  SlotParams p;
  p.mode = bvn::kSlotGrooves;
  p.gapWidth = 400.0f;  // 800 > vertDist 300
  ASSERT_TRUE(Slot(mm, p).ok());
  EXPECT_EQ(LiveFaces(mm), 24);
  for (int v = 0; v < mm.numv; ++v) EXPECT_TRUE(OnBoxSurface(mm.P(v)));
}

TEST(SlotGrooves, LinesNearTheEnlargedBoxEndsAreNotCut) {
  // The grid spans the box grown by five sizes each way, -6000 to 7200 along x for this
  // box; with a gap of 6500 only the lines from 500 to 700 are far enough from both ends.
  MNMesh mm = PanelBox();
  SlotParams p;
  p.diry = p.dirz = false;
  p.horiDist = 100.0f;
  p.vertDist = 20000.0f;
  p.gapWidth = 6500.0f;
  ASSERT_TRUE(Slot(mm, p).ok());
  EXPECT_EQ(LiveFaces(mm), 2 + 4 * 4);
  for (int v = 0; v < mm.numv; ++v) {
    float x = mm.P(v).x;
    EXPECT_TRUE(x < 0.01f || x > 1199.99f || std::fabs(x - 500) < 0.01f || std::fabs(x - 600) < 0.01f ||
                std::fabs(x - 700) < 0.01f) << x;
  }
}

TEST(SlotGrooves, ZeroStepOrBadParametersLeaveTheMesh) {
  struct Case {
    const char* name;
    SlotParams p;
    bool ok;
  };
  SlotParams zero, negative, nan;
  zero.vertDist = 0.0f;
  negative.gapWidth = -1.0f;
  nan.horiDist = std::nanf("");
  const Case cases[] = {{"zero step", zero, true}, {"negative gap", negative, false}, {"nan step", nan, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MNMesh mm = PanelBox();
    EXPECT_EQ(Slot(mm, c.p).ok(), c.ok);
    EXPECT_EQ(LiveFaces(mm), 6);
  }
}

TEST(SlotGrooves, EveryProfileGivesAClosedConsistentSolidWithTheGroovesSelected) {
  const int profiles[] = {bvn::kSlotV, bvn::kSlotU, bvn::kSlotRect, bvn::kSlotBucket};
  MNMesh wire = PanelBox();
  ASSERT_TRUE(Slot(wire, SlotParams{}).ok());
  for (int type : profiles) {
    SCOPED_TRACE(type);
    MNMesh mm = PanelBox();
    SlotParams p;
    p.type = type;
    p.mode = bvn::kSlotGrooves;
    p.gapWidth = 10.0f;
    p.gapDepth = 8.0f;
    ASSERT_TRUE(Slot(mm, p).ok());
    ExpectClosedConsistent(mm);
    double vol = SignedVolume(mm);
    EXPECT_GT(vol, 0.0) << "outward normals";
    EXPECT_LT(vol, double(kSide) * kSide * kHeight) << "grooves take material away";
    EXPECT_GT(vol, 0.95 * double(kSide) * kSide * kHeight);
    int selected = 0;
    for (int f = 0; f < mm.numf; ++f) {
      const MNFace* face = mm.F(f);
      bool onSurface = true;
      for (int j = 0; j < face->deg; ++j) onSurface = onSurface && OnBoxSurface(mm.P(face->vtx[j]));
      if (face->GetFlag(MN_SEL)) ++selected;
      if (!face->GetFlag(MN_SEL)) {
        EXPECT_TRUE(onSurface) << "face " << f << " is in a groove but not selected";
      }
      EXPECT_EQ(face->smGroup, 0u);
    }
    EXPECT_GT(selected, 0);
    for (int e = 0; e < mm.nume; ++e) EXPECT_FALSE(mm.E(e)->GetFlag(MN_SEL));
  }
}

}  // namespace
