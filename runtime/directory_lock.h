// One run at a time in a directory: the netlist and a value-file set are
// written under an advisory lock on the directory itself, so that runs side
// by side never interleave their files.
#pragma once

#include <string>

#include "runtime/platform.h"

namespace ladder {

class DirectoryLock {
 public:
  enum class Outcome { kHeld, kBusy, kUnsupported };

  // Waits up to `waitMilliseconds` for the lock on `directory`. kUnsupported
  // (a file system without locks, a directory that cannot be opened) holds
  // nothing and lets the run go on as the original's did.
  DirectoryLock(const std::string& directory, int waitMilliseconds);
  ~DirectoryLock();
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

  Outcome outcome() const { return outcome_; }

 private:
  platform::FileHandle handle_ = platform::kNoFile;
  Outcome outcome_ = Outcome::kUnsupported;
};

// How long a run waits for another run in the same directory: 10 s, or
// the whole milliseconds (0 to 3,600,000) that the environment variable
// LADDER_LOCK_WAIT_MS gives, for scripts that would rather fail at once or
// wait longer. Any other text there is passed over.
inline constexpr int kDirectoryLockWaitMilliseconds = 10000;
int DirectoryLockWaitMilliseconds();
// The same from the variable's text (nullptr when it is not set).
int DirectoryLockWaitMilliseconds(const char* setting);

}  // namespace ladder
