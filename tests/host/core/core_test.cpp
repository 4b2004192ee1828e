// References, undo, parameter blocks and the modifier stack of the host core.
#include <gtest/gtest.h>

#include "hold.h"
#include "hostrefloop.h"
#include "inode.h"
#include "iparamm2.h"
#include "maxapi.h"
#include "modstack.h"
#include "polyobj.h"

#include <memory>

namespace {

// Adds one to the optional counter when destroyed, so a test can see exactly when the reference
// system deletes a target.
class Target : public ReferenceTarget {
 public:
  explicit Target(int* deleted = nullptr) : deleted_(deleted) {}
  ~Target() override {
    if (deleted_) ++*deleted_;
  }
  int* deleted_;
};

// Two reference slots, and every message it is notified with is kept in arrival order.
class Maker : public ReferenceTarget {
 public:
  int NumRefs() override { return 2; }
  // Slots run from 0 to NumRefs() - 1; the test below shows ReplaceReference refusing slot 5.
  ReferenceTarget* GetReference(int i) override { return refs[i]; }
  void SetReference(int i, ReferenceTarget* r) override { refs[i] = r; }
  RefResult NotifyRefChanged(const Interval&, ReferenceTarget*, PartID&, RefMessage m, BOOL) override {
    messages.push_back(m);
    return REF_SUCCEED;
  }
  ReferenceTarget* refs[2] = {nullptr, nullptr};
  std::vector<RefMessage> messages;
};

// The same target in both slots counts as two dependents. The target is deleted only when the
// second slot lets go.
TEST(References, ReplaceNotifyAndAutoDelete) {
  int deleted = 0;
  auto* t = new Target(&deleted);
  Maker m;
  m.ReplaceReference(0, t);
  m.ReplaceReference(1, t);
  EXPECT_EQ(t->DependentCount(), 2);
  // One notification reaches the maker once per slot that holds the target, so two messages
  // arrive.
  t->NotifyDependents(FOREVER, PART_GEOM, REFMSG_CHANGE);
  EXPECT_EQ(m.messages.size(), 2u);
  m.ReplaceReference(0, nullptr);
  EXPECT_EQ(deleted, 0) << "still referenced by slot 1";
  m.ReplaceReference(1, nullptr);
  EXPECT_EQ(deleted, 1) << "the last reference going away deletes the target";
  EXPECT_EQ(m.ReplaceReference(5, nullptr), REF_FAIL);
}

// DeleteMe on a target empties the slot that held it and tells the maker with
// REFMSG_TARGET_DELETED as the last message.
TEST(References, DeletedTargetClearsMakers) {
  auto* t = new Target();
  Maker m;
  m.ReplaceReference(0, t);
  t->DeleteMe();
  EXPECT_EQ(m.refs[0], nullptr);
  ASSERT_FALSE(m.messages.empty());
  EXPECT_EQ(m.messages.back(), static_cast<RefMessage>(REFMSG_TARGET_DELETED));
}

// m dies without calling DeleteAllRefs, yet the target must drop it as a dependent. keeper keeps t
// alive, so the counter stays at 0.
TEST(References, MakerDestroyedWithoutDeleteAllRefsLeavesNoDanglingDependent) {
  int deleted = 0;
  auto* t = new Target(&deleted);
  Maker keeper;
  keeper.ReplaceReference(0, t);
  {
    Maker m;
    m.ReplaceReference(0, t);
  }
  EXPECT_EQ(t->DependentCount(), 1);
  t->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);  // must not touch the dead maker
  EXPECT_EQ(deleted, 0);
}

