// Exact decimal numbers as users write them for component values: plain
// decimals, exponents and the SPICE scale suffixes, never through binary
// floating point.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ladder::values {

// sign × 0.digits × 10^exponent... kept as: value = digits × 10^exponent,
// digits without leading zeros ("" for zero).
struct ExactDecimal {
  bool negative = false;
  std::string digits;
  int exponent = 0;

  bool IsZero() const { return digits.empty(); }
};

// "4.7n", "1.5MEG", "-1.5", "4.7e-9", "10kOhm", "47pF": a number, an optional
// exponent, an optional scale suffix (f p n u m mil k meg g t, any case), and
// trailing letters that are ignored, as SPICE reads them. nullopt when the
// text is no such number.
std::optional<ExactDecimal> ParseQuantity(std::string_view text);

// A frequency: as ParseQuantity, except that with the unit Hz written out
// the prefix follows SI case, as people write frequencies: "1MHz" is a
// megahertz and "1mHz" a millihertz ("1meg", "1m" keep their SPICE meaning).
std::optional<ExactDecimal> ParseFrequency(std::string_view text);

// The decimal rounded to `significant` digits, halfway cases away from zero.
struct RoundedDecimal {
  bool negative = false;
  std::string digits;   // exactly `significant` digits, the first nonzero (or all "0")
  int pointExponent = 0;  // value = d.ddd... × 10^pointExponent
  bool lostDigits = false;
};
RoundedDecimal RoundToSignificant(const ExactDecimal& value, int significant);

// The exact decimal text of a rounded value, e.g. "4.7e-9" or "1.2345678e+3".
std::string ToText(const RoundedDecimal& value);

}  // namespace ladder::values
