// Replays the companions' fuzz corpora and every reproducer of a past crash
// through their oracle, in every ordinary test run.
#include <gtest/gtest.h>

#include "fuzz/companion_oracle.h"
#include "fuzz/replay.h"

namespace ladder::fuzz {
namespace {

TEST(FuzzCorpus, NumberTextsMeetTheOracle) { EXPECT_GE(ReplayCorpus("number_reader", CheckNumberText), 10); }
TEST(FuzzCorpus, EncodedValuesReadBackToTheirDigits) { EXPECT_GE(ReplayCorpus("encode", CheckEncodeRoundTrip), 10); }

}  // namespace
}  // namespace ladder::fuzz
