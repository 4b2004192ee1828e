// The section box cut of a million-triangle, scan-like mesh: a bumpy sphere crossed by the
// box on five sides (four walls and the top), every opening capped.
//
//   bench_section_cut --write-mesh=FILE   writes the mesh (for the peer comparison in
//                                         bench/section_cut_vs_blender.sh) and stops
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engines/section_cut.h"
#include "hostprims.h"
#include "polyobj.h"

using namespace bvn;

namespace {

// 1000 segments x 500 rings: 998,000 triangles. The radius wobbles with direction so
// the cut loops are irregular, as on a scanned surface.
Mesh BumpySphere1M() {
  PolyObject* obj = MakeSphereObject(70.0f, 1000);
  Mesh m;
  obj->mm.OutToTri(m);
  obj->DeleteMe();
  for (int i = 0; i < m.numVerts; ++i) {
    Point3& p = m.verts[i];
    const float wobble = 1.0f + 0.04f * std::sin(0.37f * p.x) * std::cos(0.29f * p.y) + 0.02f * std::sin(0.51f * p.z);
    p = p * wobble + Point3(0.0f, 0.0f, 40.0f);
  }
  return m;
}

// The box: 100 x 100 x 100 from z = 0. The sphere spans about -73..73 across and
// -33..113 in height: the four walls and the top cut it, the bottom does not.
bvn::SectionParams Box() {
  bvn::SectionParams p;
  p.width = p.length = p.height = 100.0f;
  return p;
}

void BM_SectionCut_1MTriangles_FiveSides(benchmark::State& state) {
  const Mesh source = BumpySphere1M();
  int faces = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Mesh m = source;
    state.ResumeTiming();
    bvn::CutToSectionBox(m, Matrix3(), Box());
    faces = m.numFaces;
    benchmark::DoNotOptimize(m.numFaces);
    state.PauseTiming();
    m.FreeAll();
    state.ResumeTiming();
  }
  state.counters["faces_in"] = source.numFaces;
  state.counters["faces_out"] = faces;
}
BENCHMARK(BM_SectionCut_1MTriangles_FiveSides)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// Little-endian counts, then x y z float32 per vertex, then three int32 per triangle.
bool WriteMesh(const Mesh& m, const char* path) {
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  const int32_t counts[2] = {m.numVerts, m.numFaces};
  bool ok = std::fwrite(counts, sizeof counts, 1, f) == 1;
  ok = ok && std::fwrite(m.verts.data(), sizeof(Point3), size_t(m.numVerts), f) == size_t(m.numVerts);
  std::vector<int32_t> tris;
  tris.reserve(size_t(m.numFaces) * 3);
  for (int i = 0; i < m.numFaces; ++i)
    for (int k = 0; k < 3; ++k) tris.push_back(int32_t(m.faces[i].v[k]));
  ok = ok && std::fwrite(tris.data(), sizeof(int32_t), tris.size(), f) == tris.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  const char* flag = "--write-mesh=";
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0) {
      const char* path = argv[i] + std::strlen(flag);
      if (!WriteMesh(BumpySphere1M(), path)) {
        std::fprintf(stderr, "cannot write %s\n", path);
        return 1;
      }
      return 0;
    }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
