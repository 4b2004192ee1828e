// Face corner lists move between their inline slots and the heap as faces grow and shrink;
// every transition must keep the corners and never touch freed storage.
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "mncorners.h"
#include "mnmesh.h"

namespace {

std::vector<int> Ints(const MNCornerList& list) { return std::vector<int>(list.begin(), list.end()); }

TEST(CornerList, GrowsOntoTheHeapAndBackKeepingCorners) {
  MNCornerList list;
  std::vector<int> expect;
  for (int i = 0; i < 40; ++i) {  // crosses 4, 8, 16, 32
    list.push_back(i * 3);
    expect.push_back(i * 3);
    ASSERT_EQ(Ints(list), expect) << "after " << i + 1;
  }
  list.insert(list.begin() + 2, -1);
  expect.insert(expect.begin() + 2, -1);
  EXPECT_EQ(Ints(list), expect);
  list.erase(list.begin() + 3, list.begin() + 38);
  expect.erase(expect.begin() + 3, expect.begin() + 38);
  EXPECT_EQ(Ints(list), expect);  // back inline
  list.resize(7, 9);
  expect.resize(7, 9);
  EXPECT_EQ(Ints(list), expect);
  list.clear();
  EXPECT_TRUE(list.empty());
}

TEST(CornerList, CopiesAndMovesAreIndependent) {
  for (int n : {0, 3, 4, 5, 12}) {
    MNCornerList a(static_cast<size_t>(n));
    std::iota(a.begin(), a.end(), 1);
    MNCornerList b(a), c;
    c = a;
    if (n) b[0] = -5;
    EXPECT_EQ(Ints(c), Ints(a)) << n;
    MNCornerList d(std::move(c));
    EXPECT_EQ(Ints(d), Ints(a)) << n;
    EXPECT_TRUE(c.empty());  // NOLINT: a moved-from list is empty
    c = std::move(d);
    EXPECT_EQ(Ints(c), Ints(a)) << n;
  }
}

TEST(CornerList, AssignFromItsOwnCorners) {
  for (int n : {4, 6, 20}) {
    MNCornerList list(static_cast<size_t>(n));
    std::iota(list.begin(), list.end(), 0);
    list.assign(list.begin() + 1, list.end());  // one shorter, possibly back inline
    std::vector<int> expect(static_cast<size_t>(n - 1));
    std::iota(expect.begin(), expect.end(), 1);
    EXPECT_EQ(Ints(list), expect) << n;
  }
}

// A heap block is only reachable through the pointer slot; a leak checker scanning aligned
// words would call every big polygon's corners leaked if the slot sat off the boundary.
TEST(CornerList, PointerSlotsOfFacesSitOnPointerBoundaries) {
  auto slotOffset = [](const void* holder, const MNCornerList& list) {
    return (reinterpret_cast<uintptr_t>(&list) + sizeof(int) - reinterpret_cast<uintptr_t>(holder)) % alignof(int*);
  };
  MNFace face;
  MNMapFace mapFace;
  EXPECT_EQ(slotOffset(&face, face.vtx), 0u);
  EXPECT_EQ(slotOffset(&face, face.edg), 0u);
  EXPECT_EQ(slotOffset(&mapFace, mapFace.tv), 0u);
  EXPECT_EQ(alignof(MNFace) % alignof(int*), 0u) << "the offsets above only hold on aligned faces";
}

}  // namespace
