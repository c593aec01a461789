// Scratch directories and generated value files for the benchmarks.
#pragma once

#include <string>

namespace ladder::bench {

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();

 private:
  std::string path_;
  std::string previous_;
};

// `count` records holding first, first + 1, ...
void WriteNumberedValueFile(const std::string& name, int count, int first);
void WriteValueFileOf(const std::string& name, const std::string& records);

}  // namespace ladder::bench
