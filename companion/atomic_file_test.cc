#include "companion/atomic_file.h"

#include <gtest/gtest.h>
#if defined(_WIN32)  // a file held open by another program
#include <windows.h>
#else  // links and FIFOs
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>

#include "companion/usage_error.h"
#include "tests/testing.h"

namespace ladder::companion {
namespace {

using testing::FileExists;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Only what was asked is in the directory: no temporary file stays behind.
std::vector<std::string> Names() { return testing::EntriesHere(); }

TEST(AtomicFile, WritesNewFilesAndReplacesOnlyWhenAsked) {
  TempDir dir;
  WriteFilesAtomically({{"a.dat", "one"}, {"b.dat", "two"}}, Replace::kNever);
  EXPECT_EQ(ReadFile("a.dat"), "one");
  EXPECT_EQ(ReadFile("b.dat"), "two");
  EXPECT_THROW(WriteFilesAtomically({{"c.dat", "new"}, {"a.dat", "new"}}, Replace::kNever), std::runtime_error);
  EXPECT_EQ(ReadFile("a.dat"), "one");
  EXPECT_FALSE(FileExists("c.dat"));
  WriteFilesAtomically({{"a.dat", "1"}, {"b.dat", "2"}}, Replace::kRegularFile);
  EXPECT_EQ(ReadFile("a.dat") + ReadFile("b.dat"), "12");
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.dat", "b.dat"}));
}

#if !defined(_WIN32)
// A link is refused unless the run was asked to write through links
// (--force); then its target is replaced and the link stays.
TEST(AtomicFile, FollowsALinkOnlyWhenAskedAndRefusesWhatIsNotARegularFile) {
  TempDir dir;
  WriteFile("target.dat", "old");
  ASSERT_EQ(symlink("target.dat", "link.dat"), 0);
  try {
    WriteFileAtomically("link.dat", "new", Replace::kRegularFile);
    ADD_FAILURE() << "a link written through unasked";
  } catch (const UsageError& error) {
    EXPECT_EQ(std::string(error.what()),
              "link.dat: a symbolic link to target.dat, which this run did not make; --force writes through it");
  }
  EXPECT_EQ(ReadFile("target.dat"), "old");
  WriteThroughLinks();
  WriteFileAtomically("link.dat", "new", Replace::kRegularFile);
  WriteThroughLinks(false);
  struct stat info;
  ASSERT_EQ(lstat("link.dat", &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(ReadFile("target.dat"), "new");

  ASSERT_EQ(mkfifo("fifo.dat", 0644), 0);
  ASSERT_EQ(mkdir("folder.dat", 0755), 0);
  for (const char* path : {"fifo.dat", "folder.dat"}) {
    try {
      WriteFileAtomically(path, "x", Replace::kRegularFile);
      ADD_FAILURE() << path;
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()), std::string(path) + ": not a regular file; only a regular file is replaced");
    }
  }
  ASSERT_EQ(lstat("fifo.dat", &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  EXPECT_EQ(Names(), (std::vector<std::string>{"fifo.dat", "folder.dat", "link.dat", "target.dat"}));
}
#endif

TEST(AtomicFile, AFailedSetLeavesEveryOldFileAndNoTemporary) {
  TempDir dir;
  WriteFile("a.dat", "old a");
  ASSERT_TRUE(std::filesystem::create_directory("sub"));
  // The second file cannot be created: the first must not be replaced either.
  EXPECT_THROW(WriteFilesAtomically({{"a.dat", "new"}, {"missing/b.dat", "new"}}, Replace::kRegularFile),
               std::runtime_error);
  EXPECT_EQ(ReadFile("a.dat"), "old a");
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.dat", "sub"}));
  EXPECT_THROW(WriteFileAtomically("", "x", Replace::kRegularFile), std::runtime_error);
}

#if defined(_WIN32)
// A file of the set that another program holds open without leave to
// delete it, at each place in the set in turn: refused before any file is
// replaced, and the whole old set stays.
TEST(AtomicFile, ASetWithAFileHeldOpenIsRefusedWhole) {
  TempDir dir;
  const std::vector<std::string> names = {"a.dat", "b.dat", "c.dat", "d.dat"};
  for (size_t held = 0; held < names.size(); ++held) {
    for (const std::string& name : names) WriteFile(name, "old " + name);
    const std::wstring wide(names[held].begin(), names[held].end());
    HANDLE viewer = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(viewer, INVALID_HANDLE_VALUE);
    std::vector<FileToWrite> files;
    for (const std::string& name : names) files.push_back({name, "new " + name});
    try {
      WriteFilesAtomically(files, Replace::kRegularFile);
      ADD_FAILURE() << names[held];
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()),
                names[held] + ": in use by another program, which keeps it from being replaced");
    }
    CloseHandle(viewer);
    for (const std::string& name : names) EXPECT_EQ(ReadFile(name), "old " + name) << names[held];
    EXPECT_EQ(Names(), names);
  }
}
#endif

// A set whose targets did not exist, and one whose targets did: after the
// set is in place, no second name of an old file is left.
TEST(AtomicFile, ReplacingASetLeavesNoSecondNames) {
  TempDir dir;
  WriteFilesAtomically({{"a.dat", "1"}, {"b.dat", "2"}}, Replace::kRegularFile);
  WriteFilesAtomically({{"a.dat", "3"}, {"b.dat", "4"}, {"c.dat", "5"}}, Replace::kRegularFile);
  EXPECT_EQ(ReadFile("a.dat") + ReadFile("b.dat") + ReadFile("c.dat"), "345");
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.dat", "b.dat", "c.dat"}));
}

}  // namespace
}  // namespace ladder::companion
