// --kicad, end to end: ladder-design's schematic against the netlist that
// ladder then writes from the same value files, ladder-sim's against the
// netlist it read, each read by the tests' own reader (tests/
// kicad_reading.h), element by element and node by node; and the file
// kept as one set with the others, never put over an existing one unasked.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "tests/kicad_reading.h"
#include "tests/testing.h"

namespace ladder::testing {
namespace {

constexpr char kSchematic[] = "ladder.kicad_sch";

// The output node of a netlist: the one its .plot line names.
std::string OutputNode(const std::string& netlist) {
  const size_t at = netlist.find("/V(", netlist.find(".plot"));
  return netlist.substr(at + 3, netlist.find(')', at) - at - 3);
}

void ExpectSameCircuit(const std::string& schematic, const std::string& netlist) {
  const DrawnCircuit drawn = ReadSchematic(schematic);
  EXPECT_EQ(drawn.version, "20211123");
  EXPECT_EQ(ConnectivityDifference(drawn, ElementLines(netlist), OutputNode(netlist)), "");
  EXPECT_EQ(drawn.missingJunctions, 0);
  EXPECT_EQ(drawn.strayJunctions, 0);
  EXPECT_EQ(TextCollision(schematic), "");
}

TEST(KicadE2e, DesignDrawsTheNetlistLadderWrites) {
  struct Case {
    std::string request, title, directive;
  };
  const Case cases[] = {
      {"lowpass chebyshev --order 5 --ripple 0.5 --fc 10meg", "low-pass chebyshev, order 5, ripple 0.5 dB",
       ".ac dec 200 1meg 100meg"},
      // Series resonators in the line, parallel ones to ground, and the
      // other way about.
      {"bandpass butterworth --order 3 --f1 5meg --f2 7meg --first series", "", ".ac dec 200 500k 70meg"},
      {"bandpass butterworth --order 4 --f1 5meg --f2 7meg", "", ".ac dec 200 500k 70meg"},
      {"bandstop chebyshev --order 3 --ripple 0.1 --f1 900k --f2 1.1meg", "", ".ac dec 200 90k 11meg"},
      // Traps: an LC pair in parallel in the line, a series pair to ground.
      {"lowpass cauer --order 5 --ripple 0.5 --stopband 50 --fc 1meg", "", ".ac dec 200 100k 10meg"},
      {"bandpass cauer --ripple 0.5 --stopband 40 --f1 5meg --f2 7meg --fs1 4.5meg --fs2 7.8meg", "",
       ".ac dec 200 500k 70meg"},
      // Standard parts: the values the value files hold, not the design's.
      {"lowpass butterworth --order 3 --fc 1meg --series E12", "", ".ac dec 200 100k 10meg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    TempDir dir;
    const RunResult design = Shell(Built("ladder-design") + " " + c.request + " --kicad " + kSchematic);
    ASSERT_EQ(design.status, 0) << design.err;
    ASSERT_EQ(Shell(Built("ladder")).status, 0);
    const std::string schematic = ReadFile(kSchematic);
    ExpectSameCircuit(schematic, ReadFile("vysledek.cir"));
    const DrawnCircuit drawn = ReadSchematic(schematic);
    EXPECT_EQ(drawn.texts, std::vector<std::string>{c.directive});
    if (!c.title.empty()) {
      EXPECT_EQ(drawn.title, c.title);
    }
    EXPECT_EQ(HiddenEntries(), std::vector<std::string>{});
  }
}

// A schematic may hold edits made in KiCad: both programs refuse to put a
// new one over it before their work, and --force replaces it.
TEST(KicadE2e, KeepsAnExistingSchematicUnlessForced) {
  struct Case {
    std::string program, arguments;
    bool needsNetlist;
  };
  const Case cases[] = {
      {"ladder-design", "lowpass butterworth --order 3 --fc 1meg --kicad ", false},
      {"ladder-sim", "--kicad ", true},
  };
  for (const Case& c : cases) {
    if (!IsBuilt(c.program)) continue;
    SCOPED_TRACE(c.program);
    TempDir dir;
    const std::string netlist = ReadFile(Source("examples/lowpass-butterworth5-shunt/vysledek.cir"));
    if (c.needsNetlist) WriteFile("vysledek.cir", netlist);
    WriteFile(kSchematic, "mine\n");
    const std::string command = Built(c.program) + " " + c.arguments + kSchematic;
    const RunResult refused = Shell(command);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, c.program + ": " + kSchematic + " exists; --force replaces it\n");
    EXPECT_EQ(ReadFile(kSchematic), "mine\n");
    EXPECT_FALSE(FileExists("civk.dat"));  // the set is written whole or not at all
    const RunResult forced = Shell(command + " --force");
    ASSERT_EQ(forced.status, 0) << forced.err;
    if (!c.needsNetlist) {
      ASSERT_EQ(Shell(Built("ladder")).status, 0);
    }
    ExpectSameCircuit(ReadFile(kSchematic), c.needsNetlist ? netlist : ReadFile("vysledek.cir"));
  }
}

TEST(KicadE2e, UsageErrorsComeBeforeTheWork) {
  struct Case {
    std::string program, arguments, message;
  };
  const Case cases[] = {
      {"ladder-design", "lowpass butterworth --order 3 --fc 1meg --kicad ladder.sch",
       "ladder-design: ladder.sch: a KiCad schematic's name must end in .kicad_sch"},
      {"ladder-design", "lowpass butterworth --order 3 --fc 1meg --kicad s.kicad_sch --schematic s.kicad_sch",
       "ladder-design: s.kicad_sch is named for both --schematic and --kicad"},
      {"ladder-sim", "--kicad ladder.sch", "ladder-sim: ladder.sch: a KiCad schematic's name must end in .kicad_sch"},
      {"ladder-sim", "--kicad s.kicad_sch --csv s.kicad_sch", "ladder-sim: s.kicad_sch is named for two outputs"},
  };
  for (const Case& c : cases) {
    if (!IsBuilt(c.program)) continue;
    SCOPED_TRACE(c.arguments);
    TempDir dir;
    const RunResult run = Shell(Built(c.program) + " " + c.arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, c.message + "\n");
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(FileExists("civk.dat"));
  }
}

TEST(KicadE2e, SimDrawsTheNetlistItReads) {
  if (!IsBuilt("ladder-sim")) GTEST_SKIP() << "ladder-sim is not built";
  REQUIRE_NGSPICE();
  struct Case {
    std::string example, sweep, directive;
  };
  const Case cases[] = {
      {"lowpass-chebyshev5-series", "--from 1meg --to 100meg", ".ac dec 200 1meg 100meg"},
      {"bandpass-butterworth3-shunt", "--from 100k --to 20meg", ".ac dec 200 100k 20meg"},
      {"bandstop-cauer3-shunt", "", ""},
      {"highpass-cauer3-shunt", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.example);
    TempDir dir;
    const std::string netlist = ReadFile(Source("examples/" + c.example + "/vysledek.cir"));
    WriteFile("vysledek.cir", netlist);
    const RunResult run = Shell(Built("ladder-sim") + " --kicad " + kSchematic + " " + c.sweep);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, std::string("kicad schematic: ") + kSchematic + "\n");
    const std::string schematic = ReadFile(kSchematic);
    ExpectSameCircuit(schematic, netlist);
    const DrawnCircuit drawn = ReadSchematic(schematic);
    EXPECT_EQ(drawn.title, "Dolni propust");
    ASSERT_EQ(drawn.texts.size(), 1u);
    if (!c.directive.empty()) {
      EXPECT_EQ(drawn.texts[0], c.directive);
    }
    EXPECT_TRUE(drawn.texts[0].starts_with(".ac dec 200 ")) << drawn.texts[0];
    EXPECT_EQ(HiddenEntries(), std::vector<std::string>{});
  }
}

TEST(KicadE2e, SimWritesTheSchematicWithItsOtherOutputs) {
  if (!IsBuilt("ladder-sim")) GTEST_SKIP() << "ladder-sim is not built";
  REQUIRE_NGSPICE();
  TempDir dir;
  const std::string netlist = ReadFile(Source("examples/lowpass-butterworth5-shunt/vysledek.cir"));
  WriteFile("vysledek.cir", netlist);
  const RunResult run = Shell(Built("ladder-sim") + " --csv s.csv --kicad " + kSchematic);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Line(run.out, "kicad schematic: "), std::string("kicad schematic: ") + kSchematic);
  EXPECT_TRUE(FileExists("s.csv"));
  ExpectSameCircuit(ReadFile(kSchematic), netlist);
  // A title that is no plain text stays inside its string.
  WriteFile("vysledek.cir", "odd \"title\\\x01\xff" + netlist.substr(netlist.find('\n')));
  ASSERT_EQ(Shell(Built("ladder-sim") + " --kicad " + kSchematic + " --force").status, 0);
  EXPECT_EQ(ReadSchematic(ReadFile(kSchematic)).title, "odd \"title\\??");
}

