// What the classes' dialog procedures and accessors do to their rollouts: enable states
// that follow modes and picks, pick-button captions, right-click "Clear", the buttons
// that ask for work, and parameters set from scripts while the rollout is closed.
#include "class_test_support.h"
#include "ifnpub.h"
#include "modstack.h"

namespace {

const int kPathDeform = 2, kRail = 4, kScale = 6, kTile = 7, kDashLine = 8, kTerrain = 9, kMoutain = 10, kSectionBox = 11,
          kSectionBoxObject = 12;

// One instance with its rollout open, and nodes to pick.
class OpenRollout : public ::testing::Test {
 protected:
  // Open creates the instance, opens its rollout and caches the dialog and the first parameter
  // block. Every test calls it before touching dlg or pb. An ASSERT here returns only from Open,
  // not from the calling test.
  void Open(int index) {
    obj = CreateInstance(index);
    obj->BeginEditParams(GetCOREInterface(), 0, nullptr);
    dlg = RolloutOf(obj);
    ASSERT_NE(dlg, nullptr);
    pb = obj->GetParamBlock(0);
  }
  // The rollout is closed only if it is still open, and the instance only if obj is not null,
  // because UpdateButtonsAreLive closes, destroys and nulls its instances itself. The instance
  // goes before keeper.reset, so nodes it picked still exist while it is torn down. Setting the
  // popup choice back to 0 leaves a dismissed menu as the default for the next test.
  void TearDown() override {
    if (obj) {
      if (RolloutOf(obj)) obj->EndEditParams(GetCOREInterface(), 0, nullptr);
      DestroyInstance(obj);
    }
    keeper.reset();
    theHold.ClearStacks();
    HostSetPopupChoice(0);
  }
  // Whatever GetInterface returns is cast unchecked, so callers assert that the result is not null
  // before they use it.
  FPInterface* Mixin(Interface_ID id) { return static_cast<FPInterface*>(obj->GetInterface(id)); }
  // Pick buttons show either their prompt or the picked node's name as window text, so the tests
  // read picks back through this.
  std::wstring Caption(int id) { return HostWindowText(GetDlgItem(dlg, id)); }

