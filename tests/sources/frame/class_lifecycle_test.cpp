// Every scene class made through its descriptor: identity of the instance, its own
// block at the right reference, cloning into an independent block with the same values,
// and its rollout opened and closed the way the command panel does it.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "class_test_support.h"

// One address watched for its release through operator delete, process-wide: a dialog
// procedure the host throws away must be deleted (not leaked, nor kept for the next
// opening). The first release clears the watch, so a later object at the same address
// is not counted.
namespace {
std::atomic<const void*> g_watched{nullptr};
std::atomic<int> g_watchedReleases{0};

void Release(void* p) {
  const void* expected = p;
  if (p && g_watched.compare_exchange_strong(expected, nullptr)) ++g_watchedReleases;
  std::free(p);
}
}  // namespace

void* operator new(std::size_t size) {
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }

namespace {

std::string ClassName(const ::testing::TestParamInfo<int>& info) {
  std::wstring w = DescOf(info.param)->InternalName();
  return std::string(w.begin(), w.end());
}

// Changes every numeric parameter to another value inside its range.
void ChangeEveryValue(IParamBlock2* pb) {
  ParamBlockDesc2* desc = pb->GetDesc();
  for (int i = 0; i < desc->Count(); ++i) {
    const ParamDef& d = desc->GetParamDefByIndex(i);
    if (d.type == TYPE_FLOAT) {
      pb->SetValue(d.ID, 0, d.hasRange ? d.range_high.f : d.def.f + 1.0f);
    } else if (d.type == TYPE_INT || d.type == TYPE_BOOL) {
      int v = d.type == TYPE_BOOL ? !d.def.i : (d.hasRange ? d.range_high.i : d.def.i + 1);
      pb->SetValue(d.ID, 0, v);
    } else if (d.type == TYPE_POINT3) {
      pb->SetValue(d.ID, 0, d.def.point + Point3(0.25f, 0.125f, 0.5f));
    }
  }
}

void ExpectSameValues(IParamBlock2* a, IParamBlock2* b) {
  ParamBlockDesc2* desc = a->GetDesc();
  for (int i = 0; i < desc->Count(); ++i) {
    const ParamDef& d = desc->GetParamDefByIndex(i);
    SCOPED_TRACE(testing::Message() << "parameter " << d.ID);
    if (d.type == TYPE_FLOAT) {
      EXPECT_FLOAT_EQ(a->GetFloat(d.ID), b->GetFloat(d.ID));
    } else if (d.type == TYPE_INT || d.type == TYPE_BOOL) {
      EXPECT_EQ(a->GetInt(d.ID), b->GetInt(d.ID));
    } else if (d.type == TYPE_POINT3) {
      EXPECT_EQ(a->GetPoint3(d.ID), b->GetPoint3(d.ID));
    }
  }
}

class SceneClass : public ::testing::TestWithParam<int> {
 protected:
  void TearDown() override { theHold.ClearStacks(); }
};

TEST_P(SceneClass, InstanceCarriesTheDescriptorsIdentityAndItsOwnBlock) {
  ClassDesc2* cd = DescOf(GetParam());
  ReferenceTarget* obj = CreateInstance(GetParam());
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->ClassID(), cd->ClassID());
  EXPECT_EQ(obj->SuperClassID(), cd->SuperClassID());
  MSTR name;
  obj->GetClassName(name, false);
  EXPECT_EQ(std::wstring(name.data()), std::wstring(cd->InternalName()));

  IParamBlock2* pb = obj->GetParamBlock(0);
  ASSERT_NE(pb, nullptr);
  EXPECT_EQ(pb->GetDesc(), cd->GetParamBlockDesc(0));
  EXPECT_EQ(obj->GetParamBlockByID(0), pb);
  EXPECT_EQ(obj->GetReference(pb->GetDesc()->ref_no), pb);
  EXPECT_EQ(obj->SubAnim(0), pb);
  EXPECT_EQ(std::wstring(obj->SubAnimName(0, true).data()), L"Parameters");
  ReferenceTarget* other = CreateInstance(GetParam());
  EXPECT_NE(other->GetParamBlock(0), pb);
  DestroyInstance(other);
  DestroyInstance(obj);
}

