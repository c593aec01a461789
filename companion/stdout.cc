#include "companion/stdout.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "companion/usage_error.h"

namespace ladder::companion {

int FinishStdout(const char* program, int status) {
  errno = 0;
  std::cout.flush();
  const bool lost = std::fflush(stdout) != 0 || std::ferror(stdout) || std::cout.fail();
  if (!lost) return status;
  const int error = errno;
  std::fprintf(stderr, "%s: cannot write to standard output: %s\n", program,
               error == ENOSPC ? "the medium is full" : error != 0 ? std::strerror(error) : "write error");
  return status == 0 ? kJobFailed : status;
}

}  // namespace ladder::companion
