// The platform stand-ins the worker link relies on: named sections and processes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "win/filemap.h"
#include "win/process.h"

namespace {

std::wstring UniqueName(const char* base) {
  // The process id in the name keeps concurrent test runs from sharing a section.
  std::string n = "bvntest." + std::to_string(getpid()) + "." + base;
  return std::wstring(n.begin(), n.end());
}

std::string ShmPath(const std::wstring& name) {
  // The tests expect each named section to appear as a file of that name under /dev/shm.
  return "/dev/shm/" + std::string(name.begin(), name.end());
}

bool ShmExists(const std::wstring& name) {
  struct stat info {};
  return stat(ShmPath(name).c_str(), &info) == 0;
}

TEST(FileMapping, CreatedSectionIsPrivateZeroedAndSharedBetweenViews) {
  std::wstring name = UniqueName("shared");
  // INVALID_HANDLE_VALUE requests a section backed by memory rather than by a file, here 4096
  // bytes.
  HANDLE created = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name.c_str());
  ASSERT_NE(created, nullptr);
  struct stat info {};
  ASSERT_EQ(stat(ShmPath(name).c_str(), &info), 0);
  // Only the owner may read or write the backing file.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  auto* first = static_cast<unsigned char*>(MapViewOfFile(created, FILE_MAP_ALL_ACCESS, 0, 0, 4096));
  ASSERT_NE(first, nullptr);
  // New sections start zeroed; both the first and the last byte are checked.
  EXPECT_EQ(first[0], 0);
  EXPECT_EQ(first[4095], 0);

  HANDLE opened = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, name.c_str());
  ASSERT_NE(opened, nullptr);
  auto* second = static_cast<unsigned char*>(MapViewOfFile(opened, FILE_MAP_ALL_ACCESS, 0, 0, 4096));
  ASSERT_NE(second, nullptr);
  // A write through one view is visible through the other, so the views share memory.
  first[100] = 42;
  EXPECT_EQ(second[100], 42);

  // The opener's handle does not own the name; the creator's does.
  EXPECT_TRUE(UnmapViewOfFile(second));
  EXPECT_TRUE(CloseHandle(opened));
  EXPECT_TRUE(ShmExists(name));
  EXPECT_TRUE(UnmapViewOfFile(first));
  EXPECT_TRUE(CloseHandle(created));
  // Closing the creator's handle removes the name, so a later open fails with
  // ERROR_FILE_NOT_FOUND.
  EXPECT_FALSE(ShmExists(name));
  EXPECT_EQ(OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, name.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(FileMapping, ATakenNameGivesTheExistingSectionAsOnWindows) {
  std::wstring name = UniqueName("taken");
  HANDLE first = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64, name.c_str());
  ASSERT_NE(first, nullptr);
  auto* firstView = static_cast<char*>(MapViewOfFile(first, FILE_MAP_ALL_ACCESS, 0, 0, 64));
  ASSERT_NE(firstView, nullptr);
  firstView[0] = 'x';
  // Creating with a taken name succeeds but returns the existing section and sets
  // ERROR_ALREADY_EXISTS, as on Windows.
  HANDLE second = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64, name.c_str());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  auto* secondView = static_cast<char*>(MapViewOfFile(second, FILE_MAP_ALL_ACCESS, 0, 0, 64));
  ASSERT_NE(secondView, nullptr);
  EXPECT_EQ(secondView[0], 'x') << "the same bytes";
  UnmapViewOfFile(secondView);
  CloseHandle(second);
  EXPECT_TRUE(ShmExists(name)) << "closing the second handle leaves the creator's section";
  // A successful create with a new name sets ERROR_SUCCESS, so a caller can tell the two outcomes
  // apart by GetLastError alone.
  HANDLE fresh = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64, UniqueName("fresh").c_str());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  CloseHandle(fresh);
  UnmapViewOfFile(firstView);
  CloseHandle(first);
}

