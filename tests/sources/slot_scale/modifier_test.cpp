// K_Slot and K_Scale in a node's modifier stack, driven as a user drives them: the modify
// panel's current object, its sub-object level, picks, moves and rotations, "Reset".
#include <gtest/gtest.h>

#include <cmath>

#include "object.h"
#include "cmdmode.h"
#include "control.h"
#include "frame/module.h"
#include "hold.h"
#include "hostprims.h"
#include "hostsubobj.h"
#include "hostui.h"
#include "inode.h"
#include "maxapi.h"
#include "modstack.h"
#include "plugapi.h"
#include "polyobj.h"
#include "resource.h"
#include "win/process.h"
#include "SubObjAxisCallback.h"

namespace {

// Before any test runs, calls the library's DllMain with DLL_PROCESS_ATTACH, passing the module
// handle found from the address of LibVersion. This stands in for the attach a loaded DLL would
// receive, and it happens before LibClassDesc is used to create modifiers.
class ModuleEnv : public ::testing::Environment {
 public:
  void SetUp() override {
    DllMain(GetModuleHandleOfAddress(reinterpret_cast<const void*>(&LibVersion)), DLL_PROCESS_ATTACH, nullptr);
  }
};
// Registering from a namespace-scope initializer hands the environment to gtest, which owns it and
// runs its SetUp once before the first test. The returned pointer itself is never read.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new ModuleEnv);

// The two indices are passed to LibClassDesc to create K_Slot and K_Scale. The enums number the
// parameter ids used with SetValue and GetPoint3 by position, so slot_type is 0, slot_mode 10 and
// scale_center 2.
constexpr int kSlotIndex = 5, kScaleIndex = 6;
enum { slot_type, slot_gapwidth, slot_gapdepth, slot_horidist, slot_vertdist, slot_dirx, slot_diry, slot_dirz,
       slot_affect, slot_dirtb, slot_mode };
enum { scale_min, scale_max, scale_center, scale_scalemode, scale_preserveuv };

// Creates a new modifier from the class descriptor and adds it at index 0 of the node's derived
// object. GetOrCreateDerivedObject supplies that derived object when the node has none yet.
Modifier* AddModifier(INode* node, int index) {
  auto* mod = static_cast<Modifier*>(LibClassDesc(index)->Create(FALSE));
  GetOrCreateDerivedObject(node)->AddModifier(mod, 0);
  return mod;
}

// The world state is invalidated first, so a parameter or gizmo change made just before is
// evaluated again at time 0 rather than served from cache. The EXPECT reports a non-poly result,
// but the cast that follows still assumes a PolyObject.
const MNMesh& Evaluated(INode* node) {
  node->InvalidateWS();
  ObjectState os = node->EvalWorldState(0);
  EXPECT_TRUE(os.obj && os.obj->IsSubClassOf(polyObjectClassID));
  return static_cast<PolyObject*>(os.obj)->mm;
}

// Checks each axis separately with one tolerance, so a failure names the component that is off.
void ExpectPoint(const Point3& got, const Point3& want, float tol = 1e-4f) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
}

// Stores every centre and matrix the modifier reports through the callback, in call order, and
// drops the id argument.
class CollectTMs : public SubObjAxisCallback {
 public:
  void Center(Point3 c, int) override { centres.push_back(c); }
  void TM(Matrix3 tm, int) override { tms.push_back(tm); }
  std::vector<Point3> centres;
  std::vector<Matrix3> tms;
};

// TearDown closes the modify panel, empties the undo stacks and resets the scene, so no test
// inherits an open modifier, undo records or nodes from the one before. ip is read once for each
// fixture instance.
class SlotScaleModifiers : public ::testing::Test {
 protected:
  void TearDown() override {
    GetHostInterface()->SetCurEditObject(nullptr);
    theHold.ClearStacks();
    HostResetScene();
  }
  HostInterface* ip = GetHostInterface();
};