TEST_P(SceneClass, CloneGetsItsOwnBlockWithTheSameValues) {
  ReferenceTarget* original = CreateInstance(GetParam());
  IParamBlock2* pb = original->GetParamBlock(0);
  ChangeEveryValue(pb);

  ReferenceTarget* copy = CloneRefHierarchy(original);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->ClassID(), original->ClassID());
  IParamBlock2* copyBlock = copy->GetParamBlock(0);
  ASSERT_NE(copyBlock, nullptr);
  EXPECT_NE(copyBlock, pb);
  EXPECT_EQ(copy->GetReference(pb->GetDesc()->ref_no), copyBlock);
  ExpectSameValues(pb, copyBlock);

  // The copy neither follows later edits of the original nor dies with it.
  pb->ResetAll();
  DestroyInstance(original);
  ReferenceTarget* fresh = CreateInstance(GetParam());
  ChangeEveryValue(fresh->GetParamBlock(0));
  ExpectSameValues(copyBlock, fresh->GetParamBlock(0));
  DestroyInstance(fresh);
  DestroyInstance(copy);
}

TEST_P(SceneClass, RolloutOpensAndClosesThroughEditParams) {
  ReferenceTarget* obj = CreateInstance(GetParam());
  Interface* ip = GetCOREInterface();
  size_t pagesBefore = GetHostInterface()->RollupPages().size();
  bool isModifier = obj->SuperClassID() == OSM_CLASS_ID || obj->SuperClassID() == WSM_CLASS_ID;

  obj->BeginEditParams(ip, 0, nullptr);
  HWND dlg = RolloutOf(obj);
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(GetHostInterface()->RollupPages().size(), pagesBefore + 1);
  EXPECT_EQ(GetHostInterface()->RollupPages().back().second, L"Parameters");
  EXPECT_EQ(obj->TestAFlag(A_MOD_BEING_EDITED), isModifier);

  obj->EndEditParams(ip, 0, nullptr);
  EXPECT_EQ(RolloutOf(obj), nullptr);
  EXPECT_EQ(GetHostInterface()->RollupPages().size(), pagesBefore);
  EXPECT_FALSE(obj->TestAFlag(A_MOD_BEING_EDITED));
  EXPECT_EQ(HostOpenControlHandles(), 0);
  DestroyInstance(obj);
}

// Classes whose rollout has buttons or dependent controls get a dialog procedure of
// their own, a fresh one at every opening, deleted when the host drops it at closing.
TEST_P(SceneClass, RolloutGetsADialogProcedureWhereTheClassHasOne) {
  const std::vector<int> withProc = {1, 2, 4, 6, 7, 9, 10, 11, 12};
  bool expected = std::find(withProc.begin(), withProc.end(), GetParam()) != withProc.end();
  ReferenceTarget* obj = CreateInstance(GetParam());
  for (int opening = 0; opening < 2; ++opening) {
    SCOPED_TRACE(opening);
    obj->BeginEditParams(GetCOREInterface(), 0, nullptr);
    IParamMap2* map = obj->GetParamBlock(0)->GetMap();
    ASSERT_NE(map, nullptr);
    ParamMap2UserDlgProc* proc = map->GetUserDlgProc();
    EXPECT_EQ(proc != nullptr, expected);
    g_watchedReleases = 0;
    g_watched = proc;
    obj->EndEditParams(GetCOREInterface(), 0, nullptr);
    g_watched = nullptr;
    EXPECT_EQ(g_watchedReleases.load(), proc ? 1 : 0) << "the procedure is deleted with its rollout";
  }
  DestroyInstance(obj);
}

INSTANTIATE_TEST_SUITE_P(AllSceneClasses, SceneClass, ::testing::ValuesIn(SceneClassIndices()), ClassName);

}  // namespace
