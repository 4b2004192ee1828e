// Standard and multi-materials: slots hold their sub-materials, ids pick slots, clones copy.
#include <gtest/gtest.h>

#include "inode.h"
#include "maxapi.h"
#include "mtl.h"
#include "stdmat.h"

namespace {

class CountedMat : public StdMat2 {
 public:
  explicit CountedMat(int* deleted) : deleted_(deleted) {}
  ~CountedMat() override { ++*deleted_; }
  int* deleted_;
};

class Materials : public ::testing::Test {
 protected:
  void TearDown() override { HostResetScene(); }
};

StdMat2* Coloured(float r, const MCHAR* name) {
  StdMat2* m = NewDefaultStdMat();
  m->SetDiffuse(Color(r, 0.0f, 0.0f));
  m->SetName(name);
  return m;
}

TEST_F(Materials, MultiMaterialSlotsHoldAndReleaseTheirSubMaterials) {
  int deleted = 0;
  MultiMtl* multi = NewDefaultMultiMtl();
  INode* node = CreateObjectNode(nullptr, L"Holder");
  node->SetMtl(multi);  // the node keeps the multi-material alive
  EXPECT_EQ(multi->ClassID(), Class_ID(MULTI_CLASS_ID, 0));
  EXPECT_EQ(multi->NumSubMtls(), 0);

  multi->SetNumSubMtls(3);
  EXPECT_EQ(multi->NumSubMtls(), 3);
  EXPECT_EQ(multi->GetSubMtl(2), nullptr);
  multi->SetSubMtl(0, new CountedMat(&deleted));
  MSTR slotName(L"Glass");
  multi->SetSubMtlAndName(2, new CountedMat(&deleted), slotName);
  EXPECT_EQ(multi->GetSubMtlSlotName(2, false), MSTR(L"Glass"));
  EXPECT_EQ(multi->NumRefs(), 3);

  multi->SetSubMtl(0, nullptr);  // an emptied slot frees a sub-material nothing else holds
  EXPECT_EQ(deleted, 1);
  multi->SetNumSubMtls(2);  // so does a dropped slot
  EXPECT_EQ(deleted, 2);
  // Setting a slot past the end grows the list.
  multi->SetSubMtlAndName(4, Coloured(1, L"Late"), slotName);
  EXPECT_EQ(multi->NumSubMtls(), 5);

  // Out-of-range slots are ignored, not written.
  StdMat2* stray = Coloured(1, L"x");
  multi->SetSubMtl(-1, stray);
  EXPECT_EQ(stray->DependentCount(), 0);
  stray->MaybeAutoDelete();
  multi->SetSubMtl(9, nullptr);
  EXPECT_EQ(multi->GetSubMtl(9), nullptr);
}

TEST_F(Materials, FaceIdsPickSlotsWrappingRound) {
  MultiMtl* multi = NewDefaultMultiMtl();
  INode* node = CreateObjectNode(nullptr, L"Holder");
  node->SetMtl(multi);
  multi->SetNumSubMtls(3);
  multi->SetSubMtl(0, Coloured(0.1f, L"a"));
  multi->SetSubMtl(1, Coloured(0.2f, L"b"));
  const struct {
    int id;
    float red;
  } cases[] = {{0, 0.1f}, {1, 0.2f}, {2, 0.5f /* empty slot: grey */}, {3, 0.1f}, {4, 0.2f}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(multi->GetDiffuse(c.id).r, c.red) << c.id;
  multi->SetDiffuse(Color(0.9f, 0.9f, 0.9f));  // the first slot's colour
  EXPECT_FLOAT_EQ(multi->GetSubMtl(0)->GetDiffuse().r, 0.9f);
}

TEST_F(Materials, CloneCopiesSubMaterialsOnceEach) {
  MultiMtl* multi = NewDefaultMultiMtl();
  INode* node = CreateObjectNode(nullptr, L"Holder");
  node->SetMtl(multi);
  multi->SetName(L"Rail Set");
  StdMat2* shared = Coloured(0.3f, L"Steel");
  multi->SetNumSubMtls(2);
  multi->SetSubMtl(0, shared);
  multi->SetSubMtl(1, shared);

  auto* copy = static_cast<MultiMtl*>(CloneRefHierarchy(multi));
  INode* other = CreateObjectNode(nullptr, L"Other");
  other->SetMtl(copy);
  EXPECT_EQ(copy->GetName(), MSTR(L"Rail Set"));
  ASSERT_EQ(copy->NumSubMtls(), 2);
  EXPECT_NE(copy->GetSubMtl(0), shared);
  EXPECT_EQ(copy->GetSubMtl(0), copy->GetSubMtl(1));
  EXPECT_EQ(copy->GetSubMtl(0)->GetName(), MSTR(L"Steel"));
  EXPECT_FLOAT_EQ(copy->GetDiffuse(1).r, 0.3f);
  // Changing the copy leaves the original as it was.
  copy->GetSubMtl(0)->SetDiffuse(Color(1, 1, 1));
  EXPECT_FLOAT_EQ(shared->GetDiffuse().r, 0.3f);
}

}  // namespace
