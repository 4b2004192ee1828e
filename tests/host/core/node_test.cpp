// Nodes: transforms with the object offset, hierarchy, deletion, world state, conversions.
#include <gtest/gtest.h>

#include "hostprims.h"
#include "inode.h"
#include "maxapi.h"
#include "modstack.h"
#include "triobj.h"

namespace {

// The scene is global, so every test's nodes are removed after it.
class NodeTest : public ::testing::Test {
 protected:
  void TearDown() override { HostResetScene(); }
};

TEST_F(NodeTest, ObjectTransformIsOffsetThenNode) {
  INode* n = CreateObjectNode(MakeBoxObject(2, 2, 2), L"Box001");
  Matrix3 tm;
  tm.SetTrans(Point3(10, 0, 0));
  n->SetNodeTM(0, tm);
  n->SetObjOffsetPos(Point3(0, 0, 5));
  Point3 p = n->GetObjectTM(0).PointTransform(Point3(1, 0, 0));
  // The offset is applied first and the node transform second: (1, 0, 0) + (0, 0, 5) + (10, 0, 0)
  // = (11, 0, 5).
  EXPECT_EQ(p, Point3(11, 0, 5));
  EXPECT_EQ(GetCOREInterface()->GetINodeByName(L"Box001"), n);
}

TEST_F(NodeTest, ChildrenFollowTheParentAndSurviveItsDeletion) {
  INode* parent = CreateObjectNode(MakeBoxObject(1, 1, 1), L"Parent");
  INode* child = CreateObjectNode(MakeBoxObject(1, 1, 1), L"Child");
  parent->AttachChild(child);
  EXPECT_EQ(child->GetParentNode(), parent);
  Matrix3 move;
  move.SetTrans(Point3(0, 5, 0));
  parent->SetNodeTM(0, move);
  // The child's world transform follows the parent's move of (0, 5, 0).
  EXPECT_EQ(child->GetNodeTM(0).GetTrans(), Point3(0, 5, 0));
  parent->Delete(0);
  ASSERT_EQ(HostSceneNodes().size(), 1u);
  EXPECT_EQ(HostSceneNodes()[0], child);
  // After the parent is deleted, the child remains in the scene, now under the root node.
  EXPECT_TRUE(child->GetParentNode()->IsRootNode());
}

TEST_F(NodeTest, ANodeNeverBecomesItsOwnAncestor) {
  INode* a = CreateObjectNode(MakeBoxObject(1, 1, 1), L"A");
  INode* b = CreateObjectNode(MakeBoxObject(1, 1, 1), L"B");
  INode* c = CreateObjectNode(MakeBoxObject(1, 1, 1), L"C");
  a->AttachChild(b);
  b->AttachChild(c);
  for (INode* below : {a, b, c}) {
    // Each of a, b and c is c or lies above it, so every attach would make c its own ancestor, and
    // all three are refused.
    c->AttachChild(below);  // refused: c is below it (or is it)
    EXPECT_TRUE(c->HasAncestor(a));
  }
  EXPECT_EQ(b->GetParentNode(), a);
  EXPECT_EQ(c->GetParentNode(), b);
  EXPECT_TRUE(a->GetParentNode()->IsRootNode());
  EXPECT_EQ(c->NumberOfChildren(), 0);
  // Moving the top still moves the chain once.
  Matrix3 move;
  move.SetTrans(Point3(5, 0, 0));
  a->SetNodeTM(0, move);
  // c moves by exactly the parent's (5, 0, 0), not once more for each level it passes through.
  EXPECT_EQ(c->GetNodeTM(0).GetTrans(), Point3(5, 0, 0));
  EXPECT_EQ(HostSceneNodes().size(), 3u);
}

TEST_F(NodeTest, WorldStateOfAPlainObjectIsTheObject) {
  PolyObject* box = MakeBoxObject(1, 1, 1);
  INode* n = CreateObjectNode(box, L"Box");
  const ObjectState& os = n->EvalWorldState(0);
  // With no modifiers, the world state is the base object itself, not a copy.
  EXPECT_EQ(os.obj, box);
  ASSERT_NE(os.tm, nullptr);
}

// Exporters ask for the object, then its transform: the object must stay alive.
TEST_F(NodeTest, AskingTheWorldTransformKeepsTheEvaluatedObject) {
  INode* n = CreateObjectNode(MakeRectangleShape(4, 4), L"Edge");
  GetOrCreateDerivedObject(n);  // the stack hands out a copy the node owns
  Object* obj = n->EvalWorldState(0).obj;
  ASSERT_NE(obj, nullptr);
  // The transform query comes between evaluating and using obj, and it must not free obj.
  n->GetObjTMAfterWSM(0);
  EXPECT_TRUE(obj->IsShapeObject());
  EXPECT_EQ(static_cast<ShapeObject*>(obj)->NumberOfCurves(0), 1);
}

TEST_F(NodeTest, PolyAndTriConvertBothWays) {
  PolyObject* box = MakeBoxObject(2, 2, 2);
  ASSERT_TRUE(box->CanConvertToType(triObjectClassID));
  auto* tri = static_cast<TriObject*>(box->ConvertToType(0, triObjectClassID));
  ASSERT_NE(tri, nullptr);
  // The six quads of the box become two triangles each, giving 12.
  EXPECT_EQ(tri->mesh.getNumFaces(), 12);
  auto* back = static_cast<PolyObject*>(tri->ConvertToType(0, polyObjectClassID));
  EXPECT_EQ(back->mm.numv, 8);
  // Converting to its own type gives back the same object, and a type it cannot become gives
  // nullptr.
  EXPECT_EQ(box->ConvertToType(0, polyObjectClassID), box);
  EXPECT_EQ(box->ConvertToType(0, splineShapeClassID), nullptr);
  // Each conversion made a separate object, so each one is deleted.
  back->DeleteMe();
  tri->DeleteMe();
  box->DeleteMe();
}

}  // namespace

namespace {

// Holds one reference, as a parameter block holds a picked node.
class Holder : public ReferenceMaker {
 public:
  int NumRefs() override { return 1; }
  ReferenceTarget* GetReference(int) override { return held; }
  void SetReference(int, ReferenceTarget* r) override { held = r; }
  ReferenceTarget* held = nullptr;
};

// Releasing the last reference leaves a node that is still in the scene alive.
TEST_F(NodeTest, ANodeInTheSceneOutlivesTheLastReferenceToIt) {
  INode* picked = CreateObjectNode(MakeBoxObject(1, 1, 1), L"Picked");
  {
    Holder h;
    h.ReplaceReference(0, picked);
    h.DeleteAllRefs();
  }
  ASSERT_EQ(HostSceneNodes().size(), 1u);
  EXPECT_EQ(HostSceneNodes()[0]->GetName(), std::wstring(L"Picked"));
  // Deleted from the scene while held, it goes once the holder lets go.
  Holder h;
  h.ReplaceReference(0, picked);
  picked->Delete(0);
  // Deleting the node takes it out of the scene list, but the holder still points to it until it
  // lets go.
  EXPECT_TRUE(HostSceneNodes().empty());
  EXPECT_EQ(h.held, picked);
  h.DeleteAllRefs();
}

}  // namespace