// Chains of makers: a loop anywhere along them is refused, however long the chain.
TEST(References, AReferenceClosingALoopIsRefusedAndChangesNothing) {
  // One case per chain length. A length of 1 makes first and last the same maker.
  struct Row {
    const char* name;
    size_t length;  // makers in the chain m0 -> m1 -> ... -> m(length-1)
  };
  for (const Row& row : {Row{"self", 1}, Row{"pair", 2}, Row{"ring of three", 3}, Row{"long chain", 100000}}) {
    SCOPED_TRACE(row.name);
    std::vector<std::unique_ptr<Maker>> chain;
    for (size_t i = 0; i < row.length; ++i) chain.push_back(std::make_unique<Maker>());
    // Each maker's slot 0 refers to the next one, so first reaches last through length - 1
    // references.
    for (size_t i = 0; i + 1 < row.length; ++i) ASSERT_EQ(chain[i]->ReplaceReference(0, chain[i + 1].get()), REF_SUCCEED);
    Maker* last = chain.back().get();
    Maker* first = chain.front().get();
    const int dependents = first->DependentCount();
    // Asks whether last referring to first closes a loop. It does, because first already reaches
    // last along the chain.
    EXPECT_EQ(first->TestForLoop(FOREVER, last), REF_FAIL);
    EXPECT_EQ(last->ReplaceReference(1, first), REF_FAIL);
    EXPECT_EQ(last->refs[1], nullptr);
    // An unchanged count shows the refused reference left no dependent behind on first.
    EXPECT_EQ(first->DependentCount(), dependents);
    // The path lists every maker from first to last, one entry per maker in the chain.
    EXPECT_EQ(HostReferencePath(first, last).size(), row.length);
    // The other way round is no loop.
    if (row.length > 1) {
      EXPECT_EQ(last->TestForLoop(FOREVER, first), REF_SUCCEED);
      EXPECT_EQ(first->ReplaceReference(1, last), REF_SUCCEED);
      // FALSE stops the release from deleting last, which the vector still owns.
      first->ReplaceReference(1, nullptr, FALSE);
    }
    // Let go without the auto-deletion: the vector owns the makers.
    for (auto& m : chain) m->ReplaceReference(0, nullptr, FALSE);
  }
}

// A modifier that picks a node, as the library's path, rail and tile modifiers do.
class PickMod : public Modifier {
 public:
  CreateMouseCallBack* GetCreateMouseCallBack() override { return nullptr; }  // never made by mouse
  void GetClassName(MSTR& s, bool) const override { s = L"PickMod"; }
  int NumRefs() override { return 1; }
  // There is only one slot, so the index is not looked at.
  ReferenceTarget* GetReference(int) override { return picked; }
  void SetReference(int, ReferenceTarget* r) override { picked = static_cast<INode*>(r); }
  // Evaluating the picked node during modification is what turns a pick of the node's own chain
  // into a loop.
  void ModifyObject(TimeValue t, ModContext&, ObjectState*, INode*) override {
    if (picked) picked->EvalWorldState(t);
  }
  INode* picked = nullptr;
};

TEST(References, LoopsThroughNodesAndStacksAreRefusedAndNamed) {
  INode* a = CreateObjectNode(new PolyObject(), L"A");
  INode* b = CreateObjectNode(new PolyObject(), L"B");
  auto* onA = new PickMod();
  ASSERT_TRUE(HostAddModifier(a, onA, 0));
  // The node the modifier sits on.
  EXPECT_EQ(HostDependencyLoopText(a, onA), L"A -> PickMod -> A");
  // The refusal leaves the slot empty.
  EXPECT_EQ(onA->ReplaceReference(0, a), REF_FAIL);
  EXPECT_EQ(onA->picked, nullptr);
  // Two nodes picking each other: the second modifier is not added.
  ASSERT_EQ(onA->ReplaceReference(0, b), REF_SUCCEED);
  auto* onB = new PickMod();
  // onB is on no stack yet, so picking A closes no loop.
  ASSERT_EQ(onB->ReplaceReference(0, a), REF_SUCCEED);
  // The would-be cycle runs from A through onA to B, then through onB back to A.
  EXPECT_EQ(HostDependencyLoopText(onB, ModifierHolderOf(b)), L"A -> PickMod -> B -> PickMod -> A");
  EXPECT_FALSE(HostAddModifier(b, onB, 0));
  // The refused add leaves b's object reference as the plain geometry object, with no derived
  // object put in front of it.
  EXPECT_EQ(b->GetObjectRef()->SuperClassID(), GEOMOBJECT_CLASS_ID) << "no stack made for the refused modifier";
  // No one refers to onB after the refusal.
  EXPECT_EQ(onB->DependentCount(), 0);
  // Once b has a stack, adding to it directly is refused too.
  GetOrCreateDerivedObject(b)->AddModifier(onB);
  // AddModifier on the derived object refuses without a return value; the only sign is that the
  // modifier count stays at 0.
  EXPECT_EQ(static_cast<IDerivedObject*>(b->GetObjectRef())->NumModifiers(), 0);
  EXPECT_EQ(HostDependencyLoopText(b, onA), L"") << "b does not depend on a's modifier";
  a->EvalWorldState(0);  // ends: a's modifier evaluates b, which has nothing on it
  // onB never joined a stack, so it has to be deleted by hand.
  onB->DeleteMe();
  HostResetScene();
}

