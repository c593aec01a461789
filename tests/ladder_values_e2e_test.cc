#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "tests/testing.h"

namespace ladder::testing {
namespace {

std::string Values() { return Built("ladder-values"); }

TEST(LadderValues, EncodedFilesGiveTheSameNetlistAsHandMadeOnes) {
  TempDir dir;
  ASSERT_EQ(Shell(Values() + " encode -o civk.dat 1u 2.2uH 0.0000047").status, 0);
  ASSERT_EQ(Shell("printf '# caps\\n3.3n\\n\\n470pF  # last\\n' | " + Values() + " encode -o kond.dat").status, 0);
  ASSERT_EQ(Shell(Values() + " encode -o volby.dat 1 1 1").status, 0);
  ASSERT_EQ(Shell(Values() + " encode -o odp.dat 50 75").status, 0);
  EXPECT_EQ(ReadFile("civk.dat"), ValueFile({" 1.0000000E-006", " 2.2000000E-006", " 4.7000000E-006"}));
  EXPECT_EQ(ReadFile("kond.dat"), ValueFile({" 3.3000000E-009", " 4.7000000E-010"}));
  ASSERT_EQ(Shell(Built("ladder")).status, 0);
  const std::string encoded = ReadFile("vysledek.cir");
  WriteValueFiles({" 1.0000000E-006", " 2.2000000E-006", " 4.7000000E-006"}, {" 3.3000000E-009", " 4.7000000E-010"},
                  {" 1.0000000E+000", " 1.0000000E+000", " 1.0000000E+000"}, {" 5.0000000E+001", " 7.5000000E+001"});
  ASSERT_EQ(Shell(Built("ladder")).status, 0);
  EXPECT_EQ(ReadFile("vysledek.cir"), encoded);
}

TEST(LadderValues, EncodeRefusesWhatLadderCannotRead) {
  TempDir dir;
  WriteFile("civk.dat", "old");
  const RunResult run = Shell(Values() + " encode -o civk.dat 1u 1e39");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "ladder-values: \"1e39\": is beyond the 6-byte real's range (about 1.7E+38); ladder would stop "
                     "with run-time error 205\n");
  EXPECT_EQ(ReadFile("civk.dat"), "old");
  const RunResult rounded = Shell(Values() + " encode --exact 3.141592653");
  EXPECT_EQ(rounded.status, 1);
  EXPECT_EQ(Shell(Values() + " encode --frobnicate").status, 2);
  EXPECT_EQ(Shell(Values()).status, 2);
  EXPECT_EQ(Shell(Values() + " encode --help").status, 0);
}

TEST(LadderValues, DecodeShowsWhatLadderReads) {
  TempDir dir;
  WriteFile("civk.dat", ValueFile({" 4.7000000E-009", "-1.5000000E+000"}));
  RunResult run = Shell(Values() + " decode --raw civk.dat");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "1\t 4.7000000000E-09\t\" 4.7000000E-009\\n\"\n2\t-1.5000000000E+00\t\"-1.5000000E+000\\n\"\n");

  WriteFile("ODP.DAT", ValueFile({" 5.0000000E+001"}));
  run = Shell(Values() + " decode --raw odp.dat");
  EXPECT_EQ(run.out, "1\t 5.0000000000E+01\t\" 5.0000000E+001\\n\"\n");

  WriteFile("kond.dat", ValueFile({" 1.0000000E-009", " 1.00x0000E-009"}));
  run = Shell(Values() + " decode kond.dat civk.dat");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "kond.dat:1\t 1.0000000000E-09\ncivk.dat:1\t 4.7000000000E-09\ncivk.dat:2\t-1.5000000000E+00\n");
  EXPECT_EQ(run.err,
            "ladder-values: kond.dat, record 2, position 5: \"x\" stands where a digit must be (run-time error 106); "
            "ladder would stop here\n");
}