TEST(FileMapping, RefusesWhatWouldFaultOrEscape) {
  std::wstring name = UniqueName("small");
  HANDLE h = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 100, name.c_str());
  ASSERT_NE(h, nullptr);
  // A 101-byte view of a 100-byte section is refused.
  EXPECT_EQ(MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, 101), nullptr) << "a view past the section's end";
  // A size of 0 maps the whole section.
  void* whole = MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, 0);
  EXPECT_NE(whole, nullptr);
  UnmapViewOfFile(whole);
  CloseHandle(h);

  struct Case {
    const wchar_t* name;
    DWORD size;
  } cases[] = {{L"bvntest.a/b", 64}, {L"", 64}, {L"bvntest.\u00e9", 64}, {L"bvntest.zero", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.size);
    EXPECT_EQ(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, c.size, c.name), nullptr);
  }
  // A null file handle, unlike INVALID_HANDLE_VALUE, is refused.
  EXPECT_EQ(CreateFileMappingW(nullptr, nullptr, PAGE_READWRITE, 0, 64, L"bvntest.file"), nullptr);
  // CloseHandle and UnmapViewOfFile answer false for values they never handed out.
  EXPECT_FALSE(CloseHandle(reinterpret_cast<HANDLE>(0x1234)));
  int notAHandle = 0;
  EXPECT_FALSE(UnmapViewOfFile(&notAHandle));
}

// A folder of small shell programs (their names may hold blanks).
class ProcessTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/bvn_platform_XXXXXX";
    // mkdtemp replaces the X's and creates the directory, giving each test its own folder.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  // The folder path is quoted for the shell and removed recursively after each test.
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  std::string Program(const std::string& name, const std::string& body) {
    std::string path = dir_ + "/" + name;
    // Writes a /bin/sh script, and chmod 0700 makes it executable.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    chmod(path.c_str(), 0700);
    return path;
  }
  std::string Read(const std::string& name) {
    std::stringstream text;
    text << std::ifstream(dir_ + "/" + name).rdbuf();
    return text.str();
  }
  // No application name is passed, so CreateProcessW must find the program in the command line's
  // first token; this is what the quoting tests exercise. started reports whether it launched.
  PROCESS_INFORMATION Start(const std::string& commandLine, bool& started) {
    std::wstring wide(commandLine.begin(), commandLine.end());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    started = CreateProcessW(nullptr, wide.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, &info) != FALSE;
    return info;
  }
  DWORD RunToEnd(const std::string& commandLine) {
    bool started = false;
    PROCESS_INFORMATION info = Start(commandLine, started);
    // 0xFFFFFFFF is returned when the process could not start. Otherwise the wait has no time
    // limit and both handles are closed before the exit code is returned.
    if (!started) return 0xFFFFFFFF;
    EXPECT_EQ(WaitForSingleObject(info.hProcess, INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
    return code;
  }

  std::string dir_;
};

TEST_F(ProcessTest, QuotedPathRunsThatProgramWithItsArguments) {
  std::string program = Program("fake worker", "for a in \"$@\"; do echo \"[$a]\"; done > \"$(dirname \"$0\")/args.txt\"\nexit 3");
  // The quoted path contains a blank. Arguments split on blanks, double quotes group "two words",
  // and a backslash-escaped quote arrives as a literal quote in a"b. Exit code 3 is passed back.
  EXPECT_EQ(RunToEnd("\"" + program + "\" 4242 0 \"two words\" a\\\"b"), 3u);
  EXPECT_EQ(Read("args.txt"), "[4242]\n[0]\n[two words]\n[a\"b]\n");
}

TEST_F(ProcessTest, UnquotedPathWithBlanksRunsTheShorterName) {
  // This is why the module quotes its worker's path: "<dir>/fake" would run.
  Program("fake", "echo decoy > \"$(dirname \"$0\")/ran.txt\"");
  std::string real = Program("fake worker", "echo real > \"$(dirname \"$0\")/ran.txt\"");
  EXPECT_EQ(RunToEnd(real + " 1 2"), 0u);
  // Unquoted, the path splits at its blank and the program "fake" runs with "worker" as its first
  // argument.
  EXPECT_EQ(Read("ran.txt"), "decoy\n");
  EXPECT_EQ(RunToEnd("\"" + real + "\" 1 2"), 0u);
  EXPECT_EQ(Read("ran.txt"), "real\n");
}

TEST_F(ProcessTest, ChildInheritsOnlyTheStandardStreams) {
  const int leaked = 57;  // an open descriptor without close-on-exec
  // dup2 copies stdout onto descriptor 57 without close-on-exec. The child's listing of its own
  // descriptors must not include 57.
  ASSERT_EQ(dup2(1, leaked), leaked);
  std::string program = Program("fds", "ls /proc/self/fd > \"$(dirname \"$0\")/fds.txt\"");
  EXPECT_EQ(RunToEnd("\"" + program + "\""), 0u);
  close(leaked);
  std::string fds = Read("fds.txt");
  EXPECT_EQ(fds.find(std::to_string(leaked) + "\n"), std::string::npos) << fds;
}

TEST_F(ProcessTest, ExeNameFallsBackToTheBareProgram) {
  std::string program = Program("tool", "exit 5");
  // tool.exe does not exist, so the bare "tool" runs and its exit code 5 comes back. A missing
  // program with no bare match fails to start.
  EXPECT_EQ(RunToEnd("\"" + program + ".exe\""), 5u);
  bool started = true;
  Start("\"" + dir_ + "/missing.exe\"", started);
  EXPECT_FALSE(started);
}

TEST_F(ProcessTest, RunningProcessIsStillActiveUntilTerminated) {
  // exec makes the shell process itself become sleep, so its handle stays alive until it is
  // terminated.
  std::string program = Program("sleeper", "exec sleep 30");
  bool started = false;
  PROCESS_INFORMATION info = Start("\"" + program + "\"", started);
  ASSERT_TRUE(started);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
  // A 50 ms wait on the running process times out instead of returning.
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 50), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_TRUE(TerminateProcess(info.hProcess, 7));
  // The code passed to TerminateProcess becomes the exit code: 7.
  EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(code, 7u);
  EXPECT_FALSE(TerminateProcess(info.hProcess, 8)) << "an ended process cannot be terminated again";
  EXPECT_TRUE(CloseHandle(info.hProcess));
  EXPECT_TRUE(CloseHandle(info.hThread));
  EXPECT_FALSE(GetExitCodeProcess(info.hProcess, &code)) << "closed handle";
}

