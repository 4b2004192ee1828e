// Image merging and PSD writing on render-sized images.
//
//   bench_images                       run the benchmarks
//   bench_images --write-inputs DIR    write the same inputs as files, for the peer run:
//     convert DIR/in0.png DIR/in1.png DIR/in2.png +append out.png   (-append: stacked; .tif too)
//     convert DIR/layer0.png DIR/layer0.png … DIR/layer3.png -compress Zip out8.psd
//     convert DIR/layer0_16.png DIR/layer0_16.png … DIR/layer3_16.png -depth 16 -compress Zip out16.psd
//   (ImageMagick takes the first image as the composite and the rest as layers.)
//
// CPU times are of the whole process (all threads), so they compare with a peer's user time.
// Inputs are smooth gradients with a little noise and a soft alpha edge, which
// compress about as well as rendered passes do.
#include <benchmark/benchmark.h>

#include <bitmap.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engines/image_merge.h"
#include "psd/psd_document.h"

using namespace bvn;

namespace fs = std::filesystem;

namespace {

struct BitmapDeleter {
  void operator()(Bitmap* bm) const { bm->DeleteThis(); }
};
using BitmapPtr = std::unique_ptr<Bitmap, BitmapDeleter>;

uint32_t Hash(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

BitmapPtr RenderLike(int w, int h, int seed, int type) {
  BitmapInfo bi;
  bi.SetSize(w, h);
  bi.SetType(type);
  bi.SetFlags(MAP_HAS_ALPHA);
  BitmapPtr bm(TheManager->Create(&bi));
  std::vector<BMM_Color_64> row(static_cast<size_t>(w));
  const float cx = w * 0.5f, cy = h * 0.5f, radius = std::min(w, h) * 0.45f;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint32_t n = Hash(static_cast<uint32_t>(y * w + x) * 4u + static_cast<uint32_t>(seed));
      const float noise = ((n & 0xFF) / 255.0f - 0.5f) * 0.03f;
      auto channel = [&](float phase) {
        const float v = 0.5f + 0.4f * std::sin(x * 0.0021f + phase + seed) * std::cos(y * 0.0017f - phase) + noise;
        return static_cast<WORD>(std::clamp(v, 0.0f, 1.0f) * 65535.0f);
      };
      const float d = std::hypot(x - cx, y - cy) - radius;
      const float a = std::clamp(0.5f - d / 64.0f, 0.0f, 1.0f);
      row[static_cast<size_t>(x)] = BMM_Color_64(channel(0.0f), channel(1.3f), channel(2.1f), static_cast<WORD>(a * 65535.0f));
    }
    bm->PutPixels(0, y, w, row.data());
  }
  return bm;
}

void WriteFile(Bitmap& bm, const fs::path& file) {
  BitmapInfo bi(file.wstring().c_str());
  bm.OpenOutput(&bi);
  bm.Write(&bi);
  bm.Close(&bi);
}

// Three 4096 × 2048 RGBA inputs as PNG files, written once per process.
const std::vector<std::wstring>& MergeInputs() {
  static std::vector<std::wstring> files = [] {
    const fs::path dir = fs::temp_directory_path() / "bvn_bench_images";
    fs::create_directories(dir);
    std::vector<std::wstring> out;
    for (int i = 0; i < 3; ++i) {
      const fs::path file = dir / ("in" + std::to_string(i) + ".png");
      if (!fs::exists(file)) WriteFile(*RenderLike(4096, 2048, i, BMM_TRUE_32), file);
      out.push_back(file.wstring());
    }
    return out;
  }();
  return files;
}

void Merge(benchmark::State& state, bool vertical, const char* extension) {
  const auto& inputs = MergeInputs();
  const fs::path out = fs::temp_directory_path() / "bvn_bench_images" / (std::string("merged.") + extension);
  bvn::MergeOptions o;
  o.vertical = vertical;
  o.joint = 64;
  for (auto _ : state) {
    const bvn::Status r = bvn::MergeImageFiles(inputs, out.wstring(), o);
    if (!r) state.SkipWithError(r.detail.c_str());
  }
  state.counters["file_MB"] = static_cast<double>(fs::file_size(out)) / 1e6;
}

