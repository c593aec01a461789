// The built `ladder` run in fresh directories: whole netlists, the stdout
// line, the stderr line and the exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/testing.h"

namespace ladder::testing {
namespace {

// The part every expected netlist starts with, up to node 2, where the first arm or the load is
// joined. The 50 ohms of R0 come from the first record of kResistors, so a test that compares with
// kHead has to write that value as its first resistor. Lines end in CR LF, and the comparisons are
// byte for byte.
const std::string kHead =
    "Dolni propust\r\n"
    "Vcc 1 0 AC 2 sin(0.01 0.002 1.5MEG)\r\n"
    "R0 1 2 5.0000000000E+01\r\n";

// The end of a netlist whose last node is `node`. The node goes in twice, as the load's upper end
// and as the divisor in the plot line, so a ladder that ends on the wrong node fails in both
// places. The 75 ohms come from the second record of kResistors.
std::string Tail(const std::string& node) {
  return "R2 " + node + " 0  7.5000000000E+01\r\n.op\r\n.ac dec 400 5 100meg\r\n.plot ac -20*log10(V(1)/V(" +
         node + "))\r\n.probe\r\n.end\r\n";
}

// Source first, then load. The order matters, because the first becomes R0 in kHead and the second
// R2 in Tail.
const std::vector<std::string> kResistors = {" 5.0000000E+001", " 7.5000000E+001"};
// Class, approximation and first arm, in that order. All three at 1 select the plain ladder that
// begins with a series coil.
const std::vector<std::string> kLowPass = {" 1.0000000E+000", " 1.0000000E+000", " 1.0000000E+000"};

// "n" as a record, e.g. 12 -> " 1.2000000E+001": distinct values for long ladders.
std::string NumberRecord(int n) {
  // Works on the decimal digits, with no floating point, so the record is exact. It holds for n
  // from 0 to eight digits; a ninth digit would be cut off. For example 316399 gives exponent 5
  // and digits 31639900, hence " 3.1639900E+005".
  std::string digits = std::to_string(n);
  // Taken before the padding below, after which the length is 8 for every n.
  const int exponent = static_cast<int>(digits.size()) - 1;
  digits.resize(8, '0');
  return " " + digits.substr(0, 1) + "." + digits.substr(1) + "E+0" + (exponent < 10 ? "0" : "") +
         std::to_string(exponent);
}

// Consecutive values from `first` to `first + count - 1`, so each element's value shows which
// record it came from. A count of 0 gives an empty list, which some cases below rely on.
std::vector<std::string> Numbers(int count, int first) {
  std::vector<std::string> records;
  for (int i = 0; i < count; ++i) records.push_back(NumberRecord(first + i));
  return records;
}

// Returned as shell command text, so that a test can put a prefix before it or wrap it in a longer
// script.
std::string Ladder() { return Built("ladder"); }

// Class code 5 has no writer, and that is no error: the coils and the capacitor are left out, the
// status is 0, and the load sits directly on node 2.
TEST(Ladder, WritesTheFrameAloneWhenNoWriterIsSelected) {
  TempDir dir;
  WriteValueFiles({" 1.0000000E-006", " 2.0000000E-006"}, {" 3.0000000E-009"},
                  {" 5.0000000E+000", " 1.0000000E+000", " 1.0000000E+000"}, kResistors);
  const RunResult run = Shell(Ladder());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ReadFile("vysledek.cir"), kHead + Tail("2"));
}

// A coil moves on to a new node and a capacitor goes from the current node to 0: L1 2-3, C1 3-0,
// L2 3-4, so the load is on node 4. The third resistor record, 99, must not show up anywhere,
// since only source and load are used.
TEST(Ladder, WritesTheWorkedLowPassExample) {
  TempDir dir;
  WriteValueFiles({" 1.0000000E-006", " 2.0000000E-006"}, {" 3.0000000E-009"}, kLowPass,
                  {" 5.0000000E+001", " 7.5000000E+001", " 9.9000000E+001"});
  const RunResult run = Shell(Ladder());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(ReadFile("vysledek.cir"), kHead +
                                          "L1 2 3  1.0000000000E-06\r\n"
                                          "C1 3 0  3.0000000000E-09\r\n"
                                          "L2 3 4  2.0000000000E-06\r\n" +
                                          Tail("4"));
}

TEST(Ladder, ReadsUpperCaseNamesAndReusesTheNetlistsCase) {
  TempDir dir;
  WriteFile("CIVK.DAT", ValueFile({" 1.0000000E-006"}));
  WriteFile("Kond.Dat", ValueFile({}));
  WriteFile("VOLBY.DAT", ValueFile(kLowPass));
  WriteFile("ODP.DAT", ValueFile(kResistors));
  WriteFile("VYSLEDEK.CIR", "old");
  const RunResult run = Shell(Ladder());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile("VYSLEDEK.CIR"), kHead + "L1 2 3  1.0000000000E-06\r\n" + Tail("3"));
  // Where the file system ignores case, both names open the same file, so the lower-case name may
  // exist as long as its contents are equal. Where case counts, a second netlist with other
  // contents fails here.
  EXPECT_FALSE(FileExists("vysledek.cir") && ReadFile("vysledek.cir") != ReadFile("VYSLEDEK.CIR"));
}

