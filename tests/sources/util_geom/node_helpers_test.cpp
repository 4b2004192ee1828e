#include <gtest/gtest.h>

#include <malloc.h>

#include <memory>

#include "hostprims.h"
#include "modstack.h"
#include "support/plugin_classes.h"
#include "triobj.h"
#include "util/geom_helpers.h"

namespace {

class NodeHelpers : public testing::Test {
 protected:
  void TearDown() override { HostResetScene(); }

  // A node holding a poly object of one triangle with a vertex at (1, 0, 0).
  static INode* PolyNode() {
    auto* poly = new PolyObject();
    poly->mm.NewVert(Point3(1, 0, 0));
    poly->mm.NewVert(Point3(1, 1, 0));
    poly->mm.NewVert(Point3(0, 1, 0));
    poly->mm.NewTri(0, 1, 2);
    poly->mm.FillInMesh();
    return CreateObjectNode(poly, L"poly");
  }
};

TEST_F(NodeHelpers, Usability) {
  EXPECT_FALSE(IsNodeUsable(nullptr));
  INode* node = PolyNode();
  EXPECT_TRUE(IsNodeUsable(node));
  node->SetAFlag(A_IS_DELETED);
  EXPECT_FALSE(IsNodeUsable(node));
  node->ClearAFlag(A_IS_DELETED);
  auto loose = std::make_unique<INode>();  // not in the scene: no parent
  EXPECT_FALSE(IsNodeUsable(loose.get()));
  EXPECT_EQ(NodeToPolyObject(loose.get(), 0, false), nullptr);
}

TEST_F(NodeHelpers, PolyCopyTakesRotationAndOffsetNotPosition) {
  INode* node = PolyNode();
  Matrix3 tm = RotateZMatrix(1.5707964f);
  tm.SetTrans(Point3(100, 0, 0));
  node->SetNodeTM(0, tm);
  node->SetObjOffsetPos(Point3(1, 0, 0));
  std::unique_ptr<PolyObject> copy(NodeToPolyObject(node, 0, true));
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->mm.numv, 3);
  // (1, 0, 0) + offset (1, 0, 0), turned a quarter counter-clockwise; no translation.
  EXPECT_NEAR(copy->mm.P(0).x, 0.0f, 1e-5f);
  EXPECT_NEAR(copy->mm.P(0).y, 2.0f, 1e-5f);
  // The node's own object is untouched.
  auto* original = static_cast<PolyObject*>(node->GetObjectRef());
  EXPECT_EQ(original->mm.P(0), Point3(1, 0, 0));
}

// Bytes the heap has handed out and not taken back.
size_t HeapInUse() { return mallinfo2().uordblks; }

// Whatever the node holds (a poly mesh, a triangle mesh, either under a modifier stack),
// the copy is its geometry turned by the node and shifted by the object offset, and every
// object made on the way (the stack's result, the conversion) is freed again.
TEST_F(NodeHelpers, EveryObjectKindGivesItsTurnedCopyAndLeavesNothingBehind) {
  struct Row {
    const char* what;
    bool triangles, stack;
  };
  const Row rows[] = {
      {"poly mesh", false, false},
      {"triangle mesh", true, false},
      {"poly mesh under a modifier", false, true},
      {"triangle mesh under a modifier", true, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // A box 4 along X, 2 along Y, 1 high, centred on the pivot in XY, with 600 faces.
    PolyObject* box = MakeBoxObject(2, 4, 1, 10, 10, 10);
    const int verts = box->mm.numv;
    Object* held = box;
    if (r.triangles) {
      TriObject* tri = CreateNewTriObject();
      box->mm.OutToTri(tri->mesh);
      box->DeleteMe();
      held = tri;
    }
    INode* node = CreateObjectNode(held, L"held");
    if (r.stack) {
      // Slicing with every count at 1 cuts nothing: the geometry stays as it is.
      auto* slice = plugin_test::CreateNamed<Modifier>(L"K_Slice");
      ASSERT_NE(slice, nullptr);
      IParamBlock2* pb = slice->GetParamBlock(0);
      pb->SetValue(plugin_test::ParamNamed(pb, L"segx"), 0, 1);
      GetOrCreateDerivedObject(node)->AddModifier(slice);
    }
    node->SetNodeTM(0, RotateZMatrix(1.5707964f) * TransMatrix(Point3(100, 0, 0)));
    node->SetObjOffsetPos(Point3(1, 0, 0));

    std::unique_ptr<PolyObject> copy(NodeToPolyObject(node, 0, true));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->mm.numv, verts);
    // x in [-1, 3] after the offset, turned a quarter counter-clockwise; no translation.
    const Box3 bounds = copy->mm.getBoundingBox();
    EXPECT_NEAR(Length(bounds.pmin - Point3(-1, -1, 0)), 0.0f, 1e-4f);
    EXPECT_NEAR(Length(bounds.pmax - Point3(1, 3, 1)), 0.0f, 1e-4f);
    copy.reset();

    // A hundred copies would hold megabytes if an object made on the way stayed behind.
    const size_t before = HeapInUse();
    for (int i = 0; i < 100; ++i) std::unique_ptr<PolyObject>(NodeToPolyObject(node, 0, true)).reset();
    const size_t after = HeapInUse();
    EXPECT_LT(after, before + (1u << 20)) << "the heap grew by " << (after - before) << " bytes";
    HostResetScene();
  }
}

TEST_F(NodeHelpers, ShapesAreNotGeometry) {
  auto* shape = new SplineShape();
  Spline3D* s = shape->shape.NewSpline();
  s->AddKnot(SplineKnot(KTYPE_CORNER, LTYPE_LINE, Point3(0, 0, 0), Point3(0, 0, 0), Point3(0, 0, 0)));
  s->AddKnot(SplineKnot(KTYPE_CORNER, LTYPE_LINE, Point3(1, 0, 0), Point3(1, 0, 0), Point3(1, 0, 0)));
  INode* node = CreateObjectNode(shape, L"shape");
  EXPECT_EQ(NodeToPolyObject(node, 0, true), nullptr);
  // Without the geometry filter a shape that cannot become a poly mesh gives null too.
  EXPECT_EQ(NodeToPolyObject(node, 0, false), nullptr);
}

}  // namespace
