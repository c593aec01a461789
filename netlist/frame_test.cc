/*
 * Pins the netlist text byte by byte for a ladder of three sections and for an empty one. Both
 * tests go the way of a real run, but without value files: lists made in memory, a plan from
 * MakePlan, then WriteNetlist into the current directory and a read back of the result. The lines
 * of the expected text end in CR LF.
 */
#include "netlist/frame.h"

#include <gtest/gtest.h>

#include "tests/testing.h"

namespace ladder {
namespace {

using testing::ReadFile;
using testing::TempDir;

// The new netlist is opened once, kept open across the blocks (it is
// private until it takes its place), and put in place once whole.
TEST(WriteNetlist, OpensTheFileOnceAndLeavesNoTemporary) {
  TempDir dir;
  ValueLists lists;
  lists.coils = ValueList::Of({RealFromInt(1), RealFromInt(2), RealFromInt(3)});
  lists.capacitors = ValueList::Of({RealFromInt(4), RealFromInt(5)});
  lists.options = ValueList::Of({RealFromInt(1), RealFromInt(1), RealFromInt(1)});
  lists.resistors = ValueList::Of({RealFromInt(50), RealFromInt(75)});
  // The plan's writer points into lists, so lists has to stay alive and unchanged until
  // WriteNetlist returns.
  const Plan plan = MakePlan(lists);
  BufferedTextFile netlist;
  WriteNetlist(plan, netlist);
  // The third coil opens a section with no capacitor left for it, so three coils and two
  // capacitors make three sections.
  EXPECT_EQ(plan.ladder.SectionCount(), 3u);
  EXPECT_EQ(netlist.opens, 1);
  EXPECT_EQ(testing::HiddenEntries(), std::vector<std::string>{});
  EXPECT_EQ(ReadFile("vysledek.cir"),
            "Dolni propust\r\n"
            "Vcc 1 0 AC 2 sin(0.01 0.002 1.5MEG)\r\n"
            "R0 1 2 5.0000000000E+01\r\n"
            "L1 2 3  1.0000000000E+00\r\n"
            "C1 3 0  4.0000000000E+00\r\n"
            "L2 3 4  2.0000000000E+00\r\n"
            "C2 4 0  5.0000000000E+00\r\n"
            "L3 4 5  3.0000000000E+00\r\n"
            "R2 5 0  7.5000000000E+01\r\n"
            ".op\r\n"
            ".ac dec 400 5 100meg\r\n"
            ".plot ac -20*log10(V(1)/V(5))\r\n"
            ".probe\r\n"
            ".end\r\n");
}

TEST(WriteNetlist, AnEmptyLadderIsWrittenWhole) {
  TempDir dir;
  ValueLists lists;
  lists.options = ValueList::Of({RealFromInt(2), RealFromInt(1), RealFromInt(1)});
  // A negative value puts its minus in the column that a positive one leaves blank, so the node
  // and the number run together as 2-5.0.
  lists.resistors = ValueList::Of({RealFromInt(-50), RealFromInt(75)});
  const Plan plan = MakePlan(lists);
  BufferedTextFile netlist;
  WriteNetlist(plan, netlist);
  EXPECT_EQ(netlist.opens, 1);
  EXPECT_EQ(ReadFile("vysledek.cir"),
            "Dolni propust\r\n"
            "Vcc 1 0 AC 2 sin(0.01 0.002 1.5MEG)\r\n"
            "R0 1 2-5.0000000000E+01\r\n"
            "R2 2 0  7.5000000000E+01\r\n"
            ".op\r\n"
            ".ac dec 400 5 100meg\r\n"
            ".plot ac -20*log10(V(1)/V(2))\r\n"
            ".probe\r\n"
            ".end\r\n");
}

}  // namespace
}  // namespace ladder
