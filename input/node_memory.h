// Where the value lists' nodes live. By default on the C++ heap, a small
// block at a time. The core, which keeps every list until it ends, can
// instead place the nodes of a long file in a region backed by huge pages:
// the lists of a 32,000-element ladder then cost one page fault instead of
// some two hundred, which is a tenth of such a run.
#pragma once

#include <cstddef>

namespace ladder {

// From now on for the rest of the process. The program must release its
// lists only at its end: memory in a region is never given back.
void PlaceLongListsInHugePages();

// The reader's word, from a file's size, that up to `count` nodes are
// coming; it is what decides whether a region is worth mapping.
void ExpectNodes(size_t count);

// As operator new and operator delete, in place of which they stand.
void* TakeNodeMemory(size_t bytes);
void GiveBackNodeMemory(void* memory) noexcept;

template <typename T>
struct NodeAllocator {
  using value_type = T;
  NodeAllocator() = default;
  template <typename U>
  NodeAllocator(const NodeAllocator<U>&) noexcept {}
  T* allocate(size_t count) { return static_cast<T*>(TakeNodeMemory(count * sizeof(T))); }
  void deallocate(T* memory, size_t) noexcept { GiveBackNodeMemory(memory); }
  template <typename U>
  bool operator==(const NodeAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace ladder
