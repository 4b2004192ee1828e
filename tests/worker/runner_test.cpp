// Starting the worker: its command line, exit codes, cancelling with Esc.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "maxapi.h"
#include "win/process.h"
#include "util/text_utils.h"
#include "worker/run_worker.h"
#include "worker/worker_channel.h"

namespace {

// Spreads channel ids by process and by test: with getpid() 12345 and n 1 this gives 710000000 +
// 123450 + 1 = 710123451. The largest value, 719999999, still fits in a DWORD.
DWORD TestPid(int n) { return 710000000u + static_cast<DWORD>(getpid() % 1000000) * 10 + n; }

// Stand-in workers: shell programs in a folder whose name holds a blank.
class RunnerTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing XXXXXX in place, and the blank in the name checks that a path
    // with a space reaches the worker intact.
    char pattern[] = "/tmp/bvn runner XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // Clears the path override, so the next test sees the runner's default worker path.
    SetWorkerProgramPath("");
    HostSetKeyDown(VK_ESCAPE, false);
    HostSetForegroundIsMain(true);
    // The path is single-quoted because the folder name holds a blank.
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  void UseWorker(const std::string& body) {
    std::string path = dir_ + "/bvn_boost.exe";
    // Writes a shell script under the worker's program name; mode 0700 lets the runner execute it.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    chmod(path.c_str(), 0700);
    SetWorkerProgramPath(path);
  }
  // A file the worker never wrote reads as "", which the tests use to show that the worker did not
  // run or did not get that far.
  std::string Read(const std::string& name) {
    std::stringstream text;
    text << std::ifstream(dir_ + "/" + name).rdbuf();
    return text.str();
  }
  std::string dir_;
};

// `$(dirname "$0")` puts args.txt beside the script, and `"$@"` writes the arguments separated by
// single spaces.
const char* kRecordArgs = "echo \"$@\" > \"$(dirname \"$0\")/args.txt\"";

// Only exit code 0 counts as success; every nonzero code makes RunWorker return false.
TEST_F(RunnerTest, ExitCodeDecidesSuccess) {
  struct Case {
    int code;
    bool result;
  } cases[] = {{0, true}, {3, false}, {1, false}, {259, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    UseWorker(std::string(kRecordArgs) + "\nexit " + std::to_string(c.code));
    WorkerChannel channel(TestPid(1), 0, 2, 100, true);
    ASSERT_TRUE(channel.ok);
    EXPECT_EQ(RunWorker(&channel, false), c.result);
    // The worker receives the channel id followed by the three other constructor values, in order.
    EXPECT_EQ(Read("args.txt"), std::to_string(TestPid(1)) + " 0 2 100\n");
  }
}

// The length case needs 250 characters, plus 2 quotes, plus 13 for " 4242 7 2 100", which comes to
// 265 and exceeds 260.
TEST_F(RunnerTest, CommandLineQuotesThePath) {
  WorkerChannel channel(4242, 7, 2, 100, true);
  EXPECT_EQ(WorkerCommandLine(L"C:\\Program Files\\BVN\\bvn_boost.exe", channel),
            L"\"C:\\Program Files\\BVN\\bvn_boost.exe\" 4242 7 2 100");
  EXPECT_EQ(WorkerCommandLine(L"D:\\模型库\\모델\\bvn_boost.exe", channel),
            L"\"D:\\模型库\\모델\\bvn_boost.exe\" 4242 7 2 100") << "any script, untouched";
  // A path containing a double quote cannot be quoted, so no command line is built.
  EXPECT_EQ(WorkerCommandLine(L"/a\"b/bvn_boost.exe", channel), L"");
  EXPECT_EQ(WorkerCommandLine(std::wstring(250, L'a'), channel), L"") << "beyond 260 characters";
  EXPECT_EQ(WorkerCommandLine(L"", channel), L"");
}

TEST_F(RunnerTest, DefaultWorkerLiesBesideTheModule) {
  EXPECT_EQ(WorkerProgramPath(), Utf8ToWide(BVN_BIN_DIR "/bvn_boost.exe"));
}

TEST_F(RunnerTest, NothingRunsOnAFailedChannel) {
  UseWorker(kRecordArgs);
  WorkerChannel channel(TestPid(3), 0, 0, 1, true);
  // These constructor arguments leave the channel not ok, and RunWorker then starts nothing:
  // args.txt stays empty.
  ASSERT_FALSE(channel.ok);
  EXPECT_FALSE(RunWorker(&channel, true));
  EXPECT_EQ(Read("args.txt"), "");
  EXPECT_FALSE(RunWorker(nullptr, false));
}

TEST_F(RunnerTest, MissingWorkerFails) {
  SetWorkerProgramPath(dir_ + "/nothing_here.exe");
  WorkerChannel channel(TestPid(4), 0, 1, 1, true);
  EXPECT_FALSE(RunWorker(&channel, true));
}

// In the script, `1<>` opens the section for reading and writing without truncating it, so only
// its first eight bytes are overwritten. The 0.3 s sleep gives the runner time to see the new
// value.
TEST_F(RunnerTest, ProgressFollowsTheWorker) {
  // Write 0.5 as a little-endian double into the progress section, then linger.
  UseWorker("printf '\\000\\000\\000\\000\\000\\000\\340\\077' 1<> /dev/shm/bvn.$1.ips_progress\nsleep 0.3");
  // Clears the recorded prompts so that Prompts() holds only this run's messages.
  GetHostInterface()->ClearRecord();
  WorkerChannel channel(TestPid(5), 1, 1, 1, true);
  ASSERT_TRUE(channel.ok);
  EXPECT_TRUE(RunWorker(&channel, true));
  const auto& shown = GetHostInterface()->Prompts();
  ASSERT_GE(shown.size(), 3u);
  EXPECT_EQ(shown.front(), L"Ready...");
  EXPECT_EQ(shown.back(), L"Operation finished!");
  // The prompt just before the final message must be the last progress the runner showed.
  EXPECT_NE(shown[shown.size() - 2].find(L"[ 50.0% ]"), std::wstring::npos) << "last progress shown";
}

TEST_F(RunnerTest, EscStopsTheWorkerOnlyWhileTheHostIsInFront) {
  // The stand-in writes a partial output, then would finish much later.
  UseWorker("sleep 0.3\necho partial > \"$(dirname \"$0\")/wrote.txt\"\nsleep 30");
  // The key state is set before the run because the runner checks it while it waits for the
  // worker.
  HostSetKeyDown(VK_ESCAPE, true);
  HostSetForegroundIsMain(true);
  WorkerChannel channel(TestPid(6), 0, 1, 1, true);
  auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(RunWorker(&channel, true)) << "a cancelled run delivers nothing";
  // The script would sleep 30 s, so finishing within 5 s shows that the worker was stopped. The
  // empty wrote.txt shows it was stopped before its first 0.3 s sleep ended.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  EXPECT_EQ(Read("wrote.txt"), "");

  // Esc pressed in another application leaves the worker alone.
  UseWorker("sleep 0.3\nexit 0");
  // Esc is still held here, so this case differs from the first only in which window is in front.
  HostSetForegroundIsMain(false);
  WorkerChannel other(TestPid(7), 0, 1, 1, true);
  EXPECT_TRUE(RunWorker(&other, false));
}

}  // namespace
