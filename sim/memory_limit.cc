#include "sim/memory_limit.h"

#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <limits>
#include <optional>
#include <sstream>

namespace ladder::sim {
namespace {

constexpr double kKiB = 1024;
// What a thread reserves of the address space: its stack and an arena of
// the allocator's (glibc's default for 64-bit programs).
constexpr double kThreadAddressSpace = (8 + 64) * kKiB * kKiB;
// A control group's "no limit" is a number past any memory.
constexpr double kNoLimitAbove = 1e18;

// The first number of the file, or nothing when it cannot be read or says "max".
std::optional<double> NumberIn(const std::string& path) {
  std::ifstream in(path);
  double value = 0;
  if (!(in >> value)) return std::nullopt;
  return value;
}

// A "Name:   1234 kB" line of a /proc file, in bytes.
std::optional<double> KiBLine(const std::string& path, const std::string& name) {
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(name + ":", 0) != 0) continue;
    std::istringstream fields(line.substr(name.size() + 1));
    double kib = 0;
    if (fields >> kib) return kib * kKiB;
  }
  return std::nullopt;
}

// The process's address-space limit, less what it has mapped and what the threads will.
std::optional<double> AddressSpaceLeft(unsigned threads) {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  const double mapped = KiBLine("/proc/self/status", "VmSize").value_or(0);
  return static_cast<double>(limit.rlim_cur) - mapped - threads * kThreadAddressSpace;
}

// The control group's memory limit less its use: version 2's memory.max,
// or version 1's memory controller, at the group's path or (in a
// container, which sees its own group as the root) at the root.
std::optional<double> ControlGroupLeft() {
  std::ifstream in("/proc/self/cgroup");
  std::string unified, memory;
  for (std::string line; std::getline(in, line);) {
    const size_t first = line.find(':'), second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1), path = line.substr(second + 1);
    if (controllers.empty()) unified = path;
    if (controllers == "memory") memory = path;
  }
  const auto left = [](const std::string& limitFile, const std::string& usageFile) -> std::optional<double> {
    const std::optional<double> limit = NumberIn(limitFile);
    if (!limit || *limit > kNoLimitAbove) return std::nullopt;
    return *limit - NumberIn(usageFile).value_or(0);
  };
  for (const std::string& group : {unified, std::string()}) {
    const std::string folder = "/sys/fs/cgroup" + group;
    if (const auto bytes = left(folder + "/memory.max", folder + "/memory.current")) return bytes;
  }
  for (const std::string& group : {memory, std::string()}) {
    const std::string folder = "/sys/fs/cgroup/memory" + group;
    if (const auto bytes = left(folder + "/memory.limit_in_bytes", folder + "/memory.usage_in_bytes")) return bytes;
  }
  return std::nullopt;
}

double MachineAvailable() {
  if (const auto bytes = KiBLine("/proc/meminfo", "MemAvailable")) return *bytes;
  return static_cast<double>(sysconf(_SC_PHYS_PAGES)) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

}  // namespace

MemoryLimit UsableMemory(unsigned threads) {
  MemoryLimit least{MachineAvailable(), "the memory this machine has available"};
  if (const auto bytes = ControlGroupLeft(); bytes && *bytes < least.bytes) {
    least = {*bytes, "what its control group's memory limit leaves"};
  }
  if (const auto bytes = AddressSpaceLeft(threads); bytes && *bytes < least.bytes) {
    least = {*bytes, "what its address-space limit (ulimit -v) leaves"};
  }
  if (least.bytes < 0) least.bytes = 0;
  return least;
}

}  // namespace ladder::sim
