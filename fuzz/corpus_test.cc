// Replays the fuzzers' seed corpus and every reproducer of a past crash
// through the same oracle, in every ordinary test run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "fuzz/oracle.h"

namespace ladder::fuzz {
namespace {

int Replay(const std::string& folder, void (*check)(const uint8_t*, size_t)) {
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

TEST(FuzzCorpus, ValueFilesMeetTheOracle) { EXPECT_GT(Replay("read_value_file", CheckValueFile), 10); }
TEST(FuzzCorpus, WholeRunsMeetTheOracle) { EXPECT_GE(Replay("whole_run", CheckWholeRun), 10); }

}  // namespace
}  // namespace ladder::fuzz
