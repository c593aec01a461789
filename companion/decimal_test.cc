/*
 * Checks rounding to eight significant digits, and the text made from it, in one table of
 * normalised values.
 */
#include "companion/decimal.h"

#include <gtest/gtest.h>

namespace ladder::companion {
namespace {

ExactDecimal Decimal(const char* digits, int exponent) {
  ExactDecimal value{false, digits, exponent};
  Normalise(value);
  return value;
}

TEST(RoundToSignificant, RoundsHalfAwayFromZero) {
  struct Case {
    ExactDecimal value;
    const char* rounded;
    bool lost;
  };
  // The helper makes positive values only, so the sign is set afterwards; the half then moves away
  // from zero, to -1.2345679.
  ExactDecimal negative = Decimal("123456785", -8);
  negative.negative = true;
  const Case cases[] = {
      {Decimal("123456784", -8), "1.2345678", true}, {Decimal("123456785", -8), "1.2345679", true},
      {negative, "-1.2345679", true},                {Decimal("999999995", -8), "1e1", true},
      {Decimal("999999994", -8), "9.9999999", true}, {Decimal("12345678", -7), "1.2345678", false},
      {Decimal("47", -4), "4.7e-3", false},          {Decimal("", 0), "0", false},
  };
  for (const Case& c : cases) {
    const RoundedDecimal rounded = RoundToSignificant(c.value, 8);
    EXPECT_EQ(ToText(rounded), c.rounded) << c.rounded;
    EXPECT_EQ(rounded.lostDigits, c.lost) << c.rounded;
    // Padding is checked here too: 47 and zero must also fill all eight digits, though their text
    // drops the trailing zeros.
    EXPECT_EQ(rounded.digits.size(), 8u) << c.rounded;
  }
}

}  // namespace
}  // namespace ladder::companion
