// What the companions leave behind when their output fails: for each fault
// the exit status, the stderr line, and every file of the directory byte for
// byte before and after. Faults of the system (I/O errors, a full medium,
// signals at a given moment) are injected with strace or made on a small
// tmpfs of a mount namespace of the test's own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>

#include "tests/testing.h"

namespace ladder::testing {
namespace {

std::string Values() { return Built("ladder-values"); }
std::string Design() { return Built("ladder-design"); }
const std::string kSmallDesign = " lowpass butterworth --order 3 --fc 1meg";
const std::string kLargeDesign = " lowpass butterworth --order 9 --fc 1meg --force";

struct Fault {
  const char* what;
  std::string command;
  int status;
  std::string stderrLine;
};

// Runs the fault in a directory that holds an old designed set and the
// entries `arrange` adds; nothing in it may change.
void ExpectNothingTouched(const Fault& fault, const std::function<void()>& arrange = [] {}) {
  SCOPED_TRACE(fault.what);
  TempDir dir;
  ASSERT_EQ(Shell(Design() + kSmallDesign).status, 0);
  arrange();
  const auto before = Snapshot();
  const RunResult run = Shell(fault.command);
  EXPECT_EQ(run.status, fault.status);
  EXPECT_EQ(run.err, fault.stderrLine);
  EXPECT_EQ(Snapshot(), before);
}

TEST(CompanionFaults, OnlyARegularFileIsReplaced) {
  LADDER_POSIX_ONLY_FAULT();
  ExpectNothingTouched({"a FIFO as the target of encode -o", Values() + " encode -o fifo 1u --force", 1,
                        "ladder-values: fifo: not a regular file; only a regular file is replaced\n"},
                       [] { mkfifo("fifo", 0644); });
  ExpectNothingTouched({"a link to a FIFO", Values() + " encode -o link 1u --force", 1,
                        "ladder-values: link: not a regular file; only a regular file is replaced\n"},
                       [] { mkfifo("fifo", 0644), symlink("fifo", "link"); });
  // A device node of the test's own, never one of /dev.
  if (mknod("probe", S_IFCHR | 0644, makedev(1, 3)) != 0) GTEST_SKIP() << "no device node can be made here";
  unlink("probe");
  ExpectNothingTouched({"a device as the target of encode -o", Values() + " encode -o null 1u --force", 1,
                        "ladder-values: null: not a regular file; only a regular file is replaced\n"},
                       [] { mknod("null", S_IFCHR | 0644, makedev(1, 3)); });
}

TEST(CompanionFaults, WhatCannotBeReadOrStoredIsRefused) {
  LADDER_POSIX_ONLY_FAULT();
  const Fault faults[] = {
      {"decode of a device", Values() + " decode /dev/zero", 1, "ladder-values: /dev/zero: not a regular file\n"},
      {"decode of an endless device", Values() + " decode /dev/urandom", 1,
       "ladder-values: /dev/urandom: not a regular file\n"},
      {"a value below the real's range", Values() + " encode -o civk.dat 9.98e-44 --force", 1,
       "ladder-values: \"9.98e-44\": is below the 6-byte real's range (about 2.9E-39): ladder would read it as 0\n"},
      {"a value past every range", Values() + " encode -o civk.dat 1e100001 --force", 1,
       "ladder-values: \"1e100001\": is beyond the 6-byte real's range (about 1.7E+38)\n"},
      {"a value beyond the real's range", Values() + " encode -o civk.dat 1e100000 --force", 1,
       "ladder-values: \"1e100000\": is beyond the 6-byte real's range (about 1.7E+38)\n"},
      {"a value below every range", Values() + " encode -o civk.dat 1e-100001 --force", 1,
       "ladder-values: \"1e-100001\": is below the 6-byte real's range (about 2.9E-39): ladder would read it as 0\n"},
      {"another one", Values() + " encode -o civk.dat 0.9999997e-39 --force", 1,
       "ladder-values: \"0.9999997e-39\": is below the 6-byte real's range (about 2.9E-39): ladder would read it "
       "as 0\n"},
  };
  for (const Fault& fault : faults) ExpectNothingTouched(fault);
}

// A failed write to stdout is a failed job, whatever else was done.
TEST(CompanionFaults, ALostStdoutEndsWithStatusOne) {
  LADDER_POSIX_ONLY_FAULT();
  if (!TheFullDeviceIsThere()) GTEST_SKIP() << kNoFullDevice;
  TempDir dir;
  RunResult run = Shell(Values() + " encode 1u >/dev/full");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "ladder-values: cannot write to standard output: the medium is full\n");
  run = Shell(Design() + kSmallDesign + " >/dev/full");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "ladder-design: cannot write to standard output: the medium is full\n");
  EXPECT_EQ(HiddenEntries(), std::vector<std::string>{});
}

