// The floor of ladder's job itself: what no implementation can skip. It
// reads the four value files, writes the netlist's bytes in 64 KiB writes
// to a new file beside the old one, flushes it to the medium, and renames
// it into place; nothing else. scripts/bench times ladder against it.
//
// Usage: job_floor NETLIST_BYTES VALUE_FILE...
// The netlist's bytes are mapped, not read, so that the floor does no work
// of its own beyond the calls it times.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr size_t kBlock = 64 * 1024;

void ReadWhole(const char* name) {
  static char block[kBlock];
  const int fd = open(name, O_RDONLY | O_CLOEXEC);
  while (read(fd, block, sizeof block) > 0) {
  }
  close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: job_floor NETLIST_BYTES VALUE_FILE...\n");
    return 2;
  }
  const int source = open(argv[1], O_RDONLY | O_CLOEXEC);
  struct stat info;
  if (source < 0 || fstat(source, &info) != 0 || info.st_size == 0) return 1;
  const size_t size = static_cast<size_t>(info.st_size);
  const char* bytes = static_cast<const char*>(mmap(nullptr, size, PROT_READ, MAP_PRIVATE, source, 0));
  close(source);
  if (bytes == MAP_FAILED) return 1;
  for (int i = 2; i < argc; ++i) ReadWhole(argv[i]);

  const char* temporary = ".vysledek.cir.floor";
  const int fd = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return 1;
  for (size_t at = 0; at < size;) {
    const ssize_t written = write(fd, bytes + at, std::min(kBlock, size - at));
    if (written <= 0) return 1;
    at += static_cast<size_t>(written);
  }
  if (fsync(fd) != 0 || close(fd) != 0) return 1;
  return rename(temporary, "vysledek.cir") == 0 ? 0 : 1;
}