TEST_F(ProcessTest, ProgramKilledBySignalReportsFailure) {
  std::string program = Program("crasher", "kill -SEGV $$");
  // A death by signal reports 128 plus the signal number, as shells do; SIGSEGV is 11 on Linux.
  EXPECT_EQ(RunToEnd("\"" + program + "\""), 128u + 11u);
}

TEST(HostInput, KeyStateAndForegroundAreSetByTheHost) {
  EXPECT_EQ(GetAsyncKeyState(VK_ESCAPE), 0);
  HostSetKeyDown(VK_ESCAPE, true);
  // Bit 0x8000 marks the key as held down.
  EXPECT_NE(GetAsyncKeyState(VK_ESCAPE) & 0x8000, 0);
  EXPECT_EQ(GetAsyncKeyState(VK_CONTROL), 0);
  HostSetKeyDown(VK_ESCAPE, false);
  EXPECT_EQ(GetAsyncKeyState(VK_ESCAPE), 0);
  // Key codes outside the valid range, negative or large, read as not pressed.
  EXPECT_EQ(GetAsyncKeyState(-1), 0);
  EXPECT_EQ(GetAsyncKeyState(1000), 0);

  HWND main = GetForegroundWindow();
  EXPECT_NE(main, nullptr);
  // Makes a window other than the main one the foreground; true restores the main window.
  HostSetForegroundIsMain(false);
  EXPECT_NE(GetForegroundWindow(), main);
  HostSetForegroundIsMain(true);
  EXPECT_EQ(GetForegroundWindow(), main);
}

}  // namespace

#include "win/winbase.h"

namespace {

TEST(MemoryStatus, ReportsThisMachineAndChecksTheStructSize) {
  MEMORYSTATUSEX status{};
  // A zero dwLength fails with ERROR_INVALID_PARAMETER, so callers must set it to sizeof the
  // struct first.
  EXPECT_FALSE(GlobalMemoryStatusEx(&status)) << "dwLength unset";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(GlobalMemoryStatusEx(nullptr));
  status.dwLength = sizeof(status);
  ASSERT_TRUE(GlobalMemoryStatusEx(&status));
  EXPECT_GT(status.ullTotalPhys, 0u);
  EXPECT_GT(status.ullAvailPhys, 0u);
  EXPECT_LE(status.ullAvailPhys, status.ullTotalPhys);
  EXPECT_LE(status.dwMemoryLoad, 100u);
  // The page-file total counts physical memory, so it is never below it.
  EXPECT_GE(status.ullTotalPageFile, status.ullTotalPhys);
}

}  // namespace
