#include "tests/testing.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace ladder::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "ladder-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  previous_ = std::filesystem::current_path().string();
  std::filesystem::current_path(path_);
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool FileExists(const std::string& path) { return std::filesystem::exists(path); }

std::string Record(std::string_view fifteen, char separator) {
  if (fifteen.size() != 15) throw std::invalid_argument("a record has 15 characters before its separator");
  return std::string(fifteen) + separator;
}

std::string ValueFile(const std::vector<std::string>& fifteens, char leadIn) {
  std::string bytes(1, leadIn);
  for (const std::string& fifteen : fifteens) bytes += Record(fifteen);
  return bytes;
}

void WriteValueFiles(const std::vector<std::string>& coils, const std::vector<std::string>& capacitors,
                     const std::vector<std::string>& options, const std::vector<std::string>& resistors) {
  WriteFile("civk.dat", ValueFile(coils));
  WriteFile("kond.dat", ValueFile(capacitors));
  WriteFile("volby.dat", ValueFile(options));
  WriteFile("odp.dat", ValueFile(resistors));
}

std::optional<RunTimeError> StopOf(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const RunTimeError& stop) {
    return stop;
  }
  return std::nullopt;
}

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

}  // namespace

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

bool TheFullDeviceIsThere() {
  struct stat info;
  return stat("/dev/full", &info) == 0 && S_ISCHR(info.st_mode) && major(info.st_rdev) == 1 &&
         minor(info.st_rdev) == 7;
}

std::string Built(const std::string& program) {
  const char* bin = LADDER_BINARY_DIR;
  for (const char* folder : {"netlist", "values", "sim", "design", ""}) {
    const std::filesystem::path candidate = std::filesystem::path(bin) / folder / program;
    if (std::filesystem::exists(candidate)) return candidate.string();
  }
  throw std::runtime_error(program + " is not built");
}

}  // namespace ladder::testing

namespace ladder::testing {

std::string Source(const std::string& path) {
  return (std::filesystem::path(LADDER_SOURCE_DIR) / path).string();
}

}  // namespace ladder::testing