// The summary reaches standard output before the set is put in place: one
// that is lost ends the run with status 1 and the old set. Once the set is
// in place, a lost last line is said and the status stays 0.
TEST(CompanionFaults, TheStatusMatchesTheFilesWhenStdoutIsLost) {
  LADDER_POSIX_ONLY_FAULT();
  if (!TheFullDeviceIsThere()) GTEST_SKIP() << kNoFullDevice;
  ExpectNothingTouched({"the summary to a full medium", Design() + kLargeDesign + " >/dev/full", 1,
                        "ladder-design: cannot write to standard output: the medium is full\n"});
  if (const std::string why = WhyNoSystemCallInjection(); !why.empty()) GTEST_SKIP() << why;
  TempDir dir;
  ASSERT_EQ(Shell(Design() + kLargeDesign + " >/dev/null").status, 0);
  const auto newSet = Snapshot();
  const int writes = SystemCallsOf(Design() + kLargeDesign, "write");
  EmptyHere();
  ASSERT_EQ(Shell(Design() + kSmallDesign + " >/dev/null").status, 0);
  const RunResult run = Shell("strace -f -o /dev/null -e inject=write:error=ENOSPC:when=" + std::to_string(writes) +
                              " " + Design() + kLargeDesign + " >/dev/null");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "ladder-design: cannot write to standard output: the medium is full\n");
  EXPECT_EQ(Snapshot(), newSet);
}

// Under a file-size limit the programs are not killed: they report it and
// leave no temporary file (stderr goes through a pipe, which has no limit).
TEST(CompanionFaults, AFileSizeLimitIsReported) {
  LADDER_POSIX_ONLY_FAULT();
  const auto limited = [](const std::string& command) {
    return "bash -c '(ulimit -f 0; exec " + command + ") 2>&1 | cat >&2; exit ${PIPESTATUS[0]}'";
  };
  const Fault faults[] = {
      {"ladder-design", limited(Design() + kLargeDesign + " >/dev/null"), 1,
       "ladder-design: ./civk.dat: cannot write: the file-size limit was reached\n"},
      {"ladder-values encode -o", limited(Values() + " encode -o civk.dat 1u --force"), 1,
       "ladder-values: civk.dat: cannot write: the file-size limit was reached\n"},
  };
  for (const Fault& fault : faults) ExpectNothingTouched(fault);
}

// Injected failures of the system's calls: the old set stays whole (or, for
// a rename, the message says what was replaced), the real cause is named,
// and no temporary file is left.
TEST(CompanionFaults, InjectedSystemFailuresKeepTheOldSet) {
  LADDER_POSIX_ONLY_FAULT();
  if (const std::string why = WhyNoSystemCallInjection(); !why.empty()) GTEST_SKIP() << why;
  const auto injected = [](const std::string& rule) {
    return "strace -f -o /dev/null -e inject=" + rule + " " + Design() + kLargeDesign + " >/dev/null";
  };
  const Fault faults[] = {
      {"an I/O error on the fourth write (the summary's is the first)", injected("write:error=EIO:when=4"), 1,
       "ladder-design: ./odp.dat: cannot write: Input/output error\n"},
      {"an I/O error on fsync", injected("fsync:error=EIO:when=2"), 1,
       "ladder-design: ./kond.dat: cannot write it to the medium: Input/output error\n"},
  };
  for (const Fault& fault : faults) ExpectNothingTouched(fault);
}

// A rename that fails part of the way through the set puts back the files
// already replaced: the old set stays whole.
TEST(CompanionFaults, AFailedRenamePutsTheOldSetBack) {
  LADDER_POSIX_ONLY_FAULT();
  if (const std::string why = WhyNoSystemCallInjection(); !why.empty()) GTEST_SKIP() << why;
  ExpectNothingTouched({"the third rename fails",
                        "strace -f -o /dev/null -e inject=rename:error=EIO:when=3 " + Design() + kLargeDesign +
                            " >/dev/null",
                        1, "ladder-design: ./odp.dat: cannot put it in place: Input/output error\n"});
}