// The box primitive stands on its base centred on the origin: the gizmo is moved to its
// corner at the "Start Point" level, where the mesh passes through unslotted.
TEST_F(SlotScaleModifiers, SlotGizmoMovesAtItsLevelAndTheGridFollows) {
  INode* node = CreateObjectNode(MakeBoxObject(1200.0f, 1200.0f, 600.0f));
  Modifier* slot = AddModifier(node, kSlotIndex);
  ASSERT_EQ(slot->NumSubObjTypes(), 1);
  EXPECT_STREQ(slot->GetSubObjType(0)->GetName(), L"Start Point");

  ip->SetCurEditObject(slot, node);
  ip->SetSubObjectLevel(1);
  EXPECT_EQ(ip->GetSubObjectLevel(), 1);
  // At level 1 the host offers a move mode but no select mode, so the single gizmo is moved
  // without first being picked.
  ASSERT_NE(ip->SubObjectModes().move, nullptr);
  EXPECT_EQ(ip->SubObjectModes().move->Class(), MOVE_COMMAND);
  EXPECT_EQ(ip->SubObjectModes().select, nullptr);
  // The box is centred on the origin in x and y, so (-600, -600, 0) puts the gizmo on its minimum
  // corner.
  ASSERT_TRUE(HostMoveSubObjects(Point3(-600.0f, -600.0f, 0.0f)));
  EXPECT_EQ(Evaluated(node).numf, 6) << "the mesh is shown unslotted while the gizmo is edited";

  CollectTMs centres;
  slot->GetSubObjectCenters(&centres, 0, node, HostFindModContext(node, slot));
  ASSERT_EQ(centres.centres.size(), 1u);
  ExpectPoint(centres.centres[0], Point3(-600.0f, -600.0f, 0.0f));

  // The grid applies once the level is left and the panel closed. Before that, the same node
  // evaluates to its 6 unslotted faces.
  ip->SetSubObjectLevel(0);
  ip->SetCurEditObject(nullptr);
  EXPECT_EQ(Evaluated(node).numf, 24) << "sides of 2 x 2 panels, top and bottom crossed";
  // Undoing the move brings the gizmo back to the middle: the lines then fall on the
  // box's centre lines and its edges, still four panels a side.
  ASSERT_TRUE(theHold.Undo());
  // Unlike GetSubObjectCenters above, this passes a null node; the context alone locates the
  // gizmo.
  CollectTMs back;
  slot->GetSubObjectTMs(&back, 0, nullptr, HostFindModContext(node, slot));
  ExpectPoint(back.tms[0].GetTrans(), Point3(0.0f, 0.0f, 0.0f));
}

TEST_F(SlotScaleModifiers, SlotGizmoRotatesAboutItsOrigin) {
  INode* node = CreateObjectNode(MakeBoxObject(1200.0f, 1200.0f, 600.0f));
  Modifier* slot = AddModifier(node, kSlotIndex);
  ip->SetCurEditObject(slot, node);
  ip->SetSubObjectLevel(1);
  ASSERT_TRUE(HostMoveSubObjects(Point3(100.0f, 0.0f, 0.0f)));
  // Half of pi is a quarter turn about Z. The translation staying at (100, 0, 0) shows the turn is
  // about the gizmo's own origin, not the world origin.
  ASSERT_TRUE(HostRotateSubObjects(Quat(Point3(0.0f, 0.0f, 1.0f), 0.5f * 3.14159265f)));
  CollectTMs tms;
  slot->GetSubObjectTMs(&tms, 0, node, HostFindModContext(node, slot));
  ASSERT_EQ(tms.tms.size(), 1u);
  ExpectPoint(tms.tms[0].GetTrans(), Point3(100.0f, 0.0f, 0.0f), 1e-3f);
  Point3 x = tms.tms[0].GetRow(0);
  EXPECT_NEAR(std::fabs(x.y), 1.0f, 1e-4f) << "the gizmo's X axis turned a quarter round Z";
  EXPECT_NEAR(x.x, 0.0f, 1e-4f);
}

