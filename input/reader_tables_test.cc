#include "input/reader_tables.h"

#include <gtest/gtest.h>

#include "input/read_value_file.h"
#include "runtime/stop.h"

namespace ladder {
namespace {

// Every entry again, by the operations the reader's rule names, all 48 bits.
TEST(ReaderTables, HoldWhatTheNamedOperationsGive) {
  Real48 power = kRealOne;
  for (int n = 0; n <= kLargestTabulatedExponent; ++n) {
    EXPECT_EQ(ExponentPower(n).Bits(), power.Bits()) << n;
    if (n <= kFractionPlaces) {
      EXPECT_EQ(FractionPower(n).Bits(), power.Bits()) << n;
      for (int digit = 0; digit < 10; ++digit) {
        EXPECT_EQ(DigitQuotient(digit, n).Bits(), RealDiv(RealFromInt(digit), power).Bits()) << digit << "/10^" << n;
      }
    }
    if (n < kLargestTabulatedExponent) power = RealMul(power, kRealTen);
  }
}

// AddPlaceDigit is AddDigit with the place's power, for every digit, place
// and accumulated value a record can bring.
TEST(ReaderTables, APlaceDigitAddsWhatAddDigitAdds) {
  Real48 scale = kRealOne;
  for (int place = 0; place <= kFractionPlaces; ++place) {
    for (char ch = '0'; ch <= '9'; ++ch) {
      for (Real48 start : {kRealZero, RealDiv(RealFromInt(12345678), RealFromInt(1000000)), RealFromInt(9)}) {
        int n1 = 3, n2 = 3;
        Real48 a = start, b = start;
        AddDigit(n1, a, ch, scale);
        AddPlaceDigit(n2, b, ch, place);
        EXPECT_EQ(a.Bits(), b.Bits());
        EXPECT_EQ(n1, n2);
      }
    }
    scale = RealMul(scale, kRealTen);
  }
}

// An exponent past the table still stops where the 39th multiplication does.
TEST(ReaderTables, AnExponentOf39StopsInTheMultiplication) {
  try {
    RecordValue(" 1.0000000E+039\n");
    FAIL() << "no stop";
  } catch (const RunTimeError& stop) {
    EXPECT_EQ(stop.StdoutLine(), "Runtime error 205 at 0001:0002.\r\n");
  }
}

}  // namespace
}  // namespace ladder
