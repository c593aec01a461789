/*
 * Checks FormatReal and FormatInt against fixed texts, the C++ library and values derived again
 * from exact integers. The reals are built with the arithmetic of runtime/real48.h, so an expected
 * text can depend on the rounding there as well as on the formatting.
 */
#include "runtime/number_text.h"

#include <gtest/gtest.h>

#include <string>

namespace ladder {
namespace {

// Wide enough for the largest power derived here, 10^36, which takes 120 bits.
__extension__ typedef unsigned __int128 Wide;

// Just under 2^127, and below it 2^-128: the ends of the range of exponents 1 to 255.
constexpr Real48 kLargest = Real48::FromFields(false, 255, Real48::kFractionMask);
constexpr Real48 kSmallest = Real48::FromFields(false, 1, 0);

Real48 Int(int32_t n) { return RealFromInt(n); }

TEST(FormatReal, DocumentedCases) {
  // 10^11 does not fit an int32_t, so it is made as a product. It needs 37 bits, which leaves room
  // in the 40-bit significand for the exact halves used below.
  const Real48 hundredBillion = RealMul(Int(100000), Int(1000000));
  struct Case {
    const char* what;
    Real48 value;
    const char* text;
  };
  // In "10^11 - 0.5" the twelve digits 999999999995 round up and carry into the next exponent.
  // 1234567890.25 ends in 02, not 03: divided by 10^9 it rounds to a real slightly below
  // 1.23456789025, so the truncated twelfth digit is 4.
  const Case cases[] = {
      {"one", kRealOne, " 1.0000000000E+00"},
      {"minus one", kRealMinusOne, "-1.0000000000E+00"},
      {"zero", kRealZero, " 0.0000000000E+00"},
      {"ten", kRealTen, " 1.0000000000E+01"},
      {"half", RealDiv(kRealOne, Int(2)), " 5.0000000000E-01"},
      {"one third", RealDiv(kRealOne, Int(3)), " 3.3333333333E-01"},
      {"two thirds", RealDiv(Int(2), Int(3)), " 6.6666666667E-01"},
      {"largest", kLargest, " 1.7014118346E+38"},
      {"smallest", kSmallest, " 2.9387358771E-39"},
      {"smallest negative", kSmallest.Negated(), "-2.9387358771E-39"},
      {"10^11 - 1", RealAdd(hundredBillion, kRealMinusOne), " 9.9999999999E+10"},
      {"10^11 - 0.5", RealAdd(hundredBillion, RealDiv(kRealMinusOne, Int(2))), " 1.0000000000E+11"},
      {"1.23456789025e9", RealAdd(Int(1234567890), RealDiv(kRealOne, Int(4))), " 1.2345678902E+09"},
      {"4.7e-9", RealDiv(RealDiv(Int(47), kRealTen), Int(1000000000)), " 4.7000000000E-09"},
      {"-2^31", Int(-2147483647 - 1), "-2.1474836480E+09"},
      {"50", Int(50), " 5.0000000000E+01"},
      {"75", Int(75), " 7.5000000000E+01"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatReal(c.value), c.text) << c.what;
}

TEST(FormatReal, EveryPowerOfTenInRangeShowsAsOneDigit) {
  Real48 up = kRealOne, down = kRealOne;
  // 10^38 is the last power below the largest real. Rounding errors add up along both chains, and
  // a value just under its power must carry to 1.0000000000.
  for (int k = 1; k <= 38; ++k) {
    up = RealMul(up, kRealTen);
    down = RealDiv(down, kRealTen);
    const std::string two = (k < 10 ? "0" : "") + FormatInt(k);
    EXPECT_EQ(FormatReal(up), " 1.0000000000E+" + two);
    EXPECT_EQ(FormatReal(down), " 1.0000000000E-" + two);
  }
}

// The table of powers holds the reals nearest to 10^(4j): derived here again
// from the exact integers.
TEST(FormatReal, PowersOfTenThousandAreTheNearestReals) {
  for (int j = 0; j < 10; ++j) {
    Wide power = 1;
    for (int i = 0; i < 4 * j; ++i) power *= 10;
    int width = 0;
    while ((power >> width) != 0) ++width;
    // Keeps the top 40 bits; the first bit dropped decides the rounding, half up.
    Wide significand = width > 40 ? power >> (width - 40) : power << (40 - width);
    if (width > 40 && ((power >> (width - 41)) & 1)) ++significand;
    // 10^4 has 14 bits, which gives exponent 142.
    int exponent = 128 + width;
    // Rounding up reached 2^40, so the significand is halved and the exponent raised.
    if (significand >> 40) {
      significand >>= 1;
      ++exponent;
    }
    EXPECT_EQ(PowerOfTenThousand(j),
              Real48::FromFields(false, exponent, static_cast<uint64_t>(significand)))
        << "10^" << 4 * j;
  }
}

TEST(FormatInt, Cases) {
  const std::pair<int32_t, const char*> cases[] = {
      {0, "0"},         {-1, "-1"},       {2, "2"}, {32767, "32767"}, {-32768, "-32768"},
      {-2147483647 - 1, "-2147483648"}, {2147483647, "2147483647"}};
  for (const auto& [n, text] : cases) EXPECT_EQ(FormatInt(n), text);
}

// Every width and both sides of each power of ten, and every number below
// 200,000 (those of a netlist's lines and the first beyond them), against
// the C++ library.
TEST(FormatInt, AgreesWithTheLibraryAtEveryDigitCount) {
  // 64 bits let the last step reach 10^10 and end the loop without overflow.
  for (int64_t power = 1; power <= 1000000000; power *= 10) {
    for (int64_t n : {power - 1, power, power + 1, -power + 1, -power, -power - 1}) {
      EXPECT_EQ(FormatInt(static_cast<int32_t>(n)), std::to_string(n));
    }
  }
  int mismatches = 0;
  // Crosses 100,000, where FormatIntInto changes from its inline path to FormatAnyIntInto.
  for (int32_t n = 0; n < 200000; ++n) {
    // Counts every mismatch but reports only the first.
    if (FormatInt(n) != std::to_string(n) && mismatches++ == 0) ADD_FAILURE() << n;
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace ladder