// Writes -id to the log when restored and +id when redone, so the log shows the order of both.
class Record : public RestoreObj {
 public:
  Record(std::vector<int>& log, int id) : log_(log), id_(id) {}
  void Restore(int isUndo) override { log_.push_back(-id_); }
  void Redo() override { log_.push_back(id_); }
  std::vector<int>& log_;
  int id_;
};

TEST(Hold, UndoRedoInOrderAndCancel) {
  std::vector<int> log;
  // theHold is global, so its stacks are cleared before and after the test.
  theHold.ClearStacks();
  theHold.Put(new Record(log, 9));  // not holding: dropped
  theHold.Begin();
  EXPECT_TRUE(theHold.Holding());
  theHold.Put(new Record(log, 1));
  theHold.Put(new Record(log, 2));
  theHold.Accept(L"Update");
  EXPECT_EQ(theHold.UndoName(), MSTR(L"Update"));
  // Undo restores in the reverse of Put order (-2, -1), and Redo replays in Put order (1, 2).
  EXPECT_TRUE(theHold.Undo());
  EXPECT_TRUE(theHold.Redo());
  EXPECT_EQ(log, (std::vector<int>{-2, -1, 1, 2}));
  theHold.Begin();
  theHold.Put(new Record(log, 3));
  // Cancel restores the open record (-3) and puts nothing on the undo stack, so only "Update"
  // remains.
  theHold.Cancel();
  EXPECT_EQ(log.back(), -3);
  EXPECT_EQ(theHold.UndoCount(), 1);
  theHold.ClearStacks();
}

// A tiny class with a block to exercise descriptors built from tagged lists.
class TestClassDesc : public ClassDesc2 {
 public:
  int IsPublic() override { return 1; }
  // No instances are ever created; the descriptor only owns the block description.
  void* Create(BOOL) override { return nullptr; }
  const MCHAR* ClassName() override { return L"Test"; }
  SClass_ID SuperClassID() override { return OSM_CLASS_ID; }
  Class_ID ClassID() override { return Class_ID(1, 2); }
  const MCHAR* Category() override { return L"T"; }
};
// In an anonymous namespace, so it does not clash with the g_desc of paramblock_io_test.cpp.
TestClassDesc g_desc;

class CountingAccessor : public PBAccessor {
 public:
  void Set(PB2Value& v, ReferenceMaker*, ParamID id, int, TimeValue) override { ++sets; }
  int sets = 0;
};
CountingAccessor g_accessor;

class RejectAll : public PBValidator {
 public:
  // Refuses every value, so no node can ever be set on the "target" parameter.
  BOOL Validate(PB2Value&) override { return FALSE; }
};
RejectAll g_reject;

// The 0 after P_AUTO_CONSTRUCT is the reference slot the block is handed to. Owner has exactly
// that one slot.
ParamBlockDesc2 g_block(0, _T("params"), 0, &g_desc, P_AUTO_CONSTRUCT, 0,
                        0, _T("count"), TYPE_INT, P_RESET_DEFAULT, 0, p_default, 3, p_range, 1, 10,
                          p_accessor, &g_accessor, p_end,
                        1, _T("size"), TYPE_FLOAT, P_ANIMATABLE | P_RESET_DEFAULT, 0, p_default, 2.5f,
                          p_range, 0.0f, 100.0f, p_end,
                        2, _T("dir"), TYPE_POINT3, P_RESET_DEFAULT, 0, p_default, Point3(0, 0, 1), p_end,
                        3, _T("target"), TYPE_INODE, P_NO_AUTO_LABELS, 0, p_validator, &g_reject, p_end,
                        p_end);

class Owner : public ReferenceTarget {
 public:
  // MakeAutoParamBlocks builds the block and passes it in through SetReference, which fills pb.
  Owner() { g_desc.MakeAutoParamBlocks(this); }
  int NumRefs() override { return 1; }
  ReferenceTarget* GetReference(int) override { return pb; }
  void SetReference(int, ReferenceTarget* r) override { pb = static_cast<IParamBlock2*>(r); }
  IParamBlock2* pb = nullptr;
};

