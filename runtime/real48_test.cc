/*
 * Checks the 6-byte real's operations bit by bit, first on chosen edge cases, then on random
 * operands. For the random ones, an exact result is built in 128-bit integers and rounded by
 * RoundExact, which shares no code with the rounding under test. Stops are caught as exceptions
 * and turned into values: a number for the edge cases, an empty optional for the random ones, so
 * that an expected overflow compares like any other result.
 */
#include "runtime/real48.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <random>

#include "runtime/number_text.h"
#include "runtime/stop.h"

namespace ladder {
namespace {

__extension__ typedef unsigned __int128 Wide;

constexpr Real48 kLargest = Real48::FromFields(false, 255, Real48::kFractionMask);
constexpr Real48 kSmallest = Real48::FromFields(false, 1, 0);
constexpr Real48 kHalf = Real48::FromFields(false, 128, 0);

// Gives 0 when the operation returns normally, so an expected stop that does not happen fails the
// comparison with its error number.
int StopNumber(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const RunTimeError& stop) {
    return stop.Number();
  }
  return 0;
}

Real48 Int(int32_t n) { return RealFromInt(n); }

TEST(Real48, ConstantsHaveTheirDocumentedBits) {
  EXPECT_EQ(kRealOne.Bits(), 0x000000000081u);
  // Ten is 1.25 * 2^3: exponent 132 is 0x84, and the fraction 2^37 lands on bit 45 of the 48.
  EXPECT_EQ(kRealTen.Bits(), 0x200000000084u);
  EXPECT_EQ(kRealMinusOne.Bits(), 0x800000000081u);
  EXPECT_EQ(Int(10), kRealTen);
  EXPECT_EQ(Int(-1), kRealMinusOne);
}

TEST(Real48, FromIntIsExactForEveryWidth) {
  struct Case {
    int32_t n;
    uint64_t bits;
  };
  const Case cases[] = {
      {0, 0x0},
      {1, 0x81},
      {2, 0x82},
      {3, 0x400000000082},
      {4, 0x83},
      {-2147483647 - 1, 0x8000000000a0},
      {2147483647, 0x7ffffffe009f},
  };
  for (const Case& c : cases) EXPECT_EQ(Int(c.n).Bits(), c.bits) << c.n;
}

TEST(Real48, AdditionEdges) {
  // An exponent difference of 41 leaves the larger operand as it is.
  EXPECT_EQ(RealAdd(kRealOne, Real48::FromFields(false, 129 - 41, 0)), kRealOne);
  // 1 + 2^-40 is the halfway case between 1 and 1 + 2^-39: away from zero.
  EXPECT_EQ(RealAdd(kRealOne, Real48::FromFields(false, 129 - 40, 0)),
            Real48::FromFields(false, 129, 1));
  // A sum of opposite operands is a zero with every bit clear.
  EXPECT_EQ(RealAdd(Int(3), Int(-3)).Bits(), 0u);
  EXPECT_EQ(FormatReal(RealAdd(Int(3), Int(-3))), " 0.0000000000E+00");
  EXPECT_EQ(RealAdd(kRealZero, Int(-7)), Int(-7));
  // 5 and 7 share exponent 131, so the sign comes from comparing registers; the difference has one
  // leading zero, which lowers the exponent to the 130 of 2.
  EXPECT_EQ(RealAdd(Int(5), Int(-7)), Int(-2));
  EXPECT_EQ(RealAdd(Int(-5), Int(7)), Int(2));
  // The carry would raise the exponent from 255 to 256.
  EXPECT_EQ(StopNumber([] { RealAdd(kLargest, kLargest); }), error::kRealOverflow);
}

TEST(Real48, MultiplicationEdges) {
  EXPECT_EQ(RealMul(kSmallest, kHalf).Bits(), 0u);  // underflow is silent
  EXPECT_EQ(RealMul(Int(-3), Int(7)), Int(-21));
  EXPECT_EQ(RealMul(kRealZero, kLargest).Bits(), 0u);
  Real48 power = kRealOne;
  for (int i = 0; i < 38; ++i) power = RealMul(power, kRealTen);
  EXPECT_EQ(FormatReal(power), " 1.0000000000E+38");
  EXPECT_EQ(StopNumber([&] { RealMul(power, kRealTen); }), error::kRealOverflow);
}

TEST(Real48, DivisionEdges) {
  EXPECT_EQ(StopNumber([] { RealDiv(kRealOne, kRealZero); }), error::kDivisionByZero);
  // The divisor is tested before the dividend, so 0 / 0 stops too instead of giving zero.
  EXPECT_EQ(StopNumber([] { RealDiv(kRealZero, kRealZero); }), error::kDivisionByZero);
  EXPECT_EQ(RealDiv(kRealZero, Int(3)).Bits(), 0u);
  EXPECT_EQ(RealDiv(Int(-21), Int(7)), Int(-3));
  // The exponent becomes 255 - 128 + 129 = 256, one past the range.
  EXPECT_EQ(StopNumber([] { RealDiv(kLargest, kHalf); }), error::kRealOverflow);
  EXPECT_EQ(RealDiv(kSmallest, Int(4)).Bits(), 0u);
}

TEST(Real48, EqualityComparesFields) {
  const Real48 negativeZero = Real48::FromFields(true, 0, 0);
  const Real48 zeroWithFraction = Real48::FromFields(false, 0, 12345);
  // With exponent 0 the fraction is ignored, but the sign is compared before that, so the next
  // case differs.
  EXPECT_TRUE(RealEqual(kRealZero, zeroWithFraction));
  EXPECT_FALSE(RealEqual(kRealZero, negativeZero));
  EXPECT_FALSE(RealEqual(kRealOne, Int(2)));
  EXPECT_FALSE(RealEqual(kRealOne, Real48::FromFields(false, 129, 1)));
  EXPECT_TRUE(RealEqual(Int(4), RealMul(Int(2), Int(2))));
  // The 1.0 the value reader builds: zero plus 1 divided by 1.0.
  EXPECT_TRUE(RealEqual(RealAdd(kRealZero, RealDiv(Int(1), kRealOne)), kRealOne));
}

// The exact result of an operation, rounded to nearest with halfway cases
// away from zero: significand bits in `exact` (any width), value
// exact * 2^(scale - 168). Returns nullopt on overflow.
std::optional<Real48> RoundExact(bool negative, Wide exact, int scale) {
  if (exact == 0) return kRealZero;
  // The bound of 128 matters because shifting a 128-bit value by its full width is undefined.
  int width = 0;
  while (width < 128 && (exact >> width) != 0) ++width;
  Wide q = width >= 40 ? exact >> (width - 40) : exact << (40 - width);
  // The first bit dropped decides alone; up to 40 bits nothing is dropped and the result is exact.
  const bool half = width >= 41 && ((exact >> (width - 41)) & 1);
  int exponent = width - 40 + scale;
  if (half) ++q;
  // Rounding 2^40 - 1 up gives 2^40, which is halved to 2^39 with the exponent one higher. The
  // range is checked only afterwards, so a carry can still lift exponent 0 to 1.
  if (q >> 40) {
    q >>= 1;
    ++exponent;
  }
  if (exponent < 1) return kRealZero;
  if (exponent > 255) return std::nullopt;
  return Real48::FromFields(negative, exponent, static_cast<uint64_t>(q));
}

// Operands with a random sign and fraction and an exponent within the given bounds. A lower bound
// of 1 keeps zeros out, and the fixed seed starts each new generator from the same state.
class RandomReals {
 public:
  Real48 Next(int lowExponent, int highExponent) {
    std::uniform_int_distribution<int> exponent(lowExponent, highExponent);
    return Real48::FromFields(engine_() & 1, exponent(engine_), engine_());
  }

