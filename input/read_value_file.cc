#include "input/read_value_file.h"

#include "input/reader_tables.h"
#include "input/record_conversion.h"
#include "runtime/files.h"
#include "runtime/number_text.h"
#include "runtime/stop.h"

namespace ladder {
namespace {

constexpr Location kOpenCheck{unit::kValueReader, 0x0001};
constexpr Location kLeadInCheck{unit::kValueReader, 0x0002};
constexpr Location kRecordCheck{unit::kValueReader, 0x0003};
constexpr Location kCloseCheck{unit::kValueReader, 0x0004};
constexpr Location kDigitCheck{unit::kValueReader, 0x0005};
constexpr Location kAllocation{unit::kValueReader, 0x0006};

constexpr char kDigitCharacters[] = "0123456789";

std::string Printable(char ch) {
  const auto byte = static_cast<unsigned char>(ch);
  if (byte >= 0x20 && byte < 0x7F) return std::string("\"") + ch + "\"";
  static constexpr char kHex[] = "0123456789ABCDEF";
  return std::string("byte 0x") + kHex[byte >> 4] + kHex[byte & 0xF];
}

std::string Place(const std::string& name, long record, int position) {
  std::string place = name + ", record " + FormatInt(static_cast<int32_t>(record));
  if (position >= 0) place += ", position " + FormatInt(position);
  return place;
}

}  // namespace

int DigitValue(char ch) {
  // The position of ch among "0".."9", found by its code, as the search would.
  const int d = static_cast<unsigned char>(ch) - static_cast<unsigned char>(kDigitCharacters[0]);
  if (d < 0 || d > 9) {
    RunTimeErrorStop(error::kInvalidNumericFormat, kDigitCheck, "",
                     Printable(ch) + " stands where a digit must be");
  }
  return d;
}

void AddDigit(int& n, Real48& acc, char ch, Real48 scale) {
  const int d = DigitValue(ch);
  if (RealEqual(scale, kRealOne)) n += d;
  acc = RealAdd(acc, RealDiv(RealFromInt(d), scale));
}

void AddPlaceDigit(int& n, Real48& acc, char ch, int place) {
  const int d = DigitValue(ch);
  if (place == 0) n += d;
  acc = RealAdd(acc, DigitQuotient(d, place));
}

void ReadValueFile(ValueList& list, const std::string& name) {
  ValueList read;
  ValueNode sentinel;
  ValueNode* last = &sentinel;

  ByteFile file;
  BindFile(file, name);
  OpenByteFile(file, 1);
  CheckIo(kOpenCheck);
  ExpectNodes(static_cast<size_t>(file.size / kRecordSize));

  char leadIn = 0;
  ReadByte(file, leadIn);
  try {
    CheckIo(kLeadInCheck);
  } catch (RunTimeError& stop) {
    if (stop.Number() == error::kReadPastEnd) {
      RunTimeErrorStop(error::kReadPastEnd, kLeadInCheck, file.name,
                       "the file is empty: not even its lead-in byte is there");
    }
    throw;
  }

  const auto nextByte = [&file] {
    char byte = 0;
    ReadByte(file, byte);
    CheckIo(kRecordCheck);
    return byte;
  };
  // Detaches the sentinel; on a stop, the list keeps the records read before it.
  const auto detach = [&] {
    read.first = sentinel.Next;
    if (read.first) read.first->Prev = nullptr;
  };
  long record = 0;
  int position = -1;
  try {
    while (!AtEndOfFile(file)) {
      ++record;
      // A record wholly in the read-ahead is converted from memory; the
      // bytes, their order and every stop are those of reading it byte by byte.
      const char* bytes = TakeBufferedBytes(file, kRecordSize);
      Real48 value;
      if (!bytes || !ConvertWellFormedRecord(bytes, value)) {
        value = bytes ? ConvertRecord([&bytes] { return *bytes++; }, position) : ConvertRecord(nextByte, position);
      }
      position = -1;  // the record is read; what fails now is no byte of it
      // Made in place: a node built aside and copied in is read back in one
      // piece just after it was written in three, which the processor stalls on.
      ValueNode& node = Allocate(kAllocation, read.nodes, value, nullptr, last);
      last->Next = &node;
      last = &node;
    }
    CheckIo(kRecordCheck);
  } catch (RunTimeError& stop) {
    if (record > 0) stop.SetSubject(Place(file.name, record, position));
    detach();
    list = std::move(read);
    throw;
  }
  detach();
  CloseByteFile(file);
  CheckIo(kCloseCheck);
  list = std::move(read);
}

Real48 RecordValue(std::string_view record) {
  size_t next = 0;
  int position = -1;
  try {
    return ConvertRecord(
        [&]() -> char {
          if (next >= record.size()) {
            RunTimeErrorStop(error::kReadPastEnd, kRecordCheck, "", "the record ends early");
          }
          return record[next++];
        },
        position);
  } catch (RunTimeError& stop) {
    if (position >= 0) stop.SetSubject("position " + FormatInt(position));
    throw;
  }
}

}  // namespace ladder
