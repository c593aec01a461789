#include "sim/carried_study.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

namespace ladder::sim {
namespace {

constexpr char kLadder[] =
    "ladder-sim: the worst trial of a tolerance study\n"
    "Vcc 1 0 DC 0 AC 1\nR0 1 2 50\nL1 2 3 1.2e-06\nC1 3 0 4.7e-10\nR2 3 0 50\n"
    ".ac dec 400 1e+06 1e+08\n.print ac vdb(3)\n.end\n";

NetlistInfo WithLines(const std::string& lines) {
  std::string text = kLadder;
  text.insert(text.find('\n') + 1, lines);
  return ParseNetlist(text, "worst.cir");
}

// What is written is read back to the last bit, and ngspice's own lines
// (the analysis, .print of the output's level) are read as the netlist's.
TEST(CarriedStudy, WhatIsWrittenIsReadBackExactly) {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  CarriedStudy written;
  written.mask.bands = {{MaskBand::Kind::kPass, 0, 7.5e6, 0.1 + 0.2},
                        {MaskBand::Kind::kStop, 14e6, kInfinity, 45.25}};
  written.sweeps = {{848464.6541680185, 85091024.95551498, 801, false}, {1e6, 1.0000000000000002e7, 1001, true}};
  written.losses = {60, 400, 7.123456789e6};
  written.quantity = Quantity::kAttenuation;
  written.verdict = {-3.3546647537535677, 1.4e7};
  const NetlistInfo netlist = WithLines(CarriedStudyLines(written));
  EXPECT_EQ(netlist.outputNode, "3");
  const std::optional<CarriedStudy> read = ReadCarriedStudy(netlist);
  ASSERT_TRUE(read);
  ASSERT_EQ(read->mask.bands.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(read->mask.bands[i].kind, written.mask.bands[i].kind);
    EXPECT_EQ(read->mask.bands[i].from, written.mask.bands[i].from);
    EXPECT_EQ(read->mask.bands[i].to, written.mask.bands[i].to);
    EXPECT_EQ(read->mask.bands[i].db, written.mask.bands[i].db);
  }
  ASSERT_EQ(read->sweeps.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(read->sweeps[i].from, written.sweeps[i].from);
    EXPECT_EQ(read->sweeps[i].to, written.sweeps[i].to);
    EXPECT_EQ(read->sweeps[i].points, written.sweeps[i].points);
    EXPECT_EQ(read->sweeps[i].linear, written.sweeps[i].linear);
  }
  EXPECT_EQ(read->losses.coilQ, 60);
  EXPECT_EQ(read->losses.capacitorQ, 400);
  EXPECT_EQ(read->losses.hz, 7.123456789e6);
  EXPECT_EQ(read->quantity, Quantity::kAttenuation);
  EXPECT_EQ(read->verdict.marginDb, written.verdict.marginDb);
  EXPECT_EQ(read->verdict.atHz, written.verdict.atHz);
  EXPECT_EQ(CarriedMarginLine(*read, written.verdict),
            "margin: -3.3547 dB at 14 MHz, as the tolerance study that wrote this netlist found\n");
  EXPECT_EQ(CarriedMarginLine(*read, {-3.25, 1.5e7}),
            "margin: -3.2500 dB at 15 MHz; the tolerance study that wrote this netlist found -3.3547 dB at 14 MHz\n");
  EXPECT_FALSE(ReadCarriedStudy(WithLines("* a comment of the user's\n")));
}

// A line that claims to be the record and is not as written is refused, naming the netlist.
TEST(CarriedStudy, ALineNotAsWrittenIsRefused) {
  for (const char* bad : {"* ladder-sim: pass-band 0 7500000\n", "* ladder-sim: pass-band 7500000 0 1\n",
                          "* ladder-sim: stop-band 1e7 infinity infinity\n", "* ladder-sim: sweep 1e6 1e8 801 cubic\n",
                          "* ladder-sim: sweep 1e6 1e8 80.5 log\n", "* ladder-sim: sweep 0 1e8 801 log\n",
                          "* ladder-sim: losses 60 400\n", "* ladder-sim: losses 60 400 -1\n",
                          "* ladder-sim: margin 1 2 3\n", "* ladder-sim: margin 1dB 2\n",
                          "* ladder-sim: run `rm -rf /`\n", "* ladder-sim: \n", "* ladder-sim: margin nan 1\n",
                          "* ladder-sim: pass-band 0x10 100 1\n", "* ladder-sim: quantity volts\n",
                          "* ladder-sim: quantity s21 s21\n",
                          "* ladder-sim: sweep 1e6 1e8 600000 log\n* ladder-sim: sweep 1e6 1e8 600000 log\n",
                          "* ladder-sim: sweep 1e6 1.0000000000000002e6 1000 linear\n"}) {
    try {
      ReadCarriedStudy(WithLines(bad));
      ADD_FAILURE() << bad;
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()).rfind("worst.cir: \"* ladder-sim: ", 0), 0u) << error.what();
    }
  }
}

}  // namespace
}  // namespace ladder::sim
