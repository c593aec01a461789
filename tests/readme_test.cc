// Every shell block of the README and of docs/ works when pasted in order
// into a fresh directory, with the built programs on the PATH. Blocks that
// begin with "# in the checkout" are meant for the source tree and are the
// test runs themselves, so they are not run here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/testing.h"

namespace ladder::testing {
namespace {

std::vector<std::string> ShellBlocks(const std::string& markdown) {
  std::vector<std::string> blocks;
  std::istringstream lines(markdown);
  std::string line, block;
  bool inside = false;
  while (std::getline(lines, line)) {
    if (!inside && line == "```sh") {
      inside = true;
      block.clear();
    } else if (inside && line == "```") {
      inside = false;
      if (block.rfind("# in the checkout", 0) != 0) blocks.push_back(block);
    } else if (inside) {
      block += line + "\n";
    }
  }
  return blocks;
}

std::string ProgramPath() {
  std::string path;
  for (const char* program : {"ladder", "ladder-values", "ladder-design", "ladder-sim"}) {
    path += std::filesystem::path(Built(program)).parent_path().string() + ":";
  }
  return path;
}

TEST(Readme, EveryShellBlockWorksInAFreshDirectory) {
  LADDER_POSIX_ONLY_FAULT();
  std::vector<std::string> documents = {Source("README.md")};
  for (const auto& entry : std::filesystem::directory_iterator(Source("docs"))) {
    if (entry.path().extension() == ".md") documents.push_back(entry.path().string());
  }
  int run = 0;
  for (const std::string& document : documents) {
    TempDir dir;
    for (const std::string& block : ShellBlocks(ReadFile(document))) {
      WriteFile("block.sh", "set -e\n" + block);
      const RunResult result = Shell("PATH='" + ProgramPath() + "'\"$PATH\" bash block.sh");
      EXPECT_EQ(result.status, 0) << document << ":\n" << block << "\nstdout:\n" << result.out << "stderr:\n"
                                  << result.err;
      std::filesystem::remove("block.sh");
      ++run;
    }
  }
  EXPECT_GT(run, 5) << "the blocks were not found";
}

}  // namespace
}  // namespace ladder::testing