  // Stays null until Open runs; TearDown relies on that to skip an instance that was never made.
  ReferenceTarget* obj = nullptr;
  IParamBlock2* pb = nullptr;
  HWND dlg = nullptr;
  // Owns the nodes a test creates for picking, and is rebuilt for each test because the fixture is
  // constructed anew.
  std::unique_ptr<NodeKeeper> keeper = std::make_unique<NodeKeeper>();
};

// --- K_PathDeform ---

TEST_F(OpenRollout, PathDeformStretchRowFollowsMatch) {
  Open(kPathDeform);
  EXPECT_TRUE(ControlEnabled(dlg, 1027));
  EXPECT_TRUE(HostClick(dlg, 1023));  // "Match Curve Length"
  EXPECT_EQ(pb->GetInt(4), 1);
  EXPECT_FALSE(ControlEnabled(dlg, 1027));
  EXPECT_FALSE(ControlEnabled(dlg, 1028));
  // The block changes without a click here, so re-enabling 1027 and 1028 shows that the rollout
  // follows block values, not just its own buttons.
  pb->SetValue(4, 0, 0);  // from a script, with the rollout open
  EXPECT_TRUE(ControlEnabled(dlg, 1027));
  EXPECT_TRUE(ControlEnabled(dlg, 1028));
}

TEST_F(OpenRollout, PathDeformPickButtonAsksForAPathAndClearsOnRightClick) {
  Open(kPathDeform);
  EXPECT_EQ(Caption(1019), L"Pick the Path");
  INode* path = keeper->NewNode(new TestShape(), L"Line01");
  INode* box = keeper->NewNode(new PolyObject(), L"Box01");
  EXPECT_FALSE(HostPickNode(dlg, 1019, box)) << "only shapes can be paths";
  ASSERT_TRUE(HostPickNode(dlg, 1019, path));
  EXPECT_EQ(pb->GetINode(0), path);
  EXPECT_EQ(Caption(1019), L"Line01");

  HostSetPopupChoice(0);  // menu dismissed: the path stays
  EXPECT_TRUE(HostRightClick(dlg, 1019));
  EXPECT_EQ(pb->GetINode(0), path);
  HostSetPopupChoice(1);
  EXPECT_TRUE(HostRightClick(dlg, 1019));
  EXPECT_EQ(HostLastPopupItems(), std::vector<std::wstring>{L"Clear"});
  EXPECT_EQ(pb->GetINode(0), nullptr);
  EXPECT_EQ(Caption(1019), L"Pick the Path");
}

// Picking the path moves the node that carries the modifier to the path node's position (10, 20,
// 5). The bystander, which has no modifier, stays at the origin.
TEST_F(OpenRollout, PathDeformPickMovesTheCarryingObjectOntoThePath) {
  Open(kPathDeform);
  INode* path = keeper->NewNode(new TestShape(), L"Line01");
  path->SetNodeTM(0, TransMatrix(Point3(10.0f, 20.0f, 5.0f)));
  INode* beam = keeper->NewNode(new PolyObject(), L"Beam");
  // The modifier goes straight onto the derived object rather than through HostAddModifier, so it
  // is on the beam before the path is picked.
  GetOrCreateDerivedObject(beam)->AddModifier(static_cast<Modifier*>(obj));
  INode* bystander = keeper->NewNode(new PolyObject(), L"Bystander");
  ASSERT_TRUE(HostPickNode(dlg, 1019, path));
  EXPECT_EQ(beam->GetNodeTM(0).GetTrans(), Point3(10.0f, 20.0f, 5.0f));
  EXPECT_EQ(bystander->GetNodeTM(0).GetTrans(), Point3(0.0f, 0.0f, 0.0f));
}

// --- K_Tile ---

TEST_F(OpenRollout, TileModesDisableTheirControls) {
  Open(kTile);
  EXPECT_TRUE(ControlEnabled(dlg, 1064));
  EXPECT_TRUE(HostClick(dlg, 1073));  // "Smooth CN Ridges"
  EXPECT_FALSE(ControlEnabled(dlg, 1064));
  pb->SetValue(12, 0, 1);  // "H-Shaped Pavement" from a script
  // In this mode the three controls 1054 to 1056 go dark, while the pick button 1049 and 1057 stay
  // usable.
  for (int id : {1054, 1055, 1056}) EXPECT_FALSE(ControlEnabled(dlg, id)) << id;
  EXPECT_TRUE(ControlEnabled(dlg, 1049));
  EXPECT_TRUE(ControlEnabled(dlg, 1057));
}

TEST_F(OpenRollout, TilePickMarksTheButtonAndEnablesUpdate) {
  Open(kTile);
  // The label is read before any pick because a pick appends "  (1)", with two spaces, to whatever
  // the caption was.
  const std::wstring capLabel = Caption(1049);
  EXPECT_FALSE(ControlEnabled(dlg, 1047)) << "no cap tile yet";
  INode* cap = keeper->NewNode(new PolyObject(), L"Cap");
  EXPECT_FALSE(HostPickNode(dlg, 1049, keeper->NewNode(new TestShape(), L"Line"))) << "tiles are geometry";
  ASSERT_TRUE(HostPickNode(dlg, 1049, cap));
  EXPECT_EQ(Caption(1049), capLabel + L"  (1)");
  EXPECT_TRUE(ControlEnabled(dlg, 1047));
  // The pick fills reference 6 with the node itself and reference 1 with some other target. Clear
  // later empties both of them.
  EXPECT_EQ(obj->GetReference(6), cap);
  EXPECT_NE(obj->GetReference(1), nullptr);

  HostSetPopupChoice(1);
  EXPECT_TRUE(HostRightClick(dlg, 1049));
  EXPECT_EQ(Caption(1049), capLabel);
  EXPECT_FALSE(ControlEnabled(dlg, 1047));
  EXPECT_EQ(obj->GetReference(1), nullptr);
  EXPECT_EQ(obj->GetReference(6), nullptr);
  EXPECT_EQ(pb->GetINode(0), cap) << "the block keeps its node";
}

TEST_F(OpenRollout, TileRightClickOnAnEmptyRoleOffersNothing) {
  Open(kTile);
  // The choice is set to 1 so that any menu that did appear would pick "Clear"; unchanged popup
  // items then show that no menu was shown.
  HostSetPopupChoice(1);
  const std::vector<std::wstring> before = HostLastPopupItems();
  EXPECT_TRUE(HostRightClick(dlg, 1054));
  EXPECT_EQ(HostLastPopupItems(), before);
}

TEST_F(OpenRollout, TileUpdateIsOneUndoStep) {
  Open(kTile);
  // The mixin is found by its interface ID and Update by its published name, which is how a script
  // reaches it.
  FPInterface* fp = Mixin(Interface_ID(0x107367FD, 0x3E897F99));
  ASSERT_NE(fp, nullptr);
  const FPFunctionDef* update = fp->GetDesc()->FindFn(L"Update");
  ASSERT_NE(update, nullptr);
  EXPECT_EQ(fp->Invoke(update->ID), FPS_OK);
  EXPECT_EQ(theHold.UndoCount(), 1);
  EXPECT_EQ(std::wstring(theHold.UndoName().data()), L"Update");
  // An ID seven past Update's is not published, and Invoke reports that instead of failing some
  // other way.
  EXPECT_EQ(fp->Invoke(static_cast<FunctionID>(update->ID + 7)), FPS_NO_SUCH_FUNCTION);
}

// --- K_Rail ---

TEST_F(OpenRollout, RailRefusesNonGeometryAndMarksPicks) {
  Open(kRail);
  const std::wstring railLabel = Caption(1030);
  EXPECT_FALSE(HostPickNode(dlg, 1030, keeper->NewNode(new TestShape(), L"Line")));
  EXPECT_EQ(pb->GetINode(0), nullptr);
  ASSERT_TRUE(HostPickNode(dlg, 1030, keeper->NewNode(new PolyObject(), L"Rail")));
  EXPECT_EQ(Caption(1030), railLabel + L"  (1)");
  EXPECT_NE(obj->GetReference(1), nullptr);
  // A pick on the rail button marks only that button; the column button 1031 gets no "(1)".
  EXPECT_EQ(Caption(1031).find(L"(1)"), std::wstring::npos);
}

TEST_F(OpenRollout, RailClearIsUndoable) {
  Open(kRail);
  ASSERT_TRUE(HostPickNode(dlg, 1030, keeper->NewNode(new PolyObject(), L"Rail")));
  HostSetPopupChoice(1);
  EXPECT_TRUE(HostRightClick(dlg, 1030));
  EXPECT_EQ(obj->GetReference(1), nullptr);
  // The undo record carries this name. Undo restores reference 1 and redo empties it again, so
  // Clear goes through the hold.
  EXPECT_EQ(std::wstring(theHold.UndoName().data()), L"Remove Columns");
  EXPECT_EQ(Caption(1030).find(L"(1)"), std::wstring::npos);
  ASSERT_TRUE(theHold.Undo());
  EXPECT_NE(obj->GetReference(1), nullptr);
  ASSERT_TRUE(theHold.Redo());
  EXPECT_EQ(obj->GetReference(1), nullptr);
}

TEST_F(OpenRollout, RailScriptInterfaceDeletesTheColumnUndoably) {
  Open(kRail);
  INode* column = keeper->NewNode(new PolyObject(), L"Column");
  ASSERT_TRUE(HostPickNode(dlg, 1031, column));
  FPInterface* fp = Mixin(Interface_ID(0x01793D2D, 0x72B74259));
  ASSERT_NE(fp, nullptr);
  FPInterfaceDesc* desc = fp->GetDesc();
  // Exactly three functions are published; DelColumn, Suspend and Resume are looked up by name
  // below.
  ASSERT_EQ(desc->functions.size(), 3u);
  // DelColumn empties both parameter 1 and reference 2 as one undo step named "Delete Column".
  EXPECT_EQ(fp->Invoke(desc->FindFn(L"DelColumn")->ID), FPS_OK);
  EXPECT_EQ(pb->GetINode(1), nullptr);
  EXPECT_EQ(obj->GetReference(2), nullptr);
  EXPECT_EQ(std::wstring(theHold.UndoName().data()), L"Delete Column");
  ASSERT_TRUE(theHold.Undo());
  EXPECT_NE(obj->GetReference(2), nullptr);
  // Suspend and Resume are checked only for answering FPS_OK.
  EXPECT_EQ(fp->Invoke(desc->FindFn(L"Suspend")->ID), FPS_OK);
  EXPECT_EQ(fp->Invoke(desc->FindFn(L"Resume")->ID), FPS_OK);
}

// --- K_Moutain ---

TEST_F(OpenRollout, MoutainRowsFollowModeAndUpdateNeedsABitmap) {
  Open(kMoutain);
  // At the start 1110 is disabled, and it stays disabled through the mode switch until a bitmap is
  // picked at 1105.
  EXPECT_FALSE(ControlEnabled(dlg, 1110));
  EXPECT_TRUE(ControlEnabled(dlg, 1102));
  EXPECT_FALSE(ControlEnabled(dlg, 1111));
  // The mode flag is parameter 6. Setting it swaps the enabled rows: 1102 and 1104 turn off, and
  // 1111 and 1113 turn on.
  EXPECT_TRUE(HostClick(dlg, 1115));  // "Quad mesh"
  EXPECT_EQ(pb->GetInt(6), 1);
  EXPECT_FALSE(ControlEnabled(dlg, 1102));
  EXPECT_FALSE(ControlEnabled(dlg, 1104));
  EXPECT_TRUE(ControlEnabled(dlg, 1111));
  EXPECT_TRUE(ControlEnabled(dlg, 1113));
  ASSERT_TRUE(HostPickBitmap(dlg, 1105, L"/tmp/height map.png"));
  EXPECT_TRUE(ControlEnabled(dlg, 1110));
  EXPECT_TRUE(HostClick(dlg, 1110));
}

// --- K_Scale ---

TEST_F(OpenRollout, ScaleResetRestoresTheBox) {
  Open(kScale);
  // Whatever the three points hold, button 1045 sets them back to (0,0,0), (1,1,1) and
  // (0.5,0.5,0.5).
  pb->SetValue(0, 0, Point3(0.2f, 0.1f, 0.0f));
  pb->SetValue(1, 0, Point3(1.5f, 1.0f, 2.0f));
  pb->SetValue(2, 0, Point3(0.3f, 0.5f, 0.5f));
  EXPECT_TRUE(HostClick(dlg, 1045));
  EXPECT_EQ(pb->GetPoint3(0), Point3(0.0f, 0.0f, 0.0f));
  EXPECT_EQ(pb->GetPoint3(1), Point3(1.0f, 1.0f, 1.0f));
  EXPECT_EQ(pb->GetPoint3(2), Point3(0.5f, 0.5f, 0.5f));
}

// --- K_DashLine ---

TEST_F(OpenRollout, DashLineDotControlsFollowDashDotMode) {
  Open(kDashLine);
  // The four dot controls stay disabled until dash-dot mode is on. 1074 is checked afterwards to
  // show that the mode does not disable everything else.
  for (int id : {1080, 1081, 1087, 1088}) EXPECT_FALSE(ControlEnabled(dlg, id)) << id;
  EXPECT_TRUE(HostClick(dlg, 1089));  // "Dash Dot Mode"
  for (int id : {1080, 1081, 1087, 1088}) EXPECT_TRUE(ControlEnabled(dlg, id)) << id;
  EXPECT_TRUE(ControlEnabled(dlg, 1074));
}

// --- buttons that only ask for work ---

TEST_F(OpenRollout, UpdateButtonsAreLive) {
  // Two classes share one test, so each pass closes and destroys its instance and nulls obj. The
  // next Open then starts clean, and TearDown does not destroy anything twice.
  for (auto [index, button] : {std::pair{kTerrain, 1101}, std::pair{kSectionBox, 1117}}) {
    SCOPED_TRACE(index);
    Open(index);
    EXPECT_TRUE(HostClick(dlg, button));
    obj->EndEditParams(GetCOREInterface(), 0, nullptr);
    DestroyInstance(obj);
    obj = nullptr;
  }
}

TEST_F(OpenRollout, SectionBoxObjectSpinnersEditTheSize) {
  Open(kSectionBoxObject);
  // Spinners 1498 and 1500 write parameters 0 and 2. A value of -5 ends up as 0.
  EXPECT_TRUE(HostSetSpinner(dlg, 1498, 120.0f));
  EXPECT_FLOAT_EQ(pb->GetFloat(0), 120.0f);
  EXPECT_TRUE(HostSetSpinner(dlg, 1500, -5.0f));
  EXPECT_FLOAT_EQ(pb->GetFloat(2), 0.0f) << "sizes are never negative";
}

// Records the geometry changes a target announces.
class ChangeListener : public ReferenceMaker {
 public:
  // The reference is taken through ReplaceReference so that the target counts the listener as a
  // dependent and notifies it. The destructor's DeleteAllRefs drops that reference again.
  explicit ChangeListener(ReferenceTarget* target) { ReplaceReference(0, target); }
  ~ChangeListener() override { DeleteAllRefs(); }
  int NumRefs() override { return 1; }
  ReferenceTarget* GetReference(int) override { return target_; }
  void SetReference(int, ReferenceTarget* r) override { target_ = r; }
  // Only REFMSG_CHANGE messages whose part includes PART_GEOM are counted. Every message is
  // answered with REF_SUCCEED.
  RefResult NotifyRefChanged(const Interval&, ReferenceTarget*, PartID& part, RefMessage msg, BOOL) override {
    if (msg == REFMSG_CHANGE && (part & PART_GEOM)) ++geometryChanges;
    return REF_SUCCEED;
  }
  int geometryChanges = 0;

