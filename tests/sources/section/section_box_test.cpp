// The section box object and its world-space modifier in a scene: the box's mesh and
// creation drag, binding, the cut an object shows, and when it shows uncut.
#include <gtest/gtest.h>

#include <cmath>

#include "../frame/class_test_support.h"
#include "hostprims.h"
#include "modstack.h"
#include "mouseman.h"
#include "notify.h"
#include "simpobj.h"
#include "triobj.h"
#include "win/process.h"

namespace {

// Descriptor indices that must match the module's order, as in the scene file test.
const int kSectionBox = 11, kSectionBoxObject = 12;

Mesh WorldMesh(INode* node) {
  Object* obj = node->EvalWorldState(0).obj;
  Mesh out;
  if (!obj) return out;
  // ConvertToType may return the object itself or a new one; only a new one is deleted after its
  // mesh is copied.
  Object* tri = obj->ConvertToType(0, triObjectClassID);
  if (!tri) return out;
  out = static_cast<TriObject*>(tri)->mesh;
  if (tri != obj) tri->DeleteThis();
  // The object transform after world-space modifiers brings the copy into world coordinates; an
  // empty mesh comes back when there is no object or no conversion.
  Matrix3 tm = node->GetObjTMAfterWSM(0);
  out.Transform(tm);
  return out;
}

// Signed volume: each face with the origin forms a tetrahedron of a·(b×c)/6 (% is dot, ^ is
// cross), so a closed, outward-facing mesh sums to its enclosed volume, e.g. 8.0e6 for the 200
// cube.
double Volume(const Mesh& m) {
  double v = 0.0;
  for (int f = 0; f < m.numFaces; ++f) {
    const Point3& a = m.verts[m.faces[f].v[0]];
    const Point3& b = m.verts[m.faces[f].v[1]];
    const Point3& c = m.verts[m.faces[f].v[2]];
    v += double(a % (b ^ c)) / 6.0;
  }
  return v;
}

class SectionScene : public ::testing::Test {
 protected:
  void SetUp() override { keeper = std::make_unique<NodeKeeper>(); }
  void TearDown() override {
    // Releases the left button, so a test that fails while the button is down does not leave it
    // down for the next one.
    HostSetKeyDown(VK_LBUTTON, false);
    keeper.reset();
  }

  INode* NewBox(float w, float l, float h) {
    auto* box = static_cast<Object*>(CreateInstance(kSectionBoxObject));
    // Parameters 0, 1 and 2 are width, length and height, as DraggingOutTheBox reads them back.
    box->GetParamBlock(0)->SetValue(0, 0, w);
    box->GetParamBlock(0)->SetValue(1, 0, l);
    box->GetParamBlock(0)->SetValue(2, 0, h);
    return keeper->NewNode(box, L"SectionBox001");
  }
  // A 200 cube centred on c.
  INode* NewCube(Point3 c = Point3(0, 0, 0)) {
    INode* node = keeper->NewNode(MakeBoxObject(200.0f, 200.0f, 200.0f, 2, 2, 2), L"Cube");
    // The cube's base sits at its pivot, so shifting by c minus (0,0,100) puts its centre at c:
    // for c at the origin it spans z -100 to 100.
    node->SetNodeTM(0, TransMatrix(c - Point3(0, 0, 100)));
    return node;
  }
  Modifier* Bind(INode* node, INode* boxNode) {
    Object* box = boxNode->GetObjectRef()->FindBaseObject();
    // The modifier is bound to the box node given here; it joins the stack at position 0.
    Modifier* mod = static_cast<WSMObject*>(box)->CreateWSMMod(boxNode);
    HostAddModifier(node, mod, 0);
    return mod;
  }
  int Bindings(INode* node) {
    Object* ref = node->GetObjectRef();
    // Counts every modifier on the stack, zero without a derived object; the tests add only
    // section modifiers, so this equals the bindings.
    if (!ref || ref->SuperClassID() != GEN_DERIVOB_CLASS_ID) return 0;
    return static_cast<IDerivedObject*>(ref)->NumModifiers();
  }
  IParamBlock2* Params(INode* boxNode) { return boxNode->GetObjectRef()->FindBaseObject()->GetParamBlock(0); }

