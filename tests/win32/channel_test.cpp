// The worker's sections as the platform's named file mappings make them.
#include <gtest/gtest.h>

#include <cstring>

#include "worker/worker_channel.h"
#include "win32_support.h"

namespace {

// Numbers of our own making keep the tests' sections apart from real runs.
DWORD TestPid(int n) { return 600000000u + (GetCurrentProcessId() % 100000u) * 100u + static_cast<DWORD>(n); }

TEST(Channel, ATakenNameIsRefusedAndTheOwnersDataIsKept) {
  DWORD pid = TestPid(1);
  WorkerChannel owner(pid, 0, 1, 1, true);
  ASSERT_TRUE(owner.ok);
  std::memcpy(owner.View(kSlotTerrainInput), "mine", 4);
  {
    WorkerChannel second(pid, 0, 1, 1, true);
    EXPECT_FALSE(second.ok) << "a second run must not share the first one's sections";
    EXPECT_TRUE(second.views.empty());
    EXPECT_FALSE(second.WriteTerrainInput({{1, 2, 3}}, 1));
  }
  EXPECT_EQ(std::memcmp(owner.View(kSlotTerrainInput), "mine", 4), 0);
  // The opening side (the worker) still finds the owner's sections.
  WorkerChannel opener(pid, 0, 1, 1, false);
  ASSERT_TRUE(opener.ok);
  EXPECT_EQ(std::memcmp(opener.View(kSlotTerrainInput), "mine", 4), 0);
}

TEST(Channel, BothSidesSeeOneSection) {
  DWORD pid = TestPid(2);
  WorkerChannel channel(pid, 1, 2, 3, true);
  ASSERT_TRUE(channel.ok);
  EXPECT_EQ(channel.names.at(kSlotMountainInput), WorkerSectionName(pid, "moutain_input"));
  EXPECT_EQ(channel.ViewSize(kSlotMountainOutput), 3u << 20);
  channel.WriteProgress(0.25);
  WorkerChannel opener(pid, 1, 2, 3, false);
  ASSERT_TRUE(opener.ok);
  EXPECT_EQ(opener.ReadProgress(), 0.25);
  EXPECT_FALSE(WorkerChannel(TestPid(3), 1, 2, 3, false).ok) << "no section of that name to open";
}

}  // namespace
