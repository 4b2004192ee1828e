// Start-up of the headless host: wall time from spawning bvnhost until it has loaded
// bvn_2024.dlm, built its session, evaluated one expression and exited. This is what a
// user waits for before the first prompt, so the dynamic loader's work counts in full.
//
//   bench_startup --benchmark_repetitions=10
//
// BM_SpawnOnly starts a program that does nothing, the floor any process start pays here.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace {

// Runs the program with its output thrown away; the exit status, or -1 if it did not run.
int RunQuietly(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void TimeRuns(benchmark::State& state, const std::vector<std::string>& args) {
  for (auto _ : state) {
    if (RunQuietly(args) != 0) {
      state.SkipWithError(("'" + args[0] + "' did not run or failed").c_str());
      break;
    }
  }
}

void BM_BvnhostEvalOk(benchmark::State& state) {
  TimeRuns(state, {BVN_BIN_DIR "/bvnhost", "--quiet", "-e", "ok"});
}
BENCHMARK(BM_BvnhostEvalOk)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_SpawnOnly(benchmark::State& state) { TimeRuns(state, {"/bin/true"}); }
BENCHMARK(BM_SpawnOnly)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
