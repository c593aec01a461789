// Replays the fuzzers' seed corpus and every reproducer of a past crash
// through the same oracle, in every ordinary test run.
#include <gtest/gtest.h>

#include "fuzz/oracle.h"
#include "fuzz/replay.h"

namespace ladder::fuzz {
namespace {

TEST(FuzzCorpus, ValueFilesMeetTheOracle) { EXPECT_GT(ReplayCorpus("read_value_file", CheckValueFile), 10); }
TEST(FuzzCorpus, WholeRunsMeetTheOracle) { EXPECT_GE(ReplayCorpus("whole_run", CheckWholeRun), 10); }

// A repeated record describes a list long enough for the node numbers to
// pass what a netlist line can show: the whole-run target reaches stop 215.
TEST(FuzzCorpus, ARepeatedRecordReachesTheLongestLadders) {
  const std::string options = "\n 1.0000000E+000\n 1.0000000E+000\n 1.0000000E+000\n";
  const std::string resistors = "\n 5.0000000E+001\n 7.5000000E+001\n";
  const auto run = [&](uint16_t coils) {
    const std::string input = CarveInput({CarvedFile(RepeatedRecord('\n', " 1.0000000E-006\n", coils), true),
                                          CarvedFile("\n"), CarvedFile(options), CarvedFile(resistors)});
    return CheckWholeRun(reinterpret_cast<const uint8_t*>(input.data()), input.size());
  };
  EXPECT_EQ(run(32765), 0);
  EXPECT_EQ(run(32766), 215);
}

}  // namespace
}  // namespace ladder::fuzz
