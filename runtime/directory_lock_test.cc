#include "runtime/directory_lock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "tests/testing.h"

namespace ladder {
namespace {

TEST(DirectoryLock, TheWaitComesFromTheEnvironmentOrIsTenSeconds) {
  const struct {
    const char* setting;
    int milliseconds;
  } cases[] = {
      {nullptr, 10000}, {"", 10000},     {"0", 0},          {"250", 250},       {"3600000", 3600000},
      {"3600001", 10000}, {"-5", 10000}, {"1.5", 10000},    {"10s", 10000},     {"99999999999999999999", 10000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DirectoryLockWaitMilliseconds(c.setting), c.milliseconds) << (c.setting ? c.setting : "(unset)");
  }
}

// The lock is per directory, and a holder elsewhere (another thread here,
// as another run would be) finds it busy until it is let go.
TEST(DirectoryLock, HoldsOneDirectoryAgainstOthersAndNotTheNextOne) {
  testing::TempDir dir;
  std::filesystem::create_directory("other");
  using Outcome = DirectoryLock::Outcome;
  auto elsewhere = [](const std::string& directory) {
    Outcome outcome{};
    std::thread([&] { outcome = DirectoryLock(directory, 20).outcome(); }).join();
    return outcome;
  };
  {
    const DirectoryLock first(".", 0);
    ASSERT_EQ(first.outcome(), Outcome::kHeld);
    EXPECT_EQ(elsewhere("."), Outcome::kBusy);
    EXPECT_EQ(elsewhere(dir.Path()), Outcome::kBusy);  // the same directory, spelled another way
    EXPECT_EQ(elsewhere("other"), Outcome::kHeld);
  }
  EXPECT_EQ(elsewhere("."), Outcome::kHeld);
}

}  // namespace
}  // namespace ladder
