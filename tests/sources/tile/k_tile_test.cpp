// K_Tile in a modifier context of its own: the stored result and its flag saved and loaded
// through chunk streams (and refused whole when damaged), one local data per context, the
// result re-delivered without a new layout, and the wait cursor around a layout.
#include <gtest/gtest.h>

#include "../frame/class_test_support.h"
#include "chunkstream.h"
#include "ifnpub.h"
#include "tile_fixtures.h"
#include "triobj.h"
#include "win/winres.h"

using namespace tiletest;

namespace {

const int kTileClass = 7;
const Interface_ID kTileInterface(0x107367FD, 0x3E897F99);

class TileModifier : public ::testing::Test {
 protected:
  void SetUp() override {
    DllMain(GetModuleHandleOfAddress(reinterpret_cast<const void*>(&LibVersion)), DLL_PROCESS_ATTACH, nullptr);
    mod = static_cast<Modifier*>(CreateInstance(kTileClass));
    auto* cap = new PolyObject();
    cap->mm = Tile(0.2f, 0.3f, 0.05f, 0);
    capNode = keeper.NewNode(cap, L"Cap");
  }
  void TearDown() override {
    for (ModContext* mc : contexts) {
      delete mc->localData;
      delete mc;
    }
    DestroyInstance(mod);
    theHold.ClearStacks();
  }
  void Update() {
    auto* fp = static_cast<FPInterface*>(mod->GetInterface(kTileInterface));
    ASSERT_NE(fp, nullptr);
    fp->Invoke(fp->GetDesc()->FindFn(L"Update")->ID);
  }
  ModContext* NewContext() {
    contexts.push_back(new ModContext(&tm, &box, nullptr));
    return contexts.back();
  }
  // Evaluates a fresh one-slope roof in the context; the faces of what comes out.
  int Evaluate(ModContext* mc) {
    auto* roof = new PolyObject();
    roof->mm = OneSlopeRoof(Slope());
    ObjectState os(roof);
    mod->ModifyObject(0, *mc, &os, nullptr);
    EXPECT_EQ(os.obj->ClassID(), triObjectClassID);
    int faces = static_cast<TriObject*>(os.obj)->mesh.getNumFaces();
    if (os.obj != roof) os.obj->DeleteThis();
    roof->DeleteThis();
    return faces;
  }

  Modifier* mod = nullptr;
  NodeKeeper keeper;
  INode* capNode = nullptr;
  Matrix3 tm;
  Box3 box;
  std::vector<ModContext*> contexts;
};

TEST_F(TileModifier, StoredResultIsSavedLoadedAndShownWithoutANewLayout) {
  const int plainRoof = 2;  // the quad as two triangles
  mod->GetParamBlock(0)->SetValue(0, 0, capNode);
  ModContext* first = NewContext();
  EXPECT_EQ(Evaluate(first), plainRoof) << "nothing is laid before Update";
  Update();
  const int tiled = Evaluate(first);
  EXPECT_GT(tiled, plainRoof);
  HostCursorHistory().clear();
  EXPECT_EQ(Evaluate(first), tiled);
  EXPECT_TRUE(HostCursorHistory().empty()) << "re-delivering the stored result lays nothing";

  MemorySave save;
  save.BeginChunk(1);
  ASSERT_EQ(mod->SaveLocalData(&save, first->localData), IO_OK);
  save.EndChunk();
  ASSERT_TRUE(save.Ok());
  const std::vector<uint8_t> bytes = save.Bytes();

  // A loaded copy in a new context shows the same tiles, even with the cap tile gone.
  MemoryLoad load(bytes);
  ASSERT_EQ(load.OpenChunk(), IO_OK);
  LocalModData* loaded = nullptr;
  ASSERT_EQ(mod->LoadLocalData(&load, &loaded), IO_OK);
  ASSERT_NE(loaded, nullptr);
  ModContext* reloaded = NewContext();
  reloaded->localData = loaded;
  mod->GetParamBlock(0)->SetValue(0, 0, static_cast<INode*>(nullptr));
  EXPECT_EQ(Evaluate(reloaded), tiled);

  // Cut short anywhere, the data is refused and nothing is made.
  for (size_t keep : {bytes.size() / 2, bytes.size() - 1, size_t(20)}) {
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(keep));
    MemoryLoad damaged(cut);
    LocalModData* none = nullptr;
    if (damaged.OpenChunk() == IO_OK) {
      EXPECT_NE(mod->LoadLocalData(&damaged, &none), IO_OK) << keep;
    }
    EXPECT_EQ(none, nullptr);
  }
}

TEST_F(TileModifier, EachContextOwnsItsLocalData) {
  mod->GetParamBlock(0)->SetValue(0, 0, capNode);
  ModContext* a = NewContext();
  ModContext* b = NewContext();
  Evaluate(a);
  Evaluate(b);
  ASSERT_NE(a->localData, nullptr);
  ASSERT_NE(b->localData, nullptr);
  EXPECT_NE(a->localData, b->localData);
  // Update asks every context for a new layout; each lays its own.
  Update();
  HostCursorHistory().clear();
  EXPECT_GT(Evaluate(b), 2);
  EXPECT_EQ(HostCursorHistory(), (std::vector<int>{32514, 32512})) << "the wait cursor, then the one before";
  EXPECT_GT(Evaluate(a), 2);
  // A context whose local data the host has deleted (its object gone) is left out.
  delete a->localData;
  a->localData = nullptr;
  Update();
  EXPECT_GT(Evaluate(b), 2);
}

TEST_F(TileModifier, UndoAndRedoOfUpdate) {
  mod->GetParamBlock(0)->SetValue(0, 0, capNode);
  ModContext* mc = NewContext();
  Evaluate(mc);
  Update();
  const int tiled = Evaluate(mc);
  theHold.Undo();
  EXPECT_EQ(Evaluate(mc), 2) << "back to the plain roof";
  theHold.Redo();
  EXPECT_EQ(Evaluate(mc), tiled);
}

}  // namespace
