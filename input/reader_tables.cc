#include "input/reader_tables.h"

namespace ladder {
namespace {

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
  return tables;
}

}  // namespace

const ReaderTables kReaderTables = MakeReaderTables();

}  // namespace ladder
