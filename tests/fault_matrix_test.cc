// What a user sees when the files or the machine fail `ladder`: for each
// fault the exit status, the stdout line, the stderr line, and the netlist
// afterwards. The names of the tests say what happens.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "tests/testing.h"

namespace ladder::testing {
namespace {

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
    char record[32];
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
  EXPECT_EQ(HiddenEntries(), std::vector<std::string>{});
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
// missing read permission binds. A file no one may touch (mode 000) is not
// called read-only: reading it is what fails.
TEST(FaultMatrix, AValueFileTheUserMayNotReadStopsWith5) {
  LADDER_POSIX_ONLY_FAULT();
  const std::string asUser = AsUnprivilegedUser();
  for (const mode_t mode : {0200, 0000}) {
    SCOPED_TRACE(mode);
    ExpectFault({"an unreadable value file",
                 [mode] {
                   // Value files are opened for reading and writing: all but one stay open to the user.
                   for (const char* name : {"civk.dat", "volby.dat", "odp.dat", "vysledek.cir"}) chmod(name, 0666);
                   chmod("kond.dat", mode);
                   if (geteuid() == 0) chmod(".", 0777);
                 },
                 asUser + Ladder(), 5, "Runtime error 005 at 0003:0001.\r\n",
                 "ladder: kond.dat: access denied: cannot read it: Permission denied (run-time error 5)\n", true});
  }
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
  };
  for (const Fault& fault : faults) ExpectFault(fault);
  // A link that leads out of the folder, dangling or not: the file it names
  // is neither written nor made. (Wine shows a POSIX link as the file it
  // names.)
  for (const bool dangling : {false, true}) {
    if (WindowsBuild()) break;
    const TempDir outside;
    if (!dangling) WriteFile("victim", "precious");
    const std::string victim = outside.Path() + "/victim";
    const std::string refusal =
        "ladder: vysledek.cir: access denied: a symbolic link that leads out of the current folder, to " + victim +
        " (run-time error 5)\n";
    ExpectFault({dangling ? "a dangling link out of the folder" : "a link out of the folder",
                 [victim] { unlink("vysledek.cir"), symlink(victim.c_str(), "vysledek.cir"); }, ladder, 5,
                 "Runtime error 005 at 0005:0001.\r\n", refusal.c_str(), false});
    EXPECT_EQ(FileExists(victim) ? ReadFile(victim) : "none", dangling ? "none" : "precious");
  }
  if (!TheFullDeviceIsThere()) GTEST_SKIP() << kNoFullDevice;
  ExpectFault({"the netlist's medium is full",
               [] {
                 unlink("vysledek.cir");
                 symlink("/dev/full", "vysledek.cir");
               },
               ladder, 101, "Runtime error 101 at 0005:0001.\r\n",
               "ladder: vysledek.cir: the medium is full (run-time error 101)\n", false});
}

// Whatever stops the writing, the old netlist stays byte for byte and no
// temporary file is left: a file-size limit, a medium that fills up.
TEST(FaultMatrix, AFileSizeLimitKeepsTheOldNetlist) {
  LADDER_POSIX_ONLY_FAULT();
  TempDir dir;
  WriteLongLadder(60);
  WriteFile("vysledek.cir", kOldNetlist);
  const RunResult run = Shell("bash -c 'ulimit -f 1 && exec " + Ladder() + "'");
  EXPECT_EQ(run.status, 101);
  // Less than a 64 KiB block of netlist: it reaches the medium as it is put in place.
  EXPECT_EQ(run.out, "Runtime error 101 at 0005:0003.\r\n");
  EXPECT_EQ(run.err, "ladder: vysledek.cir: the file-size limit was reached (run-time error 101)\n");
  EXPECT_EQ(ReadFile("vysledek.cir"), kOldNetlist);
  EXPECT_EQ(HiddenEntries(), std::vector<std::string>{});
}

TEST(FaultMatrix, AFullMediumKeepsTheOldNetlist) {
  LADDER_POSIX_ONLY_FAULT();
  TempDir dir;
  WriteLongLadder(3000);  // some 200 KB of netlist
  mkdir("medium", 0755);
  const std::string script =
      "mount -t tmpfs -o size=128k tmpfs medium 2>/dev/null || exit 77; cp *.dat medium/; cd medium; "
      "printf \"old\\r\\n\" >vysledek.cir; " + Ladder() + "; echo status $?; cat vysledek.cir; ls -A";
  const RunResult run = Shell("unshare -m sh -c '" + script + "'");
  if (run.status == 77) GTEST_SKIP() << "no file system can be mounted here";
  EXPECT_EQ(run.out,
            "Runtime error 101 at 0005:0002.\r\nstatus 101\nold\r\ncivk.dat\nkond.dat\nodp.dat\nvolby.dat\nvysledek.cir\n");
  EXPECT_EQ(run.err, "ladder: vysledek.cir: the medium is full (run-time error 101)\n");
}

// The limit is lowered once the program runs (its loader needs handles
// too): it waits for the directory's run lock until then, holding the
// directory open as its one handle beyond the standard three.
TEST(FaultMatrix, NoFreeFileHandleStopsWith4) {
  LADDER_POSIX_ONLY_FAULT();
  if (kUnderAddressSanitizer) GTEST_SKIP() << "the sanitizers' run-time needs file handles of its own to check";
  ExpectFault({"no file handle is left", [] {}, WhileWaitingForTheLock(Ladder(), "prlimit --pid $pid --nofile=4:4"), 4,
               "Runtime error 004 at 0003:0001.\r\n", "ladder: civk.dat: no free file handle (run-time error 4)\n",
               true});
}

TEST(FaultMatrix, ExhaustedMemoryStopsWith203WithoutACrash) {
  LADDER_POSIX_ONLY_FAULT();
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

// A signal at any moment: a break ends the run with 255 and no message,
// another signal as it would end any program; either way the directory then
// holds the old netlist or the whole new one, and no temporary file.
TEST(FaultMatrix, ASignalAtAnyMomentLeavesTheOldOrTheNewNetlist) {
  LADDER_POSIX_ONLY_FAULT();
  TempDir dir;
  WriteLongLadder(16000);
  ASSERT_EQ(Shell(Ladder()).status, 0);
  const std::string full = ReadFile("vysledek.cir");
  const struct {
    const char* name;
    int status;
  } signals[] = {{"INT", 255}, {"TERM", 128 + 15}, {"HUP", 128 + 1}, {"QUIT", 128 + 3}, {"USR1", 128 + 10}};
  int interrupted = 0;
  for (const auto& signal : signals) {
    for (int delayMs = 0; delayMs <= 30; delayMs += 2) {
      SCOPED_TRACE(std::string(signal.name) + " after " + std::to_string(delayMs) + " ms");
      WriteFile("vysledek.cir", kOldNetlist);
      char delay[16];
      std::snprintf(delay, sizeof delay, "%d.%03d", delayMs / 1000, delayMs % 1000);
      // The shell's own word for the signal goes to /dev/null, the program's stderr to descriptor 3.
      const RunResult run = Shell("exec 3>&2; { " + Ladder() + " 2>&3 & pid=$!; " + kWaitForBreakHandler + "sleep " +
                                  delay + "; kill -" + signal.name + " $pid; wait $pid; } 2>/dev/null");
      const std::string netlist = ReadFile("vysledek.cir");
      EXPECT_TRUE(netlist == kOldNetlist || netlist == full) << netlist.size() << " bytes";
      EXPECT_EQ(HiddenEntries(), std::vector<std::string>{});
      if (run.status == 0) continue;  // it finished first
      ++interrupted;
      EXPECT_EQ(run.status, signal.status);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, "");
    }
  }
  EXPECT_GT(interrupted, 0);
}

// An I/O error, a break and a termination request at each open, write,
// start of writing to the medium, flush, close and rename of a run, one at
// a time (those of the dynamic loader, before the program runs, left out):
// a failing call stops the run with its number, or is one whose failure
// does no harm; a signal ends it.
// Either way the old netlist stays byte for byte unless the whole new one
// took its place, and no temporary file is left.
TEST(FaultMatrix, AFaultAtEverySystemCallLeavesTheOldOrTheNewNetlist) {
  LADDER_POSIX_ONLY_FAULT();
  if (const std::string why = WhyNoSystemCallInjection(); !why.empty()) GTEST_SKIP() << why;
  TempDir dir;
  WriteLongLadder(2200);  // two blocks of 64 KiB and part of a third
  ASSERT_EQ(Shell(Ladder()).status, 0);
  const std::string full = ReadFile("vysledek.cir");
  ASSERT_GT(full.size(), 2 * 64 * 1024u);
  const struct {
    const char* inject;
    int signalledStatus;  // 0: an error, not a signal
  } faults[] = {{"error=EIO", 0}, {"signal=SIGINT", 255}, {"signal=SIGTERM", 128 + 15}};
  int stops = 0;
  for (const std::string call : {"openat", "write", "sync_file_range", "fsync", "close", "rename"}) {
    const int loaders = call == "write" ? 0 : SystemCallsOf(Ladder() + " --version", call);
    const int calls = SystemCallsOf(Ladder(), call);
    ASSERT_GT(calls, loaders) << call;
    for (const auto& fault : faults) {
      for (int when = loaders + 1; when <= calls; ++when) {
        SCOPED_TRACE(call + " " + fault.inject + " at call " + std::to_string(when) + " of " + std::to_string(calls));
        WriteFile("vysledek.cir", kOldNetlist);
        const RunResult run = Shell("strace -f -o /dev/null -e inject=" + call + ":" + fault.inject +
                                    ":when=" + std::to_string(when) + " " + Ladder());
        const std::string netlist = ReadFile("vysledek.cir");
        EXPECT_EQ(HiddenEntries(), std::vector<std::string>{});
        if (run.status == 0) {
          EXPECT_EQ(netlist, full);
          continue;
        }
        ++stops;
        if (fault.signalledStatus != 0) {
          EXPECT_EQ(run.status, fault.signalledStatus);
          EXPECT_EQ(run.out, "");
          EXPECT_TRUE(netlist == kOldNetlist || netlist == full) << netlist;
        } else {
          EXPECT_EQ(netlist, kOldNetlist);
          EXPECT_EQ(run.out.substr(0, 17), "Runtime error 162");
          EXPECT_TRUE(run.err.ends_with(": device failure: Input/output error (run-time error 162)\n")) << run.err;
        }
      }
    }
  }
  EXPECT_GT(stops, 0);
  // The last step, putting the new netlist in place, named as such.
  WriteFile("vysledek.cir", kOldNetlist);
  const RunResult run = Shell("strace -f -o /dev/null -e inject=rename:error=EIO " + Ladder());
  EXPECT_EQ(run.status, 162);
  EXPECT_EQ(run.out, "Runtime error 162 at 0005:0003.\r\n");
  EXPECT_EQ(run.err, "ladder: vysledek.cir: device failure: Input/output error (run-time error 162)\n");
  EXPECT_EQ(ReadFile("vysledek.cir"), kOldNetlist);
}

// SIGKILL cannot be caught or held off: killed at any open, write, flush,
// close or rename of its run, ladder leaves the old netlist or the whole new
// one, and at most its own private file, which the next run removes without
// a word as it writes the netlist.
TEST(FaultMatrix, ASigkillAtEverySystemCallLeavesWhatTheNextRunClearsAway) {
  LADDER_POSIX_ONLY_FAULT();
  if (const std::string why = WhyNoKillInjection(); !why.empty()) GTEST_SKIP() << why;
  TempDir dir;
  WriteLongLadder(2200);  // two blocks of 64 KiB and part of a third
  ASSERT_EQ(Shell(Ladder()).status, 0);
  const std::string full = ReadFile("vysledek.cir");
  for (const std::string call : {"openat", "write", "fsync", "close", "rename"}) {
    const int loaders = call == "write" ? 0 : SystemCallsOf(Ladder() + " --version", call);
    const int calls = SystemCallsOf(Ladder(), call);
    ASSERT_GT(calls, loaders) << call;
    for (int when = loaders + 1; when <= calls; ++when) {
      SCOPED_TRACE("SIGKILL at " + call + " " + std::to_string(when) + " of " + std::to_string(calls));
      WriteFile("vysledek.cir", kOldNetlist);
      EXPECT_EQ(Shell(KilledAt(call, when, Ladder())).status, 128 + 9);
      const std::string netlist = ReadFile("vysledek.cir");
      EXPECT_TRUE(netlist == kOldNetlist || netlist == full) << netlist.size() << " bytes";
      for (const std::string& left : HiddenEntries()) {
        EXPECT_TRUE(left.starts_with(".vysledek.cir.") && left.ends_with(".ladder-new")) << left;
      }
      const RunResult next = Shell(Ladder());
      EXPECT_EQ(next.status, 0);
      EXPECT_EQ(next.out + next.err, "");
      EXPECT_EQ(ReadFile("vysledek.cir"), full);
      EXPECT_EQ(HiddenEntries(), std::vector<std::string>{});
    }
  }
}

// While a companion's replacement of a set is recorded in the folder, its
// files are the companions' to finish or undo: ladder reads the value
// files as they are and leaves every file of the tool's naming there.
TEST(FaultMatrix, ARecordedReplacementIsLeftToTheCompanions) {
  TempDir dir;
  WriteGoodFiles();
  ASSERT_EQ(Shell(Ladder()).status, 0);
  const std::string netlist = ReadFile("vysledek.cir");
  const std::vector<std::string> left = {".ladder-replacing", ".vysledek.cir.abcdef.ladder-new"};
  for (const std::string& name : left) WriteFile(name, "a stopped run's");
  const RunResult run = Shell(Ladder());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out + run.err, "");
  EXPECT_EQ(ReadFile("vysledek.cir"), netlist);
  std::vector<std::string> hidden = HiddenEntries();
  std::sort(hidden.begin(), hidden.end());
  EXPECT_EQ(hidden, left);
}

