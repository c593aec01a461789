// How one record's bytes become a value: read in the order of their places,
// each digit converted as soon as it is read, so that the first fault in the
// bytes is the one reported. Shared by the file reader and RecordValue.
#pragma once

#include "input/read_value_file.h"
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
  Real48 scale = kRealOne;
  AddDigit(n, value, at(1), scale);
  at(2);  // the point
  for (int place = 3; place <= 9; ++place) {
    const char digit = at(place);
    scale = RealMul(scale, kRealTen);
    AddDigit(n, value, digit, scale);
  }
  at(10);  // the exponent letter
  const bool scalesUp = at(11) == '+';
  at(12);  // the exponent's lead byte
  Real48 scratch = kRealZero;
  scale = kRealOne;
  n = 0;
  AddDigit(n, scratch, at(13), scale);
  n *= 10;
  AddDigit(n, scratch, at(14), scale);
  position = -1;
  for (int i = 0; i < n; ++i) scale = RealMul(scale, kRealTen);
  if (negative) scale = RealMul(kRealMinusOne, scale);
  value = scalesUp ? RealMul(value, scale) : RealDiv(value, scale);
  at(15);  // the separator
  return value;
}

}  // namespace ladder
