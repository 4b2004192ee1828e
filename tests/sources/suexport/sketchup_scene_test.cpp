// The exporter's engine alone: walk order, definition scale, coplanarity and the leaf
// material of a face side, on plain data.
#include <gtest/gtest.h>

#include <vector>

#include "engines/sketchup_scene.h"

namespace {

TEST(SketchupScene, AncestorsComeFirstAndEqualDepthsKeepTheirOrder) {
  // depths of entries found as: child(2), group(1), grandchild(3), other(1)
  std::vector<size_t> order = bvn::SuOrderAncestorsFirst({2, 1, 3, 1});
  EXPECT_EQ(order, (std::vector<size_t>{1, 3, 0, 2}));
}

TEST(SketchupScene, DefinitionsMeasureTenToTheAntiBreakInches) {
  const struct {
    float metres;
    int antiBreak;
    float scale;
  } cases[] = {{1.0f, 1, 3.937008f}, {1.0f, 0, 39.37008f}, {0.254f, 2, 0.1f}};
  for (const auto& c : cases) EXPECT_NEAR(bvn::SuDefinitionScale(c.metres, c.antiBreak), c.scale, 1e-5f);
  Box3 box(Point3(0, 0, 0), Point3(30, 40, 0));
  EXPECT_NEAR(bvn::SuDiagonalMetres(box, 39.37008f), 50.0f, 1e-4f);
  EXPECT_EQ(bvn::SuDiagonalMetres(Box3(), 1.0f), 0.0f);  // an empty box is no size, not a huge one
}

TEST(SketchupScene, NormalsARoundingStepAboveOneAreStillCoplanar) {
  EXPECT_TRUE(bvn::SuCoplanarNormals({0, 0, 1}, {0, 0, 1.0000000001}));
  EXPECT_FALSE(bvn::SuCoplanarNormals({0, 0, 1}, {0, 0.01, 0.99995}));
}

struct FakeMtl {
  Class_ID id;
  std::vector<FakeMtl*> subs;
  Class_ID ClassID() const { return id; }
  int NumSubMtls() const { return static_cast<int>(subs.size()); }
  FakeMtl* GetSubMtl(int i) const { return subs[static_cast<size_t>(i)]; }
};

TEST(SketchupScene, LeafMaterialOfAFaceSide) {
  FakeMtl a{Class_ID(2, 0), {}}, b{Class_ID(2, 0), {}}, c{Class_ID(2, 0), {}};
  FakeMtl multi{Class_ID(0x200, 0), {nullptr, &a, nullptr, &b}};
  FakeMtl sided{Class_ID(0x210, 0), {&a, &c}};
  FakeMtl other{Class_ID(0x6066686A, 0x11731B4B), {&b, &c}};
  FakeMtl nested{Class_ID(0x200, 0), {&sided}};
  const struct {
    FakeMtl* m;
    int id;
    bool back;
    FakeMtl* leaf;
  } cases[] = {{&multi, 3, false, &b},  {&multi, 2, false, &a}, {&multi, 9, true, &a}, {&sided, 0, false, &a},
               {&sided, 0, true, &c},   {&other, 0, true, &c},  {&nested, 0, true, &c}, {&a, 5, true, &a}};
  for (const auto& k : cases) EXPECT_EQ(bvn::SuResolveFaceMaterial(k.m, k.id, k.back), k.leaf);
}

}  // namespace
