#include "runtime/directory_lock.h"

#include <cstdlib>

#include "runtime/platform.h"

namespace ladder {
namespace {

constexpr int kPollMilliseconds = 5;

}  // namespace

DirectoryLock::DirectoryLock(const std::string& directory, int waitMilliseconds) {
  for (int waited = 0;; waited += kPollMilliseconds) {
    const platform::LockOutcome outcome = platform::TryLockDirectory(directory, handle_);
    if (outcome == platform::LockOutcome::kHeld) {
      outcome_ = Outcome::kHeld;
      return;
    }
    if (outcome == platform::LockOutcome::kUnsupported) break;  // no locks here
    if (waited >= waitMilliseconds) {
      outcome_ = Outcome::kBusy;
      break;
    }
    platform::SleepMilliseconds(kPollMilliseconds);
  }
  if (handle_ != platform::kNoFile) platform::CloseLock(handle_);
  handle_ = platform::kNoFile;
}

DirectoryLock::~DirectoryLock() {
  if (handle_ != platform::kNoFile) platform::CloseLock(handle_);
}

int DirectoryLockWaitMilliseconds(const char* setting) {
  constexpr long kLongestWait = 3'600'000;  // an hour
  if (setting == nullptr || *setting == '\0') return kDirectoryLockWaitMilliseconds;
  long milliseconds = 0;
  for (const char* c = setting; *c; ++c) {
    if (*c < '0' || *c > '9') return kDirectoryLockWaitMilliseconds;
    milliseconds = milliseconds * 10 + (*c - '0');
    if (milliseconds > kLongestWait) return kDirectoryLockWaitMilliseconds;
  }
  return static_cast<int>(milliseconds);
}

int DirectoryLockWaitMilliseconds() { return DirectoryLockWaitMilliseconds(std::getenv("LADDER_LOCK_WAIT_MS")); }

}  // namespace ladder
