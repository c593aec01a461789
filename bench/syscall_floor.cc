// The floor under a ladder run: a minimal program that makes the system
// calls `ladder` makes and writes the bytes it writes, and does nothing else.
// scripts/bench times the two side by side.
//
// Usage: syscall_floor NETLIST_BYTES CYCLES VALUE_FILE...
// Each value file is opened, sized, read in 64 KiB blocks and closed. CYCLES
// holds one line per open of the netlist: "create" or "append", then the
// sizes of its writes; the bytes come from NETLIST_BYTES in order.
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
constexpr size_t kTail = 128;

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
    std::fprintf(stderr, "usage: syscall_floor NETLIST_BYTES CYCLES VALUE_FILE...\n");
    return 2;
  }
  const std::string netlist = Slurp(argv[1]);
  std::vector<std::pair<bool, std::vector<size_t>>> cycles;
  std::istringstream lines(Slurp(argv[2]));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    std::vector<size_t> sizes;
    for (size_t size; words >> size;) sizes.push_back(size);
    cycles.emplace_back(kind == "create", sizes);
  }
  for (int i = 3; i < argc; ++i) ReadValueFile(argv[i]);

  const char* name = "vysledek.cir";
  size_t at = 0;
  char tail[kTail];
  for (const auto& [create, sizes] : cycles) {
    int fd;
    struct stat info;
    if (create) {
      lstat(name, &info);
      stat(name, &info);
      fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
    } else {
      fd = open(name, O_RDWR | O_APPEND | O_NONBLOCK | O_CLOEXEC);
      fstat(fd, &info);
      const off_t size = info.st_size;
      if (size > 0) pread(fd, tail, kTail, size > static_cast<off_t>(kTail) ? size - static_cast<off_t>(kTail) : 0);
    }
    for (size_t size : sizes) {
      if (write(fd, netlist.data() + at, size) != static_cast<ssize_t>(size)) return 1;
      at += size;
    }
    close(fd);
  }
  return at == netlist.size() ? 0 : 1;
}