// Every stop before the netlist is created leaves an old netlist as it was.
TEST(Ladder, DataErrorsStopWithTheirNumberAndKeepTheOldNetlist) {
  // One way to spoil a directory that would otherwise succeed, with the exact status and output
  // lines it must give. The status is also the number inside both lines.
  struct Case {
    const char* what;
    std::function<void()> spoil;
    int status;
    const char* stdoutLine;
    const char* stderrLine;
  };
  // Positions in a record count from 0: the letter O has five characters before it and is reported
  // at position 5, and the stray newline is taken as position 0 of record 2, so the read fails at
  // position 1. Exponent 39 is just past the largest real, about 1.7E+38. In the short ladder, L1
  // and C1 use up the only coil, and C2 cannot be reached without L2.
  const Case cases[] = {
      {"missing coil file", [] { unlink("civk.dat"); }, 2, "Runtime error 002 at 0003:0001.\r\n",
       "ladder: civk.dat: no such file (run-time error 2)\n"},
      {"empty capacitor file", [] { WriteFile("kond.dat", ""); }, 100, "Runtime error 100 at 0003:0002.\r\n",
       "ladder: kond.dat: the file is empty: not even its lead-in byte is there (run-time error 100)\n"},
      {"stray byte after the last record", [] { WriteFile("kond.dat", ValueFile({" 1.0000000E-009"}) + "\n"); },
       100, "Runtime error 100 at 0003:0003.\r\n",
       "ladder: kond.dat, record 2, position 1: read past the end of the file (run-time error 100)\n"},
      {"exponent 39", [] { WriteFile("civk.dat", ValueFile({" 1.0000000E+039"})); }, 205,
       "Runtime error 205 at 0001:0002.\r\n",
       "ladder: civk.dat, record 1: a result beyond the 6-byte real's range (about 1.7E+38) "
       "(run-time error 205)\n"},
      {"letter in a digit place", [] { WriteFile("odp.dat", ValueFile({" 5.0000000E+001", " 7.50O0000E+001"})); },
       106, "Runtime error 106 at 0003:0005.\r\n",
       "ladder: odp.dat, record 2, position 5: \"O\" stands where a digit must be (run-time error 106)\n"},
      {"one resistor", [] { WriteFile("odp.dat", ValueFile({" 5.0000000E+001"})); }, 100,
       "Runtime error 100 at 0004:0001.\r\n",
       "ladder: odp.dat: the load resistor R2 needs resistor value 2 of 2 (source, load); the file holds 1 "
       "(run-time error 100)\n"},
      {"two option codes", [] { WriteFile("volby.dat", ValueFile({" 1.0000000E+000", " 1.0000000E+000"})); },
       100, "Runtime error 100 at 0004:0002.\r\n",
       "ladder: volby.dat: a ladder needs 3 option codes (class, approximation, first arm); the file holds 2 "
       "(run-time error 100)\n"},
      {"short ladder", [] { WriteFile("kond.dat", ValueFile({" 1.0000000E-009", " 1.0000000E-009"})); }, 100,
       "Runtime error 100 at 0004:0003.\r\n",
       "ladder: civk.dat: the ladder needs a 2nd coil value for L2; the file holds 1 (run-time error 100)\n"},
      {"directory for a value file", [] { unlink("volby.dat"); mkdir("volby.dat", 0755); }, 5,
       "Runtime error 005 at 0003:0001.\r\n",
       "ladder: volby.dat: access denied: it is a directory (run-time error 5)\n"},
      {"read-only value file", [] { chmod("odp.dat", 0444); }, 5, "Runtime error 005 at 0003:0001.\r\n",
       "ladder: odp.dat: access denied: the file is read-only (run-time error 5)\n"},
  };
  for (const Case& c : cases) {
    // A new directory for each case, so that a deleted, read-only or replaced file does not carry
    // over into the next one.
    TempDir dir;
    WriteValueFiles({" 1.0000000E-006"}, {" 1.0000000E-009"}, kLowPass, kResistors);
    const std::string old = "an old netlist\r\n\x1a";
    WriteFile("vysledek.cir", old);
    // Runs after the good files are written, because some of the spoilers delete or change a file
    // that has to exist first.
    c.spoil();
    const RunResult run = Shell(Ladder());
    EXPECT_EQ(run.status, c.status) << c.what;
    EXPECT_EQ(run.out, c.stdoutLine) << c.what;
    EXPECT_EQ(run.err, c.stderrLine) << c.what;
    EXPECT_EQ(ReadFile("vysledek.cir"), old) << c.what;
  }
}

