#include "fuzz/scratch.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

// Under the address sanitizer (every fuzz build) a fault it catches ends the
// process without atexit handlers; its death callback still runs.
#if defined(__SANITIZE_ADDRESS__)
#define LADDER_HAVE_DEATH_CALLBACK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LADDER_HAVE_DEATH_CALLBACK 1
#endif
#endif
#ifdef LADDER_HAVE_DEATH_CALLBACK
#include <sanitizer/common_interface_defs.h>
#endif

namespace ladder::fuzz {
namespace {

std::string scratch;

void RemoveScratch() {
  if (scratch.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
  scratch.clear();
}

}  // namespace

void Fail(const std::string& why) {
  std::fprintf(stderr, "oracle: %s\n", why.c_str());
  RemoveScratch();
  std::abort();
}

void EnterScratchDirectory() {
  if (!scratch.empty()) return;
  // TMPDIR when it is set (scripts/fuzz gives each run one of its own and
  // removes it, whatever the crash); else a memory-backed directory where
  // there is one, for every input is a file.
  const char* tmpdir = std::getenv("TMPDIR");
  const std::filesystem::path base = tmpdir && *tmpdir                          ? std::filesystem::path(tmpdir)
                                     : std::filesystem::is_directory("/dev/shm") ? "/dev/shm"
                                                                                 : "/tmp";
  std::string pattern = (base / "ladder-fuzz-XXXXXX").string();
  if (!mkdtemp(pattern.data()) || chdir(pattern.c_str()) != 0) {
    std::fprintf(stderr, "oracle: no scratch directory\n");
    std::abort();
  }
  scratch = pattern;
  std::atexit(RemoveScratch);
#ifdef LADDER_HAVE_DEATH_CALLBACK
  __sanitizer_set_death_callback(RemoveScratch);
#endif
}

void WriteScratchFile(const std::string& name, std::string_view bytes) {
  const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || close(fd) != 0) {
    Fail("cannot write " + name);
  }
}

}  // namespace ladder::fuzz