TEST(ParamBlock, DescriptorRowsDefaultsRangesAccessorsValidators) {
  ASSERT_EQ(g_block.Count(), 4);
  // Name lookup ignores case: "SIZE" finds "size" at index 1.
  EXPECT_EQ(g_block.NameToIndex(L"SIZE"), 1);
  Owner o;
  ASSERT_NE(o.pb, nullptr);
  EXPECT_EQ(o.pb->GetInt(0), 3);
  EXPECT_FLOAT_EQ(o.pb->GetFloat(1), 2.5f);
  EXPECT_EQ(o.pb->GetPoint3(2), Point3(0, 0, 1));
  o.pb->SetValue(0, 0, 50);
  // 50 is clamped to the range's top, 10. The accessor sees this set once.
  EXPECT_EQ(o.pb->GetInt(0), 10);
  EXPECT_EQ(g_accessor.sets, 1);
  o.pb->SetValue(1, 0, -4.0f);
  // -4 is clamped to the bottom of 0 to 100.
  EXPECT_FLOAT_EQ(o.pb->GetFloat(1), 0.0f);
  INode node;
  EXPECT_FALSE(o.pb->SetValue(3, 0, &node)) << "validator refuses";
  EXPECT_EQ(o.pb->GetINode(3), nullptr);
  // Every parameter with P_RESET_DEFAULT goes back to its default value.
  o.pb->ResetAll();
  EXPECT_EQ(o.pb->GetInt(0), 3);
  EXPECT_FLOAT_EQ(o.pb->GetFloat(1), 2.5f);
}

// A modifier that records the context it gets and moves every vertex up by one.
class LiftMod : public Modifier {
 public:
  CreateMouseCallBack* GetCreateMouseCallBack() override { return nullptr; }  // never made by mouse
  void ModifyObject(TimeValue, ModContext& mc, ObjectState* os, INode*) override {
    seenBox = mc.box ? *mc.box : Box3();
    // The cast depends on InputType having made the stack hand in a PolyObject.
    auto* poly = static_cast<PolyObject*>(os->obj);
    for (int i = 0; i < poly->mm.numv; ++i) poly->mm.P(i).z += 1.0f;
  }
  Class_ID InputType() override { return polyObjectClassID; }
  Box3 seenBox;
};

TEST(ModifierStack, EvaluatesCopiesInOrderAndKeepsTheBase) {
  auto* poly = new PolyObject();
  // The four corners of a 2 by 3 plate at z = 0, made into one quad.
  int q[4] = {poly->mm.NewVert(Point3(0, 0, 0)), poly->mm.NewVert(Point3(2, 0, 0)), poly->mm.NewVert(Point3(2, 3, 0)),
              poly->mm.NewVert(Point3(0, 3, 0))};
  poly->mm.CreateFace(4, q);
  INode* node = CreateObjectNode(poly, L"Plate");
  auto* lift1 = new LiftMod();
  auto* lift2 = new LiftMod();
  IDerivedObject* derived = GetOrCreateDerivedObject(node);
  derived->AddModifier(lift1);
  derived->AddModifier(lift2);
  // lift1 has already raised the flat plate by 1, so the box lift2 gets reaches z = 1.
  EXPECT_EQ(derived->GetModContext(1)->box->pmax.z, 1.0f) << "the context box is the object as it reaches the modifier";
  const ObjectState& os = node->EvalWorldState(0);
  ASSERT_NE(os.obj, nullptr);
  ASSERT_NE(os.obj, poly);
  // Both lifts have run on the evaluated copy: 0 + 1 + 1 = 2.
  EXPECT_FLOAT_EQ(os.obj->GetPoint(0).z, 2.0f);
  EXPECT_FLOAT_EQ(poly->GetPoint(0).z, 0.0f) << "the base object is never modified";
  derived->DeleteModifier(0);
  // With lift1 removed, only lift2 runs: 0 + 1 = 1.
  EXPECT_FLOAT_EQ(node->EvalWorldState(0).obj->GetPoint(0).z, 1.0f);
  HostResetScene();
  EXPECT_TRUE(HostSceneNodes().empty());
}

}  // namespace