// An I/O error, and each of four signals, at every write, flush, close and
// rename of a run, one at a time (the dynamic loader's left out): the
// directory then holds the whole old set or the whole new one, never a mix,
// and no temporary file; a failed call ends the run with status 1 and the
// old set, but for the last line, said once the set is in place.
TEST(CompanionFaults, AFaultAtEverySystemCallLeavesTheOldOrTheNewSet) {
  LADDER_POSIX_ONLY_FAULT();
  if (const std::string why = WhyNoSystemCallInjection(); !why.empty()) GTEST_SKIP() << why;
  TempDir dir;
  ASSERT_EQ(Shell(Design() + kLargeDesign + " >/dev/null").status, 0);
  const auto newSet = Snapshot();
  const struct {
    const char* inject;
    int status;  // of a run that the fault ended
  } faults[] = {{"error=EIO", 1}, {"signal=SIGTERM", 128 + 15}, {"signal=SIGPIPE", 128 + 13},
                {"signal=SIGQUIT", 128 + 3}, {"signal=SIGUSR1", 128 + 10}};
  int ended = 0;
  for (const std::string call : {"write", "fsync", "close", "rename"}) {
    const int loaders = call == "close" ? SystemCallsOf(Design() + " --version", call) : 0;
    const int calls = SystemCallsOf(Design() + kLargeDesign, call);
    ASSERT_GT(calls, loaders) << call;
    for (const auto& fault : faults) {
      for (int when = loaders + 1; when <= calls; ++when) {
        SCOPED_TRACE(call + " " + fault.inject + " at call " + std::to_string(when) + " of " + std::to_string(calls));
        EmptyHere();
        ASSERT_EQ(Shell(Design() + kSmallDesign + " >/dev/null").status, 0);
        const auto oldSet = Snapshot();
        const RunResult run = Shell("strace -f -o /dev/null -e inject=" + call + ":" + fault.inject + ":when=" +
                                    std::to_string(when) + " " + Design() + kLargeDesign + " >/dev/null");
        const auto after = Snapshot();
        EXPECT_TRUE(after == oldSet || after == newSet) << "a mixed set, or a temporary left";
        if (run.status == 0) {
          EXPECT_EQ(after, newSet);
          continue;
        }
        ++ended;
        EXPECT_EQ(run.status, fault.status);
        // The summary is written before the set is put in place: a failed
        // call, its write included, keeps the old set.
        if (fault.status == 1) {
          EXPECT_EQ(after, oldSet) << run.err;
        }
      }
    }
  }
  EXPECT_GT(ended, 0);
}

// Signals of every kind that ends a program, at 500 random moments of
// runs that replace a set: the old set or the new one, and no temporary.
TEST(CompanionFaults, SignalsAtRandomMomentsLeaveTheOldOrTheNewSet) {
  LADDER_POSIX_ONLY_FAULT();
  TempDir dir;
  ASSERT_EQ(Shell(Design() + kLargeDesign + " >/dev/null").status, 0);
  const std::string newSums = Shell("md5sum *.dat").out;
  EmptyHere();
  ASSERT_EQ(Shell(Design() + kSmallDesign + " >/dev/null").status, 0);
  const std::string oldSums = Shell("md5sum *.dat").out;
  WriteFile("old.sums", oldSums);
  WriteFile("new.sums", newSums);
  // Each run starts from the old set; RANDOM is seeded, so the moments are
  // the same in every test run. Prints one line per run that ends mixed.
  const RunResult run = Shell(
      "RANDOM=25; signals='INT TERM HUP QUIT PIPE USR1 USR2 ALRM'; killed=0; "
      "for i in $(seq 500); do "
      "  set -- $signals; shift $((RANDOM % 8)); "
      "  " + Design() + kLargeDesign + " >/dev/null 2>&1 & pid=$!; "
      "  sleep 0.0$(printf %02d $((RANDOM % 25))); kill -$1 $pid 2>/dev/null; wait $pid || killed=$((killed+1)); "
      "  if md5sum --quiet -c new.sums >/dev/null 2>&1; then cp_from=new; "
      "  elif md5sum --quiet -c old.sums >/dev/null 2>&1; then cp_from=old; "
      "  else echo \"run $i: a mixed set after SIG$1\"; fi; "
      "  hidden=$(ls -A | grep '^\\.'); [ -z \"$hidden\" ] || echo \"run $i: left $hidden\"; "
      "  [ $cp_from = new ] && { " + Design() + kSmallDesign + " --force >/dev/null 2>&1 || echo \"run $i: no old set\"; }; "
      "done; echo killed $killed");
  EXPECT_EQ(run.out.substr(0, 7), "killed ") << run.out;
  EXPECT_NE(run.out, "killed 0\n") << "no run was ended by a signal";
}

