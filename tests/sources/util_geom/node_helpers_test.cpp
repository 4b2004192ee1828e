#include <gtest/gtest.h>

#include <memory>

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
