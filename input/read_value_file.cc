#include "input/read_value_file.h"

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

// One record at a time, reading and converting in the order of its places,
// so that the first fault met in the bytes is the one reported.
class RecordReader {
 public:
  explicit RecordReader(ByteFile& file) : file_(file) {}

  char Next() {
    position_ = nextPosition_++;
    char byte = 0;
    ReadByte(file_, byte);
    CheckIo(kRecordCheck);
    return byte;
  }

  Real48 Read() {
    nextPosition_ = 0;
    Real48 value = kRealZero;
    int n = 0;
    const bool negative = Next() == '-';
    Real48 scale = kRealOne;
    AddDigit(n, value, Next(), scale);
    Next();  // the point
    for (int i = 0; i < 7; ++i) {
      const char digit = Next();
      scale = RealMul(scale, kRealTen);
      AddDigit(n, value, digit, scale);
    }
    Next();  // the exponent letter
    const bool scalesUp = Next() == '+';
    Next();  // the exponent's lead byte
    Real48 scratch = kRealZero;
    scale = kRealOne;
    n = 0;
    AddDigit(n, scratch, Next(), scale);
    n *= 10;
    AddDigit(n, scratch, Next(), scale);
    position_ = -1;  // what fails from here on is the value, not a byte
    for (int i = 0; i < n; ++i) scale = RealMul(scale, kRealTen);
    if (negative) scale = RealMul(kRealMinusOne, scale);
    value = scalesUp ? RealMul(value, scale) : RealDiv(value, scale);
    Next();  // the separator
    return value;
  }

  std::string Place(const std::string& name, long record) const {
    std::string place = name + ", record " + FormatInt(static_cast<int32_t>(record));
    if (position_ >= 0) place += ", position " + FormatInt(position_);
    return place;
  }

 private:
  ByteFile& file_;
  int position_ = -1;
  int nextPosition_ = 0;
};

}  // namespace

void AddDigit(int& n, Real48& acc, char ch, Real48 scale) {
  int d = 0;
  while (d < 10 && kDigitCharacters[d] != ch) ++d;
  if (d == 10) {
    RunTimeErrorStop(error::kInvalidNumericFormat, kDigitCheck, "",
                     Printable(ch) + " stands where a digit must be");
  }
  if (RealEqual(scale, kRealOne)) n += d;
  acc = RealAdd(acc, RealDiv(RealFromInt(d), scale));
}

void ReadValueFile(ValueList& list, const std::string& name) {
  ValueList read;
  ValueNode sentinel;
  ValueNode* last = &sentinel;

  ByteFile file;
  BindFile(file, name);
  OpenByteFile(file, 1);
  CheckIo(kOpenCheck);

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

  RecordReader reader(file);
  long record = 0;
  while (!AtEndOfFile(file)) {
    ++record;
    try {
      const Real48 value = reader.Read();
      ValueNode& node = Allocate(kAllocation, read.nodes, ValueNode{value, nullptr, last});
      last->Next = &node;
      last = &node;
    } catch (RunTimeError& stop) {
      stop.SetSubject(reader.Place(file.name, record));
      throw;
    }
  }
  CheckIo(kRecordCheck);

  read.first = sentinel.Next;
  if (read.first) read.first->Prev = nullptr;
  CloseByteFile(file);
  CheckIo(kCloseCheck);
  list = std::move(read);
}

}  // namespace ladder