// A small medium that fills while the set is written: the old set stays.
TEST(CompanionFaults, AFullMediumKeepsTheOldSet) {
  LADDER_POSIX_ONLY_FAULT();
  TempDir dir;
  mkdir("medium", 0755);
  const std::string script =
      "mount -t tmpfs -o size=256k tmpfs medium 2>/dev/null || exit 77; cd medium; " + Design() + kSmallDesign +
      " >/dev/null; md5sum *.dat >../before; dd if=/dev/zero of=filler bs=4k 2>/dev/null; truncate -s -8k filler; " +
      Design() + kLargeDesign + " >/dev/null; echo status $?; md5sum -c --quiet ../before && ls -A";
  const RunResult run = Shell("unshare -m sh -c '" + script + "'");
  if (run.status == 77) GTEST_SKIP() << "no file system can be mounted here";
  EXPECT_EQ(run.err, "ladder-design: ./odp.dat: cannot write: the medium is full\n");
  EXPECT_EQ(run.out, "status 1\ncivk.dat\nfiller\nkond.dat\nladder-design.json\nodp.dat\nvolby.dat\n");
}

const std::string kRepairedSet = "./civk.dat, ./kond.dat, ./odp.dat, ./volby.dat, ./ladder-design.json";

// The random part of the names a run gives its own files, made constant.
std::string WithoutRandomNames(const std::string& text) {
  static const std::regex kMarks(R"(\.[A-Za-z0-9]{6}\.ladder-(new|old))");
  return std::regex_replace(text, kMarks, ".XXXXXX.ladder-$1");
}

// SIGKILL at each rename of a replacement leaves part of the new set in
// place: the next companion to work in the folder (a check, the program
// that was killed, run again) finishes the replacement from the record the
// killed run left, says so, and leaves the whole new set and no stray file.
// A design's value files (on a file system without hard links too, where
// each old file is moved aside just before its replacement), and
// ladder-sim's outputs beside them.
TEST(CompanionFaults, ASigkillAtEveryRenameIsFinishedByTheNextRun) {
  LADDER_POSIX_ONLY_FAULT();
  if (const std::string why = WhyNoKillInjection(); !why.empty()) GTEST_SKIP() << why;
  const bool simulator = IsBuilt("ladder-sim");
  const std::string simulate = simulator ? Built("ladder-sim") + " --subckt f.sub --kicad f.kicad_sch --force >/dev/null" : "";
  const std::string netlist = " >/dev/null && " + Built("ladder");
  const struct {
    const char* what;
    bool needsSimulator;
    std::string before;   // makes the old set
    std::string replace;  // replaces it, killed at a rename
    std::string listed;
    std::string alsoInjected;
    int renames;  // one for each file of the set, two without hard links
  } sets[] = {
      {"a design's value files", false, Design() + kSmallDesign + " >/dev/null", Design() + kLargeDesign + " >/dev/null",
       kRepairedSet, "", 5},
      {"a design's value files, without hard links", false, Design() + kSmallDesign + " >/dev/null",
       Design() + kLargeDesign + " >/dev/null", kRepairedSet, "-e inject=link:error=EPERM", 10},
      {"ladder-sim's outputs", true,
       Design() + kSmallDesign + netlist + " && " + simulate + " && " + Design() + kLargeDesign + netlist, simulate,
       "./f.sub, ./f.kicad_sch", "", 2},
  };
  for (const auto& set : sets) {
    if (set.needsSimulator && !simulator) continue;
    std::map<std::string, std::string> newSet;
    {
      TempDir dir;
      ASSERT_EQ(Shell(set.before).status, 0);
      const RunResult renames = Shell("strace -f -qq -o trace -e trace=rename,link " + set.alsoInjected + " " +
                                      set.replace + "; grep -c '^[0-9]* *rename(' trace; rm trace");
      ASSERT_EQ(renames.out, std::to_string(set.renames) + "\n");
      ASSERT_EQ(Shell(set.replace).status, 0);
      newSet = Snapshot();
    }
    const struct {
      const char* program;
      std::string command;
    } nextRuns[] = {
        {"ladder-values", Values() + " check >/dev/null"},
        {set.needsSimulator ? "ladder-sim" : "ladder-design", set.replace},
    };
    for (const auto& next : nextRuns) {
      for (int when = 1; when <= set.renames; ++when) {
        SCOPED_TRACE(std::string(set.what) + ", then " + next.program + ", after a SIGKILL at rename " +
                     std::to_string(when));
        TempDir dir;
        ASSERT_EQ(Shell(set.before).status, 0);
        EXPECT_EQ(Shell(KilledAt("rename", when, set.replace, set.alsoInjected)).status, 128 + 9);
        EXPECT_TRUE(FileExists(".ladder-replacing"));
        const RunResult run = Shell(next.command);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, next.program + (": finished the replacement of " + set.listed) +
                               ", which a stopped run had left half done\n");
        EXPECT_EQ(Snapshot(), newSet);
      }
    }
  }
}

