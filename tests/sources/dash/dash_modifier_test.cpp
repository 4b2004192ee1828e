// K_DashLine in a node's modifier stack: the shape flowing up is dashed.
#include <gtest/gtest.h>

#include "support/plugin_classes.h"

#include "frame/module.h"
#include "inode.h"
#include "modstack.h"
#include "plugapi.h"
#include "splshape.h"
#include "triobj.h"

namespace {



// An open spline 100 units along X. Its two corner knots have their handles on the knots.
SplineShape* StraightLine() {
  auto* obj = new SplineShape();
  Spline3D* s = obj->shape.NewSpline();
  s->AddKnot(SplineKnot(KTYPE_CORNER, LTYPE_CURVE, Point3(0.0f, 0.0f, 0.0f), Point3(0.0f, 0.0f, 0.0f),
                        Point3(0.0f, 0.0f, 0.0f)));
  s->AddKnot(SplineKnot(KTYPE_CORNER, LTYPE_CURVE, Point3(100.0f, 0.0f, 0.0f), Point3(100.0f, 0.0f, 0.0f),
                        Point3(100.0f, 0.0f, 0.0f)));
  return obj;
}

// Creates the modifier by class name and adds it to the node's derived object at index 0.
Modifier* AddDashLine(INode* node) {
  auto* mod = plugin_test::CreateNamed<Modifier>(L"K_DashLine");
  GetOrCreateDerivedObject(node)->AddModifier(mod, 0);
  return mod;
}

// Resetting the scene after each test keeps nodes from one test out of the next.
class DashLineModifier : public ::testing::Test {
 protected:
  void TearDown() override { HostResetScene(); }
};

// With default parameters the 100-unit line becomes 17 splines, and turning on dashDot makes 25.
TEST_F(DashLineModifier, DashesTheShapeAndFollowsItsParameters) {
  INode* node = CreateObjectNode(StraightLine());
  Modifier* mod = AddDashLine(node);
  ObjectState os = node->EvalWorldState(0);
  ASSERT_TRUE(os.obj && os.obj->IsSubClassOf(splineShapeClassID));
  EXPECT_EQ(static_cast<SplineShape*>(os.obj)->shape.SplineCount(), 17);

  IParamBlock2* pb = mod->GetParamBlock(0);
  pb->SetValue(plugin_test::ParamNamed(pb, L"dashDot"), 0, TRUE);
  // Invalidating the world state makes the next EvalWorldState run the stack again with the
  // changed parameter.
  node->InvalidateWS();
  os = node->EvalWorldState(0);
  EXPECT_EQ(static_cast<SplineShape*>(os.obj)->shape.SplineCount(), 25);

  pb->SetValue(plugin_test::ParamNamed(pb, L"dot"), 0, 0.0f);  // dash-dot without dots falls back to plain dashes
  node->InvalidateWS();
  os = node->EvalWorldState(0);
  EXPECT_EQ(static_cast<SplineShape*>(os.obj)->shape.SplineCount(), 17);

  pb->SetValue(plugin_test::ParamNamed(pb, L"space"), 0, 0.0f);  // no space: the shape passes through
  node->InvalidateWS();
  os = node->EvalWorldState(0);
  EXPECT_EQ(static_cast<SplineShape*>(os.obj)->shape.SplineCount(), 1);
}

// The triangle object has 3 vertices and no faces. It comes through the dash modifier still a tri
// object with its 3 vertices.
TEST_F(DashLineModifier, LeavesOtherObjectsAlone) {
  auto* tri = CreateNewTriObject();
  tri->mesh.setNumVerts(3);
  INode* node = CreateObjectNode(tri);
  AddDashLine(node);
  ObjectState os = node->EvalWorldState(0);
  ASSERT_NE(os.obj, nullptr);
  EXPECT_TRUE(os.obj->IsSubClassOf(triObjectClassID));
  EXPECT_EQ(static_cast<TriObject*>(os.obj)->mesh.getNumVerts(), 3);
}

}  // namespace
