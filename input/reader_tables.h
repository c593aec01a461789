// The reals the record reader divides and multiplies by can only be a few:
// the powers of ten its seven fraction places and its exponent reach, and
// each digit divided by a fraction place's power. They are made once, by
// the very operations the reader's rule names, so that using them gives the
// same 48 bits as doing those operations for every record.
#pragma once

#include "runtime/real48.h"

namespace ladder {

inline constexpr int kFractionPlaces = 7;
// 10^38 is the largest power below the 6-byte real's limit; the 39th
// multiplication by 10.0 stops with 205, and is left to do just that.
inline constexpr int kLargestTabulatedExponent = 38;

// The first three digit places of a record, as one number 0..999.
inline constexpr int kLeadingPlaces = 3;
inline constexpr int kLeadingDigitCombinations = 1000;

// The places after them, 3 to 7, whose digits are added to the leading sum
// one by one. A nonzero leading sum lies between 0.01 and 9.99, whose
// exponents are 122 and 132: the exponents of the sums they are added to.
inline constexpr int kTrailingPlaces = kFractionPlaces + 1 - kLeadingPlaces;
inline constexpr int kLeastLeadingExponent = 122;
inline constexpr int kLeadingExponents = 11;

struct ReaderTables {
  Real48 fractionPowers[kFractionPlaces + 1];
  Real48 digitQuotients[10][kFractionPlaces + 1];
  RealDivisor exponentPowers[kLargestTabulatedExponent + 1];
  // The sum of the first three places' quotients, added in place order.
  Real48 leadingSums[kLeadingDigitCombinations];
  // What RealAdd adds to the fraction of a sum of a given exponent for a
  // trailing place's digit (shifted into place within the 48 bits).
  uint64_t trailingSteps[kLeadingExponents][kTrailingPlaces][10];
};
// Made during static initialisation, which allocates nothing and cannot fail.
extern const ReaderTables kReaderTables;

// 10^place, built from 1.0 by `place` multiplications by 10.0 (place 0 to 7).
inline Real48 FractionPower(int place) { return kReaderTables.fractionPowers[place]; }

// RealDiv(RealFromInt(digit), FractionPower(place)), digit 0 to 9.
inline Real48 DigitQuotient(int digit, int place) { return kReaderTables.digitQuotients[digit][place]; }

// The value so far after the places 0, 1 and 2 hold the digits of
// `leading` (0 to 999, place 0 first): zero plus each digit's quotient in
// turn, rounded at each step as the reader adds them.
inline Real48 LeadingSum(int leading) { return kReaderTables.leadingSums[leading]; }

// The sum after the trailing places' digits `digits` ('0' to '9', place 3
// first) are added to a nonzero leading sum, rounded at each step as the
// reader adds them; false, with `sum` untouched, when a step would carry
// out of the significand and raise the exponent. Until then each step adds
// the addend's significand shifted to the sum's exponent and rounded at its
// first lost bit, an amount that its digit, its place and that exponent
// fix, whatever the sum: the steps add up without being taken one by one.
inline bool AddTrailingPlaces(Real48 leading, const char* digits, Real48& sum) {
  const auto& steps = kReaderTables.trailingSteps[leading.Exponent() - kLeastLeadingExponent];
  uint64_t bits = leading.Bits();
  for (int place = 0; place < kTrailingPlaces; ++place) bits += steps[place][digits[place] - '0'];
  if ((bits >> 47) != 0) return false;  // the fraction ran into the sign: a carry
  sum = Real48::FromBits(bits);
  return true;
}

// 10^n, built from 1.0 by n multiplications by 10.0 (n 0 to 38).
inline Real48 ExponentPower(int n) { return kReaderTables.exponentPowers[n].value; }
// The same power as a divisor.
inline const RealDivisor& ExponentDivisor(int n) { return kReaderTables.exponentPowers[n]; }

}  // namespace ladder