TEST(LadderValues, CheckAgreesWithWhatLadderWrites) {
  for (const auto& entry : std::filesystem::directory_iterator(Source("examples"))) {
    const RunResult run = Shell(Values() + " check " + entry.path().string());
    EXPECT_EQ(run.status, 0) << entry.path();
    const std::string netlist = ReadFile((entry.path() / "vysledek.cir").string());
    const size_t r2 = netlist.find("\r\nR2 ") + 5;
    const std::string outputNode = netlist.substr(r2, netlist.find(' ', r2) - r2);
    EXPECT_NE(run.out.find("  output node   " + outputNode + "\n"), std::string::npos) << run.out;
    // As many element lines as check counts, between the source and the load resistor.
    const size_t first = netlist.find("\r\n", netlist.find("R0 1 2")) + 2;
    const size_t elements = std::count(netlist.begin() + first, netlist.begin() + r2 - 3, '\n');
    if (elements > 0) {
      EXPECT_NE(run.out.find("  elements      " + std::to_string(elements) + " elements"), std::string::npos)
          << entry.path() << run.out;
    }
  }
  TempDir dir;
  WriteValueFiles({" 1.0000000E-006"}, {" 1.0000000E-009", " 2.0000000E-009"},
                  {" 1.0000000E+000", " 1.0000000E+000", " 1.0000000E+000"}, {" 5.0000000E+001", " 5.0000000E+001"});
  const RunResult check = Shell(Values() + " check");
  const RunResult ladder = Shell(Built("ladder"));
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(ladder.status, 100);
  EXPECT_EQ(check.out,
            "ladder will stop before it writes anything, with the line\n  Runtime error 100 at 0004:0003.\n"
            "and status 100:\n  civk.dat: the ladder needs a 2nd coil value for L2; the file holds 1 "
            "(run-time error 100)\nAn old vysledek.cir stays as it is.\n");
}

// A folder or file it cannot use is named with the system's own cause: a
// file it may not even read is not called read-only. Run as the user
// nobody when the tests run as root, whom no permission binds.
TEST(LadderValues, WhatItCannotUseIsNamedWithTheSystemsCause) {
  if (WindowsBuild()) GTEST_SKIP() << "POSIX permissions";
  TempDir dir;
  const bool root = geteuid() == 0;
  if (root) chmod(".", 0777);
  const std::string asUser = AsUnprivilegedUser();
  std::filesystem::create_directory("shut");
  chmod("shut", 0);
  for (const char* folder : {"unreadable", "readonly"}) {
    ASSERT_EQ(Shell(Built("ladder-design") + " lowpass butterworth --order 3 --fc 1meg -C " + folder).status, 0);
    for (const char* name : {"civk.dat", "kond.dat", "volby.dat", "odp.dat"}) {
      chmod((std::string(folder) + "/" + name).c_str(), 0666);
    }
  }
  chmod("unreadable/kond.dat", 0);
  chmod("readonly/kond.dat", 0444);
  const std::string stops = "ladder will stop before it writes anything, with the line\n  Runtime error 005 at "
                            "0003:0001.\nand status 5:\n  kond.dat: access denied: ";
  const std::string stays = " (run-time error 5)\nAn old vysledek.cir stays as it is.\n";
  const struct {
    std::string arguments, out, err;
  } cases[] = {
      {"check nowhere", "", "ladder-values: nowhere: cannot enter the directory: No such file or directory\n"},
      {"check shut", "", "ladder-values: shut: cannot enter the directory: Permission denied\n"},
      {"check unreadable", stops + "cannot read it: Permission denied" + stays, ""},
      {"check readonly", stops + "the file is read-only" + stays, ""},
      {"decode unreadable/kond.dat", "",
       "ladder-values: unreadable/kond.dat: access denied: cannot read it: Permission denied (run-time error 5); "
       "ladder would stop here\n"},
  };
  for (const auto& c : cases) {
    const RunResult run = Shell(asUser + Values() + " " + c.arguments);
    EXPECT_EQ(run.status, 1) << c.arguments;
    EXPECT_EQ(run.out, c.out) << c.arguments;
    EXPECT_EQ(run.err, c.err) << c.arguments;
  }
  chmod("shut", 0755);
}

TEST(LadderValues, CheckDescribesTheLadder) {
  const RunResult run = Shell(Values() + " check " + Source("examples/lowpass-chebyshev5-series"));
  EXPECT_EQ(run.out,
            "ladder will write vysledek.cir:\n"
            "  class         low-pass (code 1)\n"
            "  arms          plain\n"
            "  first arm     series\n"
            "  writer        WriteLadder\n"
            "  sections      3\n"
            "  elements      5 elements: 3 of 3 coils, 2 of 2 capacitors; every value is used\n"
            "  output node   5\n"
            "  source R0      5.0000000000E+01 ohm\n"
            "  load R2        5.0000000000E+01 ohm\n");
}

}  // namespace
}  // namespace ladder::testing
