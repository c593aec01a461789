// The floor under a ladder run: a minimal program that makes the system
// calls `ladder` makes and writes the bytes it writes, and does nothing else.
// scripts/bench times the two side by side.
//
// Usage: syscall_floor NETLIST_BYTES WRITES VALUE_FILE...
// Each value file is opened, sized, read in 64 KiB blocks and closed. The
// netlist is made as ladder makes it: a new file beside the old one, the
// writes whose sizes WRITES lists (the bytes from NETLIST_BYTES in order),
// a flush to the medium, a close and the rename into place.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr size_t kReadAhead = 64 * 1024;

void ReadValueFile(const char* name) {
  static char block[kReadAhead];
  const int fd = open(name, O_RDWR | O_NONBLOCK | O_CLOEXEC);
  struct stat info;
  fstat(fd, &info);
  while (read(fd, block, sizeof block) > 0) {
  }
  close(fd);
}

std::string Slurp(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: syscall_floor NETLIST_BYTES WRITES VALUE_FILE...\n");
    return 2;
  }
  const std::string netlist = Slurp(argv[1]);
  std::vector<size_t> sizes;
  std::istringstream words(Slurp(argv[2]));
  for (size_t size; words >> size;) sizes.push_back(size);
  for (int i = 3; i < argc; ++i) ReadValueFile(argv[i]);

  const char* name = "vysledek.cir";
  const char* temporary = ".vysledek.cir.floor";
  struct stat info;
  stat(name, &info);
  const int fd = open(temporary, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  fchmod(fd, 0644);
  size_t at = 0;
  for (size_t size : sizes) {
    if (write(fd, netlist.data() + at, size) != static_cast<ssize_t>(size)) return 1;
    at += size;
  }
  fsync(fd);
  close(fd);
  rename(temporary, name);
  return at == netlist.size() ? 0 : 1;
}