// The counterpart of the test above with no old netlist: a stop while reading must not leave a new
// or empty one either.
TEST(Ladder, AMissingFileLeavesNoNetlistBehind) {
  TempDir dir;
  WriteValueFiles({}, {}, kLowPass, kResistors);
  unlink("odp.dat");
  const RunResult run = Shell(Ladder());
  EXPECT_EQ(run.status, 2);
  EXPECT_FALSE(FileExists("vysledek.cir"));
}

TEST(Ladder, AFullMediumStopsWith101) {
  TempDir dir;
  WriteValueFiles({" 1.0000000E-006"}, {" 1.0000000E-009"}, kLowPass, kResistors);
  if (!testing::TheFullDeviceIsThere()) GTEST_SKIP() << testing::kNoFullDevice;
  // Writes to this device fail as on a full disk, so the link sends the netlist there and the
  // error comes from the writing itself, after all the value files were read.
  ASSERT_EQ(symlink("/dev/full", "vysledek.cir"), 0);
  const RunResult run = Shell(Ladder());
  EXPECT_EQ(run.status, 101);
  EXPECT_EQ(run.out, "Runtime error 101 at 0005:0001.\r\n");
  EXPECT_EQ(run.err, "ladder: vysledek.cir: the medium is full (run-time error 101)\n");
}

// For root the system does not enforce the missing write bit, so a plain attempt to open the file
// would succeed. The refusal with 5 has to come from the program looking at the mode itself.
TEST(Ladder, AReadOnlyNetlistIsNotReplacedEvenByRoot) {
  TempDir dir;
  WriteValueFiles({" 1.0000000E-006"}, {" 1.0000000E-009"}, kLowPass, kResistors);
  WriteFile("vysledek.cir", "keep");
  chmod("vysledek.cir", 0444);
  const RunResult run = Shell(Ladder());
  EXPECT_EQ(run.status, 5);
  EXPECT_EQ(ReadFile("vysledek.cir"), "keep");
}

