// What an installed tree ships: this build's install (with
// LADDER_TEST_WINDOWS_BUILD, the Windows build's, which is what its ZIP
// holds) carries the manual with links that lead to shipped files, the
// licence with the notices of what the programs are made with and, on
// Windows, a walkthrough that runs as written.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>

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

// The MIT licence's text as LICENSE has it, from its grant to its end.
std::string MitGrant() {
  const std::string licence = ReadFile(Source("LICENSE"));
  return licence.substr(licence.find("Permission is hereby granted"));
}

// The text of the stand-alone "License: NAME" paragraph of a Debian
// copyright file, its lines unindented and "." lines made empty again.
std::string LicenceParagraph(const std::string& copyright, const std::string& name) {
  const std::string start = "\n\nLicense: " + name + "\n ";
  size_t at = copyright.find(start);
  if (at == std::string::npos) return "";
  at += start.size() - 1;
  std::string text;
  while (at < copyright.size() && copyright[at] == ' ') {
    const size_t end = copyright.find('\n', at);
    const std::string line = copyright.substr(at + 1, end - at - 1);
    text += (line == "." ? "" : line) + "\n";
    at = end + 1;
  }
  return text;
}

// "2026-12-25" from the last line of the changelog's newest entry
// (" -- NAME <ADDRESS>  Fri, 25 Dec 2026 12:00:00 +0000").
std::string ReleaseDate() {
  const std::string changelog = ReadFile(Source("packaging/changelog"));
  std::smatch date;
  if (!std::regex_search(changelog, date, std::regex(R"(\n -- .*>  \w\w\w, (\d+) (\w\w\w) (\d{4}) )"))) return "";
  const std::map<std::string, std::string> months = {{"Jan", "01"}, {"Feb", "02"}, {"Mar", "03"}, {"Apr", "04"},
                                                     {"May", "05"}, {"Jun", "06"}, {"Jul", "07"}, {"Aug", "08"},
                                                     {"Sep", "09"}, {"Oct", "10"}, {"Nov", "11"}, {"Dec", "12"}};
  const std::string day = date[1];
  return date[3].str() + "-" + months.at(date[2]) + "-" + (day.size() == 1 ? "0" : "") + day;
}

// The Debian packages of the shared libraries that `program` links.
std::set<std::string> PackagesLinkedBy(const fs::path& program) {
  const RunResult libraries = Shell("ldd '" + program.string() + "' | awk '/=> \\//{print $3}'");
  std::set<std::string> packages;
  std::istringstream lines(libraries.out);
  for (std::string library; std::getline(lines, library);) {
    const fs::path path(library);
    const std::string pattern = "*/" + path.parent_path().filename().string() + "/" + path.filename().string();
    const RunResult owner = Shell("dpkg -S '" + pattern + "' | sed -n '1s/[:,].*//p'");
    packages.insert(owner.out.empty() ? "(no package has " + library + ")" : owner.out.substr(0, owner.out.find('\n')));
  }
  return packages;
}

// Whether a copyright file names `package` in a list in parentheses, as
// "(libmpfr6)" or "(libstdc++6, libgcc-s1)".
bool NamesPackage(const std::string& copyright, const std::string& package) {
  for (size_t at = copyright.find(package); at != std::string::npos; at = copyright.find(package, at + 1)) {
    const size_t end = at + package.size();
    const bool opens = at > 0 && (copyright[at - 1] == '(' || copyright[at - 1] == ' ');
    if (opens && end < copyright.size() && (copyright[end] == ')' || copyright[end] == ',')) return true;
  }
  return false;
}

TEST(InstalledTree, ShipsTheManualWithLinksThatLeadToShippedFiles) {
  TempDir dir;
  const fs::path prefix = fs::current_path() / "prefix";
  InstallInto(prefix);
  // The README's links name docs/ beside it, as in the source tree.
  const fs::path doc = WindowsBuild() ? prefix : prefix / "share/doc/ladder";
  for (const char* shipped : {"README.md", "docs/ladder.md", "docs/ladder-design.md", "docs/ladder-values.md",
                              "docs/lowpass-chebyshev5.png", "examples/lowpass-chebyshev5-series/vysledek.cir"}) {
    EXPECT_TRUE(fs::exists(doc / shipped)) << shipped;
  }
  EXPECT_EQ(BrokenLinks(prefix), std::vector<std::string>{});
  if (WindowsBuild()) {
    EXPECT_TRUE(fs::exists(prefix / "walkthrough.bat"));
    EXPECT_FALSE(fs::exists(prefix / "docs/ladder-sim.md")) << "the manual of a program not in the build";
    return;
  }
  // Compressed as Debian keeps them; once uncompressed, the page with this
  // build's version and the release's date in its title line.
  const std::string date = ReleaseDate();
  ASSERT_EQ(date.size(), 10u) << "no date in packaging/changelog's newest entry";
  for (const char* page : {"ladder", "ladder-values", "ladder-design"}) {
    const fs::path compressed = prefix / "share/man/man1" / (std::string(page) + ".1.gz");
    const RunResult text = Shell("gzip -dc '" + compressed.string() + "'");
    EXPECT_EQ(text.status, 0) << page;
    const std::string source = ReadFile(Source("docs/man/" + std::string(page) + ".1"));
    std::string upper = page;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string title = ".TH " + upper + " 1 \"" + date +
                              "\" \"ladder " + LADDER_VERSION + "\" \"User Commands\"\n";
    EXPECT_EQ(text.out, title + source.substr(source.find('\n') + 1)) << page;
    EXPECT_NE(text.out.find("/usr/share/doc/ladder"), std::string::npos) << page << " names no doc folder";
  }
  const RunResult changelog = Shell("gzip -dc '" + (doc / "changelog.gz").string() + "'");
  EXPECT_EQ(changelog.out.rfind(std::string("ladder (") + LADDER_VERSION + ") ", 0), 0u) << changelog.out;
}

