#include "design/bisection.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ladder::design {
namespace {

// Where the bracket closes in, the early stop leaves the very ends that all
// the rounds leave, for both means, both types, points on either side and
// one that is a number of the type itself; and it stops within the type's
// bits, not at the round count.
template <typename Real>
void ExpectTheEndsOfEveryRound() {
  const auto geometric = [](Real a, Real b) { return std::sqrt(a * b); };
  for (const Real point : {Real(1.3), Real(1.7), std::sqrt(Real(2)), Real(1.5), Real(1) + Real(1e-9)}) {
    const auto below = [point](Real x) { return x < point; };
    for (int mean = 0; mean < 2; ++mean) {
      SCOPED_TRACE(std::to_string(static_cast<double>(point)) + (mean ? " geometric" : " arithmetic"));
      Real allLow = 1, allHigh = 2;
      for (int i = 0; i < 200; ++i) {
        const Real middle = mean ? geometric(allLow, allHigh) : ArithmeticMiddle(allLow, allHigh);
        (below(middle) ? allLow : allHigh) = middle;
      }
      Real low = 1, high = 2;
      int tests = 0;
      const auto counted = [&](Real x) { return ++tests, below(x); };
      if (mean) {
        Bisect(low, high, 200, geometric, counted);
      } else {
        Bisect(low, high, 200, ArithmeticMiddle<Real>, counted);
      }
      EXPECT_EQ(low, allLow);
      EXPECT_EQ(high, allHigh);
      EXPECT_LT(tests, 80);
    }
  }
}

TEST(Bisect, StopsWithTheEndsThatEveryRoundGives) {
  ExpectTheEndsOfEveryRound<double>();
  ExpectTheEndsOfEveryRound<long double>();
}

}  // namespace
}  // namespace ladder::design
