// The fractional array and the slice grid on small boxes with known answers.
#include <gtest/gtest.h>

#include "support/plugin_classes.h"

#include <cmath>
#include <set>

#include "engines/array.h"
#include "engines/slice_grid.h"
#include "hostprims.h"

using namespace bvn;

namespace {

// A box 4 long in X, 2 in Y, 1 high, whose minimum corner is the origin.
MNMesh UnitBox(float widthX = 4.0f, int segs = 1) {
  // Builds the box through the host's box object, copies its mesh and deletes the object, so the
  // returned mesh owns nothing of it.
  PolyObject* obj = MakeBoxObject(2.0f, widthX, 1.0f, segs, segs, segs);
  MNMesh mm = obj->mm;
  obj->DeleteMe();
  // Shifts by half the X size and by 1 in Y, so the minimum corner sits at the origin, which the
  // expected bounds in the cases assume.
  mm.Transform(TransMatrix(Point3(widthX / 2, 1.0f, 0.0f)));
  return mm;
}

// Counts faces not flagged MN_DEAD, so faces that a cut only marks dead are left out.
int LiveFaces(const MNMesh& mm) {
  int n = 0;
  for (int f = 0; f < mm.numf; ++f) n += mm.F(f)->GetFlag(MN_DEAD) ? 0 : 1;
  return n;
}

// Every edge's faces name it, every face's map corners are in range, nothing is dead.
void ExpectValidPolyMesh(MNMesh& mm) {
  // Beyond the edge rebuild check, nothing may be dead or selected, every face corner and edge
  // index must be in range, and each edge must name the face that lists it.
  EXPECT_TRUE(mm.EdgesMatchFaces()) << "the edges are what a rebuild would make";
  for (int v = 0; v < mm.numv; ++v) EXPECT_FALSE(mm.V(v)->GetFlag(MN_DEAD));
  for (int f = 0; f < mm.numf; ++f) {
    const MNFace* face = mm.F(f);
    EXPECT_FALSE(face->GetFlag(MN_DEAD));
    EXPECT_FALSE(face->GetFlag(MN_SEL));
    for (int k = 0; k < face->deg; ++k) {
      ASSERT_LT(face->vtx[k], mm.numv);
      int e = face->edg[k];
      ASSERT_GE(e, 0);
      ASSERT_LT(e, mm.nume);
      EXPECT_TRUE(mm.E(e)->f1 == f || mm.E(e)->f2 == f) << "edge " << e << " of face " << f;
    }
    // Map 0 is skipped; any other map with faces must have, for face f, a map face of the same
    // degree whose vertex indices are in range and finite.
    for (int mp = 1; mp < mm.MNum(); ++mp) {
      const MNMap* map = mm.M(mp);
      if (!map || map->numf == 0) continue;
      ASSERT_EQ(map->F(f)->deg, face->deg);
      for (int k = 0; k < face->deg; ++k) {
        int tv = map->F(f)->tv[k];
        ASSERT_GE(tv, 0);
        ASSERT_LT(tv, map->numv);
        UVVert uv = map->V(tv);
        EXPECT_TRUE(std::isfinite(uv.x) && std::isfinite(uv.y));
      }
    }
  }
}

struct ArrayCase {
  const char* name;
  ArrayParams p;
  float minX, maxX, minY, maxY;
  // A value of -1 skips the face check, for cases where the cut changes the face count.
  int facesFactor;  // faces relative to one box, -1 to skip
};

TEST(ArrayEngine, FractionalCountsTrimAtThePartCases) {
  // Builds X-axis cases with one row by default; ofsy is 10 but only matters when numy is above 1.
  auto P = [](float numx, float ofsx, bool human, bool useGap = false, float gapx = 0, float numy = 1) {
    ArrayParams p;
    p.numx = numx, p.ofsx = ofsx, p.human = human, p.useGap = useGap, p.gapx = gapx, p.numy = numy, p.ofsy = 10;
    return p;
  };
  // Builds Y-axis cases with a single column, ofsx 10, and no gap mode.
  auto Y = [](float numy, float ofsy, bool human) {
    ArrayParams p;
    p.numx = 1, p.ofsx = 10, p.numy = numy, p.ofsy = ofsy, p.human = human, p.useGap = false;
    return p;
  };
  // With the 4-long box and step 10 the copies span 0..4, 10..14, 20..24; 2.5 copies cut at 10 *
  // 2.5 = 25 without human, which is past 24, and with human at 24 - 4 * (3 - 2.5) = 22; with step
  // -10 the cuts are -25 + 4 = -21 and -18.
  const ArrayCase cases[] = {
      {"2.5 without human: cut at 25, nothing removed", P(2.5f, 10, false), 0, 24, 0, 2, 3},
      {"2.5 with human: cut at 22", P(2.5f, 10, true), 0, 22, 0, 2, -1},
      {"negative offset without human: cut at -21", P(2.5f, -10, false), -20, 4, 0, 2, 3},
      {"negative offset with human: cut at -18", P(2.5f, -10, true), -18, 4, 0, 2, -1},
      {"numx 1 keeps the box", P(1.0f, 10, true), 0, 4, 0, 2, 1},
      {"numx 0.5 without human: half a step is past the box", P(0.5f, 10, false), 0, 4, 0, 2, 1},
      {"numx 0.5 with human: half the box", P(0.5f, 10, true), 0, 2, 0, 2, -1},
      {"space mode with gap 0: copies touch", P(3.0f, 99, true, true, 0.0f), 0, 12, 0, 2, 3},
      {"2.5 x 2 grid repeats the trimmed run", P(2.5f, 10, true, false, 0, 2.0f), 0, 22, 0, 12, -1},
      // Rows trim as copies do, along Y (the box is 2 deep).
      {"numy 2.5 without human: nothing removed", Y(2.5f, 10, false), 0, 4, 0, 22, 3},
      {"numy 2.5 with human: cut at 21", Y(2.5f, 10, true), 0, 4, 0, 21, -1},
      {"numy 2.5, negative offset with human: cut at -19", Y(2.5f, -10, true), 0, 4, -19, 2, -1},
      {"numy 2.5, negative offset without human: cut at -23, nothing removed", Y(2.5f, -10, false), 0, 4, -20, 2, 3},
      // Rows 3 apart overlap the 2-deep box, so the cut falls inside the third row.
      {"numy 2.5 step 3 without human: cut at 7.5", Y(2.5f, 3, false), 0, 4, 0, 7.5f, -1},
      {"numy 2.5 step 3 with human: half the third row", Y(2.5f, 3, true), 0, 4, 0, 7, -1},
      {"numy 2.5 step -3 without human: cut at -5.5", Y(2.5f, -3, false), 0, 4, -5.5f, 2, -1},
      {"numy 2.5 step -3 with human: half the third row", Y(2.5f, -3, true), 0, 4, -5, 2, -1},
  };
  // For each case the result's X and Y bounds must match within 1e-4, and the face count must be
  // checked where facesFactor is positive.
  for (const ArrayCase& c : cases) {
    SCOPED_TRACE(c.name);
    MNMesh mm = UnitBox();
    int boxFaces = LiveFaces(mm);
    Box3 box = mm.getBoundingBox();
    ArrayMesh(mm, Matrix3(), box, c.p);
    Box3 out = mm.getBoundingBox();
    EXPECT_NEAR(out.pmin.x, c.minX, 1e-4f);
    EXPECT_NEAR(out.pmax.x, c.maxX, 1e-4f);
    EXPECT_NEAR(out.pmin.y, c.minY, 1e-4f);
    EXPECT_NEAR(out.pmax.y, c.maxY, 1e-4f);
    if (c.facesFactor > 0) {
      EXPECT_EQ(LiveFaces(mm), boxFaces * c.facesFactor);
    }
    ExpectValidPolyMesh(mm);
  }
}

// Two cases: numx 0 with one row, and three copies with numy 0; either zero count leaves no live
// faces.
TEST(ArrayEngine, ZeroCountEmptiesTheMesh) {
  for (float numx : {0.0f, 3.0f}) {
    MNMesh mm = UnitBox();
    ArrayParams p;
    p.numx = numx;
    p.numy = numx == 0.0f ? 1.0f : 0.0f;
    ArrayMesh(mm, Matrix3(), mm.getBoundingBox(), p);
    EXPECT_EQ(LiveFaces(mm), 0);
  }
}

// A selection the input carried leaves no element of the result selected: whole copies,
// the copy the trim plane cuts and the rows.
TEST(ArrayEngine, TheInputsSelectionIsCleared) {
  // Every vertex, edge and face starts selected; with count 2.5 the cut copy is covered as well as
  // the whole ones.
  for (float count : {3.0f, 2.5f}) {
    SCOPED_TRACE(count);
    MNMesh mm = UnitBox();
    for (int v = 0; v < mm.numv; ++v) mm.V(v)->SetFlag(MN_SEL);
    for (int e = 0; e < mm.nume; ++e) mm.E(e)->SetFlag(MN_SEL);
    for (int f = 0; f < mm.numf; ++f) mm.F(f)->SetFlag(MN_SEL);
    const int boxFaces = LiveFaces(mm);
    ArrayParams p;
    p.numx = count;
    p.numy = 2.0f;
    p.useGap = false;
    ArrayMesh(mm, Matrix3(), mm.getBoundingBox(), p);
    // More than four boxes' worth of faces proves the rows and copies were really built before the
    // flags are checked.
    ASSERT_GT(LiveFaces(mm), 4 * boxFaces);
    for (int v = 0; v < mm.numv; ++v) EXPECT_FALSE(mm.V(v)->GetFlag(MN_SEL)) << "vertex " << v;
    for (int e = 0; e < mm.nume; ++e) EXPECT_FALSE(mm.E(e)->GetFlag(MN_SEL)) << "edge " << e;
    for (int f = 0; f < mm.numf; ++f) EXPECT_FALSE(mm.F(f)->GetFlag(MN_SEL)) << "face " << f;
  }
}

// With 2.5 copies in two rows 10 apart, faces with center y below 5 belong to the first row; equal
// counts mean the trimmed run was repeated unchanged.
TEST(ArrayEngine, GridRowsAreIdentical) {
  MNMesh mm = UnitBox();
  ArrayParams p;
  p.numx = 2.5f, p.numy = 2.0f, p.useGap = false, p.ofsx = 10, p.ofsy = 10, p.human = true;
  ArrayMesh(mm, Matrix3(), mm.getBoundingBox(), p);
  int lower = 0, upper = 0;
  for (int f = 0; f < mm.numf; ++f) {
    Point3 c;
    mm.ComputeCenter(f, c);
    (c.y < 5 ? lower : upper)++;
  }
  EXPECT_EQ(lower, upper);
}

// Adds half the length of each face's unnormalized normal; both meshes are measured the same way,
// so matching totals show matching surface.
float TotalArea(const MNMesh& mm) {
  float area = 0.0f;
  for (int f = 0; f < mm.numf; ++f) area += mm.GetFaceNormal(f, false).Length() / 2.0f;
  return area;
}

// Copies are cut one by one, only where the trim plane meets them; the result must be what
// cutting the whole run at once gives, including runs whose copies overlap so the plane
// crosses several of them, and planes through a copy's end face.
TEST(ArrayEngine, CopiesCutOneByOneMatchCuttingTheWholeRun) {
  struct Case {
    const char* name;
    float numx, ofsx;
    bool human;
  };
  // In the first case, copies 1 apart with a 4-long box overlap, so the plane at 3.5 crosses
  // several of them.
  const Case cases[] = {
      {"overlapping copies, plane through four of them", 3.5f, 1.0f, false},
      {"overlapping copies going back", 2.5f, -1.0f, true},
      {"only the last copy is cut", 4.5f, 10.0f, true},
      {"plane on the last copy's end face", 2.5f, 10.0f, false},
  };
  const float size = 4.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MNMesh source = UnitBox(size, 3);
    ArrayParams p;
    p.numx = c.numx, p.ofsx = c.ofsx, p.human = c.human, p.useGap = false;
    MNMesh mm = source;
    ASSERT_TRUE(ArrayMesh(mm, Matrix3(), source.getBoundingBox(), p));

    // The reference is all whole copies merged first, one per k below numx, then cut once.
    MNMesh whole = source;
    for (int k = 1; c.numx > k; ++k) {
      MNMesh copy = source;
      copy.Transform(TransMatrix(Point3(c.ofsx * static_cast<float>(k), 0.0f, 0.0f)));
      whole += copy;
    }
    // For numx 2.5, ofsx 10: ceil 3, gap 6 and end 30 - 6 = 24, the far side of the last copy.
    const float ceil = std::ceil(c.numx), gap = c.ofsx - size, end = c.ofsx * ceil - gap;
    Point3 normal(-1, 0, 0);
    float offset;
    // Going forward, human cuts at end minus the unused fraction of one box length (24 - 4 * 0.5 =
    // 22), and plain cuts at ofsx * numx (25).
    if (c.ofsx >= 0) {
      offset = -(c.human ? end - size * (ceil - c.numx) : c.ofsx * c.numx);
    } else {
      normal = Point3(1, 0, 0);
      // Going back (ofsx -1, numx 2.5): ceil 3, gap -5 and end -3 + 5 = 2; human cuts at 2 - 4 *
      // 0.5 = 0, plain at -2.5 + 4 = 1.5.
      offset = c.human ? end - size * (c.numx - std::floor(c.numx)) : c.ofsx * c.numx + size;
    }
    // CollapseDeadStructs then drops what the slice marked dead, so the counts compare like with
    // like.
    whole.Slice(normal, offset, 0.0f, true, true, false, MN_SEL, TRIANGULATION_ENHANCED_2024);
    whole.CollapseDeadStructs();

    // Vertex, edge and face counts, area and bounds must all match the one-cut reference.
    EXPECT_EQ(mm.numf, whole.numf);
    EXPECT_EQ(mm.numv, whole.numv);
    EXPECT_EQ(mm.nume, whole.nume);
    EXPECT_NEAR(TotalArea(mm), TotalArea(whole), 1e-3f);
    Box3 a = mm.getBoundingBox(), b = whole.getBoundingBox();
    EXPECT_NEAR((a.pmin - b.pmin).Length() + (a.pmax - b.pmax).Length(), 0.0f, 1e-4f);
    ExpectValidPolyMesh(mm);
  }
}