// SIGKILL at a write or a flush, before the first rename, leaves the old
// set, and the new files made so far (and perhaps part of the record):
// the next run removes them, naming each, and the old set stays. Killed
// at the flush of a record already whole, the next run finishes it.
TEST(CompanionFaults, ASigkillBeforeTheRenamesLeavesTheOldSetAndWhatTheNextRunRemoves) {
  LADDER_POSIX_ONLY_FAULT();
  if (const std::string why = WhyNoKillInjection(); !why.empty()) GTEST_SKIP() << why;
  TempDir dir;
  ASSERT_EQ(Shell(Design() + kLargeDesign + " >/dev/null").status, 0);
  const auto newSet = Snapshot();
  int repaired = 0;
  for (const std::string call : {"write", "fsync"}) {
    const int calls = SystemCallsOf(Design() + kLargeDesign, call);
    for (int when = 1; when <= calls; ++when) {
      SCOPED_TRACE("SIGKILL at " + call + " " + std::to_string(when) + " of " + std::to_string(calls));
      EmptyHere();
      ASSERT_EQ(Shell(Design() + kSmallDesign + " >/dev/null").status, 0);
      const auto oldSet = Snapshot();
      EXPECT_EQ(Shell(KilledAt(call, when, Design() + kLargeDesign + " >/dev/null")).status, 128 + 9);
      const std::vector<std::string> left = [] {
        std::vector<std::string> names = HiddenEntries();
        std::sort(names.begin(), names.end());
        return names;
      }();
      if (Snapshot() == newSet) continue;  // killed at the line said after the set was in place
      std::string expected;
      std::string stray;
      for (const std::string& name : left) {
        if (name == ".ladder-replacing") {
          expected += "ladder-values: ./.ladder-replacing: the record of a replacement a stopped run had not begun: removed\n";
        } else {
          stray += (stray.empty() ? "" : ", ") + name;
        }
      }
      if (!stray.empty()) expected += "ladder-values: .: removed what a stopped run left: " + stray + "\n";
      repaired += !expected.empty();
      const RunResult run = Shell(Values() + " check >/dev/null");
      EXPECT_EQ(run.status, 0);
      const std::string finished =
          "ladder-values: finished the replacement of " + kRepairedSet + ", which a stopped run had left half done\n";
      if (call == "fsync" && run.err == finished) {
        EXPECT_EQ(Snapshot(), newSet);
        continue;
      }
      EXPECT_EQ(WithoutRandomNames(run.err), WithoutRandomNames(expected));
      EXPECT_EQ(Snapshot(), oldSet);
    }
  }
  EXPECT_GT(repaired, 0);
}

// A file of an interrupted replacement that someone changed after the kill
// (neither the old nor the new one) is left as it is, and the replacement is
// undone around it: the other files are old again.
TEST(CompanionFaults, AFileChangedAfterASigkillIsLeftAndTheReplacementUndone) {
  LADDER_POSIX_ONLY_FAULT();
  if (const std::string why = WhyNoKillInjection(); !why.empty()) GTEST_SKIP() << why;
  const struct {
    const char* changed;
    const char* state;
  } cases[] = {{"civk.dat", "already replaced"}, {"odp.dat", "not yet replaced"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.changed) + ", " + c.state);
    TempDir dir;
    ASSERT_EQ(Shell(Design() + kSmallDesign + " >/dev/null").status, 0);
    auto expected = Snapshot();
    EXPECT_EQ(Shell(KilledAt("rename", 3, Design() + kLargeDesign + " >/dev/null")).status, 128 + 9);
    ASSERT_EQ(Shell(Values() + " encode 1u 2u 3u >changed && mv changed " + c.changed).status, 0);
    expected[c.changed] = "file: " + ReadFile(c.changed);
    const RunResult run = Shell(Values() + " check >/dev/null");
    EXPECT_EQ(run.err, "ladder-values: undid the replacement of " + kRepairedSet +
                           ", which a stopped run had left half done, for ./" + c.changed +
                           " changed since (left as it is): the other old files are back\n");
    EXPECT_EQ(Snapshot(), expected);
  }
}

