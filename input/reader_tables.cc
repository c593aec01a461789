#include "input/reader_tables.h"

namespace ladder {
namespace {

// RealAdd's addition of a positive `addend` to a positive sum of a larger
// or equal `exponent`, as long as the sum's exponent holds: the addend's
// significand with eight guard bits, shifted to the sum's exponent, then
// rounded at the first guard bit. As a change of the sum's fraction field.
uint64_t TrailingStep(Real48 addend, int exponent) {
  if (addend.IsZero()) return 0;
  const int shift = exponent - addend.Exponent();
  if (shift >= 41) return 0;  // RealAdd keeps the sum as it is
  const uint64_t guarded = (addend.Significand() << 8) >> shift;
  return ((guarded + 128) >> 8) << 8;
}

ReaderTables MakeReaderTables() {
  ReaderTables tables;
  Real48 power = kRealOne;
  for (int n = 0; n <= kLargestTabulatedExponent; ++n) {
    tables.exponentPowers[n] = MakeRealDivisor(power);
    if (n <= kFractionPlaces) tables.fractionPowers[n] = power;
    if (n < kLargestTabulatedExponent) power = RealMul(power, kRealTen);
  }
  for (int digit = 0; digit < 10; ++digit) {
    for (int place = 0; place <= kFractionPlaces; ++place) {
      tables.digitQuotients[digit][place] = RealDiv(RealFromInt(digit), tables.fractionPowers[place]);
    }
  }
  for (int leading = 0; leading < kLeadingDigitCombinations; ++leading) {
    Real48 sum = kRealZero;
    for (int place = 0, divisor = kLeadingDigitCombinations / 10; place < kLeadingPlaces; ++place, divisor /= 10) {
      sum = RealAdd(sum, tables.digitQuotients[leading / divisor % 10][place]);
    }
    tables.leadingSums[leading] = sum;
  }
  for (int row = 0; row < kLeadingExponents; ++row) {
    for (int place = 0; place < kTrailingPlaces; ++place) {
      for (int digit = 0; digit < 10; ++digit) {
        tables.trailingSteps[row][place][digit] =
            TrailingStep(tables.digitQuotients[digit][kLeadingPlaces + place], kLeastLeadingExponent + row);
      }
    }
  }
  return tables;
}

}  // namespace

const ReaderTables kReaderTables = MakeReaderTables();

}  // namespace ladder
