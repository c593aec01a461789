#include "analysis/mpfr_number.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace ladder::analysis {
namespace {

// |x| < 10^-digits, in the number's own arithmetic.
bool Below(const MpfrNumber& x, int digits) { return abs(x) < pow(MpfrNumber(10), MpfrNumber(-digits)); }

class MpfrNumberTest : public ::testing::Test {
 protected:
  void TearDown() override { MpfrNumber::default_precision(saved_); }
  unsigned saved_ = MpfrNumber::default_precision();
};

TEST_F(MpfrNumberTest, HoldsTheDigitsAskedForAndKeepsThemThroughCopies) {
  for (int digits : {30, 60, 150}) {
    MpfrNumber::default_precision(static_cast<unsigned>(digits));
    const MpfrNumber two = 2;
    const MpfrNumber root = sqrt(two);
    EXPECT_TRUE(Below(root * root - two, digits - 1)) << digits;
    const MpfrNumber pi = acos(MpfrNumber(-1));
    EXPECT_TRUE(Below(sin(pi), digits - 1)) << digits;
    EXPECT_TRUE(Below(cosh(log(two)) - MpfrNumber(5) / 4, digits - 1)) << digits;  // (2 + 1/2) / 2
    EXPECT_TRUE(Below(hypot(MpfrNumber(3), MpfrNumber(4)) - 5, digits - 1)) << digits;
  }
  MpfrNumber::default_precision(120);
  const MpfrNumber third = MpfrNumber(1) / 3;
  MpfrNumber::default_precision(20);
  MpfrNumber copy = 0;  // made at 20 digits, then given the 120-digit value
  copy = third;
  EXPECT_TRUE(Below(copy * 3 - 1, 119));  // the copy kept its source's digits
  EXPECT_TRUE(Below(third * 3 - MpfrNumber(1), 119));  // the result takes the larger operand's
  // ... also when the other is a temporary of fewer digits, whose storage
  // cannot hold the result, on either side and in place.
  EXPECT_TRUE(MpfrNumber(0) + third == third);
  EXPECT_TRUE(third + MpfrNumber(0) == third);
  EXPECT_TRUE(MpfrNumber(1) * third == third);
  EXPECT_TRUE(-(MpfrNumber(0) - third) == third);
  MpfrNumber sum = 0;  // 20 digits
  sum += third;
  EXPECT_TRUE(sum == third);
  // A temporary of the larger precision takes the result in place, rounded
  // once, as a new number would be.
  MpfrNumber::default_precision(120);
  const MpfrNumber seventh = MpfrNumber(1) / 7;
  EXPECT_TRUE(MpfrNumber(seventh) * 7 - 1 == seventh * 7 - MpfrNumber(1));
  EXPECT_TRUE(-(seventh * 7) == MpfrNumber(0) - seventh * 7);
}

TEST_F(MpfrNumberTest, ConvertsAndComparesAsAnArithmeticType) {
  EXPECT_EQ(MpfrNumber(0.1L).ToLongDouble(), 0.1L);
  EXPECT_EQ(MpfrNumber(-7).ToLongDouble(), -7.0L);
  EXPECT_EQ(MpfrNumber(size_t{9}).ToLongDouble(), 9.0L);
  EXPECT_TRUE(MpfrNumber(1) < 2 && 2 > MpfrNumber(1) && MpfrNumber(2) <= 2 && MpfrNumber(2) >= 2 && MpfrNumber(2) == 2);
  MpfrNumber x = 5;
  x -= 2;
  x *= 4;
  x /= 3;
  x += -MpfrNumber(1);
  EXPECT_EQ(x.ToLongDouble(), 3.0L);
  MpfrNumber moved = std::move(x);
  EXPECT_EQ(moved.ToLongDouble(), 3.0L);
  x = moved / 3;  // a moved-from number takes a new value, moved or copied
  EXPECT_EQ(x.ToLongDouble(), 1.0L);
  MpfrNumber taken = std::move(x);
  x = moved;
  EXPECT_EQ(x.ToLongDouble(), 3.0L);
  EXPECT_EQ(taken.ToLongDouble(), 1.0L);
  EXPECT_EQ(exp(MpfrNumber(0)).ToLongDouble(), 1.0L);
}

// The bound the verdicts' error terms take of a number: never below it,
// above it by at most 2^-31 of it; at the ends of a long double's range the
// least normal one, or infinity.
TEST_F(MpfrNumberTest, AMagnitudeBoundHoldsTheNumberClosely) {
  MpfrNumber::default_precision(150);
  const MpfrNumber two = 2;
  struct Case {
    const char* name;
    MpfrNumber x;
  };
  const Case cases[] = {
      {"one", MpfrNumber(1)},
      {"three quarters", MpfrNumber(-0.75)},
      {"a third", MpfrNumber(1) / 3},
      {"just above one", MpfrNumber(1) + pow(two, MpfrNumber(-40))},
      {"just below two", two - pow(two, MpfrNumber(-140))},
      {"2^-16000", pow(two, MpfrNumber(-16000))},
      {"2^16000 / 3", -pow(two, MpfrNumber(16000)) / 3},
      {"pi 10^-4900", acos(MpfrNumber(-1)) * pow(MpfrNumber(10), MpfrNumber(-4900))},
  };
  const MpfrNumber closely = MpfrNumber(1) + pow(two, MpfrNumber(-31));
  for (const Case& c : cases) {
    const MpfrNumber bound(c.x.MagnitudeBound());
    EXPECT_TRUE(bound >= abs(c.x)) << c.name;
    EXPECT_TRUE(bound <= abs(c.x) * closely) << c.name;
  }
  EXPECT_EQ(pow(two, MpfrNumber(-16400)).MagnitudeBound(), LDBL_MIN);
  EXPECT_EQ(pow(two, MpfrNumber(16400)).MagnitudeBound(), HUGE_VALL);
  EXPECT_EQ(MpfrNumber(0).MagnitudeBound(), 0.0L);
  EXPECT_TRUE(MpfrNumber(0).IsZero() && !MpfrNumber(1e-300).IsZero());
}

}  // namespace
}  // namespace ladder::analysis
