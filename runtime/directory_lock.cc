#include "runtime/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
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

}  // namespace ladder
