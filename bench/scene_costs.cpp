// Costs of scene work that grows with the scene, run by bvnhost as a user's script would:
// creating unnamed boxes (each needs the next free "BoxNNN"), and boxes each with its own
// material, exported as GLB and as a SketchUp model; many nodes exported as GLB, with their
// own names and all named alike; a model file of many objects imported.
//
// The time reported is the CPU time bvnhost spent (start-up of about a quarter of a second
// included), so other programs sharing the machine do not blur it; "wall_s" is the
// elapsed time beside it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

double ChildrenCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(u.ru_utime) + seconds(u.ru_stime);
}

bool RunScript(const std::string& script, const std::string& outDir) {
  std::vector<std::string> args = {BVN_BIN_DIR "/bvnhost", "--quiet", "--out", outDir, "-e", script};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void TimeScript(benchmark::State& state, const std::string& script) {
  const std::string out = (std::filesystem::temp_directory_path() / ("bench_scene_costs_" + std::to_string(getpid()))).string();
  double wall = 0;
  for (auto _ : state) {
    const double cpu = ChildrenCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    if (!RunScript(script, out)) {
      state.SkipWithError("bvnhost failed");
      break;
    }
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(ChildrenCpuSeconds() - cpu);
  }
  state.counters["wall_s"] = benchmark::Counter(wall, benchmark::Counter::kAvgIterations);
  std::filesystem::remove_all(out);
}

void BM_CreateUnnamedBoxes(benchmark::State& state) {
  TimeScript(state, "for i in 1 to " + std::to_string(state.range(0)) +
                        " do box()\nif $Box001 == undefined then throw \"no Box001\"");
}
BENCHMARK(BM_CreateUnnamedBoxes)->Arg(50000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_MaterialsAssignedAndExported(benchmark::State& state) {
  TimeScript(state, "for i in 1 to " + std::to_string(state.range(0)) +
                        " do box pos:[i * 30, 0, 0] material:(standardMaterial diffuse:[i, 0, 0])\n"
                        "exportFile \"materials.glb\"\nexportFile \"materials.skp\" #noPrompt");
}
BENCHMARK(BM_MaterialsAssignedAndExported)->Arg(5000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// Export in the number of nodes: unnamed boxes (each its own name) and boxes all named
// alike, written as GLB.
void BM_ExportGlbNodes(benchmark::State& state, const std::string& name) {
  TimeScript(state, "for i in 1 to " + std::to_string(state.range(0)) + " do box pos:[i * 30, 0, 0]" + name +
                        "\nexportFile \"nodes.glb\"");
}
BENCHMARK_CAPTURE(BM_ExportGlbNodes, OwnNames, std::string())->Arg(25000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_ExportGlbNodes, SameName, std::string(" name:\"Wall\""))->Arg(25000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// A model file of many objects (an OBJ of one quad per named object) imported as nodes.
void BM_ImportObjects(benchmark::State& state) {
  const std::string file = (std::filesystem::temp_directory_path() / ("bench_objects_" + std::to_string(getpid()) + ".obj")).string();
  {
    std::ofstream out(file);
    for (int64_t i = 0; i < state.range(0); ++i) {
      const int64_t v = 4 * i;
      out << "o Part" << i << "\nv " << i << " 0 0\nv " << i << " 1 0\nv " << i << " 1 1\nv " << i << " 0 1\nf " << v + 1 << ' ' << v + 2
          << ' ' << v + 3 << ' ' << v + 4 << '\n';
    }
  }
  TimeScript(state, "nodes = importFile \"" + file + "\"\nif nodes.count != " + std::to_string(state.range(0)) + " then throw \"count\"");
  std::filesystem::remove(file);
}
BENCHMARK(BM_ImportObjects)->Arg(25000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