// The licence goes with every copy: the .deb's copyright carries the MIT
// licence of LICENSE word for word, and names the Debian package of every
// library that an installed program links; the ZIP carries LICENSE and
// the notices of what its programs hold, and they load no DLL but Windows'
// own, which the notices name.
TEST(InstalledTree, CarriesTheLicenceAndTheLicencesOfWhatTheProgramsHold) {
  TempDir dir;
  const fs::path prefix = fs::current_path() / "prefix";
  InstallInto(prefix);
  if (WindowsBuild()) {
    EXPECT_EQ(ReadFile((prefix / "LICENSE.txt").string()), ReadFile(Source("LICENSE")));
    const std::string notices = ReadFile((prefix / "THIRD-PARTY-NOTICES.txt").string());
    EXPECT_EQ(notices, ReadFile(Source("packaging/windows/THIRD-PARTY-NOTICES.txt")));
    EXPECT_NE(notices.find(MitGrant()), std::string::npos) << "the MIT text that CLI11's neighbours ask for";
    int programs = 0;
    for (const auto& entry : fs::directory_iterator(prefix / "bin")) {
      ++programs;
      const RunResult imports = Shell("x86_64-w64-mingw32-objdump -p '" + entry.path().string() +
                                      "' | sed -n 's/^[[:space:]]*DLL Name: //p'");
      ASSERT_EQ(imports.status, 0) << imports.err;
      std::istringstream lines(imports.out);
      for (std::string dll; std::getline(lines, dll);) {
        EXPECT_NE(notices.find(dll), std::string::npos) << entry.path().filename() << " loads " << dll;
      }
    }
    EXPECT_EQ(programs, 3) << "ladder, ladder-values and ladder-design";
    return;
  }
  const std::string copyright = ReadFile((prefix / "share/doc/ladder/copyright").string());
  EXPECT_EQ(copyright, ReadFile(Source("packaging/copyright")));
  EXPECT_EQ(LicenceParagraph(copyright, "Expat"), MitGrant());
  EXPECT_NE(copyright.find("Copyright: 2026-2027 the ladder authors\nLicense: Expat\n"), std::string::npos);
  if (kUnderAddressSanitizer) return;  // the sanitizers' run-time is linked too, and is no part of a package
  for (const auto& entry : fs::directory_iterator(prefix / "bin")) {
    for (const std::string& package : PackagesLinkedBy(entry.path())) {
      EXPECT_TRUE(NamesPackage(copyright, package)) << entry.path().filename() << " links a library of " << package;
    }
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

// Opened by a double-click, the walkthrough's window stays until a key is
// pressed, whether it went well or not; typed in a Command Prompt it ends
// at once. Wine's cmd has no %CMDCMDLINE% of its own, so the command line
// that Windows gives it is set in the environment, which cmd reads alike.
TEST(InstalledTree, WindowsWalkthroughWaitsBeforeItsOwnWindowCloses) {
  if (!WindowsBuild()) GTEST_SKIP() << "for the Windows build (LADDER_TEST_WINDOWS_BUILD)";
  TempDir dir;
  InstallInto(fs::current_path() / "unpacked");
  const RunResult script = Shell("winepath -w unpacked/walkthrough.bat");
  ASSERT_EQ(script.status, 0) << script.err;
  const std::string path = script.out.substr(0, script.out.find('\n'));
  const std::string explorer = "C:\\Windows\\system32\\cmd.exe /c \"\"" + path + "\" \"";
  const std::string prompt = "\"C:\\Windows\\system32\\cmd.exe\" ";
  struct Case {
    const char* opened;
    std::string commandLine;
    const char* folder;
    int status;
    bool waits;
  };
  const std::vector<Case> cases = {
      {"by a double-click", explorer, "clicked", 0, true},
      {"by a double-click, into a folder that exists", explorer, "clicked", 1, true},
      {"in a Command Prompt", prompt, "typed", 0, false},
  };
  for (const Case& run : cases) {
    const RunResult shown = Shell("printf '\\r\\n' | CMDCMDLINE='" + run.commandLine +
                                  "' wine cmd /c 'unpacked\\walkthrough.bat' " + run.folder);
    EXPECT_EQ(shown.status, run.status) << run.opened << ": " << shown.out << shown.err;
    EXPECT_EQ(shown.out.find("Press any key") != std::string::npos, run.waits) << run.opened << ": " << shown.out;
  }
}

}  // namespace
}  // namespace ladder::testing