// A repair that meets a failing system call (a record or a file of the set
// that cannot be read, a rename that fails) at any call of its run keeps
// the record whenever the set is not yet whole: the next run finishes it.
TEST(CompanionFaults, AFaultAtEveryCallOfARepairLeavesTheSetForTheNextRun) {
  LADDER_POSIX_ONLY_FAULT();
  if (const std::string why = WhyNoSystemCallInjection(); !why.empty()) GTEST_SKIP() << why;
  std::map<std::string, std::string> newSet;
  {
    TempDir dir;
    ASSERT_EQ(Shell(Design() + kLargeDesign + " >/dev/null").status, 0);
    newSet = Snapshot();
  }
  const std::string check = Values() + " check >/dev/null";
  for (const std::string call : {"openat", "read", "rename", "unlink", "newfstatat", "fstat"}) {
    const int loaders = SystemCallsOf(Values() + " --version", call);
    TempDir dir;
    ASSERT_EQ(Shell(Design() + kSmallDesign + " >/dev/null").status, 0);
    ASSERT_EQ(Shell(KilledAt("rename", 3, Design() + kLargeDesign + " >/dev/null")).status, 128 + 9);
    const int calls = SystemCallsOf(check, call);
    for (int when = loaders + 1; when <= calls; ++when) {
      SCOPED_TRACE(call + " failing at call " + std::to_string(when) + " of " + std::to_string(calls));
      EmptyHere();
      ASSERT_EQ(Shell(Design() + kSmallDesign + " >/dev/null").status, 0);
      ASSERT_EQ(Shell(KilledAt("rename", 3, Design() + kLargeDesign + " >/dev/null")).status, 128 + 9);
      const RunResult run = Shell("strace -f -o /dev/null -e inject=" + call + ":error=EIO:when=" +
                                  std::to_string(when) + " " + check);
      EXPECT_TRUE(run.status == 0 || run.status == 1) << run.status << run.err;
      EXPECT_TRUE(FileExists(".ladder-replacing") || Snapshot() == newSet) << "a set mixed for good: " << run.err;
      EXPECT_EQ(Shell(check).status, 0);
      EXPECT_EQ(Snapshot(), newSet);
    }
  }
}