  std::unique_ptr<NodeKeeper> keeper;
};

TEST_F(SectionScene, TheBoxShowsFourWalls) {
  auto* box = static_cast<SimpleWSMObject*>(CreateInstance(kSectionBoxObject));
  EXPECT_FLOAT_EQ(box->GetParamBlock(0)->GetFloat(0), 0.0f) << "no size until dragged out";
  box->GetParamBlock(0)->SetValue(0, 0, 40.0f);
  box->GetParamBlock(0)->SetValue(1, 0, 20.0f);
  box->GetParamBlock(0)->SetValue(2, 0, 10.0f);
  box->UpdateMesh(0);
  // Eight vertices and eight faces: four walls of two triangles each, no top or bottom.
  ASSERT_EQ(box->mesh.numVerts, 8);
  ASSERT_EQ(box->mesh.numFaces, 8);
  // Vertex 2 is a bottom corner at half width and half length, vertex 4 a top corner at the
  // height.
  EXPECT_EQ(box->mesh.verts[2], Point3(20, 10, 0));
  EXPECT_EQ(box->mesh.verts[4], Point3(-20, -10, 10));
  for (int f = 0; f < 8; ++f) {
    // Each triangle shows two edges and hides the third, its diagonal.
    EXPECT_TRUE(box->mesh.faces[f].getEdgeVis(0));
    EXPECT_TRUE(box->mesh.faces[f].getEdgeVis(1));
    EXPECT_FALSE(box->mesh.faces[f].getEdgeVis(2));
  }
  // A change of the block rebuilds the mesh.
  box->GetParamBlock(0)->SetValue(2, 0, 30.0f);
  box->UpdateMesh(0);
  EXPECT_FLOAT_EQ(box->mesh.verts[4].z, 30.0f);
  DestroyInstance(box);
}

TEST_F(SectionScene, DraggingOutTheBox) {
  struct Case {
    const char* name;
    bool ctrl;
    std::vector<IPoint2> base, after;
    bool made;
    Point3 at;
    float w, l, h;
  };
  // Corner to corner: centre (60,45) is the midpoint of (10,20) and (110,70), width 100 and length
  // 50 their differences; with ctrl, corner (30,10) from centre (0,0) gives a 60 square; two equal
  // base points make no node.
  const Case cases[] = {
      {"corner to corner", false, {{10, 20}, {60, 30}, {110, 70}}, {{110, 90}, {110, 100}}, true, {60, 45, 0}, 100, 50, 30},
      {"ctrl: square about the first point", true, {{0, 0}, {30, 10}}, {{30, 30}}, true, {0, 0, 0}, 60, 60, 20},
      {"no base", false, {{5, 5}, {5, 5}}, {{5, 9}}, false, {}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* box = static_cast<Object*>(CreateInstance(kSectionBoxObject));
    ScriptedMouseInput input;
    input.points = c.base;
    input.after = c.after;
    input.ctrl = c.ctrl;
    // Taken before creation, so the block can be read after the mouse input has set it.
    IParamBlock2* pb = box->GetParamBlock(0);
    INode* node = HostCreateByMouse(box, input);
    ASSERT_EQ(node != nullptr, c.made);
    if (!node) continue;
    EXPECT_EQ(node->GetNodeTM(0).GetTrans(), c.at);
    EXPECT_FLOAT_EQ(pb->GetFloat(0), c.w);
    EXPECT_FLOAT_EQ(pb->GetFloat(1), c.l);
    EXPECT_FLOAT_EQ(pb->GetFloat(2), c.h);
    node->Delete(0);
  }
}

TEST_F(SectionScene, BoundCubeShowsTheClosedBlock) {
  INode* boxNode = NewBox(100, 100, 100);
  INode* cube = NewCube();
  Bind(cube, boxNode);
  ASSERT_EQ(Bindings(cube), 1);
  Mesh cut = WorldMesh(cube);
  // The box stands on the origin: x and y from -50 to 50, z from 0 to 100, so the closed block is
  // 100 cubed, 1.0e6.
  EXPECT_NEAR(Volume(cut), 1.0e6, 1.0);
  Box3 b = cut.getBoundingBox();
  EXPECT_NEAR(b.pmin.x, -50.0f, 1e-3f);
  EXPECT_NEAR(b.pmax.z, 100.0f, 1e-3f);

  // Moving the box moves the section with it.
  boxNode->SetNodeTM(0, TransMatrix(Point3(30, 0, 0)));
  // Box moved 30 in x, so the section's largest x goes from 50 to 80.
  EXPECT_NEAR(WorldMesh(cube).getBoundingBox().pmax.x, 80.0f, 1e-3f);

  // The switches, read at every evaluation.
  Params(boxNode)->SetValue(4, 0, FALSE);  // capHoles off: open, less volume than the block's share
  EXPECT_LT(WorldMesh(cube).numFaces, cut.numFaces);
  Params(boxNode)->SetValue(3, 0, FALSE);  // enabled off: the whole cube
  // The whole 200 cube, 8.0e6.
  EXPECT_NEAR(Volume(WorldMesh(cube)), 8.0e6, 1.0);
}

TEST_F(SectionScene, ScaledBoxLosesItsScale) {
  INode* boxNode = NewBox(100, 100, 100);
  INode* cube = NewCube();
  Bind(cube, boxNode);
  // A scale of 2 in x and y on the box node; evaluation takes the scale off the node, so both rows
  // have length 1 afterwards.
  boxNode->SetNodeTM(0, ScaleMatrix(Point3(2, 2, 1)));
  Mesh cut = WorldMesh(cube);
  Matrix3 after = boxNode->GetNodeTM(0);
  EXPECT_FLOAT_EQ(after.GetRow(0).Length(), 1.0f);
  EXPECT_FLOAT_EQ(after.GetRow(1).Length(), 1.0f);
  EXPECT_NEAR(Volume(cut), 1.0e6, 1.0) << "the section is the box's size, not the scaled one";
}

TEST_F(SectionScene, UncutWhileTheButtonIsHeldOrRenderingIsLeftOut) {
  INode* boxNode = NewBox(100, 100, 100);
  INode* cube = NewCube();
  Bind(cube, boxNode);
  const double whole = 8.0e6, block = 1.0e6;
  EXPECT_NEAR(Volume(WorldMesh(cube)), block, 1.0);

  HostSetKeyDown(VK_LBUTTON, true);
  // The button is not a parameter, so the cube is invalidated to be evaluated again.
  cube->InvalidateWS();
  EXPECT_NEAR(Volume(WorldMesh(cube)), whole, 1.0);
  HostSetKeyDown(VK_LBUTTON, false);
  cube->InvalidateWS();

  // "Affect Rendering" on: the renderer sees the section too.
  BroadcastNotification(NOTIFY_PRE_RENDER);
  EXPECT_NEAR(Volume(WorldMesh(cube)), block, 1.0);
  BroadcastNotification(NOTIFY_POST_RENDER);

  // Parameter 5 is Affect Rendering; off, only render-time evaluation shows the uncut cube.
  Params(boxNode)->SetValue(5, 0, FALSE);
  BroadcastNotification(NOTIFY_PRE_RENDER);
  EXPECT_NEAR(Volume(WorldMesh(cube)), whole, 1.0) << "the renderer sees the uncut object";
  BroadcastNotification(NOTIFY_POST_RENDER);
  EXPECT_NEAR(Volume(WorldMesh(cube)), block, 1.0) << "the viewports keep the section";
}

TEST_F(SectionScene, OneBindingPerBoxAndNode) {
  INode* boxNode = NewBox(100, 100, 100);
  INode* otherBox = NewBox(50, 50, 50);
  INode* cube = NewCube();
  Bind(cube, boxNode);
  // Binding again to the same box must leave one modifier.
  Bind(cube, boxNode);
  EXPECT_EQ(Bindings(cube), 1) << "a second binding to the same box goes";
  Bind(cube, otherBox);
  EXPECT_EQ(Bindings(cube), 2) << "another box may bind too";
  // A modifier created with no box must leave the stack.
  HostAddModifier(cube, static_cast<Modifier*>(CreateInstance(kSectionBox)), 0);
  EXPECT_EQ(Bindings(cube), 2) << "a modifier bound to no box goes";
  // Both sections apply: the smaller box wins.
  EXPECT_NEAR(Volume(WorldMesh(cube)), 50.0 * 50.0 * 50.0, 1.0);
}

TEST_F(SectionScene, ClearObjectsUnbindsInOneUndoableStep) {
  INode* boxNode = NewBox(100, 100, 100);
  INode* otherBox = NewBox(50, 50, 50);
  INode* cube = NewCube();
  INode* cube2 = NewCube(Point3(500, 0, 0));
  Bind(cube, boxNode);
  Bind(cube, otherBox);
  Bind(cube2, boxNode);
  Object* box = boxNode->GetObjectRef()->FindBaseObject();
  // The rollout exists only between BeginEditParams and EndEditParams, so the click happens in
  // between.
  box->BeginEditParams(GetCOREInterface(), 0, nullptr);
  ASSERT_TRUE(HostClick(RolloutOf(box), 1118));
  box->EndEditParams(GetCOREInterface(), 0, nullptr);
  EXPECT_EQ(Bindings(cube), 1) << "the binding to the other box stays";
  EXPECT_EQ(Bindings(cube2), 0);
  EXPECT_NEAR(Volume(WorldMesh(cube)), 50.0 * 50.0 * 50.0, 1.0);
  // One undo restores the bindings of both cubes, and one redo removes them again, so the clear is
  // a single hold step.
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(Bindings(cube), 2);
  EXPECT_EQ(Bindings(cube2), 1);
  ASSERT_TRUE(theHold.Redo());
  EXPECT_EQ(Bindings(cube), 1);
  EXPECT_EQ(Bindings(cube2), 0);
}

TEST_F(SectionScene, SphereOutsideShowsNothing) {
  INode* boxNode = NewBox(100, 100, 100);
  INode* sphere = keeper->NewNode(MakeSphereObject(10.0f), L"Sphere");
  // A radius-10 sphere centred at z -50 lies wholly below the box's base at z 0, so nothing is
  // left; at z 50 it lies inside.
  sphere->SetNodeTM(0, TransMatrix(Point3(0, 0, -50)));
  Bind(sphere, boxNode);
  EXPECT_EQ(WorldMesh(sphere).numFaces, 0);
  sphere->SetNodeTM(0, TransMatrix(Point3(0, 0, 50)));
  EXPECT_GT(WorldMesh(sphere).numFaces, 0);
}

}  // namespace