TEST_F(SlotScaleModifiers, SlotModeOutputsTheGroovesSelected) {
  PolyObject* box = MakeBoxObject(1200.0f, 1200.0f, 600.0f);
  // Shifting by (600, 600, 0) moves the box's minimum corner onto the origin, where the gizmo
  // starts.
  box->mm.Transform(TransMatrix(Point3(600.0f, 600.0f, 0.0f)));
  INode* node = CreateObjectNode(box);
  Modifier* slot = AddModifier(node, kSlotIndex);
  IParamBlock2* pb = slot->GetParamBlock(0);
  pb->SetValue(slot_mode, 0, 1);
  pb->SetValue(slot_type, 0, 2);
  // The count compares against the 24 faces of the plain grid cut: with these mode and type values
  // every face beyond those 24 must carry MN_SEL.
  const MNMesh& mm = Evaluated(node);
  int selected = 0;
  for (int f = 0; f < mm.numf; ++f) selected += mm.F(f)->GetFlag(MN_SEL) ? 1 : 0;
  EXPECT_GT(mm.numf, 24);
  EXPECT_EQ(selected, mm.numf - 24) << "every face the grooves made, and no other";
}

TEST_F(SlotScaleModifiers, SlotGizmoIsDrawnAndPicked) {
  INode* node = CreateObjectNode(MakeBoxObject(1200.0f, 1200.0f, 600.0f));
  Modifier* slot = AddModifier(node, kSlotIndex);
  ip->SetCurEditObject(slot, node);
  HostViewExp view(10.0f);
  HostDisplayCurrent(view);
  // With the panel open at level 0 the gizmo is drawn in the plain gizmo colour. At level 1 below
  // it switches to the selected colour, and a pick at (30, 0) hits the X axis while one at (-30,
  // -30) hits nothing.
  ASSERT_EQ(view.gw.Lines().size(), 7u) << "three axes and the four walls of one cell";
  ExpectPoint(view.gw.Lines()[0].color, GetUIColor(COLOR_GIZMOS));
  // The X axis is 0.1 x 0.25 of the 6400-wide view each way: 160.
  ExpectPoint(view.gw.Lines()[0].points[1], Point3(160.0f, 0.0f, 0.0f));

  ip->SetSubObjectLevel(1);
  HostViewExp atLevel(10.0f);
  HostDisplayCurrent(atLevel);
  ExpectPoint(atLevel.gw.Lines()[0].color, GetUIColor(COLOR_SEL_GIZMOS));
  EXPECT_EQ(HostHitTestCurrent(atLevel, IPoint2(30, 0)), 1) << "on the X axis segment";
  EXPECT_EQ(atLevel.hits.Count(), 1);
  EXPECT_EQ(HostHitTestCurrent(atLevel, IPoint2(-30, -30)), 0);
}

// A box from (0, 0, 0) to (10, 2, 2) as the context sees it.
INode* LongBoxNode() {
  // The box is built centred on its base. Moving it by (5, 1, 0) puts its minimum corner at the
  // origin, with 10 segments along its 10-unit x side.
  PolyObject* box = MakeBoxObject(2.0f, 10.0f, 2.0f, 1, 10, 1);
  box->mm.Transform(TransMatrix(Point3(5.0f, 1.0f, 0.0f)));
  return CreateObjectNode(box);
}

float MaxX(const MNMesh& mm) {
  // Starts from -1e30, so an empty mesh returns that value rather than failing.
  float x = -1e30f;
  for (int v = 0; v < mm.numv; ++v) x = std::max(x, mm.P(v).x);
  return x;
}

