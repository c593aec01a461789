#include "input/reader_tables.h"

namespace ladder {
namespace {

ReaderTables MakeReaderTables() {
  ReaderTables tables;
  Real48 power = kRealOne;
  for (int n = 0; n <= kLargestTabulatedExponent; ++n) {
    tables.exponentPowers[n] = power;
    if (n <= kFractionPlaces) tables.fractionPowers[n] = power;
    if (n < kLargestTabulatedExponent) power = RealMul(power, kRealTen);
  }
  for (int digit = 0; digit < 10; ++digit) {
    for (int place = 0; place <= kFractionPlaces; ++place) {
      tables.digitQuotients[digit][place] = RealDiv(RealFromInt(digit), tables.fractionPowers[place]);
    }
  }
  return tables;
}

}  // namespace

const ReaderTables kReaderTables = MakeReaderTables();

}  // namespace ladder
