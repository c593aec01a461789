#include "tests/testing.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace ladder::testing {

TempDir::TempDir() {
  static std::mt19937_64 pick{std::random_device{}()};
  constexpr int kMostTries = 100;
  for (int attempt = 0; attempt < kMostTries && path_.empty(); ++attempt) {
    const std::filesystem::path candidate =
        std::filesystem::temp_directory_path() / ("ladder-test-" + std::to_string(pick() % 1000000000000));
    if (std::filesystem::create_directory(candidate)) path_ = candidate.string();
  }
  if (path_.empty()) throw std::runtime_error("cannot make a temporary directory");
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

void EmptyHere() {
  for (const auto& entry : std::filesystem::directory_iterator(".")) std::filesystem::remove(entry.path());
}

std::vector<std::string> EntriesHere() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> HiddenEntries() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    if (name.front() == '.') names.push_back(name);
  }
  return names;
}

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

Swings SwingsOf(const std::function<double(double)>& error, double edge, int samples, double reach) {
  Swings swings;
  double previous = 0, peak = 0;
  for (int i = 1; i <= samples; ++i) {
    const double e = error(edge * i / samples);
    swings.largest = std::max(swings.largest, std::abs(e));
    if (e * previous < 0) {  // a crossing ends a swing
      swings.reaching += std::abs(peak) > reach;
      peak = 0;
    }
    if (std::abs(e) > std::abs(peak)) peak = e;
    previous = e;
  }
  swings.reaching += std::abs(peak) > reach;
  return swings;
}

std::optional<RunTimeError> StopOf(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const RunTimeError& stop) {
    return stop;
  }
  return std::nullopt;
}

}  // namespace ladder::testing

namespace ladder::testing {

std::string Source(const std::string& path) {
  return (std::filesystem::path(LADDER_SOURCE_DIR) / path).string();
}

std::string Line(const std::string& out, const std::string& start) {
  const size_t at = out.find("\n" + start);
  if (at == std::string::npos) return out.rfind(start, 0) == 0 ? out.substr(0, out.find('\n')) : "";
  return out.substr(at + 1, out.find('\n', at + 1) - at - 1);
}

}  // namespace ladder::testing