 private:
  std::mt19937_64 engine_{20261222};
};

// An overflow becomes nullopt, as in RoundExact; a stop with another number also fails the test.
std::optional<Real48> Attempt(Real48 (*operation)(Real48, Real48), Real48 a, Real48 b) {
  try {
    return operation(a, b);
  } catch (const RunTimeError& stop) {
    EXPECT_EQ(stop.Number(), error::kRealOverflow);
    return std::nullopt;
  }
}

// Gives the reciprocal path the two-operand signature that Attempt takes, so both divisions are
// held to the same expected bits.
Real48 DivideByDivisor(Real48 a, Real48 b) { return RealDiv(a, MakeRealDivisor(b)); }

// Each operation against its exact result, computed here in 128-bit integers.
TEST(Real48, ProductsQuotientsAndSumsAreCorrectlyRounded) {
  RandomReals reals;
  for (int i = 0; i < 100000; ++i) {
    const Real48 a = reals.Next(1, 255), b = reals.Next(1, 255);
    const bool negative = a.IsNegative() != b.IsNegative();
    const Wide product = Wide{a.Significand()} * b.Significand();
    ASSERT_EQ(Attempt(RealMul, a, b), RoundExact(negative, product, a.Exponent() + b.Exponent() - 168))
        << std::hex << a.Bits() << " * " << b.Bits();
    // The shifted dividend needs at most 120 bits. The quotient keeps at least 80, so what the
    // division truncates lies far below the rounding bit. The scale 88 is 168 less the shift of
    // 80.
    const Wide quotient = (Wide{a.Significand()} << 80) / b.Significand();
    const std::optional<Real48> exact = RoundExact(negative, quotient, a.Exponent() - b.Exponent() + 88);
    ASSERT_EQ(Attempt(RealDiv, a, b), exact) << std::hex << a.Bits() << " / " << b.Bits();
    ASSERT_EQ(Attempt(DivideByDivisor, a, b), exact) << std::hex << a.Bits() << " / divisor " << b.Bits();
  }
  // A divisor's reciprocal at the ends of the significand's range: 2^39,
  // whose reciprocal 2^64 is cut to 2^64 - 1, and 2^40 - 1.
  for (const uint64_t fraction : {uint64_t{0}, Real48::kFractionMask}) {
    for (int i = 0; i < 20000; ++i) {
      // Against the divisor's exponent 129 these exponents keep the quotient's between 63 and 192,
      // clear of both ends of the range.
      const Real48 a = reals.Next(64, 192), b = Real48::FromFields(false, 129, fraction);
      const Wide quotient = (Wide{a.Significand()} << 80) / b.Significand();
      ASSERT_EQ(Attempt(DivideByDivisor, a, b), RoundExact(a.IsNegative(), quotient, a.Exponent() - b.Exponent() + 88))
          << std::hex << a.Bits() << " / divisor " << b.Bits();
    }
  }
  for (int i = 0; i < 100000; ++i) {
    const Real48 a = reals.Next(1, 255);
    // Gaps of up to 45 fall on both sides of 41, where RealAdd starts returning the larger
    // operand.
    Real48 b = reals.Next(std::max(1, a.Exponent() - 45), std::min(255, a.Exponent() + 45));
    if (a.IsNegative() != b.IsNegative()) b = b.Negated();  // equal signs round exactly
    const Real48& small = a.Exponent() <= b.Exponent() ? a : b;
    const Real48& large = a.Exponent() <= b.Exponent() ? b : a;
    const int shift = large.Exponent() - small.Exponent();
    // Shifting the larger operand left loses nothing: 40 + 45 bits fit easily, and the sum is
    // scaled by the smaller exponent.
    const Wide sum = (Wide{large.Significand()} << shift) + small.Significand();
    ASSERT_EQ(Attempt(RealAdd, a, b), RoundExact(a.IsNegative(), sum, small.Exponent()))
        << std::hex << a.Bits() << " + " << b.Bits();
  }
}

// A difference of operands with different signs: the smaller operand's bits
// shifted out below the 48-bit register are lost first, then the exact
// difference of the registers is rounded. Exponents from 50 up keep the
// normalisation away from the bottom of the range.
TEST(Real48, DifferencesRoundTheRegistersExactDifference) {
  RandomReals reals;
  for (int i = 0; i < 100000; ++i) {
    const Real48 a = reals.Next(50, 255);
    Real48 b = reals.Next(std::max(50, a.Exponent() - 45), std::min(255, a.Exponent() + 45));
    // Equal exponents let the operand called small have the larger significand, and allow leading
    // bits to cancel.
    if (i % 10 == 0) b = Real48::FromFields(b.IsNegative(), a.Exponent(), b.Fraction());  // equal exponents
    if (a.IsNegative() == b.IsNegative()) b = b.Negated();
    const bool aIsSmall = a.Exponent() <= b.Exponent();
    const Real48& small = aIsSmall ? a : b;
    const Real48& large = aIsSmall ? b : a;
    const int shift = large.Exponent() - small.Exponent();
    // The register rule does not hold here. For 1.0 less an operand 41 exponents lower with all
    // fraction bits set, the shifted register is 127 and rounding would give the value just below
    // 1.0, but RealAdd returns 1.0.
    if (shift >= 41) {
      ASSERT_EQ(RealAdd(a, b), large);
      continue;
    }
    const Wide smallRegister = (Wide{small.Significand()} << 8) >> shift;
    const Wide largeRegister = Wide{large.Significand()} << 8;
    const bool smallIsLarger = smallRegister >= largeRegister;
    const Wide difference = smallIsLarger ? smallRegister - largeRegister : largeRegister - smallRegister;
    const bool negative = smallIsLarger ? small.IsNegative() : large.IsNegative();
    // A register has 8 bits more than a significand, hence the scale of 8 less. A difference
    // cannot exceed its larger operand, so no overflow needs catching. At most 47 leading zeros
    // take exponent 50 down to 3.
    ASSERT_EQ(RealAdd(a, b), RoundExact(negative, difference, large.Exponent() - 8))
        << std::hex << a.Bits() << " + " << b.Bits();
  }
}

}  // namespace
}  // namespace ladder
