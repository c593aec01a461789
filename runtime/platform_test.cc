/*
 * Runs the platform layer against real files in a temporary directory and checks the results,
 * error codes and file contents that callers see. The same tests serve the POSIX and the Win32
 * implementation: expectations that differ are picked by kSeparator or the preprocessor, and error
 * codes are compared through NotFoundError, AlreadyExists and MapSystemError instead of raw
 * numbers. Within a test the steps build on each other, since later checks use the files and names
 * that earlier ones left.
 */
#include "runtime/platform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "runtime/platform_path.h"
#include "runtime/stop.h"
#include "tests/testing.h"

namespace ladder::platform {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// ASSERT_TRUE returns only from this helper: a failed close marks the test as failed, but the
// caller goes on.
void CloseOrFail(FileHandle file) {
  int error = 0;
  ASSERT_TRUE(Close(file, error)) << ErrorText(error);
}

// A name in a folder is shown as the folder is written: its own separator
// kept, the system's after a bare name, never two; on POSIX a backslash is
// a character of a name like any other.
TEST(Platform, NamesInAFolderKeepTheFoldersSeparator) {
  // For "a\\" on POSIX the backslash does not count as a separator, so '/' is added and
  // "a\\/civk.dat" results; on Windows it already ends the folder and nothing is added.
  const struct {
    const char *folder, *posix, *windows;
  } cases[] = {
      {".", "./civk.dat", ".\\civk.dat"},
      {"out/", "out/civk.dat", "out/civk.dat"},
      {"/tmp/x", "/tmp/x/civk.dat", "/tmp/x/civk.dat"},
      {"C:\\filtry\\nov\u00fd", "C:\\filtry\\nov\u00fd/civk.dat", "C:\\filtry\\nov\u00fd\\civk.dat"},
      {"a\\", "a\\/civk.dat", "a\\civk.dat"},
      {"", "civk.dat", "civk.dat"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(InFolder(c.folder, "civk.dat"), kSeparator == '/' ? c.posix : c.windows) << c.folder;
  }
}

TEST(Platform, AppendsAfterTheEndAndReadsAtAnOffsetWithoutMoving) {
  TempDir dir;
  WriteFile("a.txt", "0123456789");
  int error = 0;
  const FileHandle file = OpenExisting("a.txt", true, error);
  ASSERT_NE(file, kNoFile) << ErrorText(error);
  char tail[4] = {};
  EXPECT_EQ(ReadAt(file, tail, 3, 4), 3);
  EXPECT_EQ(std::string(tail, 3), "456");
  ASSERT_TRUE(TruncateAt(file, 8));
  EXPECT_EQ(WriteSome(file, "ab", 2, error), 2);  // at the new end, not where the read was
  FileFacts facts;
  ASSERT_TRUE(FactsOfFile(file, facts, error));
  EXPECT_EQ(facts.kind, FileKind::kRegular);
  // 10 bytes cut to 8 plus 2 written gives 10 again, so the size alone would not show that the cut
  // took place; the content check below does.
  EXPECT_EQ(facts.size, 10u);
  CloseOrFail(file);
  EXPECT_EQ(ReadFile("a.txt"), "01234567ab");
}

TEST(Platform, TellsKindsAndTheReadOnlyAttribute) {
  TempDir dir;
  WriteFile("plain", "x");
  WriteFile("kept", "y");
  // All three write bits must go: on POSIX readOnly is set only when none of 0222 is left.
  std::filesystem::permissions("kept", std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                           std::filesystem::perms::others_write,
                               std::filesystem::perm_options::remove);
  std::filesystem::create_directory("folder");
  FileFacts facts;
  int error = 0;
  ASSERT_TRUE(FactsOfName("plain", facts, error));
  EXPECT_EQ(facts.kind, FileKind::kRegular);
  EXPECT_FALSE(facts.readOnly);
  ASSERT_TRUE(FactsOfName("kept", facts, error));
  EXPECT_TRUE(facts.readOnly);
  ASSERT_TRUE(FactsOfName("folder", facts, error));
  EXPECT_EQ(facts.kind, FileKind::kDirectory);
  EXPECT_FALSE(FactsOfName("missing", facts, error));
  EXPECT_EQ(OpenExisting("missing", false, error), kNoFile);
  EXPECT_EQ(error, NotFoundError());
  EXPECT_EQ(MapSystemError(error).number, ladder::error::kFileNotFound);
  EXPECT_TRUE(NameExists("folder"));
  EXPECT_FALSE(NameExists("missing"));
}

TEST(Platform, MovesIntoPlaceReplacingOnlyWhenAsked) {
  TempDir dir;
  // An array, not a pointer to a literal, because CreateUnique writes the name it made back into
  // it; the 4 passed below is the length of ".tmp".
  char pattern[] = "new-XXXXXX.tmp";
  int error = 0;
  const FileHandle file = CreateUnique(pattern, 4, error);
  ASSERT_NE(file, kNoFile) << ErrorText(error);
  const std::string made = pattern;
  EXPECT_EQ(made.substr(0, 4), "new-");
  EXPECT_EQ(made.find("XXXXXX"), std::string::npos);
  EXPECT_EQ(WriteSome(file, "fresh", 5, error), 5);
  EXPECT_TRUE(FlushToMedium(file, error));
  CloseOrFail(file);

  WriteFile("target", "old");
  // A refused move must leave the source in place too, as the replacing move below uses it again.
  EXPECT_FALSE(MoveIntoPlace(made, "target", false, error));
  EXPECT_TRUE(AlreadyExists(error));
  EXPECT_EQ(ReadFile("target"), "old");
  ASSERT_TRUE(MoveIntoPlace(made, "target", true, error)) << ErrorText(error);
  EXPECT_EQ(ReadFile("target"), "fresh");
  EXPECT_FALSE(NameExists(made));

  char again[] = "new-XXXXXX.tmp";
  const FileHandle other = CreateUnique(again, 4, error);
  ASSERT_NE(other, kNoFile);
  CloseOrFail(other);
  // With the name free, POSIX takes the link-then-unlink way here, not the rename used above.
  ASSERT_TRUE(MoveIntoPlace(again, "second", false, error)) << ErrorText(error);
  EXPECT_TRUE(NameExists("second"));
  RemoveFile("second");
  EXPECT_FALSE(NameExists("second"));
}

// On Linux a region starts on a huge page's boundary and holds what is
// written at both its ends; elsewhere there is none.
TEST(Platform, AHugePageRegionIsAlignedAndWhole) {
  char* region = static_cast<char*>(MapHugePageRegion(2 * kHugePageBytes));
#ifdef __linux__
  ASSERT_NE(region, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(region) % kHugePageBytes, 0u);
  region[0] = 'a';
  // The last byte of the 4 MiB: it would fault if trimming the larger mapping had cut into the
  // region's end.
  region[2 * kHugePageBytes - 1] = 'z';
  EXPECT_EQ(region[0], 'a');
  EXPECT_EQ(region[2 * kHugePageBytes - 1], 'z');
#else
  EXPECT_EQ(region, nullptr);
#endif
}

}  // namespace
}  // namespace ladder::platform
