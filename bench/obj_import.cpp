// importFile's OBJ reader in the size of the file: OBJ files of 25,000 and 100,000 named
// objects of one triangle each (time should grow as the count, where the library's reader
// grew with its square), and one object of 2,000,000 triangles (a 1000 x 1000 grid of
// quads split in two, corners shared). The library's reader on the smaller files of
// objects, for comparison. The files are written once, before the timing.
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "scene/obj_scene_reader.h"

namespace fs = std::filesystem;

namespace {

void WriteFile(const fs::path& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

fs::path Folder() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("bench_obj_import_" + std::to_string(getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

// n objects "part<i>", each a triangle of its own three vertices.
fs::path ObjectsFile(int64_t n) {
  static std::map<int64_t, fs::path> made;
  auto& path = made[n];
  if (path.empty()) {
    std::string text;
    for (int64_t i = 0; i < n; ++i) {
      const std::string x = std::to_string(i);
      text += "o part" + x + "\nv " + x + " 0 0\nv " + x + " 1 0\nv " + x + " 0 1\nf -3 -2 -1\n";
    }
    path = Folder() / ("objects" + std::to_string(n) + ".obj");
    WriteFile(path, text);
  }
  return path;
}

// One object: a grid of side x side quads, each two triangles, its corners shared.
fs::path GridFile(int side) {
  static std::map<int, fs::path> made;
  auto& path = made[side];
  if (path.empty()) {
    std::string text = "o grid\n";
    for (int y = 0; y <= side; ++y)
      for (int x = 0; x <= side; ++x) text += "v " + std::to_string(x) + " " + std::to_string(y) + " 0\n";
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        const std::string a = std::to_string(y * (side + 1) + x + 1), b = std::to_string(y * (side + 1) + x + 2),
                          c = std::to_string((y + 1) * (side + 1) + x + 2), d = std::to_string((y + 1) * (side + 1) + x + 1);
        text += "f " + a + " " + b + " " + c + "\nf " + a + " " + c + " " + d + "\n";
      }
    path = Folder() / ("grid" + std::to_string(side) + ".obj");
    WriteFile(path, text);
  }
  return path;
}

void Read(benchmark::State& state, const fs::path& file) {
  for (auto _ : state) {
    std::string error;
    std::unique_ptr<aiScene> scene = ReadObjScene(file, error);
    if (!scene) {
      state.SkipWithError(error.c_str());
      break;
    }
    benchmark::DoNotOptimize(scene->mNumMeshes);
  }
  state.counters["file_MB"] = static_cast<double>(fs::file_size(file)) / 1e6;
}

void BM_ReadObjObjects(benchmark::State& state) { Read(state, ObjectsFile(state.range(0))); }
BENCHMARK(BM_ReadObjObjects)->Arg(25000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadObjGrid2MTriangles(benchmark::State& state) { Read(state, GridFile(1000)); }
BENCHMARK(BM_ReadObjGrid2MTriangles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The library's reader, as importFile used it before, on the same files.
void BM_LibraryReadObjObjects(benchmark::State& state) {
  const fs::path file = ObjectsFile(state.range(0));
  for (auto _ : state) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(file.string(), aiProcess_JoinIdenticalVertices | aiProcess_ValidateDataStructure);
    if (!scene) {
      state.SkipWithError(importer.GetErrorString());
      break;
    }
    benchmark::DoNotOptimize(scene->mNumMeshes);
  }
}
BENCHMARK(BM_LibraryReadObjObjects)->Arg(25000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(Folder(), ec);
  return 0;
}
