/*
 * Runs the text and byte files of runtime/files.h against real files on disk. A test binds a name,
 * opens or creates the file, writes or reads, closes it, and then compares the bytes on disk and
 * the error number left behind. That number is one global shared by all files, so tests take it
 * through Pending, which also clears it, and the fixture clears it around them. Cases that need a
 * device or system call of one platform are compiled only there.
 */
#include "runtime/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "tests/testing.h"

namespace ladder {
namespace {

using testing::FileExists;
using testing::ReadFile;
using testing::StopOf;
using testing::TempDir;
using testing::WriteFile;

// Only an argument for CheckIo; no test compares it with the stop it ends up in.
constexpr Location kHere{0x00AA, 0x0001};

// The error a file operation left behind, then a clean slate for the next.
int Pending() {
  // Copied before the clear, which resets it to 0. A second call therefore gives 0, so a test that
  // needs the number twice has to keep it.
  const int number = pendingIoError;
  ClearPendingIoError();
  return number;
}

// An error left over from one test would make RoomFor refuse the buffer in the next, so the number
// is cleared on both sides of each test.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearPendingIoError(); }
  void TearDown() override { ClearPendingIoError(); }
  TempDir dir_;
};

TEST_F(FilesTest, TextReachesTheDiskInBlocksOf128Bytes) {
  BufferedTextFile f;
  BindFile(f, "out.txt");
  CreateText(f);
  ASSERT_EQ(Pending(), 0);
  const std::string text(300, 'x');
  // The first 128 of these 200 bytes fill the buffer and go out; 72 wait in it.
  WriteText(f, text.substr(0, 200));
  EXPECT_EQ(ReadFile("out.txt").size(), 128u);
  // The 72 waiting bytes and 56 of these 100 make the second block, 256 on disk. The other 44 and
  // the two bytes of the line end stay until CloseText.
  WriteText(f, text.substr(200));
  WriteLineEnd(f);
  EXPECT_EQ(ReadFile("out.txt").size(), 256u);
  CloseText(f);
  EXPECT_EQ(Pending(), 0);
  EXPECT_EQ(ReadFile("out.txt"), text + "\r\n");
  EXPECT_EQ(f.opens, 1);
}

TEST_F(FilesTest, AppendCutsAtTheFirstEndOfFileMarkOfTheLast128Bytes) {
  struct Case {
    const char* what;
    std::string before;
    std::string after;
  };
  // 300 bytes with the mark at offset 10. The last 128 bytes begin at offset 172, so the mark lies
  // outside them and must be kept as ordinary text.
  const std::string longer = std::string(10, 'a') + '\x1a' + std::string(289, 'b');
  // The literals are split after \x1a because a hex escape takes in every hex digit that follows:
  // "\x1acd" would be read as one escape.
  const Case cases[] = {
      {"no mark", "abc", "abc+"},
      {"empty file", "", "+"},
      {"mark in a short file", "ab\x1a" "cd\x1a", "ab+"},
      {"mark among the last 128 bytes", std::string(200, 'a') + "\x1a" "zz",
       std::string(200, 'a') + "+"},
      {"mark before the last 128 bytes", longer, longer + "+"},
  };
  for (const Case& c : cases) {
    WriteFile("net.cir", c.before);
    BufferedTextFile f;
    BindFile(f, "net.cir");
    AppendText(f);
    WriteText(f, "+");
    CloseText(f);
    EXPECT_EQ(Pending(), 0) << c.what;
    EXPECT_EQ(ReadFile("net.cir"), c.after) << c.what;
  }
}

TEST_F(FilesTest, OpeningFailuresLeaveTheirNumbers) {
  WriteFile("readonly", "keep");
  std::filesystem::permissions("readonly", std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                              std::filesystem::perms::others_write,
                               std::filesystem::perm_options::remove);
  std::filesystem::create_directory("folder");
  // Each operation makes its own file variable, which is gone before the number is checked; the
  // number survives because it is global. A write to a closed file finds no room in RoomFor and
  // fails out of line with 105, while closing or reading a closed one gives 103.
  struct Case {
    const char* what;
    std::function<void()> operation;
    int number;
  };
  const Case cases[] = {
      {"append to a missing file", [] { BufferedTextFile f; BindFile(f, "missing"); AppendText(f); }, 2},
      {"create over a read-only file", [] { BufferedTextFile f; BindFile(f, "readonly"); CreateText(f); }, 5},
      {"append to a read-only file", [] { BufferedTextFile f; BindFile(f, "readonly"); AppendText(f); }, 5},
      {"create over a directory", [] { BufferedTextFile f; BindFile(f, "folder"); CreateText(f); }, 5},
      {"open a missing value file", [] { ByteFile f; BindFile(f, "missing"); OpenByteFile(f, 1); }, 2},
      {"open a read-only value file", [] { ByteFile f; BindFile(f, "readonly"); OpenByteFile(f, 1); }, 5},
      {"open a directory as a value file", [] { ByteFile f; BindFile(f, "folder"); OpenByteFile(f, 1); }, 5},
      {"write to a closed file", [] { BufferedTextFile f; BindFile(f, "x"); WriteText(f, "a"); }, 105},
      {"close a closed file", [] { BufferedTextFile f; BindFile(f, "x"); CloseText(f); }, 103},
      {"read a closed value file", [] { ByteFile f; char c; BindFile(f, "x"); ReadByte(f, c); }, 103},
  };
  for (const Case& c : cases) {
    c.operation();
    EXPECT_EQ(Pending(), c.number) << c.what;
  }
  // The refused create and append must not have truncated or changed the file.
  EXPECT_EQ(ReadFile("readonly"), "keep");
}

// The kernel's full device, through a link to it: POSIX only.
#if !defined(_WIN32)
TEST_F(FilesTest, AFullMediumFailsTheWriteOutWith101) {
  if (!testing::TheFullDeviceIsThere()) GTEST_SKIP() << testing::kNoFullDevice;
  ASSERT_EQ(::symlink("/dev/full", "full.cir"), 0);
  BufferedTextFile f;
  BindFile(f, "full.cir");
  CreateText(f);
  ASSERT_EQ(Pending(), 0);
  // Ten bytes fit in the buffer, so nothing reaches the device yet: the failure can only show in
  // CloseText, which must still leave the file closed.
  WriteText(f, "short line");
  CloseText(f);
  EXPECT_EQ(Pending(), 101);
  EXPECT_EQ(f.state, FileState::kClosed);
}

TEST_F(FilesTest, WritesAfterAFailureAreDroppedAndCheckIoStops) {
  if (!testing::TheFullDeviceIsThere()) GTEST_SKIP() << testing::kNoFullDevice;
  ASSERT_EQ(::symlink("/dev/full", "full.cir"), 0);
  BufferedTextFile f;
  BindFile(f, "full.cir");
  CreateText(f);
  // One byte more than the buffer holds: the 128th fills it, the write-out fails, and this same
  // call still has a byte left over.
  WriteText(f, std::string(129, 'x'));
  EXPECT_EQ(f.count, 0u);  // the 129th byte was dropped with the rest of the statement
  const auto stop = StopOf([] { CheckIo(kHere); });
  ASSERT_TRUE(stop);
  EXPECT_EQ(stop->Number(), 101);
  // The stop names the file as it was bound, not the device behind the link.
  EXPECT_EQ(stop->Subject(), "full.cir");
  ClearPendingIoError();
}
#endif

TEST_F(FilesTest, EndOfFileComesAtTheFileSizeAndReadingPastItGives100) {
  WriteFile("empty", "");
  WriteFile("one", "x");
  ByteFile empty, one;
  BindFile(empty, "empty");
  OpenByteFile(empty, 1);
  // Size and position are both 0, so the end is reached before any read.
  EXPECT_TRUE(AtEndOfFile(empty));
  BindFile(one, "one");
  OpenByteFile(one, 1);
  EXPECT_FALSE(AtEndOfFile(one));
  char byte = 0;
  ReadByte(one, byte);
  EXPECT_EQ(byte, 'x');
  EXPECT_TRUE(AtEndOfFile(one));
  // Taking the last byte is no error in itself; only the read after it is.
  ASSERT_EQ(Pending(), 0);
  ReadByte(one, byte);
  EXPECT_EQ(Pending(), 100);
}

TEST_F(FilesTest, NamesMatchTheirCaseVariants) {
  WriteFile("CIVK.DAT", "v");
  ByteFile in;
  BindFile(in, "civk.dat");
  OpenByteFile(in, 1);
  EXPECT_EQ(Pending(), 0);
  // Where the system's names ignore case, the name is kept as spelled.
  EXPECT_EQ(in.name, platform::NamesIgnoreCase() ? "civk.dat" : "CIVK.DAT");

  WriteFile("Vysledek.CIR", "old");
  BufferedTextFile out;
  BindFile(out, "vysledek.cir");
  CreateText(out);
  WriteText(out, "new");
  CloseText(out);
  EXPECT_EQ(Pending(), 0);
  EXPECT_EQ(ReadFile("Vysledek.CIR"), "new");
  // Where case matters, no file may answer to the lower-case name; where it does not, that name is
  // the same file and holds "new". A second file beside the old one would also leave "old" in the
  // check above.
  EXPECT_FALSE(FileExists("vysledek.cir") && ReadFile("vysledek.cir") != "new");
}

// A file replaced whole: until it is put in place the old one stays as it
// was; a file dropped before that (a stop) leaves the old one and nothing
// else; once placed, the name holds exactly what was written.
TEST_F(FilesTest, AFileReplacedWholeIsOldUntilItIsPutInPlace) {
  WriteFile("net.cir", "old");
  {
    BufferedTextFile f;
    BindFile(f, "net.cir");
    // Set before CreateText, which decides there whether to write in place or under a private
    // name.
    f.replacement = Replacement::kWhole;
    CreateText(f);
    WriteText(f, std::string(300, 'x'));
    CloseText(f);
    // Closing does not publish the file: the append goes on with the private one, and "net.cir"
    // still reads "old".
    AppendText(f);
    WriteLineEnd(f);
    CloseText(f);
    ASSERT_EQ(Pending(), 0);
    EXPECT_EQ(ReadFile("net.cir"), "old");
    EXPECT_EQ(testing::HiddenEntries().size(), 1u);  // the new file, under its private name
  }
  // The block ended without PutTextInPlace, so the destructor removed the private file.
  EXPECT_EQ(ReadFile("net.cir"), "old");
  EXPECT_EQ(testing::HiddenEntries(), std::vector<std::string>{});

  BufferedTextFile f;
  BindFile(f, "net.cir");
  f.replacement = Replacement::kWhole;
  CreateText(f);
  WriteText(f, "new");
  CloseText(f);
  AppendText(f);
  WriteText(f, "er");
  CloseText(f);
  PutTextInPlace(f);
  EXPECT_EQ(Pending(), 0);
  EXPECT_EQ(ReadFile("net.cir"), "newer");
  EXPECT_EQ(testing::HiddenEntries(), std::vector<std::string>{});
  // The append after the close did not open the file at the system a second time.
  EXPECT_EQ(f.opens, 1);
}

#if defined(_WIN32)
// A file that another program holds open without leave to delete it
// cannot be replaced: refused with 5 before anything is written.
TEST_F(FilesTest, AFileHeldByAnotherProgramIsRefusedBeforeAnythingIsWritten) {
  WriteFile("held.cir", "old");
  // Sharing is granted for reading but not for deletion (FILE_SHARE_DELETE is absent), so Windows
  // refuses to replace the file while this handle is open.
  HANDLE held = CreateFileW(L"held.cir", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  BufferedTextFile f;
  BindFile(f, "held.cir");
  f.replacement = Replacement::kWhole;
  CreateText(f);
  EXPECT_EQ(LastIoFailure().cause, "access denied: in use by another program");
  EXPECT_EQ(Pending(), 5);
  CloseHandle(held);
  EXPECT_EQ(ReadFile("held.cir"), "old");
  EXPECT_EQ(testing::HiddenEntries(), std::vector<std::string>{});
}
#endif

TEST_F(FilesTest, BoundNamesStopAtNulAnd79Characters) {
  BufferedTextFile f;
  // The length 10 is given because a string made from the bare literal would end at the NUL, and
  // the cut in BindFile would go untested.
  BindFile(f, std::string("a.cir\0tail", 10));
  EXPECT_EQ(f.name, "a.cir");
  BindFile(f, std::string(100, 'n'));
  EXPECT_EQ(f.name, std::string(79, 'n'));
}

}  // namespace
}  // namespace ladder