void BM_Merge3x4096x2048_Joint64_SideBySide_Png(benchmark::State& s) { Merge(s, false, "png"); }
void BM_Merge3x4096x2048_Joint64_SideBySide_Tif(benchmark::State& s) { Merge(s, false, "tif"); }
void BM_Merge3x4096x2048_Joint64_Stacked_Png(benchmark::State& s) { Merge(s, true, "png"); }
void BM_Merge3x4096x2048_Joint64_Stacked_Tif(benchmark::State& s) { Merge(s, true, "tif"); }
BENCHMARK(BM_Merge3x4096x2048_Joint64_SideBySide_Png)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Merge3x4096x2048_Joint64_SideBySide_Tif)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Merge3x4096x2048_Joint64_Stacked_Png)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Merge3x4096x2048_Joint64_Stacked_Tif)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// The merge alone, without decoding and encoding files.
void BM_MergeBitmaps3x4096x2048_Joint64(benchmark::State& state) {
  std::vector<BitmapPtr> owned;
  std::vector<Bitmap*> images;
  for (int i = 0; i < 3; ++i) {
    owned.push_back(RenderLike(4096, 2048, i, BMM_TRUE_32));
    images.push_back(owned.back().get());
  }
  bvn::MergeOptions o;
  o.vertical = state.range(0) != 0;
  o.joint = 64;
  for (auto _ : state) {
    std::string error;
    BitmapPtr out(bvn::MergeBitmaps(images, o, &error));
    benchmark::DoNotOptimize(out.get());
  }
}
BENCHMARK(BM_MergeBitmaps3x4096x2048_Joint64)->ArgName("stacked")->Arg(0)->Arg(1)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

// Four 4096 × 4096 layers; the second argument is the zlib level, to choose the default by.
void BM_WritePsd4x4096x4096(benchmark::State& state) {
  const uint32_t bits = static_cast<uint32_t>(state.range(0));
  const int level = static_cast<int>(state.range(1));
  std::vector<BitmapPtr> layers;
  for (int i = 0; i < 4; ++i) layers.push_back(RenderLike(4096, 4096, i, bits == 8 ? BMM_TRUE_32 : BMM_TRUE_64));
  const fs::path out = fs::temp_directory_path() / "bvn_bench_images" / ("layers" + std::to_string(bits) + ".psd");
  fs::create_directories(out.parent_path());
  for (auto _ : state) {
    bvn::PsdDocument doc(out.wstring(), 4096, 4096, bits, level);
    for (int i = 0; i < 4; ++i) doc.AddLayer(*layers[static_cast<size_t>(i)], L"layer " + std::to_wstring(i));
    const bvn::psd::Status st = doc.Write();
    if (!st) state.SkipWithError(st.detail.c_str());
  }
  state.counters["file_MB"] = static_cast<double>(fs::file_size(out)) / 1e6;
}
BENCHMARK(BM_WritePsd4x4096x4096)
    ->ArgNames({"bits", "zlib"})
    ->ArgsProduct({{8, 16}, {1, 3, 6}})
    ->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void WriteInputs(const fs::path& dir) {
  fs::create_directories(dir);
  for (int i = 0; i < 3; ++i) WriteFile(*RenderLike(4096, 2048, i, BMM_TRUE_32), dir / ("in" + std::to_string(i) + ".png"));
  for (int i = 0; i < 4; ++i) {
    WriteFile(*RenderLike(4096, 4096, i, BMM_TRUE_32), dir / ("layer" + std::to_string(i) + ".png"));
    WriteFile(*RenderLike(4096, 4096, i, BMM_TRUE_64), dir / ("layer" + std::to_string(i) + "_16.png"));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--write-inputs") == 0) {
    WriteInputs(argv[2]);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