 private:
  ReferenceTarget* target_ = nullptr;
};

TEST_F(OpenRollout, SectionBoxRolloutReachesTheBoundModifiers) {
  ReferenceTarget* box = CreateInstance(kSectionBoxObject);
  INode* boxNode = keeper->NewNode(static_cast<Object*>(box), L"SectionBox01");
  INode* wall = keeper->NewNode(new PolyObject(), L"Wall");
  auto* bound = static_cast<Modifier*>(CreateInstance(kSectionBox));
  // Reference 1 of the bound modifier is set straight to the box's node. The other modifier on the
  // same stack has no such reference.
  ASSERT_EQ(bound->ReplaceReference(1, boxNode), REF_SUCCEED);
  IDerivedObject* stack = GetOrCreateDerivedObject(wall);
  stack->AddModifier(bound);
  auto* other = static_cast<Modifier*>(CreateInstance(kSectionBox));  // bound to nothing
  stack->AddModifier(other);
  auto listener = std::make_unique<ChangeListener>(bound);

  box->BeginEditParams(GetCOREInterface(), 0, nullptr);
  HWND boxDlg = RolloutOf(box);
  ASSERT_NE(boxDlg, nullptr);
  int redraws = GetHostInterface()->RedrawCount();
  // A spinner on the box rollout changes box parameter 1. The bound modifier then announces at
  // least one geometry change, and the host redraws.
  EXPECT_TRUE(HostSetSpinner(boxDlg, 1499, 80.0f));
  EXPECT_FLOAT_EQ(box->GetParamBlock(0)->GetFloat(1), 80.0f);
  EXPECT_GE(listener->geometryChanges, 1);
  EXPECT_GT(GetHostInterface()->RedrawCount(), redraws);

  // The modifier's own "Update" asks for the same re-evaluation.
  box->EndEditParams(GetCOREInterface(), 0, nullptr);
  bound->BeginEditParams(GetCOREInterface(), 0, nullptr);
  int before = listener->geometryChanges;
  EXPECT_TRUE(HostClick(RolloutOf(bound), 1117));
  EXPECT_EQ(listener->geometryChanges, before + 1);
  bound->EndEditParams(GetCOREInterface(), 0, nullptr);

  // "Clear Objects" unbinds the wall and leaves modifiers bound elsewhere.
  box->BeginEditParams(GetCOREInterface(), 0, nullptr);
  // Button 1118 takes the bound modifier off the wall's stack and leaves the unbound one, now at
  // index 0.
  EXPECT_TRUE(HostClick(RolloutOf(box), 1118));
  ASSERT_EQ(stack->NumModifiers(), 1);
  EXPECT_EQ(stack->GetModifier(0), other);
  box->EndEditParams(GetCOREInterface(), 0, nullptr);
  listener.reset();  // releases the unbound modifier; the keeper releases the nodes
}

// --- closed rollouts ---

// Mode parameters set from scripts change the value and reach for no window.
TEST(ClosedRollout, ModeParametersSetFromScriptsTouchNoWindow) {
  // Each case names a class index, a mode parameter and the value a script would set on it.
  struct Case {
    int index;
    ParamID id;
    int value;
  };
  for (const Case& c : {Case{kPathDeform, 4, 1}, Case{kTile, 11, 1}, Case{kTile, 12, 1}, Case{kMoutain, 6, 1},
                        Case{kRail, 8, 1}}) {
    ReferenceTarget* obj = CreateInstance(c.index);
    IParamBlock2* pb = obj->GetParamBlock(0);
    EXPECT_TRUE(pb->SetValue(c.id, 0, c.value));
    EXPECT_EQ(pb->GetInt(c.id), c.value);
    // No rollout was ever opened, so the block has no map. No control handles may be opened by the
    // accessor reacting to the change.
    EXPECT_EQ(pb->GetMap(), nullptr);
    EXPECT_EQ(HostOpenControlHandles(), 0);
    DestroyInstance(obj);
  }
}

TEST(ClosedRollout, PickedTileFromAScriptIsCopied) {
  NodeKeeper keeper;
  ReferenceTarget* tile = CreateInstance(kTile);
  INode* ridge = keeper.NewNode(new PolyObject(), L"Ridge");
  // With no rollout, setting parameter 2 from a script still fills reference 8 with the node and
  // reference 3 with another target. The button pick in TilePickMarksTheButtonAndEnablesUpdate
  // fills references 6 and 1 the same way.
  EXPECT_TRUE(tile->GetParamBlock(0)->SetValue(2, 0, ridge));
  EXPECT_EQ(tile->GetReference(8), ridge);
  EXPECT_NE(tile->GetReference(3), nullptr);
  DestroyInstance(tile);
}

}  // namespace
