// The exit statuses the companions share, and the error that means the
// command line was wrong.
#pragma once

#include <stdexcept>

namespace ladder::companion {

inline constexpr int kJobFailed = 1;  // the work could not be done (a design, a simulation, a file)
inline constexpr int kBadUsage = 2;   // the command line asked for something that is not a job

// A refused argument: status 2, nothing done.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace ladder::companion
