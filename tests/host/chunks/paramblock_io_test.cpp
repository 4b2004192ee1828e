// Parameter blocks saved and loaded by the host: values by id and type, raw (no accessors),
// kept inside their ranges, bitmaps by file name.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "bitmap.h"
#include "chunkstream.h"
#include "inode.h"
#include "iparamb2.h"

namespace {

// Counts how often Set is called, so a test can show that loading writes values without going
// through the accessor.
class CountingAccessor : public PBAccessor {
 public:
  void Set(PB2Value&, ReferenceMaker*, ParamID, int, TimeValue) override { ++calls; }
  int calls = 0;
};
// Shared by g_desc's "size" parameter for the whole test binary; the count only grows, so tests
// compare it with a value taken just before the step under test.
CountingAccessor g_accessor;

// Parameter ids 0 to 5. Only "size" has an accessor, and its range is 0 to 10. "count" has the
// range 1 to 5. The node and bitmap parameters have no default.
ParamBlockDesc2 g_desc(0, _T("params"), 0, nullptr, 0,
                       0, _T("size"), TYPE_FLOAT, 0, 0, p_default, 1.0f, p_range, 0.0f, 10.0f, p_accessor, &g_accessor, p_end,
                       1, _T("count"), TYPE_INT, 0, 0, p_default, 2, p_range, 1, 5, p_end,
                       2, _T("on"), TYPE_BOOL, 0, 0, p_default, FALSE, p_end,
                       3, _T("dir"), TYPE_POINT3, 0, 0, p_default, Point3(0, 0, 1), p_end,
                       4, _T("target"), TYPE_INODE, 0, 0, p_end,
                       5, _T("image"), TYPE_BITMAP, 0, 0, p_end,
                       p_end);

// The block's own chunks are wrapped in an outer chunk with id 1, so LoadBlock must open that
// chunk before calling Load. A failed Save is recorded by EXPECT_EQ, but the bytes are still
// returned.
std::vector<uint8_t> SaveBlock(IParamBlock2& pb) {
  MemorySave s;
  s.BeginChunk(1);
  EXPECT_EQ(pb.Save(&s), IO_OK);
  s.EndChunk();
  return s.TakeBytes();
}

// Mirrors SaveBlock: it opens the outer chunk, lets the block load from inside it and then closes
// it. It returns Load's own result, not the chunk's.
IOResult LoadBlock(const std::vector<uint8_t>& bytes, IParamBlock2& pb) {
  MemoryLoad l(bytes);
  l.OpenChunk();
  IOResult r = pb.Load(&l);
  l.CloseChunk();
  return r;
}

TEST(ParamBlockSave, ValuesComeBackWithoutAccessorCalls) {
  IParamBlock2 a(&g_desc, nullptr);
  a.SetValue(0, 0, 7.5f);
  a.SetValue(1, 0, 4);
  a.SetValue(2, 0, TRUE);
  a.SetValue(3, 0, Point3(1, 2, 3));
  // The name holds a non-ASCII character, so the round trip also checks wide file names.
  PBBitmap bm(BitmapInfo(L"/maps/\u5c71.png"));
  a.SetValue(5, 0, &bm);
  std::vector<uint8_t> bytes = SaveBlock(a);

  IParamBlock2 b(&g_desc, nullptr);
  int before = g_accessor.calls;
  ASSERT_EQ(LoadBlock(bytes, b), IO_OK);
  // Load stores values raw: an unchanged count means no accessor Set ran while loading.
  EXPECT_EQ(g_accessor.calls, before);
  EXPECT_EQ(b.GetFloat(0), 7.5f);
  EXPECT_EQ(b.GetInt(1), 4);
  // The bool saved as TRUE reads back through GetInt as 1.
  EXPECT_EQ(b.GetInt(2), 1);
  EXPECT_EQ(b.GetPoint3(3), Point3(1, 2, 3));
  ASSERT_NE(b.GetBitmap(5), nullptr);
  EXPECT_EQ(std::wstring(b.GetBitmap(5)->bi.Name()), L"/maps/\u5c71.png");
  EXPECT_EQ(b.GetINode(4), nullptr);  // nodes come with the references, not the values
}

TEST(ParamBlockSave, DamagedValuesAreKeptInRangeOrRefused) {
  IParamBlock2 a(&g_desc, nullptr);
  a.SetValue(0, 0, 5.0f);
  std::vector<uint8_t> bytes = SaveBlock(a);
  // The first parameter chunk's value sits after the two headers and id, type, count.
  const size_t value = 2 * kChunkHeaderSize + 12;
  // 1e30 lies above the 0 to 10 range, so loading keeps the block and clamps the value to 10. NaN
  // has no place in any range, so the whole load is refused.
  float big = 1e30f, nan = std::nanf("");
  std::memcpy(&bytes[value], &big, 4);
  IParamBlock2 b(&g_desc, nullptr);
  ASSERT_EQ(LoadBlock(bytes, b), IO_OK);
  EXPECT_EQ(b.GetFloat(0), 10.0f);
  std::memcpy(&bytes[value], &nan, 4);
  // A fresh block, so the refusal is not hidden behind the value b already holds.
  IParamBlock2 c(&g_desc, nullptr);
  EXPECT_EQ(LoadBlock(bytes, c), IO_ERROR);
}

TEST(ParamBlockSave, ParametersAnotherVersionDoesNotHaveArePassedOver) {
  // Saved under a layout that differs from g_desc in two ways: id 0 has another type, and id 9 is
  // unknown to g_desc.
  ParamBlockDesc2 other(0, _T("params"), 0, nullptr, 0,
                        0, _T("size"), TYPE_INT, 0, 0, p_default, 3, p_end,        // same id, other type
                        9, _T("extra"), TYPE_FLOAT, 0, 0, p_default, 1.0f, p_end,  // an id we lack
                        1, _T("count"), TYPE_INT, 0, 0, p_default, 2, p_end, p_end);
  IParamBlock2 a(&other, nullptr);
  a.SetValue(1, 0, 3);
  std::vector<uint8_t> bytes = SaveBlock(a);
  IParamBlock2 b(&g_desc, nullptr);
  ASSERT_EQ(LoadBlock(bytes, b), IO_OK);
  // The saved id 0 is an int, so it is passed over and "size" keeps g_desc's default of 1.0. Id 9
  // is skipped as well, while "count" still loads its 3.
  EXPECT_EQ(b.GetFloat(0), 1.0f);
  EXPECT_EQ(b.GetInt(1), 3);
}

}  // namespace
