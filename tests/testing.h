// Helpers shared by the tests: a fresh directory per test, value files from
// record text, the bytes of a file, and runs of the built programs.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/stop.h"

namespace ladder::testing {

// Creates a fresh temporary directory and makes it the current one for the
// test's lifetime.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  std::string previous_;
};

void WriteFile(const std::string& path, std::string_view bytes);
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
// The entries of the current directory whose names begin with a dot: the
// temporary files that a run must never leave behind.
std::vector<std::string> HiddenEntries();
// Removes every entry of the current directory (not its folders' contents).
void EmptyHere();
// Every entry of the current directory, sorted by name.
std::vector<std::string> EntriesHere();

// A 16-byte record from its first 15 characters, e.g. " 4.7000000E-009",
// and the separator byte.
std::string Record(std::string_view fifteen, char separator = '\n');
// A value file: the lead-in byte, then the records.
std::string ValueFile(const std::vector<std::string>& fifteens, char leadIn = '\n');

// Writes the four value files of a run into the current directory.
void WriteValueFiles(const std::vector<std::string>& coils, const std::vector<std::string>& capacitors,
                     const std::vector<std::string>& options, const std::vector<std::string>& resistors);

// An equiripple error sampled at `samples` points on (0, edge]: its largest
// size, and how many of its swings between sign changes (the last one, to
// the edge, included) reach `reach` in size.
struct Swings {
  int reaching = 0;
  double largest = 0;
};
Swings SwingsOf(const std::function<double(double)>& error, double edge, int samples, double reach);

// The stop an operation ends in, or nullopt when it returns.
std::optional<RunTimeError> StopOf(const std::function<void()>& operation);

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};
// Under the address sanitizer some faults cannot be made: it reserves more
// address space than any memory limit allows, needs file handles of its own,
// and does not work under ptrace.
// g++ says so with __SANITIZE_ADDRESS__, clang through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kUnderAddressSanitizer = true;
#elif defined(__has_feature)
inline constexpr bool kUnderAddressSanitizer = __has_feature(address_sanitizer);
#else
inline constexpr bool kUnderAddressSanitizer = false;
#endif

// Runs a shell command in the current directory; stdin is empty.
RunResult Shell(const std::string& command);
// Every entry of the current directory: its kind, and a regular file's
// bytes (POSIX only), to compare a folder before and after a run.
std::map<std::string, std::string> Snapshot();
// The prefix that runs a command as the user nobody when the tests run as
// root, whom no permission binds; empty for anyone else.
std::string AsUnprivilegedUser();
inline constexpr char kAsNobody[] = "setpriv --reuid=nobody --regid=nogroup --clear-groups ";
// The line of `out` that begins with `start` (a later one before the first
// line), without its end; "" when none does.
std::string Line(const std::string& out, const std::string& start);
// Whether libngspice can be loaded (POSIX only): the tests that simulate
// skip without it.
bool NgSpiceIsInstalled();
#define REQUIRE_NGSPICE() \
  if (!::ladder::testing::NgSpiceIsInstalled()) GTEST_SKIP() << "libngspice is not installed (Debian package libngspice0)"
// Shell text that waits until the process $pid catches SIGINT, so that a
// break sent after it meets the program's own handler, or until it has
// ended (gone, or a zombie): no longer than the program's own start, and
// with the shell's builtins alone, so that a loaded machine adds no
// process start per look. Until its exec the process is a copy of the
// shell, whose own handler does not count: it is told by its name.
inline constexpr char kWaitForBreakHandler[] =
    "shell=$(while read -r k v rest; do [ \"$k\" = Name: ] && echo \"$v\"; done </proc/$$/status); "
    "while [ -r /proc/$pid/status ]; do m=0; s=; n=$shell; "
    "while read -r k v rest; do case $k in SigCgt:) m=$v;; State:) s=$v;; Name:) n=$v;; esac; done "
    "2>/dev/null </proc/$pid/status; "
    "[ \"$s\" = Z ] && break; [ \"$n\" != \"$shell\" ] && [ $(( 0x$m & 2 )) -ne 0 ] && break; sleep 0.01; done; ";
// Shell text that runs PROGRAM in the background as $pid while the shell
// holds the current directory's run lock, waits until PROGRAM has opened the
// directory to wait for that lock, does ACTION, lets the lock go and waits
// for $pid: a way to hold a run still before it opens any file.
std::string WhileWaitingForTheLock(const std::string& program, const std::string& action);

// Why system calls cannot be made to fail here (with strace), or "" when
// they can: strace must run, and the sanitizers' run-time neither works
// under ptrace nor survives its own writes failing.
std::string WhyNoSystemCallInjection();
// A SIGKILL at a system call needs only strace: the sanitizers' run-time
// works under it once its leak check, which would trace the program
// itself, is off (a killed program has no exit to check leaks at anyway).
// Why it cannot be made here, or "".
std::string WhyNoKillInjection();
// The command that runs `command` under strace, killed at the `when`th
// call `call` (before the call is made); `alsoInjected`, strace's options
// for a standing fault besides ("-e inject=link:error=EPERM", a file system
// without hard links).
std::string KilledAt(const std::string& call, int when, const std::string& command,
                     const std::string& alsoInjected = "");
// How often a run of `command` makes the system call `call`.
int SystemCallsOf(const std::string& command, const std::string& call);

// Whether /dev/full is the kernel's full device (character device 1, 7).
// Tests that link to it skip otherwise, so that they never make a file there.
bool TheFullDeviceIsThere();
inline constexpr char kNoFullDevice[] = "/dev/full is not the full device on this machine";

// The full path of a program built in this tree; with the environment
// variable LADDER_TEST_WINDOWS_BUILD naming a Windows build's folder, the
// command that runs its .exe under Wine instead.
std::string Built(const std::string& program);
// The program built in this tree, even when the tests run a Windows build's.
std::string BuiltHere(const std::string& program);
// That folder, or nullptr when the tests run the programs of this tree.
const char* WindowsBuild();
// Whether `program` is built (ladder-sim is not, for Windows).
bool IsBuilt(const std::string& program);
// What a test that injects a POSIX-only fault says when it skips under Wine.
inline constexpr char kPosixOnlyFault[] = "a POSIX-only fault injection: not made for the Windows programs";
// The first statement of such a test: the fault (a signal, a resource
// limit, a mount, a FIFO, a user, flock) has no like under Wine.
#define LADDER_POSIX_ONLY_FAULT() \
  if (::ladder::testing::WindowsBuild()) GTEST_SKIP() << ::ladder::testing::kPosixOnlyFault
// A path inside the source tree.
std::string Source(const std::string& path);

}  // namespace ladder::testing