TEST(ArrayEngine, CountsBeyondWhatAMeshCanIndexLeaveItAlone) {
  MNMesh mm = UnitBox(4.0f, 3);
  const int faces = mm.numf, verts = mm.numv;
  ArrayParams p;
  // A billion copies times three rows is more than a mesh can index, so ArrayMesh must return
  // false and leave the counts as they were.
  p.numx = 1.0e9f;
  p.numy = 3.0f;
  EXPECT_FALSE(ArrayMesh(mm, Matrix3(), mm.getBoundingBox(), p));
  EXPECT_EQ(mm.numf, faces);
  EXPECT_EQ(mm.numv, verts);
}

// The bytes the array asks to have free track what it builds, big polygons included.
TEST(ArrayEngine, ResultBytesFollowTheResult) {
  struct Case {
    const char* name;
    PolyObject* (*make)();
    float numx, numy;
  };
  const Case cases[] = {
      {"box 2.5 x 2", [] { return MakeBoxObject(2, 4, 1, 2, 2, 2); }, 2.5f, 2.0f},
      {"cylinder with 18-sided caps, 7 copies", [] { return MakeCylinderObject(2, 5, 18, 2); }, 7.0f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PolyObject* obj = c.make();
    MNMesh mm = obj->mm;
    obj->DeleteMe();
    // The estimate is taken before building; the built size adds vertices, edges, faces and every
    // live map, hidden maps included.
    const double estimate = ArrayResultBytes(mm, c.numx, c.numy);
    ArrayParams p;
    p.numx = c.numx, p.numy = c.numy;
    ASSERT_TRUE(ArrayMesh(mm, Matrix3(), mm.getBoundingBox(), p));
    double built = double(mm.numv) * sizeof(MNVert) + double(mm.nume) * sizeof(MNEdge) + double(mm.numf) * sizeof(MNFace);
    for (int mp = -NUM_HIDDENMAPS; mp < mm.MNum(); ++mp)
      if (mm.MapLive(mp)) built += double(mm.M(mp)->numv) * sizeof(UVVert) + double(mm.M(mp)->numf) * sizeof(MNMapFace);
    // The estimate may be high by at most 60 percent, but never low.
    EXPECT_GE(estimate, built);
    EXPECT_LE(estimate, 1.6 * built);
  }
  // A zero copy count estimates zero bytes.
  EXPECT_EQ(ArrayResultBytes(UnitBox(), 0.0f, 3.0f), 0.0);
}

struct SliceCase {
  const char* name;
  SliceParams p;
  int verts, faces;
};

// The 10-long box in five slabs gets four interior cuts, each adding a ring of 4 vertices (8 +
// 16), while its four long sides each split into 5 (2 + 20 faces).
TEST(SliceGrid, CutsAddEdgesOnly) {
  const SliceCase cases[] = {
      {"all counts 1: unchanged", {1, 1, 1}, 8, 6},
      {"10-unit box in 5 slabs", {5, 1, 1}, 8 + 4 * 4, 2 + 4 * 5},
      {"2 x 2 x 2", {2, 2, 2}, 26, 24},
  };
  for (const SliceCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The box is 10 long so that five slabs fall on whole numbers.
    MNMesh mm = UnitBox(10.0f);
    Box3 before = mm.getBoundingBox();
    SliceGrid(mm, Matrix3(), before, c.p);
    EXPECT_EQ(mm.numv, c.verts);
    EXPECT_EQ(LiveFaces(mm), c.faces);
    Box3 after = mm.getBoundingBox();
    EXPECT_NEAR((after.pmin - before.pmin).Length(), 0.0f, 1e-5f);
    EXPECT_NEAR((after.pmax - before.pmax).Length(), 0.0f, 1e-5f);
    ExpectValidPolyMesh(mm);
  }
}

TEST(SliceGrid, CutPositionsAreEvenlySpaced) {
  MNMesh mm = UnitBox(10.0f);
  SliceGrid(mm, Matrix3(), mm.getBoundingBox(), {5, 1, 1});
  std::set<int> xs;
  // Rounding to thousandths turns float positions into exact integers, so the cuts must fall every
  // 2 units from 0 to 10.
  for (int v = 0; v < mm.numv; ++v) xs.insert(static_cast<int>(std::lround(mm.P(v).x * 1000)));
  EXPECT_EQ(xs, (std::set<int>{0, 2000, 4000, 6000, 8000, 10000}));
}

TEST(SliceGrid, InputVerticesKeepTheUserFlag) {
  MNMesh mm = UnitBox(10.0f);
  SliceGrid(mm, Matrix3(), mm.getBoundingBox(), {2, 1, 1});
  int flagged = 0;
  for (int v = 0; v < mm.numv; ++v) flagged += mm.V(v)->GetFlag(MN_USER) ? 1 : 0;
  // Eight is the box's corner count, so the vertices added by the cut at x = 5 must not carry
  // MN_USER.
  EXPECT_EQ(flagged, 8);
}

}  // namespace