// A read that fails at any call of `decode --raw` (the reader's or the
// one that shows the bytes) ends the run with status 1 and one line that
// says why: never a crash.
TEST(CompanionFaults, AReadFailingAnywhereInADecodeIsSaid) {
  LADDER_POSIX_ONLY_FAULT();
  if (const std::string why = WhyNoSystemCallInjection(); !why.empty()) GTEST_SKIP() << why;
  TempDir dir;
  ASSERT_EQ(Shell(Design() + kSmallDesign + " >/dev/null").status, 0);
  const std::string decode = Values() + " decode --raw civk.dat";
  const int loaders = SystemCallsOf(Values() + " --version", "read");
  const int calls = SystemCallsOf(decode, "read");
  ASSERT_GT(calls, loaders);
  for (int when = loaders + 1; when <= calls; ++when) {
    SCOPED_TRACE("read failing at call " + std::to_string(when) + " of " + std::to_string(calls));
    const RunResult run =
        Shell("strace -f -o /dev/null -e inject=read:error=EIO:when=" + std::to_string(when) + " " + decode);
    if (run.status == 0) continue;
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("ladder-values: civk.dat: ", 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
}

// The names the tool keeps for its own files are no output's; a record
// that is no regular file, or a value file that is a FIFO, is refused
// before it is read (a FIFO would hold the run, /dev/zero feed it without
// end), and a refused record leaves every file of the folder as it is.
TEST(CompanionFaults, TheToolsOwnNamesAndRecordsThatAreNoFilesAreRefused) {
  LADDER_POSIX_ONLY_FAULT();
  const std::string kept = ": a name the tool keeps for its own files while it replaces a set, which the next run "
                           "would remove; name another file\n";
  const std::string unread = "./.ladder-replacing: cannot read the record of an interrupted replacement: not a "
                             "regular file; nothing in its folder was repaired or removed\n";
  const std::string timed = "timeout 20 ";
  const struct {
    Fault fault;
    std::function<void()> arrange;
  } cases[] = {
      {{"encode -o the record's name", Values() + " encode -o .ladder-replacing 1u", 2,
        "ladder-values: .ladder-replacing" + kept},
       [] {}},
      {{"encode -o a new file's name", Values() + " encode -o .civk.dat.abcdef.ladder-new 1u --force", 2,
        "ladder-values: .civk.dat.abcdef.ladder-new" + kept},
       [] {}},
      {{"encode -o a kept file's name in a folder", Values() + " encode -o ./.civk.dat.Ab12Cd.ladder-old 1u", 2,
        "ladder-values: ./.civk.dat.Ab12Cd.ladder-old" + kept},
       [] {}},
      {{"check with a FIFO as the record", timed + Values() + " check", 1, "ladder-values: " + unread},
       [] { mkfifo(".ladder-replacing", 0644), WriteFile(".civk.dat.abcdef.ladder-old", "kept"); }},
      {{"check with the record a link to /dev/zero", timed + Values() + " check", 1, "ladder-values: " + unread},
       [] { symlink("/dev/zero", ".ladder-replacing"); }},
      {{"decode with a FIFO as the record", timed + Values() + " decode civk.dat", 1, "ladder-values: " + unread},
       [] { mkfifo(".ladder-replacing", 0644); }},
      {{"a design into a folder with a FIFO as the record", timed + Design() + kLargeDesign, 1,
        "ladder-design: " + unread},
       [] { mkfifo(".ladder-replacing", 0644); }},
      {{"check with a FIFO as civk.dat", timed + Values() + " check >/dev/null", 1, ""},
       [] { std::filesystem::remove("civk.dat"), mkfifo("civk.dat", 0644); }},
  };
  for (const auto& c : cases) ExpectNothingTouched(c.fault, c.arrange);
}

// `ladder-values check` tells value files that the design record beside
// them no longer describes (edited by hand, or left from another design).
TEST(CompanionFaults, CheckReportsValueFilesTheDesignRecordDoesNotDescribe) {
  TempDir dir;
  ASSERT_EQ(Shell(Design() + kSmallDesign + " >/dev/null").status, 0);
  const RunResult agreeing = Shell(Values() + " check");
  ASSERT_EQ(agreeing.status, 0);
  ASSERT_EQ(Shell(Values() + " encode -o civk.dat 1u --force").status, 0);
  const RunResult run = Shell(Values() + " check");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, agreeing.out +
                         "The design record ladder-design.json describes other value files than these (edited since, "
                         "or left from another design): ladder-sim will not measure against it; design again, or "
                         "remove it.\n");
  EXPECT_EQ(run.err, "");
}

// An output that is a symbolic link is written through only with --force:
// a link the run did not make can lead anywhere the user may write.
TEST(CompanionFaults, AnOutputThatIsALinkIsWrittenOnlyWithForce) {
  LADDER_POSIX_ONLY_FAULT();
  const bool simulator = IsBuilt("ladder-sim");
  const std::string refused = ": link: a symbolic link to ../victim, which this run did not make; --force writes through it\n";
  const struct {
    const char* what;
    bool needsSimulator;
    std::string command;
    int status;
    std::string stderrLine;
    bool victimWritten;
  } cases[] = {
      {"encode -o a link", false, Values() + " encode -o link 1u", 2, "ladder-values" + refused, false},
      {"encode -o a link --force", false, Values() + " encode -o link 1u --force", 0, "", true},
      {"a subcircuit to a link", true, simulator ? Built("ladder-sim") + " --subckt link" : "", 2, "ladder-sim" + refused,
       false},
      {"a subcircuit to a link --force", true, simulator ? Built("ladder-sim") + " --subckt link --force >/dev/null" : "",
       0, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsSimulator && !simulator) continue;
    TempDir outside;
    WriteFile("victim", "precious");
    mkdir("inner", 0755);
    ASSERT_EQ(chdir("inner"), 0);
    ASSERT_EQ(Shell(Design() + kSmallDesign + " >/dev/null && " + Built("ladder")).status, 0);
    ASSERT_EQ(symlink("../victim", "link"), 0);
    const RunResult run = Shell(c.command);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.stderrLine);
    const std::string victim = ReadFile("../victim");
    EXPECT_EQ(victim != "precious", c.victimWritten) << victim;
    EXPECT_EQ(std::filesystem::read_symlink("link"), "../victim");
    EXPECT_EQ(HiddenEntries(), std::vector<std::string>{});
  }
}