// A look at the netlist (a stat, an access check) that fails with anything
// but "not found" stops the run before anything is opened, so that nothing
// is cut or replaced blind; a look the run can do without leaves the new
// netlist with the old one's mode. Every such call, one at a time.
TEST(FaultMatrix, ANetlistThatCannotBeLookedAtIsNotTouched) {
  LADDER_POSIX_ONLY_FAULT();
  if (const std::string why = WhyNoSystemCallInjection(); !why.empty()) GTEST_SKIP() << why;
  TempDir dir;
  WriteGoodFiles();
  ASSERT_EQ(Shell(Ladder()).status, 0);
  const std::string full = ReadFile("vysledek.cir");
  const std::string looks = "%stat,%%stat,faccessat2,faccessat,access";
  // strace says once how it found the path; the rest of stderr is the program's.
  const std::string traced = "strace -qq -f -P vysledek.cir -e trace=" + looks;
  const int calls = std::stoi(Shell(traced + " -o trace " + Ladder() + "; grep -c . trace; rm trace").out);
  ASSERT_GE(calls, 3);
  int stopped = 0;
  for (int when = 1; when <= calls; ++when) {
    SCOPED_TRACE("EIO at look " + std::to_string(when) + " of " + std::to_string(calls));
    WriteFile("vysledek.cir", kOldNetlist);
    chmod("vysledek.cir", 0640);
    const RunResult run = Shell(traced + " -o /dev/null -e inject=" + looks + ":error=EIO:when=" + std::to_string(when) +
                                " " + Ladder() + " 2>err; s=$?; grep -v '^strace: ' err >&2; exit $s");
    struct stat info;
    ASSERT_EQ(stat("vysledek.cir", &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(HiddenEntries(), std::vector<std::string>{});
    if (run.status == 0) {
      EXPECT_EQ(ReadFile("vysledek.cir"), full);
      continue;
    }
    ++stopped;
    EXPECT_EQ(run.status, 162);
    // Before the new file is made, or as it takes the old one's place.
    EXPECT_TRUE(run.out == "Runtime error 162 at 0005:0001.\r\n" || run.out == "Runtime error 162 at 0005:0003.\r\n")
        << run.out;
    EXPECT_EQ(run.err, "ladder: vysledek.cir: device failure: Input/output error (run-time error 162)\n");
    EXPECT_EQ(ReadFile("vysledek.cir"), kOldNetlist);
  }
  EXPECT_GT(stopped, 0);
}

// The manual's table of what ladder does with the netlist there, for the
// user nobody: a netlist that could not be written in place is refused; one
// whose owner, group or mode a new file could not keep is written in place;
// else it is replaced whole, keeping them. Root makes the other users' files.
TEST(FaultMatrix, ThePermissionTableOfTheManualHolds) {
  LADDER_POSIX_ONLY_FAULT();
  if (geteuid() != 0) GTEST_SKIP() << "only root can make the files of other users that the table needs";
  const uid_t nobody = 65534;
  const gid_t nogroup = 65534;
  const std::string asNobody = kAsNobody;
  const std::string refused = "Runtime error 005 at 0005:0001.\r\n";
  enum class After { kOld, kNew };
  const struct Row {
    const char* what;
    mode_t folderMode;
    uid_t folderOwner;
    uid_t owner;
    gid_t group;
    mode_t mode;
    std::string command;
    int status;
    std::string out, err;
    After after;
  } rows[] = {
      {"the user's own, replaced whole", 0755, nobody, nobody, nogroup, 0640, asNobody + Ladder(), 0, "", "",
       After::kNew},
      {"the user's own with set-id bits, replaced whole", 0755, nobody, nobody, nogroup, 06750, asNobody + Ladder(), 0,
       "", "", After::kNew},
      {"no write permission for anyone: refused, even for root", 0755, nobody, 0, 0, 0444, Ladder(), 5, refused,
       "ladder: vysledek.cir: access denied: the file is read-only (run-time error 5)\n", After::kOld},
      {"root's, which the user may not write, in the user's folder: refused", 0755, nobody, 0, 0, 0644,
       asNobody + Ladder(), 5, refused,
       "ladder: vysledek.cir: access denied: this user may not write it (run-time error 5)\n", After::kOld},
      {"root's, which the user may write: written in place", 0755, nobody, 0, 0, 0666, asNobody + Ladder(), 0, "", "",
       After::kNew},
      {"root's, which the user may write, in root's sticky folder: written in place", 01777, 0, 0, 0, 0666,
       asNobody + Ladder(), 0, "", "", After::kNew},
      {"the user's own in a group the user is not in: written in place", 0755, nobody, nobody, 0, 0664,
       asNobody + Ladder(), 0, "", "", After::kNew},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    WriteGoodFiles();
    ASSERT_EQ(Shell(Ladder()).status, 0);
    const std::string full = ReadFile("vysledek.cir");
    WriteFile("vysledek.cir", kOldNetlist);
    for (const char* name : {"civk.dat", "kond.dat", "volby.dat", "odp.dat"}) ASSERT_EQ(chown(name, nobody, nogroup), 0);
    ASSERT_EQ(chown("vysledek.cir", row.owner, row.group), 0);
    ASSERT_EQ(chmod("vysledek.cir", row.mode), 0);
    ASSERT_EQ(chown(".", row.folderOwner, row.folderOwner == 0 ? 0 : nogroup), 0);
    ASSERT_EQ(chmod(".", row.folderMode), 0);
    const RunResult run = Shell(row.command);
    EXPECT_EQ(run.status, row.status);
    EXPECT_EQ(run.out, row.out);
    EXPECT_EQ(run.err, row.err);
    EXPECT_EQ(ReadFile("vysledek.cir"), row.after == After::kNew ? full : kOldNetlist);
    struct stat info;
    ASSERT_EQ(stat("vysledek.cir", &info), 0);
    EXPECT_EQ(info.st_uid, row.owner);
    EXPECT_EQ(info.st_gid, row.group);
    EXPECT_EQ(info.st_mode & 07777, row.mode);
    EXPECT_EQ(HiddenEntries(), std::vector<std::string>{});
  }
}

// A second name of the netlist (a hard link) keeps the old netlist: the new
// one takes the name vysledek.cir alone. And a failing fchmod, which would
// leave the new file without the old one's mode, sends the netlist to be
// written in place, its mode kept.
TEST(FaultMatrix, ASecondNameKeepsTheOldNetlistAndAFailingFchmodWritesInPlace) {
  LADDER_POSIX_ONLY_FAULT();
  TempDir dir;
  WriteGoodFiles();
  ASSERT_EQ(Shell(Ladder()).status, 0);
  const std::string full = ReadFile("vysledek.cir");
  WriteFile("vysledek.cir", kOldNetlist);
  ASSERT_EQ(link("vysledek.cir", "second.cir"), 0);
  ASSERT_EQ(Shell(Ladder()).status, 0);
  EXPECT_EQ(ReadFile("vysledek.cir"), full);
  EXPECT_EQ(ReadFile("second.cir"), kOldNetlist);
  if (const std::string why = WhyNoSystemCallInjection(); !why.empty()) GTEST_SKIP() << why;
  unlink("second.cir");
  WriteFile("vysledek.cir", kOldNetlist);
  chmod("vysledek.cir", 0604);
  struct stat before, after;
  ASSERT_EQ(stat("vysledek.cir", &before), 0);
  const RunResult run = Shell("strace -f -o /dev/null -e inject=fchmod:error=EPERM " + Ladder());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out + run.err, "");
  EXPECT_EQ(ReadFile("vysledek.cir"), full);
  ASSERT_EQ(stat("vysledek.cir", &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 0604u);
  EXPECT_EQ(after.st_ino, before.st_ino) << "written in place";
  EXPECT_EQ(HiddenEntries(), std::vector<std::string>{});
}

// Runs ladder on the value files here under memory limits from 1 MiB up,
// `stepKib` apart, until one lets it through.
void ExpectEither203OrTheNetlistAtEveryLimit(int stepKib) {
  ASSERT_EQ(Shell(Ladder()).status, 0);
  const std::string netlist = ReadFile("vysledek.cir");
  bool loaded = false;
  for (int kib = 1024;; kib += stepKib) {
    ASSERT_LT(kib, 64 * 1024) << "no limit let the run through";
    unlink("vysledek.cir");
    const RunResult run = Shell("bash -c 'ulimit -v " + std::to_string(kib) + " && exec " + Ladder() + "'");
    SCOPED_TRACE(std::to_string(kib) + " KiB: " + run.out + run.err);
    if (run.status == 127 && !loaded) continue;  // the dynamic loader itself found too little
    loaded = true;
    if (run.status == 0) {
      EXPECT_EQ(ReadFile("vysledek.cir"), netlist);
      break;
    }
    ASSERT_EQ(run.status, 203);
    EXPECT_TRUE(run.out == "Runtime error 203 at 0002:0002.\r\n" || run.out == "Runtime error 203 at 0003:0006.\r\n" ||
                run.out == "Runtime error 203 at 0004:0005.\r\n");
    EXPECT_EQ(run.err.substr(0, 8), "ladder: ");
    EXPECT_TRUE(run.err.ends_with(" (run-time error 203)\n"));
    EXPECT_EQ(HiddenEntries(), std::vector<std::string>{});  // no private netlist left behind
  }
}

// From the loader's floor up to enough memory, every run ends either with
// 203 and its line or with the whole netlist; never with a crash. A short
// ladder, and a long one whose lists would take a huge page where the limit
// leaves room for one.
TEST(FaultMatrix, EveryMemoryLimitGivesEither203OrTheNetlist) {
  LADDER_POSIX_ONLY_FAULT();
  if (kUnderAddressSanitizer) GTEST_SKIP() << "the address sanitizer reserves more address space than any limit allows";
  const struct {
    const char* what;
    std::function<void()> write;
    int stepKib;
  } ladders[] = {{"short", WriteGoodFiles, 16}, {"long", [] { WriteLongLadder(16000); }, 64}};
  for (const auto& ladder : ladders) {
    SCOPED_TRACE(ladder.what);
    TempDir dir;
    ladder.write();
    ExpectEither203OrTheNetlistAtEveryLimit(ladder.stepKib);
  }
}

// Whatever the umask, a new netlist can be written again by its owner; the
// other permission bits follow the umask.
TEST(FaultMatrix, ANetlistMadeUnderAnyUmaskIsWritableByItsOwner) {
  LADDER_POSIX_ONLY_FAULT();
  TempDir dir;
  WriteGoodFiles();
  ASSERT_EQ(Shell(Ladder()).status, 0);
  const std::string netlist = ReadFile("vysledek.cir");
  const struct {
    const char* umask;
    mode_t mode;
  } cases[] = {{"022", 0644}, {"222", 0644}, {"277", 0600}, {"200", 0666}, {"777", 0600}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.umask);
    unlink("vysledek.cir");
    for (int run = 0; run < 2; ++run) {
      const RunResult result = Shell("umask " + std::string(c.umask) + " && " + Ladder());
      EXPECT_EQ(result.status, 0) << result.out << result.err;
      EXPECT_EQ(ReadFile("vysledek.cir"), netlist);
    }
    struct stat info;
    ASSERT_EQ(stat("vysledek.cir", &info), 0);
    EXPECT_EQ(info.st_mode & 0777, c.mode);
  }
}

// A stdout that cannot be written (a pipe whose reader has gone, a closed
// stream) changes neither the status nor the stderr line.
TEST(FaultMatrix, ALostStdoutKeepsTheStatusAndTheStderrLine) {
  TempDir dir;
  for (const char* command : {"bash -c 'set -o pipefail; { sleep 0.2; exec LADDER; } | true'", "LADDER >&-"}) {
    std::string line = command;
    line.replace(line.find("LADDER"), 6, Ladder());
    const RunResult run = Shell(line);
    EXPECT_EQ(run.status, 2) << command;
    EXPECT_EQ(run.err, "ladder: civk.dat: no such file (run-time error 2)\n") << command;
  }
}

// Only a regular file is a value file; anything else stops at once at its
// open (a FIFO with no writer must not hold the run), and nothing is touched.
TEST(FaultMatrix, WhatIsNotARegularFileStopsAtItsOpen) {
  LADDER_POSIX_ONLY_FAULT();
  const std::string ladder = Ladder();
  const std::string refused = "Runtime error 005 at 0003:0001.\r\n";
  const Fault faults[] = {
      {"a FIFO as a value file", [] { unlink("civk.dat"), mkfifo("civk.dat", 0644); }, ladder, 5, refused.c_str(),
       "ladder: civk.dat: access denied: not a regular file (run-time error 5)\n", true},
      {"a device as a value file", [] { unlink("kond.dat"), symlink("/dev/zero", "kond.dat"); }, ladder, 5,
       refused.c_str(), "ladder: kond.dat: access denied: not a regular file (run-time error 5)\n", true},
      {"a FIFO as the netlist",
       [] { unlink("vysledek.cir"), mkfifo("vysledek.cir", 0644); }, ladder, 5, "Runtime error 005 at 0005:0001.\r\n",
       "ladder: vysledek.cir: access denied: not a regular file (run-time error 5)\n", false},
      {"a loop of symbolic links as a value file", [] { unlink("odp.dat"), symlink("odp.dat", "odp.dat"); }, ladder,
       162, "Runtime error 162 at 0003:0001.\r\n", "ladder: odp.dat: a loop of symbolic links (run-time error 162)\n",
       true},
  };
  for (const Fault& fault : faults) {
    const auto start = std::chrono::steady_clock::now();
    ExpectFault(fault);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << fault.what;
  }
  TempDir dir;
  WriteGoodFiles();
  mkfifo("vysledek.cir", 0644);
  ASSERT_EQ(Shell(ladder).status, 5);
  struct stat info;
  ASSERT_EQ(lstat("vysledek.cir", &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the FIFO is left as it was";
}

// Two case variants of a value file and none spelled exactly: no guess.
TEST(FaultMatrix, TwoCaseVariantsOfAValueFileAreAmbiguous) {
  LADDER_POSIX_ONLY_FAULT();
  ExpectFault({"CIVK.DAT and Civk.dat",
               [] {
                 rename("civk.dat", "CIVK.DAT");
                 WriteFile("Civk.dat", ReadFile("CIVK.DAT"));
               },
               Ladder(), 2, "Runtime error 002 at 0003:0001.\r\n",
               "ladder: civk.dat: the name is ambiguous: CIVK.DAT and Civk.dat both match it (run-time error 2)\n",
               true});
}

// A read-only file system is a write-protected medium: the value files are
// read from it, and the netlist cannot be made there (150).
TEST(FaultMatrix, AReadOnlyFileSystemIsAWriteProtectedMedium) {
  LADDER_POSIX_ONLY_FAULT();
  TempDir dir;
  WriteGoodFiles();
  mkdir("medium", 0755);
  const std::string script = "mount -t tmpfs tmpfs medium 2>/dev/null || exit 77; cp *.dat medium/; "
                             "mount -o remount,ro medium && cd medium && " + Ladder();
  const RunResult run = Shell("unshare -m sh -c '" + script + "'");
  if (run.status == 77) GTEST_SKIP() << "no file system can be mounted here";
  EXPECT_EQ(run.status, 150);
  EXPECT_EQ(run.out, "Runtime error 150 at 0005:0001.\r\n");
  EXPECT_EQ(run.err,
            "ladder: vysledek.cir: the medium is write-protected (a read-only file system) (run-time error 150)\n");
}

// Runs side by side in one directory take turns: every one succeeds and the
// netlist is whole.
TEST(FaultMatrix, ConcurrentRunsInOneDirectoryTakeTurns) {
  LADDER_POSIX_ONLY_FAULT();
  TempDir dir;
  WriteLongLadder(16000);
  ASSERT_EQ(Shell(Ladder()).status, 0);
  const std::string netlist = ReadFile("vysledek.cir");
  for (int trial = 0; trial < 3; ++trial) {
    const RunResult run = Shell("pids=; for i in 1 2 3 4 5 6 7 8; do " + Ladder() +
                                " & pids=\"$pids $!\"; done; s=0; for p in $pids; do wait $p || s=1; done; exit $s");
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(ReadFile("vysledek.cir"), netlist);
  }
}

// A run that finds the directory held past the wait gives up with 5; the
// wait is shortened here from its 10 s through LADDER_LOCK_WAIT_MS.
TEST(FaultMatrix, ADirectoryHeldPastTheWaitStopsWith5) {
  LADDER_POSIX_ONLY_FAULT();
  ExpectFault({"another run holds the directory", [] {},
               "exec 9<.; flock 9; LADDER_LOCK_WAIT_MS=300 " + Ladder() + " 9<&-; exit $?", 5, "Runtime error 005 at 0002:0001.\r\n",
               "ladder: the current directory: in use by another run (run-time error 5)\n", true});
}

}  // namespace
}  // namespace ladder::testing
