// How much more memory this process may take, and what sets that: its
// address-space limit (ulimit -v), its control group's limit, or the
// memory the machine has available. A run that would keep more is refused
// before it starts, rather than ended by the allocator or the kernel.
#pragma once

#include <string>

namespace ladder::sim {

struct MemoryLimit {
  double bytes;
  std::string what;  // "the memory this machine has available", ...
};

// The least of the limits that hold here, less what is already used
// against each (`threads` more threads reserve address space of their own).
MemoryLimit UsableMemory(unsigned threads);

}  // namespace ladder::sim
