// The exporter's engine alone: walk order, definition scale, mesh elements, coplanarity
// and the leaf material of a face side, on plain data.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Geom/bitarray.h"
#include "mesh.h"

#include "engines/sketchup_scene.h"

namespace {

// Depths {2, 1, 3, 1} sort stably by depth. The depth-1 entries 1 and 3 keep their input order,
// then come 0 at depth 2 and 2 at depth 3.
TEST(SketchupScene, AncestorsComeFirstAndEqualDepthsKeepTheirOrder) {
  // depths of entries found as: child(2), group(1), grandchild(3), other(1)
  std::vector<size_t> order = bvn::SuOrderAncestorsFirst({2, 1, 3, 1});
  EXPECT_EQ(order, (std::vector<size_t>{1, 3, 0, 2}));
}

// The cases fit scale = metres × 39.37008 / 10^antiBreak. For example, 0.254 m gives 10 inches,
// and 10 / 10² = 0.1.
TEST(SketchupScene, DefinitionsMeasureTenToTheAntiBreakInches) {
  const struct {
    float metres;
    int antiBreak;
    float scale;
  } cases[] = {{1.0f, 1, 3.937008f}, {1.0f, 0, 39.37008f}, {0.254f, 2, 0.1f}};
  for (const auto& c : cases) EXPECT_NEAR(bvn::SuDefinitionScale(c.metres, c.antiBreak), c.scale, 1e-5f);
  Box3 box(Point3(0, 0, 0), Point3(30, 40, 0));
  // The 30 by 40 box has a diagonal of 50, and with 39.37008 as the second argument it comes back
  // as 50.
  EXPECT_NEAR(bvn::SuDiagonalMetres(box, 39.37008f), 50.0f, 1e-4f);
  EXPECT_EQ(bvn::SuDiagonalMetres(Box3(), 1.0f), 0.0f);  // an empty box is no size, not a huge one
}

// Faces join only through an edge, meaning two corners, taken in either direction. Elements are
// listed by their lowest face, with faces ascending inside each. In the past-the-vertices case,
// both faces use vertex 9 with only 3 vertices, so only the edge 0-1 counts, and that edge alone
// joins them.
TEST(SketchupScene, ElementsJoinFacesThroughSharedEdgesInOrderOfTheirLowestFace) {
  using Faces = std::vector<std::array<uint32_t, 3>>;
  using Elements = std::vector<std::vector<int>>;
  const struct {
    const char* name;
    Faces faces;
    uint32_t numVerts;
    Elements elements;
  } cases[] = {
      {"two quads interleaved", {{0, 1, 2}, {4, 5, 6}, {0, 2, 3}, {4, 6, 7}}, 8, {{0, 2}, {1, 3}}},
      {"edge used either way round", {{0, 1, 2}, {2, 1, 3}}, 4, {{0, 1}}},
      {"a shared corner is not a shared edge", {{0, 1, 2}, {2, 3, 4}}, 5, {{0}, {1}}},
      {"joined through a later face", {{0, 1, 2}, {3, 4, 5}, {1, 2, 3}, {2, 3, 4}}, 6, {{0, 1, 2, 3}}},
      {"corners past the vertices join nothing", {{0, 1, 9}, {1, 9, 0}}, 3, {{0, 1}}},
      {"no faces", {}, 0, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(bvn::SuMeshElements(c.faces, c.numVerts), c.elements) << c.name;
}

// ElementFromFace serves as the reference. Each face not yet covered, taken in index order, starts
// an element, which gives the same ordering rule. The fixed seed 7 makes all 20 rounds repeatable.
TEST(SketchupScene, ElementsAreTheMeshsOwnElements) {
  // Random small triangles over few vertices make many elements of every shape.
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    Mesh mesh;
    int nv = 30 + round * 5, nf = 20 + round * 3;
    mesh.setNumVerts(nv);
    mesh.setNumFaces(nf);
    std::vector<std::array<uint32_t, 3>> faces(static_cast<size_t>(nf));
    for (int f = 0; f < nf; ++f) {
      // Corners are drawn in [0, nv), so a face may repeat a vertex.
      for (auto& v : faces[static_cast<size_t>(f)]) v = static_cast<uint32_t>(rng() % static_cast<unsigned>(nv));
      mesh.faces[f].setVerts(faces[f][0], faces[f][1], faces[f][2]);
    }
    std::vector<std::vector<int>> expected;
    BitArray done(nf);
    for (int f = 0; f < nf; ++f) {
      if (done[f]) continue;
      BitArray element(nf);
      mesh.ElementFromFace(f, element);
      expected.emplace_back();
      for (int g = 0; g < nf; ++g)
        if (element[g]) {
          expected.back().push_back(g);
          done.Set(g);
        }
    }
    EXPECT_EQ(bvn::SuMeshElements(faces, static_cast<uint32_t>(nv)), expected) << round;
  }
}

// A z of 1.0000000001 still counts as coplanar with (0, 0, 1), while a tilt of 0.01 in y does not.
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

// Expected leaves: multi at id 3 gives its slot 3, b. At id 2, whose slot is null, and at id 9, it
// gives a. Sided takes slot 0 for the front and slot 1 for the back. The other class also takes c
// for the back. Nested reaches sided and then its back, c. The plain a comes back for any id.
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
