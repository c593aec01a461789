// How one record's bytes become a value: read in the order of their places,
// each digit converted as soon as it is read, so that the first fault in the
// bytes is the one reported. Shared by the file reader and RecordValue.
#pragma once

#include "input/read_value_file.h"
#include "input/reader_tables.h"
#include "runtime/real48.h"

namespace ladder {

// `next` yields the record's bytes one by one. `position` follows the place
// being read or converted, and is -1 while the value is scaled at the end.
template <typename NextByte>
Real48 ConvertRecord(NextByte&& next, int& position) {
  const auto at = [&](int place) {
    position = place;
    return next();
  };
  Real48 value = kRealZero;
  int n = 0;
  const bool negative = at(0) == '-';
  AddPlaceDigit(n, value, at(1), 0);
  at(2);  // the point
  for (int place = 1; place <= kFractionPlaces; ++place) AddPlaceDigit(n, value, at(place + 2), place);
  at(10);  // the exponent letter
  const bool scalesUp = at(11) == '+';
  at(12);  // the exponent's lead byte
  // The exponent's digits go to n alone: the real they are also added to
  // is a scratch value that nothing reads.
  n = DigitValue(at(13)) * 10;
  n += DigitValue(at(14));
  position = -1;
  Real48 scale = kRealOne;
  if (n <= kLargestTabulatedExponent) {
    scale = ExponentPower(n);
  } else {
    for (int i = 0; i < n; ++i) scale = RealMul(scale, kRealTen);  // stops with 205 on the way
  }
  if (negative) scale = RealMul(kRealMinusOne, scale);
  value = scalesUp ? RealMul(value, scale) : RealDiv(value, scale);
  at(15);  // the separator
  return value;
}

// The same conversion for a record in memory that cannot fail: its digit
// places all hold digits and its exponent is at most 38, and at most 37
// when it scales up (a value scaled by 10^38 may pass the range). The same
// operations in the same order, the first three places' sum from a table
// and the other five added up at once wherever that gives the same bits.
// False, with nothing done, for any other record, which ConvertRecord then
// reads to its first fault.
inline bool ConvertWellFormedRecord(const char* bytes, Real48& value) {
  constexpr int kDigitPlaces[] = {1, 3, 4, 5, 6, 7, 8, 9, 13, 14};
  unsigned notDigits = 0;
  for (int place : kDigitPlaces) notDigits |= static_cast<unsigned char>(bytes[place] - '0') > 9 ? 1u : 0u;
  if (notDigits != 0) return false;
  const bool scalesUp = bytes[11] == '+';
  const int n = (bytes[13] - '0') * 10 + (bytes[14] - '0');
  if (n > kLargestTabulatedExponent - (scalesUp ? 1 : 0)) return false;
  Real48 sum = LeadingSum((bytes[1] - '0') * 100 + (bytes[3] - '0') * 10 + (bytes[4] - '0'));
  if (sum.IsZero() || !AddTrailingPlaces(sum, bytes + 5, sum)) {
    for (int place = kLeadingPlaces; place <= kFractionPlaces; ++place) {
      sum = RealAdd(sum, DigitQuotient(bytes[place + 2] - '0', place));
    }
  }
  RealDivisor scale = ExponentDivisor(n);
  if (bytes[0] == '-') scale.value = RealMul(kRealMinusOne, scale.value);
  value = scalesUp ? RealMul(sum, scale.value) : RealDiv(sum, scale);
  return true;
}

}  // namespace ladder
