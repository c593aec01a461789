#include "input/reader_tables.h"

#include <gtest/gtest.h>

#include <vector>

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

// The trailing places added at once give the bits of adding them one by
// one, or decline: for every leading sum with trailing digits in a stride
// through all 100,000, and for the leading sums at and just below each
// power of two (where a carry can come) with every trailing 5 digits.
TEST(ReaderTables, TrailingPlacesAddedAtOnceAreTheStepsOneByOne) {
  std::vector<int> nearCarries;
  for (int leading = 1; leading < kLeadingDigitCombinations; ++leading) {
    const Real48 sum = LeadingSum(leading);
    ASSERT_GE(sum.Exponent(), kLeastLeadingExponent) << leading;
    ASSERT_LT(sum.Exponent(), kLeastLeadingExponent + kLeadingExponents) << leading;
    if (LeadingSum(leading - 1).Exponent() != sum.Exponent()) nearCarries.insert(nearCarries.end(), {leading - 1, leading});
  }
  ASSERT_EQ(nearCarries.size(), 2u * kLeadingExponents);  // 0.01, the powers of two 0.02 to 8, each one below
  int declined = 0, mismatches = 0;
  const auto check = [&](int leading, int trailing) {
    char digits[kTrailingPlaces];
    for (int place = kTrailingPlaces - 1, rest = trailing; place >= 0; --place, rest /= 10) {
      digits[place] = static_cast<char>('0' + rest % 10);
    }
    Real48 stepwise = LeadingSum(leading);
    for (int place = 0; place < kTrailingPlaces; ++place) {
      stepwise = RealAdd(stepwise, DigitQuotient(digits[place] - '0', kLeadingPlaces + place));
    }
    Real48 atOnce = kRealZero;
    if (!AddTrailingPlaces(LeadingSum(leading), digits, atOnce)) {
      ++declined;
      return;
    }
    if (atOnce.Bits() != stepwise.Bits() && mismatches++ == 0) {
      ADD_FAILURE() << "leading " << leading << ", trailing " << trailing << ": " << atOnce.Bits() << " against "
                    << stepwise.Bits();
    }
  };
  for (int leading = 1; leading < kLeadingDigitCombinations; ++leading) {
    for (int trailing = leading % 97; trailing < 100000; trailing += 97) check(leading, trailing);
    check(leading, 99999);
  }
  for (int leading : nearCarries) {
    if (leading == 0) continue;  // a zero leading sum is never added to at once
    for (int trailing = 0; trailing < 100000; ++trailing) check(leading, trailing);
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(declined, 0);  // the carries were met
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
