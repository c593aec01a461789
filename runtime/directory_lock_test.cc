#include "runtime/directory_lock.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace ladder
