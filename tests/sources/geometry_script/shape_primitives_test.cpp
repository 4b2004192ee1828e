// bvn.polyline and bvn.bezier called as the script engine calls them.
#include <gtest/gtest.h>

#include <vector>

#include "../mesh_text/mesh_text_fixtures.h"
#include "frame/module.h"
#include "inode.h"
#include "maxapi.h"
#include "maxscript/maxscript.h"
#include "plugapi.h"
#include "splshape.h"
#include "triobj.h"

namespace {

// The primitive is found by scope and name and applied to the argument array as the script engine
// would. An unregistered name throws instead of dereferencing null, and the vector outlives the
// apply call because it is passed by value.
Value* Call(const wchar_t* name, std::vector<Value*> args) {
  Primitive* p = Primitive::find(L"bvn", name);
  if (!p) throw std::runtime_error("primitive not registered");
  return p->apply(args.data(), static_cast<int>(args.size()));
}

class ShapePrimitives : public ::testing::Test {
 protected:
  // The host's record is cleared so that RedrawCount counts only this test's redraws.
  void SetUp() override { GetHostInterface()->ClearRecord(); }
  void TearDown() override { HostResetScene(); }
  // The shape is copied into a fresh SplineShape on a new node. ShapeOf reads it back assuming the
  // object reference is still a SplineShape.
  static INode* ShapeNode(const BezierShape& s) {
    auto* obj = new SplineShape();
    obj->shape = s;
    return CreateObjectNode(obj);
  }
  static const BezierShape& ShapeOf(INode* node) {
    return static_cast<SplineShape*>(node->GetObjectRef())->shape;
  }
};

TEST_F(ShapePrimitives, PolylineGivesOneCornerKnotPerInterpolatedPoint) {
  const BezierShape circle = fixtures::CircleShape(10.0f);
  PolyShape expected;
  // The expected points come from the same built-in step count, so polyline must put exactly one
  // corner knot on each point of the interpolated outline.
  circle.MakePolyShape(expected, PSHAPE_BUILTIN_STEPS, FALSE);
  INode* node = ShapeNode(circle);
  Value* result = Call(L"polyline", {MAXNode::intern(node)});
  EXPECT_EQ(result, &true_value);
  const BezierShape& shape = ShapeOf(node);
  EXPECT_EQ(shape.steps, 0);
  ASSERT_EQ(shape.SplineCount(), 1);
  const Spline3D& s = *shape.GetSpline(0);
  ASSERT_EQ(s.KnotCount(), expected.lines[0].numPts);
  EXPECT_TRUE(s.Closed());
  for (int k = 0; k < s.KnotCount(); ++k) {
    EXPECT_EQ(s.GetKnotType(k), KTYPE_CORNER);
    EXPECT_EQ(s.GetKnotPoint(k), expected.lines[0].pts[k].p);
  }
  // One redraw, and editing suspension back at zero, show that the primitive pairs its suspend
  // with a resume.
  EXPECT_EQ(GetHostInterface()->RedrawCount(), 1);
  EXPECT_EQ(GetHostInterface()->EditingSuspended(), 0) << "editing resumed";
}

TEST_F(ShapePrimitives, BezierFitsTheNodesLines) {
  BezierShape line;
  Spline3D* s = line.NewSpline();
  // The line has 101 collinear knots, from x = 0 to x = 100, so any fit can reduce it heavily.
  for (int i = 0; i <= 100; ++i) {
    const Point3 p(static_cast<float>(i), 0.0f, 0.0f);
    s->AddKnot(SplineKnot(KTYPE_CORNER, LTYPE_CURVE, p, p, p));
  }
  line.steps = 0;
  INode* node = ShapeNode(line);
  EXPECT_EQ(Call(L"bezier", {MAXNode::intern(node), new Float(0.1f)}), &true_value);
  const BezierShape& shape = ShapeOf(node);
  // With a tolerance of 0.1, bezier leaves 7 knots with 6 steps, and the last knot stays at the
  // line's end, (100, 0, 0).
  EXPECT_EQ(shape.steps, 6);
  ASSERT_EQ(shape.SplineCount(), 1);
  ASSERT_EQ(shape.GetSpline(0)->KnotCount(), 7);
  EXPECT_EQ(shape.GetSpline(0)->GetKnotPoint(6), Point3(100.0f, 0.0f, 0.0f));
}

// A TriObject is neither changed nor replaced: both primitives answer false and no redraw happens.
TEST_F(ShapePrimitives, OtherObjectsStayAsTheyAre) {
  TriObject* tri = CreateNewTriObject();
  INode* node = CreateObjectNode(tri);
  EXPECT_EQ(Call(L"polyline", {MAXNode::intern(node)}), &false_value);
  EXPECT_EQ(Call(L"bezier", {MAXNode::intern(node), new Float(0.1f)}), &false_value);
  EXPECT_EQ(node->GetObjectRef(), tri);
  EXPECT_EQ(GetHostInterface()->RedrawCount(), 0);
}

TEST_F(ShapePrimitives, ArgumentErrors) {
  Value* node = MAXNode::intern(ShapeNode(fixtures::MixedShape()));
  struct Row {
    const wchar_t* primitive;
    std::vector<Value*> args;
    const wchar_t* fn;
    int wanted, got;
  };
  // Polyline wants 1 argument and bezier 2; got is the number actually passed.
  const std::vector<Row> rows = {
      {L"polyline", {}, L"bvn.polyline", 1, 0},
      {L"polyline", {node, node}, L"bvn.polyline", 1, 2},
      {L"bezier", {node}, L"bvn.bezier", 2, 1},
      {L"bezier", {node, new Float(0.1f), node}, L"bvn.bezier", 2, 3},
  };
  for (const Row& r : rows) {
    try {
      Call(r.primitive, r.args);
      ADD_FAILURE() << "no error";
    } catch (const ArgCountError& e) {
      EXPECT_EQ(e.function_name(), r.fn);
      EXPECT_EQ(e.wanted(), r.wanted);
      EXPECT_EQ(e.got(), r.got);
    }
  }
  EXPECT_THROW(Call(L"polyline", {new Float(1.0f)}), TypeError);
  EXPECT_THROW(Call(L"bezier", {node, new String(L"x")}), ConversionError);

  INode* doomed = ShapeNode(fixtures::MixedShape());
  Value* wrapper = MAXNode::intern(doomed);
  MAXNode::node_deleted(doomed);  // what the scene's delete does before removing the node
  doomed->Delete(0);
  // A wrapper whose node was deleted raises a RuntimeError carrying the deleted-object message,
  // not an access to the freed node.
  try {
    Call(L"polyline", {wrapper});
    ADD_FAILURE() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_NE(e.message().find(MXS_DELETED_OBJECT_MESSAGE), std::wstring::npos);
  }
}

}  // namespace