// Under a file-size limit the netlist is exactly the first 1024 bytes of the
// one an unlimited run writes.
// The new netlist takes the old one's place: a link to it stays a link
// (its target is replaced, a dangling one's target made), and the file's
// permissions stay as they were.
TEST(Ladder, ALinkedNetlistStaysALinkAndKeepsItsPermissions) {
  LADDER_POSIX_ONLY_FAULT();
  TempDir dir;
  WriteValueFiles({}, {}, kLowPass, kResistors);
  mkdir("elsewhere", 0755);
  WriteFile("elsewhere/kept.cir", "old");
  chmod("elsewhere/kept.cir", 0640);
  symlink("elsewhere/kept.cir", "vysledek.cir");
  ASSERT_EQ(Shell(Ladder()).status, 0);
  struct stat info;
  // lstat describes the link itself, which shows that it was not replaced by a plain file; the
  // stat further down follows it to the target, whose mode is what must survive.
  ASSERT_EQ(lstat("vysledek.cir", &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(ReadFile("elsewhere/kept.cir"), kHead + Tail("2"));
  ASSERT_EQ(stat("elsewhere/kept.cir", &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_EQ(std::filesystem::directory_iterator("elsewhere")->path().filename(), "kept.cir");  // no temporary left

  // Second half: the link now points to a name that does not exist yet, and the run has to create
  // that target and keep the link.
  unlink("vysledek.cir");
  symlink("elsewhere/new.cir", "vysledek.cir");
  ASSERT_EQ(Shell(Ladder()).status, 0);
  EXPECT_EQ(ReadFile("elsewhere/new.cir"), kHead + Tail("2"));
  ASSERT_EQ(lstat("vysledek.cir", &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
}

// A folder that takes no new file, with a netlist in it that may be
// written: the netlist is written in place, as before (run as the user
// nobody, for whom the folder's permissions bind).
TEST(Ladder, AFolderThatTakesNoNewFileHasItsNetlistWrittenInPlace) {
  LADDER_POSIX_ONLY_FAULT();
  TempDir dir;
  WriteValueFiles({}, {}, kLowPass, kResistors);
  WriteFile("vysledek.cir", "old");
  // The other user needs the write bit on the value files too, although they are only read,
  // because a read-only value file is refused with error 5.
  for (const char* name : {"civk.dat", "kond.dat", "volby.dat", "odp.dat", "vysledek.cir"}) chmod(name, 0666);
  chmod(".", 0555);
  const std::string asUser = AsUnprivilegedUser();
  const RunResult run = Shell(asUser + Ladder());
  // Put back before the checks, since files cannot be removed from a folder without write
  // permission.
  chmod(".", 0755);
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(ReadFile("vysledek.cir"), kHead + Tail("2"));
}

TEST(Ladder, LongLaddersPassAndNodesPast32767Stop) {
  TempDir dir;
  // Coil k ends on node k + 2, so 16400 pairs end on node 16402, and the last capacitor is 300000
  // + 16399 = 316399, the value searched for below.
  WriteValueFiles(Numbers(16400, 100000), Numbers(16400, 300000), kLowPass, kResistors);
  const RunResult run = Shell(Ladder());
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string netlist = ReadFile("vysledek.cir");
  EXPECT_NE(netlist.find("C16400 16402 0  3.1639900000E+05\r\nR2 16402 0 "), std::string::npos);

  // Coil 32766 would end on node 32768, one past the limit. The expected stop is 215 even though
  // there are no capacitors, so the node limit is reported ahead of the short list. The netlist of
  // the first run must stay.
  WriteFile("civk.dat", ValueFile(Numbers(32766, 100000)));
  WriteFile("kond.dat", ValueFile({}));
  const RunResult overflow = Shell(Ladder());
  EXPECT_EQ(overflow.status, 215);
  EXPECT_EQ(overflow.err,
            "ladder: node 32768 of L32766: passes 32767, the largest number a netlist line can show "
            "(run-time error 215)\n");
  EXPECT_EQ(ReadFile("vysledek.cir"), netlist);
}

// A break request while the run waits for another run in its directory
// ends it with 255 and no message.
TEST(Ladder, ABreakRequestEndsTheRunWith255) {
  LADDER_POSIX_ONLY_FAULT();
  TempDir dir;
  WriteValueFiles({}, {}, kLowPass, kResistors);
  // The signal is sent while the run is held up by the lock, a known point before any netlist
  // exists, so the result does not depend on timing.
  const RunResult run =
      Shell(WhileWaitingForTheLock(Ladder(), std::string(kWaitForBreakHandler) + "kill -INT $pid"));
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_FALSE(FileExists("vysledek.cir"));
}

// Each shipped example holds the netlist that its value files give.
TEST(Ladder, ShippedExamplesGiveTheirNetlists) {
  int examples = 0;
  for (const auto& entry : std::filesystem::directory_iterator(Source("examples"))) {
    if (!entry.is_directory()) continue;
    ++examples;
    // The run works on copies, so the shipped vysledek.cir stays untouched as the expected result.
    TempDir dir;
    for (const char* name : {"civk.dat", "kond.dat", "volby.dat", "odp.dat"}) {
      std::filesystem::copy_file(entry.path() / name, name);
    }
    const RunResult run = Shell(Ladder());
    EXPECT_EQ(run.status, 0) << entry.path() << run.err;
    EXPECT_EQ(ReadFile("vysledek.cir"), ReadFile((entry.path() / "vysledek.cir").string())) << entry.path();
  }
  // Without a lower bound the test would pass on an empty examples folder, having compared
  // nothing.
  EXPECT_GE(examples, 8);
}

// For each writer and branch, list lengths it cannot complete: 100, and the
// old netlist stays.
TEST(Ladder, EveryWriterStopsOnListsItCannotCompleteAndKeepsTheOldNetlist) {
  // The three codes are written to volby.dat as they stand; coils and capacitors are list lengths,
  // not values.
  struct Case {
    const char* what;
    const char* classCode;
    const char* approximation;
    const char* firstArm;
    int coils, capacitors;
  };
  // Each pair of lengths runs out in the middle of the structure. The series-first ladder with 1
  // coil and 2 capacitors places L1 and C1 and then lacks L2 for C2; the shunt-first one with 2
  // coils and 1 capacitor places C1 and L1 and then lacks C2 for L2.
  const Case cases[] = {
      {"ladder, series-first", " 1.0000000E+000", " 1.0000000E+000", " 1.0000000E+000", 1, 2},
      {"ladder, shunt-first", " 1.0000000E+000", " 1.0000000E+000", " 0.0000000E+000", 2, 1},
      {"trap ladder, series-first", " 1.0000000E+000", " 3.0000000E+000", " 1.0000000E+000", 1, 1},
      {"trap ladder, shunt-first", " 1.0000000E+000", " 3.0000000E+000", " 0.0000000E+000", 1, 1},
      {"band-pass, series-first", " 3.0000000E+000", " 1.0000000E+000", " 1.0000000E+000", 1, 0},
      {"band-pass, shunt-first", " 3.0000000E+000", " 1.0000000E+000", " 0.0000000E+000", 0, 1},
      {"trap band-pass, series-first", " 3.0000000E+000", " 3.0000000E+000", " 1.0000000E+000", 2, 2},
      {"trap band-pass, shunt-first", " 3.0000000E+000", " 3.0000000E+000", " 0.0000000E+000", 2, 2},
      {"band-stop, series-first", " 4.0000000E+000", " 1.0000000E+000", " 1.0000000E+000", 2, 3},
      {"band-stop, shunt-first", " 4.0000000E+000", " 1.0000000E+000", " 0.0000000E+000", 1, 3},
      {"trap band-stop, series-first", " 4.0000000E+000", " 3.0000000E+000", " 1.0000000E+000", 2, 2},
      {"trap band-stop, shunt-first", " 4.0000000E+000", " 3.0000000E+000", " 0.0000000E+000", 2, 2},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteValueFiles(Numbers(c.coils, 10), Numbers(c.capacitors, 20), {c.classCode, c.approximation, c.firstArm},
                    kResistors);
    WriteFile("vysledek.cir", "old\r\n");
    const RunResult run = Shell(Ladder());
    EXPECT_EQ(run.status, 100) << c.what;
    // The same line is expected for every writer; the text on stderr is not compared here.
    EXPECT_EQ(run.out, "Runtime error 100 at 0004:0003.\r\n") << c.what;
    EXPECT_EQ(ReadFile("vysledek.cir"), "old\r\n") << c.what;
  }
}

}  // namespace
}  // namespace ladder::testing
