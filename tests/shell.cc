// Runs of the built programs through the shell (POSIX only).
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "tests/testing.h"

namespace ladder::testing {

namespace {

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
  return "exec 9<.; flock 9; " + program + " 9<&- & pid=$!; "
         "for i in $(seq 500); do ls -l /proc/$pid/fd 2>/dev/null | grep -q \" -> $PWD$\" && break; sleep 0.02; done; " +
         action + "; flock -u 9; wait $pid";
}

std::string WhyNoSystemCallInjection() {
  if (kUnderAddressSanitizer) return "the sanitizers' run-time does not work under strace";
  if (Shell("strace -o /dev/null true").status != 0) return "strace cannot trace here";
  return "";
}

int SystemCallsOf(const std::string& command, const std::string& call) {
  const RunResult run = Shell("strace -f -qq -o trace -e trace=" + call + " " + command + " >/dev/null 2>&1; grep -c '" +
                              call + "(' trace; rm -f trace");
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
