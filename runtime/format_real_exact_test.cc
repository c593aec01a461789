// FormatReal against a model of its rule in exact rational arithmetic (GMP):
// the scaling by a power of ten as the rounded 6-byte products and quotients
// that the rule names, each one the exact result rounded to the nearest real
// (halfway away from zero), then twelve truncated digits of the exact scaled
// value and the rounding to eleven. A fault in the last digit's path shows
// here for some of a few thousand random reals over every exponent.
#include <gmpxx.h>
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "runtime/number_text.h"
#include "runtime/real48.h"

namespace ladder {
namespace {

// The significand's width and where its point lies: a real is
// significand * 2^(exponent - kPointOffset).
constexpr int kSignificandBits = 40;
constexpr int kPointOffset = 129 + kSignificandBits - 1;

mpq_class PowerOfTwo(int n) {
  mpz_class power = 1;
  power <<= static_cast<unsigned>(n < 0 ? -n : n);
  return n < 0 ? mpq_class(1, power) : mpq_class(power);
}

mpq_class ExactValue(Real48 x) {
  return mpq_class(mpz_class(static_cast<unsigned long>(x.Significand()))) * PowerOfTwo(x.Exponent() - kPointOffset);
}

// The exact value of the real nearest to q > 0, halfway cases away from zero.
mpq_class NearestReal(const mpq_class& q) {
  int shift = 0;  // q * 2^shift in [2^39, 2^40)
  const mpq_class low = PowerOfTwo(kSignificandBits - 1), high = PowerOfTwo(kSignificandBits);
  mpq_class scaled = q;
  while (scaled >= high) scaled /= 2, --shift;
  while (scaled < low) scaled *= 2, ++shift;
  mpz_class whole;
  mpz_fdiv_q(whole.get_mpz_t(), scaled.get_num_mpz_t(), scaled.get_den_mpz_t());
  if (scaled - mpq_class(whole) >= mpq_class(1, 2)) ++whole;
  return mpq_class(whole) * PowerOfTwo(-shift);
}

int FloorDiv(int a, int b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

std::string ExpectedText(Real48 x) {
  std::string digits(12, '0');
  int k = 0;
  if (!x.IsZero()) {
    k = FloorDiv(77 * (x.Exponent() - 128) + 5, 256);
    if (k == -39) k = -38;
    const int magnitude = k < 0 ? -k : k;
    mpz_class tenToThe4j;
    mpz_ui_pow_ui(tenToThe4j.get_mpz_t(), 10, static_cast<unsigned long>(4 * (magnitude / 4)));
    mpq_class power = NearestReal(mpq_class(tenToThe4j));
    for (int i = 0; i < magnitude % 4; ++i) power = NearestReal(power * 10);
    mpq_class v = NearestReal(k <= 0 ? mpq_class(ExactValue(x) * power) : mpq_class(ExactValue(x) / power));
    if (v < 1) v = NearestReal(v * 10), --k;
    mpz_class twelve;
    const mpq_class shifted = v * mpq_class(mpz_class("100000000000"));
    mpz_fdiv_q(twelve.get_mpz_t(), shifted.get_num_mpz_t(), shifted.get_den_mpz_t());
    digits = twelve.get_str();
  }
  EXPECT_EQ(digits.size(), 12u);
  std::string eleven = digits.substr(0, 11);
  if (digits[11] >= '5') {
    int i = 10;
    for (; i >= 0 && eleven[i] == '9'; --i) eleven[i] = '0';
    if (i >= 0) {
      ++eleven[i];
    } else {
      eleven = "10000000000";
      ++k;
    }
  }
  const int magnitude = k < 0 ? -k : k;
  return std::string(x.IsNegative() ? "-" : " ") + eleven[0] + "." + eleven.substr(1) + "E" + (k < 0 ? "-" : "+") +
         static_cast<char>('0' + magnitude / 10) + static_cast<char>('0' + magnitude % 10);
}

TEST(FormatReal, AgreesWithTheExactRuleAtEveryExponent) {
  std::mt19937_64 engine(20261222);
  for (int exponent = 1; exponent <= 255; ++exponent) {
    for (int i = 0; i < 12; ++i) {
      uint64_t fraction = engine();
      if (i == 0) fraction = 0;                                // a power of two
      if (i == 1) fraction = Real48::kFractionMask;            // just below the next one
      const Real48 x = Real48::FromFields(engine() & 1, exponent, fraction);
      ASSERT_EQ(FormatReal(x), ExpectedText(x)) << std::hex << x.Bits();
    }
  }
  EXPECT_EQ(FormatReal(kRealZero), ExpectedText(kRealZero));
}

// Reals whose decimal text ends near a rounding boundary: values made of
// eleven or twelve decimal digits, where the twelfth digit decides.
TEST(FormatReal, AgreesWithTheExactRuleNearRoundingBoundaries) {
  std::mt19937_64 engine(7);
  for (int i = 0; i < 3000; ++i) {
    const int32_t digits = static_cast<int32_t>(engine() % 2000000000) + 1;
    Real48 x = RealFromInt(digits);
    for (int scale = static_cast<int>(engine() % 8); scale > 0; --scale) x = RealDiv(x, kRealTen);
    x = RealAdd(x, RealDiv(RealFromInt(static_cast<int32_t>(engine() % 10)), RealFromInt(20)));
    ASSERT_EQ(FormatReal(x), ExpectedText(x)) << std::hex << x.Bits();
  }
}

}  // namespace
}  // namespace ladder
