#include "runtime/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace ladder {
namespace {

constexpr int kPollMilliseconds = 5;

void Sleep(int milliseconds) {
  timespec pause{0, milliseconds * 1000000L};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

}  // namespace

DirectoryLock::DirectoryLock(const std::string& directory, int waitMilliseconds) {
  handle_ = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (handle_ < 0) return;
  for (int waited = 0;; waited += kPollMilliseconds) {
    if (flock(handle_, LOCK_EX | LOCK_NB) == 0) {
      outcome_ = Outcome::kHeld;
      return;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) break;  // no locks here
    if (waited >= waitMilliseconds) {
      outcome_ = Outcome::kBusy;
      break;
    }
    Sleep(kPollMilliseconds);
  }
  close(handle_);
  handle_ = -1;
}

DirectoryLock::~DirectoryLock() {
  if (handle_ >= 0) close(handle_);  // closing the last handle lets the lock go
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
