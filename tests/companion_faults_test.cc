// What the companions leave behind when their output fails: for each fault
// the exit status, the stderr line, and every file of the directory byte for
// byte before and after. Faults of the system (I/O errors, a full medium,
// signals at a given moment) are injected with strace or made on a small
// tmpfs of a mount namespace of the test's own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "tests/testing.h"

namespace ladder::testing {
namespace {

std::string Values() { return Built("ladder-values"); }
std::string Design() { return Built("ladder-design"); }
const std::string kSmallDesign = " lowpass butterworth --order 3 --fc 1meg";
const std::string kLargeDesign = " lowpass butterworth --order 9 --fc 1meg --force";

// Every entry of the current directory: its kind, and a regular file's bytes.
std::map<std::string, std::string> Snapshot() {
  std::map<std::string, std::string> entries;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    const std::string name = entry.path().filename();
    struct stat info;
    lstat(name.c_str(), &info);
    if (S_ISREG(info.st_mode)) {
      entries[name] = "file: " + ReadFile(name);
    } else if (S_ISLNK(info.st_mode)) {
      entries[name] = "link to " + std::filesystem::read_symlink(name).string();
    } else {
      entries[name] = S_ISFIFO(info.st_mode) ? "fifo" : S_ISCHR(info.st_mode) ? "device" : "other";
    }
  }
  return entries;
}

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

// Why faults cannot be injected here, or "" when they can: strace must run,
// and the sanitizers' run-time neither works under ptrace nor survives its
// own writes failing.
std::string WhyNoInjection() {
  if (kUnderAddressSanitizer) return "the sanitizers' run-time does not work under strace";
  if (Shell("strace -o /dev/null true").status != 0) return "strace cannot trace here";
  return "";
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
  if (const std::string why = WhyNoInjection(); !why.empty()) GTEST_SKIP() << why;
  const auto injected = [](const std::string& rule) {
    return "strace -f -o /dev/null -e inject=" + rule + " " + Design() + kLargeDesign + " >/dev/null";
  };
  const Fault faults[] = {
      {"an I/O error on the third write", injected("write:error=EIO:when=3"), 1,
       "ladder-design: ./odp.dat: cannot write: Input/output error\n"},
      {"an I/O error on fsync", injected("fsync:error=EIO:when=2"), 1,
       "ladder-design: ./kond.dat: cannot write it to the medium: Input/output error\n"},
  };
  for (const Fault& fault : faults) ExpectNothingTouched(fault);
}

TEST(CompanionFaults, AFailedRenameSaysWhatWasReplaced) {
  LADDER_POSIX_ONLY_FAULT();
  if (const std::string why = WhyNoInjection(); !why.empty()) GTEST_SKIP() << why;
  TempDir dir;
  const RunResult run = Shell("strace -f -o /dev/null -e inject=rename:error=EIO:when=3 " + Design() + kLargeDesign +
                              " >/dev/null");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "ladder-design: ./odp.dat: cannot put it in place: Input/output error (already replaced: ./civk.dat, "
            "./kond.dat)\n");
  for (const auto& [name, kind] : Snapshot()) EXPECT_NE(name[0], '.') << "a temporary file is left: " << name;
}

// A break while the set is being written removes the temporary files. (The
// shell's own word for the signal goes to /dev/null; the program's stderr
// is kept on descriptor 3.)
TEST(CompanionFaults, ABreakDuringTheWriteLeavesTheOldSet) {
  LADDER_POSIX_ONLY_FAULT();
  if (const std::string why = WhyNoInjection(); !why.empty()) GTEST_SKIP() << why;
  const struct {
    const char* name;
    int number;
  } signals[] = {{"INT", 2}, {"TERM", 15}, {"HUP", 1}};
  for (const auto& signal : signals) {
    ExpectNothingTouched(
        {signal.name,
         "exec 3>&2; { strace -f -o /dev/null -e inject=fsync:delay_enter=1000000:when=2 sh -c 'echo $$ >pid; exec " +
             Design() + kLargeDesign + " >/dev/null 2>&3' & while [ ! -s pid ]; do sleep 0.01; done; sleep 0.3; " +
             "kill -" + signal.name + " $(cat pid); rm pid; wait $!; } 2>/dev/null",
         128 + signal.number, ""});
  }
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
  EXPECT_EQ(run.out, "status 1\ncivk.dat\nfiller\nkond.dat\nodp.dat\nvolby.dat\n");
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