// A replaced value file keeps its owner, group and mode; one the user may
// not write, or whose owner a new file could not keep, is refused before
// anything is written. Root makes the other users' files, and runs as
// nobody where the row says so.
TEST(CompanionFaults, AReplacedSetKeepsItsOwnersAndModes) {
  LADDER_POSIX_ONLY_FAULT();
  if (geteuid() != 0) GTEST_SKIP() << "only root can make the files of other users that the table needs";
  const uid_t nobody = 65534;
  const gid_t nogroup = 65534;
  const std::string asNobody = kAsNobody;
  const struct {
    const char* what;
    uid_t owner;
    gid_t group;
    mode_t mode;
    std::string runAs;
    int status;
    std::string stderrLine;
  } rows[] = {
      {"nobody's files, replaced by nobody", nobody, nogroup, 0640, asNobody, 0, ""},
      {"nobody's files, replaced by root", nobody, nogroup, 0604, "", 0, ""},
      {"root's files, which nobody may not write", 0, 0, 0644, asNobody, 1,
       "ladder-design: ./civk.dat: this user may not write it, so it is not replaced\n"},
      {"root's files, which nobody may write", 0, 0, 0666, asNobody, 1,
       "ladder-design: ./civk.dat: a new file could not keep its owner: it belongs to another user (uid 0), and only "
       "root gives a file away; remove it first to replace it\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    ASSERT_EQ(Shell(Design() + kSmallDesign + " >/dev/null").status, 0);
    ASSERT_EQ(chown(".", nobody, nogroup), 0);
    for (const char* name : {"civk.dat", "kond.dat", "volby.dat", "odp.dat", "ladder-design.json"}) {
      ASSERT_EQ(chown(name, row.owner, row.group), 0);
      ASSERT_EQ(chmod(name, row.mode), 0);
    }
    const auto before = Snapshot();
    const RunResult run = Shell(row.runAs + Design() + kLargeDesign + " >/dev/null");
    EXPECT_EQ(run.status, row.status);
    EXPECT_EQ(run.err, row.stderrLine);
    EXPECT_EQ(Snapshot() == before, row.status != 0) << "the old set stays exactly when the run is refused";
    for (const char* name : {"civk.dat", "kond.dat", "volby.dat", "odp.dat", "ladder-design.json"}) {
      struct stat info;
      ASSERT_EQ(stat(name, &info), 0);
      EXPECT_EQ(info.st_uid, row.owner) << name;
      EXPECT_EQ(info.st_gid, row.group) << name;
      EXPECT_EQ(info.st_mode & 07777, row.mode) << name;
    }
    EXPECT_EQ(HiddenEntries(), std::vector<std::string>{});
  }
}

// Six designers at once into one directory: with --force the set is whole,
// one design's; without it into an empty directory, exactly one succeeds.
TEST(CompanionFaults, ConcurrentDesignsLeaveOneWholeSet) {
  std::vector<std::map<std::string, std::string>> sets;
  for (int order = 3; order <= 8; ++order) {
    TempDir dir;
    ASSERT_EQ(Shell(Design() + " lowpass butterworth --fc 1meg --order " + std::to_string(order)).status, 0);
    sets.push_back(Snapshot());
  }
  for (const std::string force : {" --force", ""}) {
    std::string command = "pids=; ";
    for (int order = 3; order <= 8; ++order) {
      command += Design() + " lowpass butterworth --fc 1meg --order " + std::to_string(order) + force +
                 " >/dev/null 2>&1 & pids=\"$pids $!\"; ";
    }
    command += "n=0; for p in $pids; do wait $p && n=$((n+1)); done; echo $n";
    for (int trial = 0; trial < 5; ++trial) {
      TempDir dir;
      const RunResult run = Shell(command);
      EXPECT_NE(std::find(sets.begin(), sets.end(), Snapshot()), sets.end()) << "a mixed set" << force;
      EXPECT_EQ(run.out, force.empty() ? "1\n" : "6\n") << force;
    }
  }
}

}  // namespace
}  // namespace ladder::testing
