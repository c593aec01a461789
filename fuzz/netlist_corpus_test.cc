// Replays the netlist reader's fuzz corpus and every reproducer of a past
// crash through its oracle, in every ordinary test run.
#include <gtest/gtest.h>

#include "fuzz/netlist_oracle.h"
#include "fuzz/replay.h"

namespace ladder::fuzz {
namespace {

TEST(FuzzCorpus, NetlistsGiveDecksOfTheSimulatorsOwnForms) { EXPECT_GE(ReplayCorpus("netlist", CheckNetlistDeck), 10); }

}  // namespace
}  // namespace ladder::fuzz
