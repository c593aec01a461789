#include "design/elliptic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include <cmath>
#include <numbers>

namespace ladder::design {
namespace {

TEST(Elliptic, JacobiFunctionsMeetKnownValues) {
  EXPECT_NEAR(static_cast<double>(EllipticK(0)), std::numbers::pi / 2, 1e-15);
  EXPECT_NEAR(static_cast<double>(EllipticK(std::sqrt(0.5))), 1.8540746773013719, 1e-14);
  const long double k = 0.6L;
  EXPECT_NEAR(static_cast<double>(JacobiSn(EllipticK(k), k)), 1, 1e-15);  // sn(K) = 1
  EXPECT_NEAR(static_cast<double>(JacobiSn(0.5L, 0)), std::sin(0.5), 1e-15);
  EXPECT_NEAR(static_cast<double>(JacobiSn(0.7L, 0.999999999999L)), std::tanh(0.7), 1e-9);
}

// Saal & Ulbrich's n = 3 design: reflection 20 % (0.1773 dB), modular angle
// 21 degrees (stop band from 2.790428 times the ripple edge).
TEST(Elliptic, ThirdOrderMatchesSaalAndUlbrich) {
  const long double ripple = -10 * std::log10(1 - 0.2L * 0.2L);
  const long double selectivity = 1 / std::sin(21 * std::numbers::pi_v<long double> / 180);
  EXPECT_NEAR(static_cast<double>(selectivity), 2.790428, 5e-7);
  const EllipticLadder ladder = SynthesiseElliptic({3, ripple, selectivity});
  ASSERT_EQ(ladder.shuntC.size(), 2u);
  EXPECT_NEAR(static_cast<double>(ladder.shuntC[0]), 1.121, 5e-4);
  EXPECT_NEAR(static_cast<double>(ladder.shuntC[1]), 1.121, 5e-4);
  EXPECT_NEAR(static_cast<double>(ladder.armC[0]), 0.09247, 5e-6);
  EXPECT_NEAR(static_cast<double>(ladder.armL[0]), 1.059, 5e-4);
  EXPECT_NEAR(static_cast<double>(ladder.termination), 1, 1e-9);
}

TEST(Elliptic, OrderStopBandAndEdgeDetermineEachOther) {
  const int order = MinimumOddOrder(0.5L, 50, 1.5L, 15).value();
  EXPECT_EQ(order % 2, 1);
  EXPECT_GE(AchievedStopbandDb({order, 0.5L, 1.5L}), 50);
  EXPECT_LT(AchievedStopbandDb({order - 2, 0.5L, 1.5L}), 50);
  const long double selectivity = SelectivityFor(5, 0.5L, 50).value();
  EXPECT_NEAR(static_cast<double>(AchievedStopbandDb({5, 0.5L, selectivity})), 50, 1e-6);
  // A stop band too deep for any order in range, out to one that needs more
  // orders than an int holds, is no order at all.
  for (long double stopband : {200.0L, 1e4L, 1e300L}) EXPECT_FALSE(MinimumOddOrder(0.5L, stopband, 2, 15)) << stopband;
  // A stop band no transition band up to the widest searched gives, at
  // this order, is no selectivity at all; just inside it, one is found.
  const long double reach = AchievedStopbandDb({3, 0.01L, kLargestSelectivity});
  EXPECT_FALSE(SelectivityFor(3, 0.01L, reach + 0.01L));
  EXPECT_TRUE(SelectivityFor(3, 0.01L, reach - 0.01L));
}

TEST(Elliptic, SynthesisStaysPositiveToOrder15) {
  for (int n = 2; n <= 15; ++n) {
    const EllipticLadder ladder = SynthesiseElliptic({n, 0.1L, 1.2L});
    for (long double c : ladder.shuntC) EXPECT_GT(c, 0) << n;
    for (long double l : ladder.armL) EXPECT_GT(l, 0) << n;
    // An even order ends in a plain coil: its arm's capacitor is left out.
    for (size_t i = 0; i < ladder.armC.size(); ++i) {
      EXPECT_EQ(ladder.armC[i] > 0, n % 2 == 1 || i + 1 < ladder.armC.size()) << n;
    }
    EXPECT_EQ(ladder.shuntC.size(), static_cast<size_t>(n + 1) / 2) << n;
    EXPECT_EQ(ladder.armL.size(), static_cast<size_t>(n) / 2) << n;
    EXPECT_NEAR(static_cast<double>(ladder.termination), 1, 1e-15) << n;
  }
}

// The working precision chosen for each order is enough: twice as many
// digits move no element, on the hardest requests taken, by more than 1e-15
// of its value (the value files keep 8 digits).
TEST(Elliptic, TwiceTheDigitsMoveNoElement) {
  for (int n = 2; n <= 15; ++n) {
    for (long double ripple : {0.01L, 3.0L}) {
      for (long double selectivity : {1.003L, 1.2L, 10.0L}) {
        EllipticLadder chosen, doubled;
        try {
          chosen = SynthesiseElliptic({n, ripple, selectivity});
        } catch (const std::runtime_error&) {
          continue;  // refused alike at any precision: no ladder of positive elements
        }
        doubled = SynthesiseElliptic(
            {n, ripple, selectivity, 2 * SynthesisDigits(n, AchievedStopbandDb({n, ripple, selectivity}))});
        const auto expectClose = [&](const std::vector<long double>& a, const std::vector<long double>& b) {
          ASSERT_EQ(a.size(), b.size());
          for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_LE(std::abs(a[i] - b[i]), 1e-15L * std::abs(b[i])) << n << " " << ripple << " " << selectivity;
          }
        };
        expectClose(chosen.shuntC, doubled.shuntC);
        expectClose(chosen.armC, doubled.armC);
        expectClose(chosen.armL, doubled.armL);
      }
    }
  }
}

// The table of each order's least stop-band loss: a ladder at the entry,
// none 0.1 dB below it; a request below it is told the entry, one above it
// that fails still searched for.
TEST(Elliptic, EachOrdersLeastRealisableStopBandIsItsEdge) {
  const auto realisable = [](int order, long double db) {
    try {
      SynthesiseInverseChebyshev(order, db);
      return true;
    } catch (const NotRealisable&) {
      return false;
    }
  };
  for (int order = 3; order <= kLargestEllipticOrder; ++order) {
    const long double least = TabulatedLeastRealisableStopband(order);
    EXPECT_TRUE(realisable(order, least)) << order;
    EXPECT_FALSE(realisable(order, least - 0.1L)) << order;
    EXPECT_EQ(LeastRealisableStopband(order, 1, 300), least) << order;
  }
}

}  // namespace
}  // namespace ladder::design
