// A crash planted on purpose (built with LADDER_FUZZ_PLANTED_CRASH only):
// scripts/fuzz --check-planted shows with it that a crash's reproducer is kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ladder::fuzz {

inline void CrashIfPlanted([[maybe_unused]] const uint8_t* data, [[maybe_unused]] size_t size) {
#ifdef LADDER_FUZZ_PLANTED_CRASH
  static constexpr char kTrigger[] = "planted crash";
  if (size >= sizeof kTrigger - 1 && std::memcmp(data, kTrigger, sizeof kTrigger - 1) == 0) __builtin_trap();
#endif
}

}  // namespace ladder::fuzz
