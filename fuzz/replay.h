// Replays a fuzz target's seed corpus and every reproducer of a past crash
// (fuzz/corpus/FOLDER and fuzz/regressions/FOLDER) through its oracle.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace ladder::fuzz {

template <typename Check>
int ReplayCorpus(const std::string& folder, Check check) {
  int replayed = 0;
  for (const char* root : {"fuzz/corpus/", "fuzz/regressions/"}) {
    const std::filesystem::path path = std::filesystem::path(LADDER_SOURCE_DIR) / root / folder;
    if (!std::filesystem::exists(path)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(path)) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      const std::string input = bytes.str();
      SCOPED_TRACE(entry.path().string());
      check(reinterpret_cast<const uint8_t*>(input.data()), input.size());
      ++replayed;
    }
  }
  return replayed;
}

}  // namespace ladder::fuzz