TEST_F(SlotScaleModifiers, ScaleStretchesThroughItsParameters) {
  INode* node = LongBoxNode();
  Modifier* scale = AddModifier(node, kScaleIndex);
  IParamBlock2* pb = scale->GetParamBlock(0);
  EXPECT_FLOAT_EQ(MaxX(Evaluated(node)), 10.0f) << "defaults leave the box";
  pb->SetValue(scale_max, 0, Point3(1.5f, 1.0f, 1.0f));
  // The box spans x 0 to 10, so a scale_max x of 1.5 in box coordinates moves the far face to 15.
  EXPECT_FLOAT_EQ(MaxX(Evaluated(node)), 15.0f);
  ExpectPoint(pb->GetPoint3(scale_max, 0), Point3(1.5f, 1.0f, 1.0f));
  ExpectPoint(pb->GetPoint3(scale_min, 0), Point3(0.0f, 0.0f, 0.0f));
}

TEST_F(SlotScaleModifiers, MovingCornerOneKeepsTheBoxAxisAlignedAndUndoes) {
  INode* node = LongBoxNode();
  Modifier* scale = AddModifier(node, kScaleIndex);
  Evaluated(node);  // the modifier learns its box
  ip->SetCurEditObject(scale, node);
  ip->SetSubObjectLevel(1);
  ASSERT_TRUE(HostSelectSubObjects({1}, false));
  // One unit along each axis of a 10 x 2 x 2 box: (0.1, 0.5, 0.5) in box coordinates.
  ASSERT_TRUE(HostMoveSubObjects(Point3(1.0f, 1.0f, 1.0f)));
  IParamBlock2* pb = scale->GetParamBlock(0);
  // Corner 1 takes the minimum x and y but the maximum z. The move is therefore split: its x and y
  // parts go into scale_min, its z part into scale_max. Corner 3 shares the min x and max z and so
  // moves to (0.1, 1, 1.5); corner 4 shares the min y and goes to (1, 0.5, 0). The box stays axis
  // aligned.
  ExpectPoint(pb->GetPoint3(scale_min, 0), Point3(0.1f, 0.5f, 0.0f));
  ExpectPoint(pb->GetPoint3(scale_max, 0), Point3(1.0f, 1.0f, 1.5f));
  auto corner = [&](int n) {
    Point3 p;
    Interval valid = FOREVER;
    // Corner n is read as an absolute value at time 0 from the controller at sub-anim 3 + n.
    static_cast<Control*>(scale->SubAnim(3 + n))->GetValue(0, &p, valid, CTRL_ABSOLUTE);
    return p;
  };
  ExpectPoint(corner(3), Point3(0.1f, 1.0f, 1.5f));
  ExpectPoint(corner(4), Point3(1.0f, 0.5f, 0.0f));
  EXPECT_EQ(std::wstring(theHold.UndoName().data()), L"Move");

  // One undo puts scale_min and corner 3 back together, so the whole move was recorded as a single
  // step named "Move". Redo restores scale_max.
  ASSERT_TRUE(theHold.Undo());
  ExpectPoint(pb->GetPoint3(scale_min, 0), Point3(0.0f, 0.0f, 0.0f));
  ExpectPoint(corner(3), Point3(0.0f, 1.0f, 1.0f));
  ASSERT_TRUE(theHold.Redo());
  ExpectPoint(pb->GetPoint3(scale_max, 0), Point3(1.0f, 1.0f, 1.5f));

  // The center level moves the center alone.
  ip->SetSubObjectLevel(2);
  ASSERT_TRUE(HostMoveSubObjects(Point3(-1.0f, 0.0f, 0.0f)));
  // -1 along the 10-unit x side is -0.1 in box coordinates, taking the centre from 0.5 to 0.4.
  // scale_max is unchanged.
  ExpectPoint(pb->GetPoint3(scale_center, 0), Point3(0.4f, 0.5f, 0.5f));
  ExpectPoint(pb->GetPoint3(scale_max, 0), Point3(1.0f, 1.0f, 1.5f));
}

