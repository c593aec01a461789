#include "bench/bench_files.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace ladder::bench {

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "ladder-bench-XXXXXX").string();
  path_ = mkdtemp(pattern.data());
  previous_ = std::filesystem::current_path().string();
  std::filesystem::current_path(path_);
}

ScratchDir::~ScratchDir() {
  std::filesystem::current_path(previous_);
  std::filesystem::remove_all(path_);
}

void WriteNumberedValueFile(const std::string& name, int count, int first) {
  std::string records;
  for (int i = 0; i < count; ++i) {
    std::string digits = std::to_string(first + i);
    const int exponent = static_cast<int>(digits.size()) - 1;
    digits.resize(8, '0');
    records += " " + digits.substr(0, 1) + "." + digits.substr(1) + "E+0" + (exponent < 10 ? "0" : "") +
               std::to_string(exponent) + "\n";
  }
  WriteValueFileOf(name, records);
}

void WriteValueFileOf(const std::string& name, const std::string& records) {
  std::ofstream(name, std::ios::binary) << '\n' << records;
}

}  // namespace ladder::bench
