#include "companion/replacement_record.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <filesystem>
#include <functional>

#include "companion/digest.h"
#include "runtime/platform_path.h"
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

const std::string kUntrusted = ": a record of a replacement naming files the tool never makes: removed, and nothing moved";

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
      {"file . ../.v.abcdef.ladder-new ../v - " + digest + " -", {Here(".ladder-replacing") + kUntrusted}},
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

// Names a stranger's record may give to reach past its folder: a name cut
// short by an escaped NUL, a separator (escaped or not) in a name, or
// random marks the tool never makes, through a link ".t." to a folder
// outside. None is believed: nothing outside moves or goes.
TEST(ReplacementRecord, NoNameOfAStrangersRecordLeadsOutOfItsFolder) {
#ifndef _WIN32
  TempDir outside;
  WriteFile("abcd", "moved away");
  WriteFile("wxyz", "deleted");
  ASSERT_TRUE(std::filesystem::create_directory("folder"));
  std::filesystem::current_path("folder");
  std::filesystem::create_directory_symlink(outside.Path(), ".t.");
  const std::string moved = DigestOfBytes("moved away"), kept = DigestOfBytes("deleted");
  const std::string records[] = {
      "file . .t./abcd%00.ladder-new t .t./wxyz%00.ladder-old " + moved + " " + kept,
      "file . .t.ab/cde.ladder-new t - " + moved + " -",
      "file . .t.abc%00de.ladder-new t .t.abc%00de.ladder-old " + moved + " " + kept,
      "file . .t.ab-_c~.ladder-new t - " + moved + " -",
      "file . .t.ab\\cde.ladder-new t - " + moved + " -",
      "file . .t.ab%2Fcde.ladder-new t - " + moved + " -",
      "file . .t%00x.abcdef.ladder-new t%00x - " + moved + " -",
      "file . .a\\b.abcdef.ladder-new a\\b - " + moved + " -",
      "file . ...abcdef.ladder-new . - " + moved + " -",
  };
  for (const std::string& record : records) {
    SCOPED_TRACE(record);
    WriteFile(".ladder-replacing", "ladder-replacing/1\n" + record + "\nend\n");
    EXPECT_EQ(RepairFolder("."), std::vector<std::string>{Here(".ladder-replacing") + kUntrusted});
    EXPECT_EQ(Names(), std::vector<std::string>{".t."});
    EXPECT_EQ(ReadFile("../abcd") + "|" + ReadFile("../wxyz"), "moved away|deleted");
  }
  std::filesystem::current_path(outside.Path());
#endif
}

#ifndef _WIN32
// A new or kept file of the record's own naming that is a link (or no
// regular file) is none the tool made: the record goes and nothing moves,
// neither the link nor what it leads to.
TEST(ReplacementRecord, ARecordWhoseFilesAreLinksMovesNothing) {
  TempDir dir;
  WriteFile("elsewhere", "someone's");
  const std::string digest = DigestOfBytes("someone's");
  const struct {
    const char* what;
    std::string record;
    std::function<void()> arrange;
  } cases[] = {
      {"a new file that is a link", "file . .t.abcdef.ladder-new t - " + digest + " -",
       [] { std::filesystem::create_symlink("elsewhere", ".t.abcdef.ladder-new"); }},
      {"a kept file that is a link", "file . .t.abcdef.ladder-new t .t.abcdef.ladder-old " + digest + " " + digest,
       [] {
         WriteFile(".t.abcdef.ladder-new", "someone's");
         std::filesystem::create_symlink("elsewhere", ".t.abcdef.ladder-old");
       }},
      {"a new file that is a FIFO", "file . .t.abcdef.ladder-new t - " + digest + " -",
       [] { ASSERT_EQ(mkfifo(".t.abcdef.ladder-new", 0600), 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    WriteFile(".ladder-replacing", "ladder-replacing/1\n" + c.record + "\nend\n");
    const std::vector<std::string> said = RepairFolder(".");
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.front(), Here(".ladder-replacing") + ": the record of a replacement whose files beside " + Here("t") +
                                " are not the tool's (a link, or no regular file): removed, and nothing moved");
    EXPECT_FALSE(FileExists("t"));
    EXPECT_EQ(ReadFile("elsewhere"), "someone's");
    for (const std::string& name : Names()) {
      if (name != "elsewhere") std::filesystem::remove(name);
    }
  }
}

// A record that is there but cannot be read whole, or is no regular file
// (a FIFO would hold the run, a link to /dev/zero feed it without end),
// stops the repair before it touches anything: the interrupted set and its
// second names stay for a run that can read the record.
TEST(ReplacementRecord, ARecordThatCannotBeReadStopsTheRepairTouchingNothing) {
  TempDir dir;
  const struct {
    const char* what;
    std::function<void()> make;
    std::string cause;
  } cases[] = {
      {"a FIFO", [] { ASSERT_EQ(mkfifo(".ladder-replacing", 0600), 0); }, "not a regular file"},
      {"a link to /dev/zero", [] { std::filesystem::create_symlink("/dev/zero", ".ladder-replacing"); },
       "not a regular file"},
      {"a link to a record", [] { std::filesystem::create_symlink("record", ".ladder-replacing"); },
       "not a regular file"},
      {"a directory", [] { std::filesystem::create_directory(".ladder-replacing"); }, "not a regular file"},
      {"larger than any record", [] { WriteFile(".ladder-replacing", std::string(64 * 1024 + 1, 'x')); },
       "larger than any the tool writes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const RecordedFile file = Waiting("a.dat", "old a", "new a");
    { ReplacementRecord record(".", {file}); }
    std::filesystem::rename(".ladder-replacing", "record");
    c.make();
    const std::vector<std::string> before = Names();
    try {
      RepairFolder(".");
      ADD_FAILURE() << "repaired";
    } catch (const UnrepairableFolder& error) {
      EXPECT_EQ(std::string(error.what()), Here(".ladder-replacing") +
                                               ": cannot read the record of an interrupted replacement: " + c.cause +
                                               "; nothing in its folder was repaired or removed");
    }
    EXPECT_EQ(Names(), before);
    EXPECT_EQ(ReadFile("a.dat"), "old a");
    std::filesystem::remove_all(".ladder-replacing");
    std::filesystem::rename("record", ".ladder-replacing");
    EXPECT_EQ(RepairFolder("."), std::vector<std::string>{"finished the replacement of " + Here("a.dat") +
                                                          ", which a stopped run had left half done"});
    EXPECT_EQ(Names(), std::vector<std::string>{"a.dat"});
    std::filesystem::remove("a.dat");
  }
}
#endif

// Names from a stranger's record reach the terminal only as printable
// text: a line end, an escape sequence, a C1 control or a bidirectional
// override in the folder of a file elsewhere shows as '?'.
TEST(ReplacementRecord, NamesOfFilesElsewhereAreSaidAsPrintableText) {
  TempDir dir;
  WriteFile(".ladder-replacing",
            "ladder-replacing/1\nfile /else%0Aladder:%20ok%1B[31m%C2%9B%E2%80%AE .x.abcdef.ladder-new x - 00 -\nend\n");
  const std::string shown = platform::InFolder("/else?ladder: ok?[31m?????", "x");
  EXPECT_EQ(RepairFolder("."), std::vector<std::string>{Here(".ladder-replacing") +
                                                        ": the record of a replacement in another folder: removed; "
                                                        "left as they are, in another folder: " + shown});
  EXPECT_TRUE(Names().empty());
}

}  // namespace
}  // namespace ladder::companion
