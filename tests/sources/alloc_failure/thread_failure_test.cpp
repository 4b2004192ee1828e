// Memory running out inside the threads that compress PSD channels and load or join
// images: the failure comes back to the caller as an error, the process lives on and
// no file is written. Allocations are made to fail on purpose by replacing the
// program's allocator, so these tests live in a program of their own.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <vector>

#include <bitmap.h>

#include "engines/image_merge.h"
#include "maxscript/maxscript.h"
#include "psd/psd_writer.h"
#include "script/merge_primitives.h"

using namespace bvn;

// The replacement pair frees what it allocated; the compiler only sees a free()
// of what a new-expression returned.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
// While above zero, every allocation of at least this many bytes fails, on any thread.
std::atomic<size_t> gFailFrom{0};
}  // namespace

void* operator new(size_t size) {
  const size_t limit = gFailFrom.load(std::memory_order_relaxed);
  if (limit != 0 && size >= limit) throw std::bad_alloc();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace fs = std::filesystem;

namespace {

// Large allocations fail for the scope's life.
struct LargeAllocationsFail {
  explicit LargeAllocationsFail(size_t from) { gFailFrom = from; }
  ~LargeAllocationsFail() { gFailFrom = 0; }
};

struct BitmapDeleter {
  void operator()(Bitmap* bm) const { bm->DeleteThis(); }
};
using BitmapPtr = std::unique_ptr<Bitmap, BitmapDeleter>;

BitmapPtr Gradient(int w, int h) {
  BitmapInfo bi;
  bi.SetSize(w, h);
  bi.SetType(BMM_TRUE_64);
  bi.SetFlags(MAP_HAS_ALPHA);
  BitmapPtr bm(TheManager->Create(&bi));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const BMM_Color_64 c(static_cast<WORD>(x * 97), static_cast<WORD>(y * 89), static_cast<WORD>(x * y), 65535);
      bm->PutPixels(x, y, 1, &c);
    }
  return bm;
}

class ThreadFailure : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/bvn_threadfail_XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  void TearDown() override { fs::remove_all(dir_); }
  bool Empty() const { return fs::is_empty(dir_); }
  fs::path dir_;
};

TEST_F(ThreadFailure, PsdChannelCompressionHandsTheFailureBack) {
  const int side = 512;
  std::vector<uint16_t> plane(size_t{side} * side, 1234);
  bvn::psd::LayerInput layer;
  layer.codePageName = "layer";
  layer.bounds = {0, 0, side, side};
  for (auto& p : layer.planes) p = std::as_bytes(std::span<const uint16_t>(plane));
  bvn::psd::Document doc(side, side, 16);
  bvn::psd::Status st;
  {
    // Each channel's big-endian copy and zlib buffer are as large as its plane.
    LargeAllocationsFail fail(side * side);
    st = doc.AddLayer(layer);
  }
  EXPECT_FALSE(st.ok());
  EXPECT_NE(st.detail.find("out of memory"), std::string::npos) << st.detail;
  EXPECT_EQ(doc.LayerCount(), 0u);
  EXPECT_TRUE(doc.AddLayer(layer).ok()) << "the document is usable afterwards";
}

TEST_F(ThreadFailure, MergePsdRaisesAScriptErrorAndWritesNothing) {
  BitmapPtr a = Gradient(256, 256), b = Gradient(256, 256);
  auto* list = new Array();
  list->append(new MAXBitMap(a.get()));
  list->append(new MAXBitMap(b.get()));
  Value* args[] = {new String((dir_ / "layers.psd").wstring()), list, new Array()};
  std::wstring message;
  {
    LargeAllocationsFail fail(64 * 1024);
    try {
      mergePsd_cf(args, 3);
    } catch (const MAXScriptException& e) {
      message = e.message();
    }
  }
  EXPECT_NE(message.find(L"bvn.mergePsd"), std::wstring::npos) << message;
  EXPECT_NE(message.find(L"out of memory"), std::wstring::npos);
  EXPECT_TRUE(Empty());
}

TEST_F(ThreadFailure, ImageMergingFailsWithoutWriting) {
  BitmapPtr a = Gradient(300, 200);
  const fs::path in = dir_ / "in.png";
  BitmapInfo target(in.wstring().c_str());
  ASSERT_EQ(a->OpenOutput(&target), BMMRES_SUCCESS);
  ASSERT_EQ(a->Write(&target, static_cast<DWORD>(BMM_SINGLEFRAME)), BMMRES_SUCCESS);
  a->Close(&target);
  const fs::path out = dir_ / "out.png";
  bvn::Status result;
  {
    LargeAllocationsFail fail(64 * 1024);
    result = bvn::MergeImageFiles({in.wstring(), in.wstring(), in.wstring()}, out.wstring(), bvn::MergeOptions{});
  }
  EXPECT_FALSE(result.ok());
  EXPECT_FALSE(fs::exists(out));
}

}  // namespace
