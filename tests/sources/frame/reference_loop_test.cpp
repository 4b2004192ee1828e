// Node picks that would close a dependency loop: a modifier picking the node it sits on,
// or two nodes whose modifiers pick each other. The block refuses the node, the pick
// button refuses it, the stack refuses the modifier, and nothing changes.
#include <algorithm>
#include <string>
#include <vector>

#include "class_test_support.h"
#include "hostprims.h"
#include "modstack.h"
#include "support/plugin_classes.h"

namespace {

struct NodePick {
  std::wstring cls, param;
  ParamID id;
  int button;  // the pick button's control, 0 without one
};

// Every node parameter of every class of the library, found in the blocks themselves so
// that a class that gains one is covered.
std::vector<NodePick> AllNodePicks() {
  std::vector<NodePick> picks;
  for (int i = 0; i < LibNumberClasses(); ++i) {
    auto* cd = static_cast<ClassDesc2*>(LibClassDesc(i));
    for (int b = 0; b < cd->NumParamBlockDescs(); ++b) {
      ParamBlockDesc2* desc = cd->GetParamBlockDesc(b);
      for (int p = 0; p < desc->Count(); ++p) {
        const ParamDef& def = desc->paramdefs[static_cast<size_t>(p)];
        if (def.type != TYPE_INODE) continue;
        const int button = def.ctrl_type == TYPE_PICKNODEBUTTON && !def.ctrl_IDs.empty() ? def.ctrl_IDs[0] : 0;
        picks.push_back({cd->InternalName(), def.int_name, def.ID, button});
      }
    }
  }
  return picks;
}

// The path deformer's button takes shapes only; the other picks take geometry.
Object* CarrierFor(const NodePick& pick) {
  if (pick.cls == L"K_PathDeform") return MakeRectangleShape(4.0f, 4.0f);
  return MakeBoxObject(2.0f, 2.0f, 2.0f);
}

Modifier* NewModifier(const NodePick& pick) { return plugin_test::CreateNamed<Modifier>(pick.cls.c_str()); }

std::vector<ReferenceTarget*> ReferencesOf(ReferenceMaker* m) {
  std::vector<ReferenceTarget*> refs;
  for (int i = 0; i < m->NumRefs(); ++i) refs.push_back(m->GetReference(i));
  return refs;
}

class ReferenceLoops : public ::testing::Test {
 protected:
  void TearDown() override {
    HostResetScene();
    theHold.ClearStacks();
  }
};

TEST_F(ReferenceLoops, EveryNodePickIsCovered) {
  std::vector<std::wstring> names;
  for (const NodePick& pick : AllNodePicks()) names.push_back(pick.cls + L"." + pick.param);
  for (const wchar_t* expected : {L"K_PathDeform.path", L"K_Rail.rail", L"K_Rail.column", L"K_Tile.capTile",
                                  L"K_Tile.panTile", L"K_Tile.ridgeTile", L"K_Tile.eaveTile", L"K_Tile.dripTile"})
    EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
}

TEST_F(ReferenceLoops, AModifierCannotPickTheNodeItSitsOn) {
  for (const NodePick& pick : AllNodePicks()) {
    SCOPED_TRACE(std::string(pick.cls.begin(), pick.cls.end()) + "." + std::string(pick.param.begin(), pick.param.end()));
    INode* node = CreateObjectNode(CarrierFor(pick), L"Carrier");
    Modifier* mod = NewModifier(pick);
    ASSERT_TRUE(HostAddModifier(node, mod, 0));
    IParamBlock2* pb = mod->GetParamBlock(0);
    const std::vector<ReferenceTarget*> before = ReferencesOf(mod);

    EXPECT_EQ(node->TestForLoop(FOREVER, pb), REF_FAIL);
    EXPECT_FALSE(pb->SetValue(pick.id, 0, node));
    EXPECT_EQ(pb->GetINode(pick.id), nullptr);
    EXPECT_EQ(ReferencesOf(mod), before) << "the accessor never ran";
    if (pick.button) {
      mod->BeginEditParams(GetCOREInterface(), 0, nullptr);
      HWND dlg = RolloutOf(mod);
      ASSERT_NE(dlg, nullptr);
      EXPECT_FALSE(HostPickNode(dlg, pick.button, node)) << "the pick mode filters the node out";
      EXPECT_EQ(pb->GetINode(pick.id), nullptr);
      mod->EndEditParams(GetCOREInterface(), 0, nullptr);
    }
    node->EvalWorldState(0);  // comes back
    HostResetScene();
  }
}

TEST_F(ReferenceLoops, TwoNodesCannotPickEachOther) {
  const std::vector<NodePick> picks = AllNodePicks();
  for (const NodePick& first : picks)
    for (const NodePick& second : picks) {
      SCOPED_TRACE(std::string(first.cls.begin(), first.cls.end()) + "." +
                   std::string(first.param.begin(), first.param.end()) + " then " +
                   std::string(second.cls.begin(), second.cls.end()) + "." +
                   std::string(second.param.begin(), second.param.end()));
      INode* a = CreateObjectNode(MakeBoxObject(2.0f, 2.0f, 2.0f), L"A");
      INode* b = CreateObjectNode(MakeBoxObject(2.0f, 2.0f, 2.0f), L"B");
      Modifier* onA = NewModifier(first);
      ASSERT_TRUE(onA->GetParamBlock(0)->SetValue(first.id, 0, b));
      ASSERT_TRUE(HostAddModifier(a, onA, 0));

      // Picked once the modifier is on b: the block refuses a.
      Modifier* onB = NewModifier(second);
      ASSERT_TRUE(HostAddModifier(b, onB, 0));
      IParamBlock2* pb = onB->GetParamBlock(0);
      const std::vector<ReferenceTarget*> before = ReferencesOf(onB);
      EXPECT_FALSE(pb->SetValue(second.id, 0, a));
      EXPECT_EQ(pb->GetINode(second.id), nullptr);
      EXPECT_EQ(ReferencesOf(onB), before);

      // Picked first, then added to b: the stack refuses the modifier.
      Modifier* loose = NewModifier(second);
      ASSERT_TRUE(loose->GetParamBlock(0)->SetValue(second.id, 0, a));
      auto* stack = static_cast<IDerivedObject*>(b->GetObjectRef());
      const int mods = stack->NumModifiers();
      EXPECT_FALSE(HostAddModifier(b, loose, 0));
      EXPECT_EQ(stack->NumModifiers(), mods);
      EXPECT_EQ(loose->DependentCount(), 0);

      a->EvalWorldState(0);
      b->EvalWorldState(0);
      loose->DeleteMe();
      HostResetScene();
    }
}

}  // namespace
