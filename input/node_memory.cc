#include "input/node_memory.h"

#include <cstdint>
#include <new>

#include "input/value_list.h"
#include "runtime/platform.h"

namespace ladder {
namespace {

// Below this much a file's nodes are left to the heap: their 4 KiB pages,
// faulted in one by one at some 2 µs each, cost less than clearing a huge
// page (some 60 µs) until there are about 32 of them.
constexpr size_t kWorthAHugePage = 128 * 1024;
// What the list's container takes beside its nodes: the blocks' ends that
// hold no whole node and its index of blocks, which it outgrows and copies.
constexpr size_t kContainerShareDivisor = 16;
// More regions than a run of four files can want; past them, the heap.
constexpr int kMostRegions = 8;
// Every piece handed out is aligned as operator new aligns.
constexpr size_t kAlignment = alignof(std::max_align_t);

struct Region {
  char* start = nullptr;
  char* next = nullptr;  // the first byte not yet handed out
  char* end = nullptr;
};

bool regionsWanted = false;
Region regions[kMostRegions];
int regionCount = 0;

size_t RoundUp(size_t bytes, size_t unit) { return (bytes + unit - 1) / unit * unit; }

size_t RoomLeft() { return regionCount == 0 ? 0 : static_cast<size_t>(regions[regionCount - 1].end - regions[regionCount - 1].next); }

bool InARegion(const void* memory) {
  const auto* byte = static_cast<const char*>(memory);
  for (int i = 0; i < regionCount; ++i) {
    if (byte >= regions[i].start && byte < regions[i].end) return true;
  }
  return false;
}

}  // namespace

void PlaceLongListsInHugePages() { regionsWanted = true; }

void ExpectNodes(size_t count) {
  if (!regionsWanted || regionCount == kMostRegions) return;
  constexpr size_t kNodeBytes = sizeof(ValueNode);
  // A file too large for the arithmetic below is no run that can succeed:
  // the heap answers it, with 203 as ever.
  if (count > SIZE_MAX / 4 / kNodeBytes) return;
  const size_t need = count * kNodeBytes + count * kNodeBytes / kContainerShareDivisor + kAlignment;
  if (need < kWorthAHugePage || need <= RoomLeft()) return;
  const size_t bytes = RoundUp(need, platform::kHugePageBytes);
  char* start = static_cast<char*>(platform::MapHugePageRegion(bytes));
  if (!start) return;
  regions[regionCount++] = {start, start, start + bytes};
}

void* TakeNodeMemory(size_t bytes) {
  const size_t rounded = RoundUp(bytes, kAlignment);
  if (rounded >= bytes && rounded <= RoomLeft()) {
    Region& region = regions[regionCount - 1];
    void* memory = region.next;
    region.next += rounded;
    return memory;
  }
  return ::operator new(bytes);
}

void GiveBackNodeMemory(void* memory) noexcept {
  if (!InARegion(memory)) ::operator delete(memory);
}

}  // namespace ladder
