#include "analysis/portable_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "analysis/precise.h"

namespace ladder::analysis::portable {
namespace {

// How many units in the last place `value` lies from `exact`.
double UlpsFrom(double value, const Precise& exact) {
  const double nearest = static_cast<double>(ToLongDouble(exact));
  const double ulp = std::nextafter(std::fabs(nearest), INFINITY) - std::fabs(nearest);
  return static_cast<double>(ToLongDouble(abs(Precise(value) - exact))) / ulp;
}

struct Function {
  const char* name;
  std::function<double(double)> portable;
  std::function<Precise(const Precise&)> exact;
};

// Against the correctly rounded functions of the multiprecision library,
// over the whole range each is used in: within 3 units in the last place.
TEST(PortableMath, AgreesWithTheExactFunctionsToAFewUnitsInTheLastPlace) {
  const WorkingPrecision precision(40);
  const std::vector<Function> functions = {
      {"Log", Log, [](const Precise& x) { return log(x); }},
      {"Exp", Exp, [](const Precise& x) { return exp(x); }},
      {"PowerDb", PowerDb, [](const Precise& x) { return 10 * log(x) / log(Precise(10)); }},
  };
  for (const Function& f : functions) {
    double worst = 0;
    for (int i = -3000; i <= 3000; ++i) {
      // Log over 1e-300 to 1e300 and within 3000 units in the last place of 1;
      // Exp over -700 to 700 and within 3e-9 of 0.
      const bool logarithm = f.name[0] != 'E';
      const double x = logarithm ? (i % 2 ? std::pow(10.0, i / 10.0) : 1 + std::ldexp(i, -52))
                                 : (i % 2 ? i * (700.0 / 3000) : std::ldexp(i, -40));
      if (logarithm && x == 1) continue;  // log 1 = 0 exactly, checked below
      worst = std::max(worst, UlpsFrom(f.portable(x), f.exact(Precise(x))));
    }
    EXPECT_LE(worst, 3) << f.name;
  }
  EXPECT_EQ(Log(1), 0);
  EXPECT_EQ(Exp(0), 1);
}

// cos within 2^-51 of the exact value anywhere in [-pi, pi], where its
// zeros make a relative measure meaningless (past pi/2 it is taken at
// pi - x, and the double nearest pi is 1.2e-16 off), and exact at 0.
TEST(PortableMath, CosIsWithinTwoUnitsInTheLastPlaceOfOne) {
  const WorkingPrecision precision(40);
  double worst = 0;
  for (int i = -4000; i <= 4000; ++i) {
    const double x = i * (3.141592653589793 / 4000);
    worst = std::max(worst, static_cast<double>(ToLongDouble(abs(Precise(Cos(x)) - cos(Precise(x))))));
  }
  EXPECT_LE(worst, std::ldexp(1.0, -51));
  EXPECT_EQ(Cos(0), 1);
}

}  // namespace
}  // namespace ladder::analysis::portable