TEST_F(SlotScaleModifiers, ScaleCornersAreDrawnAndPickedByNumber) {
  INode* node = LongBoxNode();
  Modifier* scale = AddModifier(node, kScaleIndex);
  Evaluated(node);
  ip->SetCurEditObject(scale, node);
  ip->SetSubObjectLevel(1);
  // At 100 pixels a unit, the pick point lands where two corners overlap in the top view. The
  // first hit is corner 6. Once it is selected, an HIT_UNSELONLY pick at the same point returns
  // corner 7.
  HostViewExp view(0.01f);  // 100 pixels a unit
  ASSERT_EQ(HostHitTestCurrent(view, IPoint2(1000, 200)), 1);
  ASSERT_EQ(view.hits.Count(), 2) << "corners 6 and 7 lie one over the other in the top view";
  EXPECT_EQ(view.hits.First()->hitInfo, 6u);
  scale->SelectSubComponent(view.hits.First(), TRUE, FALSE);
  EXPECT_EQ(HostHitTestCurrent(view, IPoint2(1000, 200), HIT_UNSELONLY), 1);
  EXPECT_EQ(view.hits.First()->hitInfo, 7u);

  // At level 1 the display draws 12 lines and 8 corner markers. Marker 6 shows the selected colour
  // and marker 5 the plain one.
  HostDisplayCurrent(view);
  EXPECT_EQ(view.gw.Lines().size(), 12u);
  ASSERT_EQ(view.gw.Markers().size(), 8u);
  ExpectPoint(view.gw.Markers()[6].color, GetUIColor(COLOR_SEL_GIZMOS));
  ExpectPoint(view.gw.Markers()[5].color, GetUIColor(COLOR_GIZMOS));
}

// Picking a corner's track: alone it replaces the selection, Ctrl adds, Alt takes away.
TEST_F(SlotScaleModifiers, CornerTracksSelectWithCtrlAndAlt) {
  INode* node = LongBoxNode();
  Modifier* scale = AddModifier(node, kScaleIndex);
  Evaluated(node);
  ip->SetCurEditObject(scale, node);
  ip->SetSubObjectLevel(1);
  // Reads the selection back from the drawn markers, taking each marker in the selected gizmo
  // colour as a selected corner.
  auto selected = [&] {
    HostViewExp view(0.01f);
    HostDisplayCurrent(view);
    std::vector<int> out;
    for (size_t n = 0; n < view.gw.Markers().size(); ++n)
      if (view.gw.Markers()[n].color == GetUIColor(COLOR_SEL_GIZMOS)) out.push_back(static_cast<int>(n));
    return out;
  };
  scale->SelectSubAnim(3 + 2);
  EXPECT_EQ(selected(), std::vector<int>({2}));
  // Each key is released straight after its pick. That way the final plain pick of corner 7
  // replaces the selection instead of adding to or removing from it.
  HostSetKeyDown(VK_CONTROL, true);
  scale->SelectSubAnim(3 + 5);
  HostSetKeyDown(VK_CONTROL, false);
  EXPECT_EQ(selected(), std::vector<int>({2, 5}));
  HostSetKeyDown(VK_MENU, true);
  scale->SelectSubAnim(3 + 2);
  HostSetKeyDown(VK_MENU, false);
  EXPECT_EQ(selected(), std::vector<int>({5}));
  scale->SelectSubAnim(3 + 7);
  EXPECT_EQ(selected(), std::vector<int>({7}));
}