// The modifiers themselves, on a node's stack as the host applies them.
#include "frame/module.h"
#include "inode.h"
#include "modstack.h"
#include "win/winbase.h"
#include "win/winres.h"

namespace {



// Applies the modifier through the node's stack and evaluates it, the way the host would.
TEST(ArrayModifier, OnAStackTurnsABoxIntoARun) {
  INode* node = CreateObjectNode(MakeBoxObject(2, 4, 1), L"Box");
  Modifier* mod = plugin_test::CreateNamed<Modifier>(L"K_Array");
  mod->GetParamBlock(0)->SetValue(plugin_test::ParamNamed(mod->GetParamBlock(0), L"numx"), 0, 3.0f);
  GetOrCreateDerivedObject(node)->AddModifier(mod);
  Object* out = node->EvalWorldState(0).obj;
  ASSERT_NE(out, nullptr);
  Box3 box;
  out->GetDeformBBox(0, box, nullptr, FALSE);
  // Space mode with gap 0 puts three 4-long boxes end to end: 3 * 4 = 12.
  EXPECT_NEAR(box.pmax.x - box.pmin.x, 12.0f, 1e-4f) << "space mode, gap 0: three boxes end to end";
  HostResetScene();
}

// A context with no transform, and one with a transform but no box, must both leave the object and
// its faces as they were.
TEST(ArrayModifier, WithoutContextTheObjectPassesThrough) {
  for (const wchar_t* name : {L"K_Slice", L"K_Array"}) {
    Modifier* mod = plugin_test::CreateNamed<Modifier>(name);
    PolyObject* poly = MakeBoxObject(2, 4, 1);
    int faces = poly->mm.numf;
    ObjectState os(poly);
    ModContext noContext;
    mod->ModifyObject(0, noContext, &os, nullptr);
    EXPECT_EQ(os.obj, poly);
    EXPECT_EQ(poly->mm.numf, faces);
    Matrix3 tm;
    ModContext noBox(&tm, nullptr, nullptr);
    mod->ModifyObject(0, noBox, &os, nullptr);
    EXPECT_EQ(poly->mm.numf, faces);
    poly->DeleteMe();
    mod->DeleteMe();
  }
}

// An array that needs more memory than is free: the modifier leaves the sphere alone,
// without trying, instead of letting the host run out of memory.
TEST(ArrayModifier, AnArrayBiggerThanFreeMemoryLeavesTheObjectAlone) {
  // The largest counts, on a sphere fine enough that the result needs twice this
  // machine's free memory: refused on any machine, never built.
  MEMORYSTATUSEX memory{};
  memory.dwLength = sizeof(memory);
  ASSERT_TRUE(GlobalMemoryStatusEx(&memory));
  const double twiceFree = 2.0 * double(memory.ullAvailPhys);
  PolyObject* poly = nullptr;
  // Doubles the sphere's segments from 32 up to 4096 until the 1000 by 1000 estimate exceeds twice
  // the free physical memory.
  for (int segments = 32; segments <= 4096; segments *= 2) {
    if (poly) poly->DeleteMe();
    poly = MakeSphereObject(10.0f, segments);
    if (ArrayResultBytes(poly->mm, 1000.0f, 1000.0f) > twiceFree) break;
  }
  // Fails here if even 4096 segments did not reach that size.
  ASSERT_GT(ArrayResultBytes(poly->mm, 1000.0f, 1000.0f), twiceFree);
  Modifier* mod = plugin_test::CreateNamed<Modifier>(L"K_Array");
  // Both counts are set to 1000, the same values the estimate above used.
  mod->GetParamBlock(0)->SetValue(plugin_test::ParamNamed(mod->GetParamBlock(0), L"numx"), 0, 1000.0f);  // its largest
  mod->GetParamBlock(0)->SetValue(plugin_test::ParamNamed(mod->GetParamBlock(0), L"numy"), 0, 1000.0f);
  const int faces = poly->mm.numf;
  ObjectState os(poly);
  Matrix3 tm;
  Box3 box = poly->mm.getBoundingBox();
  ModContext mc(&tm, &box, nullptr);
  mod->ModifyObject(0, mc, &os, nullptr);
  ASSERT_TRUE(os.obj->IsSubClassOf(polyObjectClassID));
  EXPECT_EQ(static_cast<PolyObject*>(os.obj)->mm.numf, faces);
  // The modifier may have put a different object in os, which is deleted separately; otherwise
  // only the input is deleted, once.
  if (os.obj != poly) os.obj->DeleteMe();
  poly->DeleteMe();
  mod->DeleteMe();
}

TEST(ArrayModifier, ShapesPassThrough) {
  Modifier* mod = plugin_test::CreateNamed<Modifier>(L"K_Array");
  SplineShape* shape = MakeRectangleShape(4, 4);
  ObjectState os(shape);
  Matrix3 tm;
  Box3 box(Point3(-2, -2, 0), Point3(2, 2, 0));
  ModContext mc(&tm, &box, nullptr);
  mod->ModifyObject(0, mc, &os, nullptr);
  // A spline shape is not a mesh, so the modifier leaves the same object in place.
  EXPECT_EQ(os.obj, shape);
  shape->DeleteMe();
  mod->DeleteMe();
}

}  // namespace
