#include "input/read_value_file.h"

#include <gtest/gtest.h>

#include "runtime/number_text.h"
#include "runtime/stop.h"
#include "tests/testing.h"

namespace ladder {
namespace {

using testing::Record;
using testing::StopOf;
using testing::TempDir;
using testing::ValueFile;
using testing::WriteFile;

std::vector<Real48> Read(const std::string& bytes) {
  WriteFile("civk.dat", bytes);
  ValueList list;
  ReadValueFile(list, "civk.dat");
  return list.Values();
}

// Records whose values are exact, with all 48 bits of what they must give.
TEST(ReadValueFile, RecordsGiveTheirExactValues) {
  TempDir dir;
  struct Case {
    const char* record;
    uint64_t bits;
  };
  const Case cases[] = {
      {"-1.5000000E+000", 0xC00000000081},  // -1.5
      {" 1.5000000E+000", 0x400000000081},  // the sign belongs to its record alone
      {" 1.5000000E-000", 0x400000000081},  // exponent 00 scales neither way
      {"+1.5000000E+000", 0x400000000081},  // any sign byte but "-" is positive
      {" 5.0000000E+001", 0x480000000086},  // 50
      {" 2.5000000E-001", 0x00000000007f},  // 0.25
      {" 0.0000000E+000", 0x0},
      {"-0.0000000E-000", 0x0},             // zero, whatever its signs
      {" 1Z5000000e+700", 0x400000000081},  // places 2, 10 and 12 are never looked at
      {" 0.2000000E-038", 0x0},             // below the range: zero, no error
  };
  for (const Case& c : cases) {
    const std::vector<Real48> values = Read(ValueFile({c.record}));
    ASSERT_EQ(values.size(), 1u) << c.record;
    EXPECT_EQ(values[0].Bits(), c.bits) << c.record << " reads as " << FormatReal(values[0]);
  }
}

TEST(ReadValueFile, DecimalRecordsPrintAsWritten) {
  TempDir dir;
  const std::pair<const char*, const char*> cases[] = {
      {" 4.7000000E-009", " 4.7000000000E-09"},
      {" 1.2345678E+003", " 1.2345678000E+03"},
      {"-3.3000000E-012", "-3.3000000000E-12"},
      {" 9.9999999E+037", " 9.9999999000E+37"},
      {" 1.0000000E+038", " 1.0000000000E+38"},
  };
  for (const auto& [record, text] : cases) {
    EXPECT_EQ(FormatReal(Read(ValueFile({record}))[0]), text) << record;
  }
}

TEST(ReadValueFile, IgnoredBytesChangeNothing) {
  TempDir dir;
  const std::vector<Real48> plain = Read(ValueFile({" 4.7000000E-009", " 1.5000000E+003"}));
  for (char leadIn : {'\n', ' ', '7', '\x1a'}) {
    for (char separator : {'\n', '\r', '5', '\0'}) {
      std::string bytes(1, leadIn);
      bytes += Record(" 4.7000000E-009", separator) + Record(" 1.5000000E+003", separator);
      EXPECT_EQ(Read(bytes), plain) << int(leadIn) << " " << int(separator);
    }
  }
}

TEST(ReadValueFile, BuildsADoublyLinkedListInFileOrder) {
  TempDir dir;
  WriteFile("civk.dat", ValueFile({" 1.0000000E+000", " 2.0000000E+000", " 3.0000000E+000"}));
  ValueList list;
  ReadValueFile(list, "civk.dat");
  ASSERT_NE(list.first, nullptr);
  EXPECT_EQ(list.first->Prev, nullptr);
  const ValueNode* second = list.first->Next;
  EXPECT_EQ(second->Prev, list.first);
  EXPECT_EQ(second->Value, RealFromInt(2));
  EXPECT_EQ(second->Next->Prev, second);
  EXPECT_EQ(second->Next->Next, nullptr);

  WriteFile("kond.dat", ValueFile({}));
  ValueList empty;
  ReadValueFile(empty, "kond.dat");
  EXPECT_EQ(empty.first, nullptr);

  WriteFile("odp.dat", ValueFile({" 5.0000000E+001"}));
  ValueList one;
  ReadValueFile(one, "odp.dat");
  EXPECT_EQ(one.first->Prev, nullptr);
  EXPECT_EQ(one.first->Next, nullptr);
}

TEST(ReadValueFile, FaultyFilesStopWithTheFirstFaultInTheBytes) {
  TempDir dir;
  const std::string good = Record(" 1.0000000E+000");
  struct Case {
    const char* what;
    std::string bytes;
    int number;
    const char* subject;
  };
  const Case cases[] = {
      {"empty file", "", 100, "civk.dat"},
      {"stray byte after the last record", "\n" + good + "\x1a", 100, "civk.dat, record 2, position 1"},
      {"record cut short", "\n" + good.substr(0, 9), 100, "civk.dat, record 1, position 9"},
      {"letter in the integer place", "\n" + Record(" x.0000000E+000"), 106, "civk.dat, record 1, position 1"},
      {"blank among the fraction digits", "\n" + Record(" 1.00 0000E+000"), 106, "civk.dat, record 1, position 5"},
      {"bad exponent digit", "\n" + Record(" 1.0000000E+0x0"), 106, "civk.dat, record 1, position 13"},
      {"bad digit before a short read", "\n" + Record(" 1.0000000E+00x").substr(0, 15), 106,
       "civk.dat, record 1, position 14"},
      {"exponent 39", "\n" + Record(" 1.0000000E+039"), 205, "civk.dat, record 1"},
      {"product beyond the range", "\n" + good + Record(" 9.9999999E+038"), 205, "civk.dat, record 2"},
      {"overflow in a record without its separator", "\n" + Record(" 1.0000000E+039").substr(0, 15), 205,
       "civk.dat, record 1"},
  };
  for (const Case& c : cases) {
    WriteFile("civk.dat", c.bytes);
    const auto stop = StopOf([] {
      ValueList list;
      ReadValueFile(list, "civk.dat");
    });
    ASSERT_TRUE(stop) << c.what;
    EXPECT_EQ(stop->Number(), c.number) << c.what;
    EXPECT_EQ(stop->Subject(), c.subject) << c.what << ": " << stop->Explanation();
  }
}

TEST(ReadValueFile, AMissingFileStopsWith2) {
  TempDir dir;
  const auto stop = StopOf([] {
    ValueList list;
    ReadValueFile(list, "civk.dat");
  });
  ASSERT_TRUE(stop);
  EXPECT_EQ(stop->Explanation(), "civk.dat: no such file (run-time error 2)");
  EXPECT_EQ(stop->StdoutLine(), "Runtime error 002 at 0003:0001.\r\n");
}

}  // namespace
}  // namespace ladder
