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

struct ReaderTables {
  Real48 fractionPowers[kFractionPlaces + 1];
  Real48 digitQuotients[10][kFractionPlaces + 1];
  Real48 exponentPowers[kLargestTabulatedExponent + 1];
};
// Made during static initialisation, which allocates nothing and cannot fail.
extern const ReaderTables kReaderTables;

// 10^place, built from 1.0 by `place` multiplications by 10.0 (place 0 to 7).
inline Real48 FractionPower(int place) { return kReaderTables.fractionPowers[place]; }

// RealDiv(RealFromInt(digit), FractionPower(place)), digit 0 to 9.
inline Real48 DigitQuotient(int digit, int place) { return kReaderTables.digitQuotients[digit][place]; }

// 10^n, built from 1.0 by n multiplications by 10.0 (n 0 to 38).
inline Real48 ExponentPower(int n) { return kReaderTables.exponentPowers[n]; }

}  // namespace ladder
