// Exact decimal numbers, never through binary floating point: what the
// number reader makes of a text, and its rounding to a record's digits.
#pragma once

#include <string>

namespace ladder::companion {

// value = ±digits × 10^exponent, digits without leading or trailing zeros
// ("" for zero).
struct ExactDecimal {
  bool negative = false;
  std::string digits;
  int exponent = 0;

  bool IsZero() const { return digits.empty(); }
};

// Strips leading and trailing zeros (moving the latter into the exponent).
void Normalise(ExactDecimal& value);

// digits × factor, for scale factors that are not powers of ten ("mil").
std::string MultiplyDigits(const std::string& digits, int factor);

// The decimal rounded to `significant` digits, halfway cases away from zero.
struct RoundedDecimal {
  bool negative = false;
  std::string digits;     // exactly `significant` digits, the first nonzero (or all "0")
  int pointExponent = 0;  // value = d.ddd... × 10^pointExponent
  bool lostDigits = false;
};
RoundedDecimal RoundToSignificant(const ExactDecimal& value, int significant);

// The exact decimal text of a rounded value, e.g. "4.7e-9" or "1.2345678e+3".
std::string ToText(const RoundedDecimal& value);

}  // namespace ladder::companion
