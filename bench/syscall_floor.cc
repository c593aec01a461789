// The floor under a ladder run: a minimal program that makes the system
// calls `ladder` makes and writes the bytes it writes, and does nothing else.
// scripts/bench times the two side by side.
//
// Usage: syscall_floor NETLIST_BYTES WRITES VALUE_FILE...
// Each value file is opened, sized, read in 64 KiB blocks and closed. The
// netlist is made as ladder makes it: a new file beside the old one, the
// writes whose sizes WRITES lists (native 32-bit sizes; the bytes from
// NETLIST_BYTES in order, each full 64 KiB block sent on to the medium),
// a flush to the medium, a close and the rename into place. Both inputs
// are mapped, not read or parsed, so that the floor does no work of its own
// beyond the calls it times.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string_view>

namespace {

constexpr size_t kReadAhead = 64 * 1024;
constexpr size_t kPrivateBlock = 64 * 1024;  // what ladder hands the system of a private netlist at a time

void ReadValueFile(const char* name) {
  static char block[kReadAhead];
  const int fd = open(name, O_RDWR | O_NONBLOCK | O_CLOEXEC);
  struct stat info;
  fstat(fd, &info);
  while (read(fd, block, sizeof block) > 0) {
  }
  close(fd);
}

// The file's bytes, mapped.
std::string_view Mapped(const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0) return {};
  void* bytes = info.st_size > 0 ? mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0) : nullptr;
  close(fd);
  return bytes == MAP_FAILED || !bytes ? std::string_view() : std::string_view(static_cast<const char*>(bytes), static_cast<size_t>(info.st_size));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: syscall_floor NETLIST_BYTES WRITES VALUE_FILE...\n");
    return 2;
  }
  const std::string_view netlist = Mapped(argv[1]), writes = Mapped(argv[2]);
  const auto* sizes = reinterpret_cast<const std::uint32_t*>(writes.data());
  const size_t count = writes.size() / sizeof(std::uint32_t);
  for (int i = 3; i < argc; ++i) ReadValueFile(argv[i]);

  const char* name = "vysledek.cir";
  const char* temporary = ".vysledek.cir.floor";
  struct stat info;
  stat(name, &info);
  const int fd = open(temporary, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  fchmod(fd, 0644);
  size_t at = 0;
  for (size_t i = 0; i < count; ++i) {
    if (write(fd, netlist.data() + at, sizes[i]) != static_cast<ssize_t>(sizes[i])) return 1;
    at += sizes[i];
#ifdef SYNC_FILE_RANGE_WRITE
    if (sizes[i] == kPrivateBlock) sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);  // as ladder sends on a full block
#endif
  }
  fsync(fd);
  close(fd);
  rename(temporary, name);
  return at == netlist.size() ? 0 : 1;
}
