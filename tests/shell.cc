// Runs of the built programs through the shell (POSIX only).
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>

#include "tests/testing.h"

namespace ladder::testing {

namespace {

// The sanitizers' leak check traces the program at its exit, which a
// program already traced cannot be; the other checks stay on.
constexpr char kLeakCheckOff[] = "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 ";

// A file of its own for each captured stream, so that tests running side by
// side never share one.
std::string TemporaryFile() {
  std::string path = (std::filesystem::temp_directory_path() / "ladder-run-XXXXXX").string();
  const int fd = mkstemp(path.data());
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  close(fd);
  return path;
}

// The program file in a build's folder, or an empty path.
std::filesystem::path ProgramIn(const std::filesystem::path& build, const std::string& file) {
  for (const char* folder : {"netlist", "values", "sim", "design", ""}) {
    const std::filesystem::path candidate = build / folder / file;
    if (std::filesystem::exists(candidate)) return candidate;
  }
  return {};
}

}  // namespace

// Left loaded: unloading would leave the library's own start-up blocks
// without a name that the leak checker's suppressions can match.
bool NgSpiceIsInstalled() {
  static const bool installed = dlopen("libngspice.so.0", RTLD_NOW | RTLD_LOCAL) != nullptr;
  return installed;
}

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

std::string AsUnprivilegedUser() { return geteuid() == 0 ? kAsNobody : ""; }

RunResult Shell(const std::string& command) {
  const std::string out = TemporaryFile(), err = TemporaryFile();
  const std::string full = "( " + command + " ) </dev/null >" + out + " 2>" + err;
  const int raw = std::system(full.c_str());
  RunResult result;
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  result.out = ReadFile(out);
  result.err = ReadFile(err);
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return result;
}

std::string WhileWaitingForTheLock(const std::string& program, const std::string& action) {
  // Looked at with the shell's builtins alone, as kWaitForBreakHandler
  // looks; the copy of the shell before the exec holds the lock's own
  // handle, and is told by its name.
  return "exec 9<.; flock 9; " + program + " 9<&- & pid=$!; "
         "shell=$(while read -r k v rest; do [ \"$k\" = Name: ] && echo \"$v\"; done </proc/$$/status); "
         "while [ -r /proc/$pid/status ]; do s=; n=$shell; "
         "while read -r k v rest; do case $k in State:) s=$v;; Name:) n=$v;; esac; done 2>/dev/null </proc/$pid/status; "
         "[ \"$s\" = Z ] && break; held=; "
         "if [ \"$n\" != \"$shell\" ]; then for f in /proc/$pid/fd/*; do [ \"$f\" -ef . ] && held=1; done; fi; "
         "[ -n \"$held\" ] && break; sleep 0.01; done; " +
         action + "; flock -u 9; wait $pid";
}

std::string WhyNoSystemCallInjection() {
  if (kUnderAddressSanitizer) return "the sanitizers' run-time does not work under strace";
  if (Shell("strace -o /dev/null true").status != 0) return "strace cannot trace here";
  return "";
}

std::string WhyNoKillInjection() {
  if (Shell("strace -o /dev/null true").status != 0) return "strace cannot trace here";
  return "";
}

std::string KilledAt(const std::string& call, int when, const std::string& command, const std::string& alsoInjected) {
  return std::string(kLeakCheckOff) + "strace -f -o /dev/null " + alsoInjected + " -e inject=" + call +
         ":signal=SIGKILL:when=" + std::to_string(when) + " " + command;
}

int SystemCallsOf(const std::string& command, const std::string& call) {
  const RunResult run = Shell(std::string(kLeakCheckOff) + "strace -f -qq -o trace -e trace=" + call + " " + command +
                              " >/dev/null 2>&1; grep -c '" + call + "(' trace; rm -f trace");
  return std::stoi(run.out);
}

bool TheFullDeviceIsThere() {
  struct stat info;
  return stat("/dev/full", &info) == 0 && S_ISCHR(info.st_mode) && major(info.st_rdev) == 1 &&
         minor(info.st_rdev) == 7;
}

std::string Built(const std::string& program) {
  const char* windows = WindowsBuild();
  if (!windows) return BuiltHere(program);
  const std::filesystem::path found = ProgramIn(windows, program + ".exe");
  if (found.empty()) throw std::runtime_error(program + " is not in the Windows build");
  return "wine " + found.string();
}

std::string BuiltHere(const std::string& program) {
  const std::filesystem::path found = ProgramIn(LADDER_BINARY_DIR, program);
  if (found.empty()) throw std::runtime_error(program + " is not built");
  return found.string();
}

bool IsBuilt(const std::string& program) {
  try {
    Built(program);
    return true;
  } catch (const std::runtime_error&) {
    return false;
  }
}

const char* WindowsBuild() {
  const char* folder = std::getenv("LADDER_TEST_WINDOWS_BUILD");
  return folder && *folder ? folder : nullptr;
}

}  // namespace ladder::testing
