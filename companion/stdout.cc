#include "companion/stdout.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iostream>

#ifdef _WIN32
#include <io.h>
#endif

#include "companion/usage_error.h"

namespace ladder::companion {

namespace {

#ifdef _WIN32
// More than any run writes to a console, so that no character is cut in two
// by a full buffer; the text goes out when a program flushes or ends.
constexpr std::size_t kConsoleBuffer = std::size_t{1} << 20;

void BufferIfConsole(std::FILE* stream) {
  if (_isatty(_fileno(stream))) std::setvbuf(stream, nullptr, _IOFBF, kConsoleBuffer);
}
#else
void BufferIfConsole(std::FILE*) {}  // a POSIX terminal takes a character in pieces
#endif

}  // namespace

void WholeWritesToConsole() {
  BufferIfConsole(stdout);
  BufferIfConsole(stderr);
}

bool FlushStdoutNow(const char* program) {
  errno = 0;
  std::cout.flush();
  const bool lost = std::fflush(stdout) != 0 || std::ferror(stdout) || std::cout.fail();
  if (!lost) return true;
  const int error = errno;
  std::fprintf(stderr, "%s: cannot write to standard output: %s\n", program,
               error == ENOSPC ? "the medium is full" : error != 0 ? std::strerror(error) : "write error");
  std::clearerr(stdout);
  std::cout.clear();
  return false;
}

int FinishStdout(const char* program, int status) {
  if (FlushStdoutNow(program)) return status;
  return status == 0 ? kJobFailed : status;
}

}  // namespace ladder::companion
