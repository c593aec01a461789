#include "companion/replacement_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "companion/digest.h"
#include "tests/testing.h"

namespace ladder::companion {
namespace {

using testing::FileExists;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

std::vector<std::string> Names() { return testing::EntriesHere(); }

// A name in this folder as the messages give it, with the platform's separator.
std::string Here(const std::string& name) { return (std::filesystem::path(".") / name).string(); }

// A name with a line end and the record's own escape; Windows allows no
// line end in a name.
#ifdef _WIN32
constexpr char kOddName[] = "new%0Aline%41.dat";
constexpr char kOddNameSaid[] = "new%0Aline%41.dat";
#else
constexpr char kOddName[] = "new\nline%41.dat";
constexpr char kOddNameSaid[] = "new?line%41.dat";
#endif

// What a run killed after its record and before its first rename leaves:
// every new file waiting beside its target, the old ones under their
// second names (hard links here, made by hand).
RecordedFile Waiting(const std::string& target, const std::string& oldBytes, const std::string& newBytes) {
  const RecordedFile file{".",
                          "." + target + ".abcdef.ladder-new",
                          target,
                          oldBytes.empty() ? "" : "." + target + ".abcdef.ladder-old",
                          DigestOfBytes(newBytes),
                          oldBytes.empty() ? "" : DigestOfBytes(oldBytes)};
  WriteFile(file.temporary, newBytes);
  if (!oldBytes.empty()) {
    WriteFile(target, oldBytes);
    std::filesystem::create_hard_link(target, file.kept);
  }
  return file;
}

// Names with blanks, a line end and the record's own escape survive the
// record (and are said on one line), and a finished replacement leaves
// the new files alone.
TEST(ReplacementRecord, TheNextRunFinishesAReplacementWhateverTheNames) {
  TempDir dir;
  const std::vector<RecordedFile> files = {Waiting("a b.dat", "old a", "new a"),
                                           Waiting(kOddName, "", "new b"), Waiting("c.dat", "old c", "")};
  { ReplacementRecord record(".", files); }
  const std::vector<std::string> said = RepairFolder(".");
  EXPECT_EQ(said,
            std::vector<std::string>{"finished the replacement of " + Here("a b.dat") + ", " + Here(kOddNameSaid) + ", " +
                                     Here("c.dat") + ", which a stopped run had left half done"});
  EXPECT_EQ(ReadFile("a b.dat") + "|" + ReadFile(kOddName) + "|" + ReadFile("c.dat"), "new a|new b|");
  EXPECT_EQ(Names(), (std::vector<std::string>{"a b.dat", "c.dat", kOddName}));
  EXPECT_EQ(RepairFolder("."), std::vector<std::string>{});
}

// A record cut short (its last line missing) is of a replacement whose
// renames had not begun: it goes, with the files of the tool's naming, and
// a file of the user's that looks alike stays.
TEST(ReplacementRecord, AnIncompleteRecordGoesWithTheStrayFiles) {
  TempDir dir;
  WriteFile("a.dat", "old");
  WriteFile(".a.dat.abcdef.ladder-new", "new");
  WriteFile(".a.dat.backup", "the user's");
  WriteFile(".ladder-replacing", "ladder-replacing/1\nfile . .a.dat.abcdef.ladder-new a.dat - fnv1a64:0");
  EXPECT_EQ(
      RepairFolder("."),
      (std::vector<std::string>{Here(".ladder-replacing") + ": the record of a replacement a stopped run had not begun: removed",
                                ".: removed what a stopped run left: .a.dat.abcdef.ladder-new"}));
  EXPECT_EQ(ReadFile("a.dat"), "old");
  EXPECT_EQ(Names(), (std::vector<std::string>{".a.dat.backup", "a.dat"}));
}

// A record is believed only about files of its own folder named as the
// tool names its own: one from a stranger's folder that names a file
// elsewhere, or a name that leads out, moves nothing there.
TEST(ReplacementRecord, ARecordIsBelievedOnlyAboutItsOwnFolder) {
  TempDir outside;
  WriteFile(".v.abcdef.ladder-new", "the stranger's");
  ASSERT_TRUE(std::filesystem::create_directory("folder"));
  std::filesystem::current_path("folder");
  const std::string digest = DigestOfBytes("the stranger's");
  const struct {
    std::string record;
    std::vector<std::string> said;
  } cases[] = {
      {"file . ../.v.abcdef.ladder-new ../v - " + digest + " -",
       {Here(".ladder-replacing") + ": the record of a replacement a stopped run had not begun: removed"}},
      {"file " + outside.Path() + " .v.abcdef.ladder-new v - " + digest + " -",
       {Here(".ladder-replacing") + ": the record of a replacement in another folder: removed; left as they are, in another "
        "folder: " + (std::filesystem::path(outside.Path()) / "v").string()}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    WriteFile(".ladder-replacing", "ladder-replacing/1\n" + c.record + "\nend\n");
    EXPECT_EQ(RepairFolder("."), c.said);
    EXPECT_TRUE(Names().empty());
    EXPECT_FALSE(FileExists("../v"));
    EXPECT_EQ(ReadFile("../.v.abcdef.ladder-new"), "the stranger's");
  }
  std::filesystem::current_path(outside.Path());
}

}  // namespace
}  // namespace ladder::companion