TEST_F(SlotScaleModifiers, ResetIsOneUndoableStep) {
  INode* node = LongBoxNode();
  Modifier* scale = AddModifier(node, kScaleIndex);
  IParamBlock2* pb = scale->GetParamBlock(0);
  pb->SetValue(scale_max, 0, Point3(2.0f, 1.0f, 1.0f));
  pb->SetValue(scale_center, 0, Point3(0.2f, 0.5f, 0.5f));
  ip->SetCurEditObject(scale, node);
  // The dialog is looked up only after the modifier became the current edit object, and a null
  // window fails the test instead of clicking nothing.
  HWND dlg = pb->GetMap() ? pb->GetMap()->GetHWnd() : nullptr;
  ASSERT_NE(dlg, nullptr);
  ASSERT_TRUE(HostClick(dlg, IDC_SCALE_RESET));
  ExpectPoint(pb->GetPoint3(scale_max, 0), Point3(1.0f, 1.0f, 1.0f));
  ExpectPoint(pb->GetPoint3(scale_center, 0), Point3(0.5f, 0.5f, 0.5f));
  EXPECT_EQ(std::wstring(theHold.UndoName().data()), L"Reset Scale");
  // Undoing once must lower the undo count by exactly one and restore both scale_max and
  // scale_center, so Reset was recorded as one step.
  int before = theHold.UndoCount();
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(theHold.UndoCount(), before - 1);
  ExpectPoint(pb->GetPoint3(scale_max, 0), Point3(2.0f, 1.0f, 1.0f));
  ExpectPoint(pb->GetPoint3(scale_center, 0), Point3(0.2f, 0.5f, 0.5f));
}

}  // namespace

namespace {

// Records every message a target sends, in order.
class MessageLog : public ReferenceMaker {
 public:
  // The constructor takes reference 0 on the target and the destructor releases it, so the target
  // stops notifying the log before the log is destroyed.
  explicit MessageLog(ReferenceTarget* target) { ReplaceReference(0, target); }
  ~MessageLog() override { DeleteAllRefs(); }
  int NumRefs() override { return 1; }
  ReferenceTarget* GetReference(int) override { return target_; }
  void SetReference(int, ReferenceTarget* r) override { target_ = r; }
  // Records every message in arrival order and never refuses one.
  RefResult NotifyRefChanged(const Interval&, ReferenceTarget*, PartID&, RefMessage msg, BOOL) override {
    messages.push_back(msg);
    return REF_SUCCEED;
  }
  std::vector<RefMessage> messages;

 private:
  ReferenceTarget* target_ = nullptr;
};

// Assigning a controller tells dependents with the host's own message codes: K_Slot sends a
// change and then "sub-anim structure changed" (0x102), K_Scale "controller reference
// changed" (0xFA) and then a change. Other sub-anims are refused without a message.
TEST(ControllerMessages, SlotAndScaleSendTheHostsCodes) {
  struct Case {
    int classIndex, subAnim;
    Control* (*make)();
    std::vector<RefMessage> expected;
  };
  // An empty expected list marks a sub-anim where AssignController must return FALSE.
  const Case cases[] = {
      {kSlotIndex, 1, NewDefaultMatrix3Controller, {REFMSG_CHANGE, 0x102}},
      {kScaleIndex, 1, NewDefaultMatrix3Controller, {0xFA, REFMSG_CHANGE}},
      {kSlotIndex, 0, NewDefaultMatrix3Controller, {}},
  };
  // Pins the literal codes in the table to the host's named constants.
  static_assert(REFMSG_SUBANIM_STRUCTURE_CHANGED == 0x102 && REFMSG_CONTROLREF_CHANGE == 0xFA);
  for (const Case& c : cases) {
    auto* mod = static_cast<Modifier*>(LibClassDesc(c.classIndex)->Create(FALSE));
    MessageLog log(mod);
    Control* control = c.make();
    BOOL taken = mod->AssignController(control, c.subAnim);
    EXPECT_EQ(taken, c.expected.empty() ? FALSE : TRUE) << c.classIndex;
    // A refused controller is deleted here, since no reference holds it.
    if (!taken) control->DeleteThis();  // nobody holds a refused controller
    std::vector<RefMessage> seen;
    // Only the three codes under test are kept, so other messages sent during assignment do not
    // change the comparison.
    for (RefMessage m : log.messages)
      if (m == REFMSG_CHANGE || m == 0x102 || m == 0xFA) seen.push_back(m);
    EXPECT_EQ(seen, c.expected) << "class " << c.classIndex << ", sub-anim " << c.subAnim;
  }
}

}  // namespace
