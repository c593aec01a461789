// What an installed tree ships: this build's install (with
// LADDER_TEST_WINDOWS_BUILD, the Windows build's, which is what its ZIP
// holds) carries the manual with links that lead to shipped files, the
// licence and, on Windows, a walkthrough that runs as written.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "ladder_version.h"
#include "tests/testing.h"

namespace ladder::testing {
namespace {

namespace fs = std::filesystem;

// Installs the build under test into `prefix` as cpack does.
void InstallInto(const fs::path& prefix) {
  const char* windows = WindowsBuild();
  const std::string build = windows ? windows : LADDER_BINARY_DIR;
  const RunResult run = Shell(std::string(LADDER_CMAKE_COMMAND) + " --install '" + build + "' --prefix '" +
                              prefix.string() + "'");
  ASSERT_EQ(run.status, 0) << run.out << run.err;
}

// Every relative link of the Markdown files under `root` that names no
// file under `root`, as "page: target".
std::vector<std::string> BrokenLinks(const fs::path& root) {
  const std::regex link(R"(\]\(([^)#\s]+)(#[^)]*)?\))");
  std::vector<std::string> broken;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.path().extension() != ".md") continue;
    const std::string text = ReadFile(entry.path().string());
    for (std::sregex_iterator it(text.begin(), text.end(), link), end; it != end; ++it) {
      const std::string target = (*it)[1];
      if (target.find("://") != std::string::npos || target.rfind("mailto:", 0) == 0) continue;
      if (!fs::exists(entry.path().parent_path() / target)) {
        broken.push_back(fs::relative(entry.path(), root).string() + ": " + target);
      }
    }
  }
  return broken;
}

TEST(InstalledTree, ShipsTheManualWithLinksThatLeadToShippedFiles) {
  TempDir dir;
  const fs::path prefix = fs::current_path() / "prefix";
  InstallInto(prefix);
  // The README's links name docs/ beside it, as in the checkout.
  const fs::path doc = WindowsBuild() ? prefix : prefix / "share/doc/ladder";
  for (const char* shipped : {"README.md", "docs/ladder.md", "docs/ladder-design.md", "docs/ladder-values.md",
                              "docs/lowpass-chebyshev5.png", "examples/lowpass-chebyshev5-series/vysledek.cir"}) {
    EXPECT_TRUE(fs::exists(doc / shipped)) << shipped;
  }
  EXPECT_EQ(BrokenLinks(prefix), std::vector<std::string>{});
  const std::string licence = ReadFile(Source("packaging/copyright"));
  if (WindowsBuild()) {
    EXPECT_EQ(ReadFile((prefix / "LICENSE.txt").string()), licence);
    EXPECT_TRUE(fs::exists(prefix / "walkthrough.bat"));
    EXPECT_FALSE(fs::exists(prefix / "docs/ladder-sim.md")) << "the manual of a program not in the build";
  } else {
    EXPECT_EQ(ReadFile((doc / "copyright").string()), licence);
    // Compressed as Debian keeps them, and the same text once uncompressed.
    for (const char* page : {"ladder", "ladder-values", "ladder-design"}) {
      const fs::path compressed = prefix / "share/man/man1" / (std::string(page) + ".1.gz");
      const RunResult text = Shell("gzip -dc '" + compressed.string() + "'");
      EXPECT_EQ(text.status, 0) << page;
      EXPECT_EQ(text.out, ReadFile(Source("docs/man/" + std::string(page) + ".1"))) << page;
    }
    const RunResult changelog = Shell("gzip -dc '" + (doc / "changelog.gz").string() + "'");
    EXPECT_EQ(changelog.out.rfind(std::string("ladder (") + LADDER_VERSION + ") ", 0), 0u) << changelog.out;
  }
}

// The Windows walkthrough, run by cmd from the unpacked tree, writes the
// shipped example's netlist, and leaves an existing folder alone.
TEST(InstalledTree, WindowsWalkthroughWritesTheExampleNetlist) {
  if (!WindowsBuild()) GTEST_SKIP() << "for the Windows build (LADDER_TEST_WINDOWS_BUILD)";
  TempDir dir;
  InstallInto(fs::current_path() / "unpacked");
  const RunResult run = Shell("wine cmd /c 'unpacked\\walkthrough.bat' tour");
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const std::string example = ReadFile(Source("examples/lowpass-chebyshev5-series/vysledek.cir"));
  EXPECT_EQ(ReadFile("tour/vysledek.cir"), example);
  EXPECT_NE(run.out.find(example.substr(0, example.find('\r'))), std::string::npos) << run.out;

  WriteFile("tour/vysledek.cir", "kept\n");
  const RunResult again = Shell("wine cmd /c 'unpacked\\walkthrough.bat' tour");
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("\"tour\" exists already"), std::string::npos) << again.err;
  EXPECT_EQ(ReadFile("tour/vysledek.cir"), "kept\n");
}

}  // namespace
}  // namespace ladder::testing
