// What a user sees when the files or the machine fail `ladder`: for each
// fault the exit status, the stdout line, the stderr line, and the netlist
// afterwards. The names of the tests say what happens.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/testing.h"

namespace ladder::testing {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderAddressSanitizer = true;
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

const std::string kOldNetlist = "an old netlist that must survive\r\n";

std::string Ladder() { return Built("ladder"); }

// A small, valid low-pass; then the test spoils one thing.
void WriteGoodFiles() {
  WriteValueFiles({" 1.0000000E-006", " 2.0000000E-006"}, {" 3.0000000E-009"},
                  {" 1.0000000E+000", " 1.0000000E+000", " 1.0000000E+000"}, {" 5.0000000E+001", " 7.5000000E+001"});
}

std::string Numbers(int count) {
  std::string bytes = "\n";
  for (int i = 0; i < count; ++i) {
    char record[17];
    std::snprintf(record, sizeof record, " %d.%07dE-006\n", 1 + i % 9, i % 10000000);
    bytes += record;
  }
  return bytes;
}

// A plain low-pass ladder of `sections` sections.
void WriteLongLadder(int sections) {
  WriteFile("civk.dat", Numbers(sections));
  WriteFile("kond.dat", Numbers(sections));
  WriteFile("volby.dat", "\n 1.0000000E+000\n 1.0000000E+000\n 1.0000000E+000\n");
  WriteFile("odp.dat", "\n 5.0000000E+001\n 5.0000000E+001\n");
}

struct Fault {
  const char* what;
  std::function<void()> arrange;
  std::string command;  // the shell line that runs ladder
  int status;
  const char* stdoutLine;
  const char* stderrLine;
  bool netlistKept;  // the old netlist is byte for byte as it was
};

void ExpectFault(const Fault& fault) {
  SCOPED_TRACE(fault.what);
  TempDir dir;
  WriteGoodFiles();
  WriteFile("vysledek.cir", kOldNetlist);
  fault.arrange();
  const RunResult run = Shell(fault.command);
  EXPECT_EQ(run.status, fault.status);
  EXPECT_EQ(run.out, fault.stdoutLine);
  EXPECT_EQ(run.err, fault.stderrLine);
  std::error_code ignored;
  if (fault.netlistKept) {
    EXPECT_EQ(ReadFile("vysledek.cir"), kOldNetlist);
  }
  std::filesystem::permissions(dir.Path(), std::filesystem::perms::owner_all, ignored);
}

TEST(FaultMatrix, BrokenValueFilesStopBeforeTheNetlistIsTouched) {
  const std::string ladder = Ladder();
  const Fault faults[] = {
      {"a value file is missing", [] { unlink("kond.dat"); }, ladder, 2, "Runtime error 002 at 0003:0001.\r\n",
       "ladder: kond.dat: no such file (run-time error 2)\n", true},
      {"a value file is empty", [] { WriteFile("volby.dat", ""); }, ladder, 100, "Runtime error 100 at 0003:0002.\r\n",
       "ladder: volby.dat: the file is empty: not even its lead-in byte is there (run-time error 100)\n", true},
      {"a value file is cut short", [] { WriteFile("civk.dat", "\n 1.0000000E-006\n 2.00"); }, ladder, 100,
       "Runtime error 100 at 0003:0003.\r\n",
       "ladder: civk.dat, record 2, position 5: read past the end of the file (run-time error 100)\n", true},
      {"a value file is a directory",
       [] {
         unlink("odp.dat");
         mkdir("odp.dat", 0755);
       },
       ladder, 5, "Runtime error 005 at 0003:0001.\r\n",
       "ladder: odp.dat: access denied: it is a directory (run-time error 5)\n", true},
      {"a value file has no write permission, even for root", [] { chmod("civk.dat", 0444); }, ladder, 5,
       "Runtime error 005 at 0003:0001.\r\n", "ladder: civk.dat: access denied: the file is read-only (run-time error 5)\n",
       true},
  };
  for (const Fault& fault : faults) ExpectFault(fault);
}

// Run as the user nobody when the tests run as root, so that the file's
// missing read permission binds.
TEST(FaultMatrix, AValueFileTheUserMayNotReadStopsWith5) {
  const bool root = geteuid() == 0;
  const std::string asUser = root ? "setpriv --reuid=nobody --regid=nogroup --clear-groups " : "";
  ExpectFault({"an unreadable value file",
               [root] {
                 // Value files are opened for reading and writing: all but one stay open to the user.
                 for (const char* name : {"civk.dat", "volby.dat", "odp.dat", "vysledek.cir"}) chmod(name, 0666);
                 chmod("kond.dat", 0200);
                 if (root) chmod(".", 0777);
               },
               asUser + Ladder(), 5, "Runtime error 005 at 0003:0001.\r\n",
               "ladder: kond.dat: access denied (run-time error 5)\n", true});
}

TEST(FaultMatrix, ANetlistThatCannotBeWrittenStops) {
  const std::string ladder = Ladder();
  const Fault faults[] = {
      {"the netlist is read-only", [] { chmod("vysledek.cir", 0444); }, ladder, 5,
       "Runtime error 005 at 0005:0001.\r\n",
       "ladder: vysledek.cir: access denied: the file is read-only (run-time error 5)\n", true},
      {"the netlist is a directory",
       [] {
         unlink("vysledek.cir");
         mkdir("vysledek.cir", 0755);
       },
       ladder, 5, "Runtime error 005 at 0005:0001.\r\n",
       "ladder: vysledek.cir: access denied: it is a directory (run-time error 5)\n", false},
      {"the netlist's medium is full",
       [] {
         unlink("vysledek.cir");
         symlink("/dev/full", "vysledek.cir");
       },
       ladder, 101, "Runtime error 101 at 0005:0001.\r\n",
       "ladder: vysledek.cir: the medium is full (run-time error 101)\n", false},
  };
  for (const Fault& fault : faults) ExpectFault(fault);
}

TEST(FaultMatrix, AFileSizeLimitLeavesTheExactPrefix) {
  TempDir dir;
  WriteLongLadder(60);
  ASSERT_EQ(Shell(Ladder()).status, 0);
  const std::string full = ReadFile("vysledek.cir");
  const RunResult run = Shell("bash -c 'ulimit -f 1 && exec " + Ladder() + "'");
  EXPECT_EQ(run.status, 101);
  EXPECT_EQ(run.out, "Runtime error 101 at 0005:0002.\r\n");
  EXPECT_EQ(run.err, "ladder: vysledek.cir: the medium took only 18 of 57 bytes (run-time error 101)\n");
  EXPECT_EQ(ReadFile("vysledek.cir"), full.substr(0, 1024));
}

// The limit is lowered once the program runs (its loader needs handles
// too): it waits on a pipe in place of civk.dat until then.
TEST(FaultMatrix, NoFreeFileHandleStopsWith4) {
  if (kUnderAddressSanitizer) GTEST_SKIP() << "the sanitizers' run-time needs file handles of its own to check";
  ExpectFault({"no file handle is left",
               [] {
                 unlink("civk.dat");
                 mkfifo("civk.dat", 0644);
               },
               Ladder() + " & pid=$!; " + WaitForOpenFile("civk.dat") +
                   "prlimit --pid $pid --nofile=3:3; printf '\\n' > civk.dat; wait $pid",
               4, "Runtime error 004 at 0003:0001.\r\n", "ladder: kond.dat: no free file handle (run-time error 4)\n",
               true});
}

TEST(FaultMatrix, ExhaustedMemoryStopsWith203WithoutACrash) {
  if (kUnderAddressSanitizer) GTEST_SKIP() << "the address sanitizer reserves more address space than any limit allows";
  TempDir dir;
  WriteGoodFiles();
  WriteFile("kond.dat", Numbers(1000000));
  WriteFile("vysledek.cir", kOldNetlist);
  const RunResult run = Shell("bash -c 'ulimit -v 16000 && exec " + Ladder() + "'");  // 16 MB for 24 MB of values
  EXPECT_EQ(run.status, 203);
  EXPECT_EQ(run.out, "Runtime error 203 at 0003:0006.\r\n");
  // The record at which memory ran out depends on the machine's libraries.
  EXPECT_EQ(run.err.substr(0, 24), "ladder: kond.dat, record") << run.err;
  EXPECT_NE(run.err.find(": no memory is left for another value (run-time error 203)\n"), std::string::npos) << run.err;
  EXPECT_EQ(ReadFile("vysledek.cir"), kOldNetlist);
}

// A break at any moment: status 255, no message, and on disk an exact
// prefix of the whole netlist (or no netlist yet).
TEST(FaultMatrix, ABreakAtAnyMomentLeavesAPrefix) {
  TempDir dir;
  WriteLongLadder(16000);
  ASSERT_EQ(Shell(Ladder()).status, 0);
  const std::string full = ReadFile("vysledek.cir");
  int interrupted = 0;
  for (int delayMs : {5, 20, 40, 60, 80, 100, 140}) {
    unlink("vysledek.cir");
    const RunResult run = Shell(Ladder() + " & pid=$!; " + kWaitForBreakHandler + "sleep 0." +
                                std::string(delayMs < 100 ? "0" : "") + std::to_string(delayMs) +
                                "; kill -INT $pid 2>/dev/null; wait $pid");
    if (run.status == 0) continue;  // it finished first
    ++interrupted;
    EXPECT_EQ(run.status, 255) << delayMs;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    if (FileExists("vysledek.cir")) {
      const std::string part = ReadFile("vysledek.cir");
      EXPECT_EQ(part, full.substr(0, part.size())) << delayMs;
    }
  }
  EXPECT_GT(interrupted, 0);
}

}  // namespace
}  // namespace ladder::testing