// An I/O error at every call of a run that opens, writes, flushes, closes or
// renames: the value files, the record and the schematic all old or all new,
// and no temporary left.
TEST(KicadE2e, AFaultAtEverySystemCallLeavesTheOldOrTheNewSet) {
  LADDER_POSIX_ONLY_FAULT();
  if (const std::string why = WhyNoSystemCallInjection(); !why.empty()) GTEST_SKIP() << why;
  TempDir dir;
  const std::string design = Built("ladder-design") + " lowpass butterworth --order 3 --fc 1meg --force --kicad " +
                             kSchematic;
  const std::string newDesign = Built("ladder-design") + " bandpass cauer --ripple 0.5 --stopband 40 --f1 5meg "
                                "--f2 7meg --fs1 4.5meg --fs2 7.8meg --force --kicad " + kSchematic;
  ASSERT_EQ(Shell(newDesign + " >/dev/null").status, 0);
  const auto newSet = Snapshot();
  int ended = 0;
  for (const std::string call : {"openat", "write", "fsync", "close", "rename"}) {
    // The loader's own calls come before the program's.
    const int loaders = SystemCallsOf(Built("ladder-design") + " --version", call) - (call == "write" ? 1 : 0);
    const int calls = SystemCallsOf(newDesign, call);
    ASSERT_GT(calls, loaders) << call;
    for (int when = std::max(loaders, 0) + 1; when <= calls; ++when) {
      SCOPED_TRACE(call + " at call " + std::to_string(when) + " of " + std::to_string(calls));
      EmptyHere();
      ASSERT_EQ(Shell(design + " >/dev/null").status, 0);
      const auto oldSet = Snapshot();
      const RunResult run = Shell("strace -f -o /dev/null -e inject=" + call + ":error=EIO:when=" +
                                  std::to_string(when) + " " + newDesign + " >/dev/null");
      const auto after = Snapshot();
      EXPECT_TRUE(after == oldSet || after == newSet) << "a mixed set, or a temporary left";
      if (run.status == 0) {
        EXPECT_EQ(after, newSet);
        continue;
      }
      ++ended;
      EXPECT_EQ(run.status, 1) << run.err;
      EXPECT_TRUE(run.err.starts_with("ladder-design: ")) << run.err;
      if (run.err.find("standard output") == std::string::npos) {
        EXPECT_EQ(after, oldSet) << run.err;
      }
    }
  }
  EXPECT_GT(ended, 0);
}

}  // namespace
}  // namespace ladder::testing
