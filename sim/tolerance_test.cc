#include "sim/tolerance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "companion/usage_error.h"

namespace ladder::sim {
namespace {

// Against the published quantiles of the standard normal distribution.
TEST(Tolerance, NormalQuantileIsThePublishedOne) {
  const struct {
    double p, z;
  } table[] = {{0.5, 0}, {0.975, 1.959963984540054}, {0.95, 1.6448536269514722}, {0.999, 3.090232306167813},
               {0.0013498980316301, -3}, {1e-10, -6.361340902404056}};
  for (const auto& row : table) {
    EXPECT_NEAR(NormalQuantile(row.p), row.z, 1e-12 * std::max(1.0, std::abs(row.z))) << row.p;
    // 1 - p is exact enough for the upper tail only where the density is not tiny.
    if (row.p >= 1e-3) {
      EXPECT_NEAR(NormalQuantile(1 - row.p), -row.z, 1e-9) << row.p;
    }
  }
}

// Each element's N trials take each of N equal strata once: for a uniform
// distribution, (deviation + 1) / 2 * N falls in every integer once.
TEST(Tolerance, EachElementsTrialsTakeEveryStratumOnce) {
  constexpr int kTrials = 997;
  constexpr size_t kElements = 4;
  const std::vector<double> deviations = TrialDeviations(kTrials, kElements, Distribution::kUniform, 42);
  for (size_t e = 0; e < kElements; ++e) {
    std::vector<int> strata;
    for (int t = 0; t < kTrials; ++t) {
      const double d = deviations[static_cast<size_t>(t) * kElements + e];
      ASSERT_GE(d, -1);
      ASSERT_LT(d, 1);
      strata.push_back(static_cast<int>(std::floor((d + 1) / 2 * kTrials)));
    }
    std::sort(strata.begin(), strata.end());
    for (int t = 0; t < kTrials; ++t) ASSERT_EQ(strata[static_cast<size_t>(t)], t) << "element " << e;
  }
  EXPECT_EQ(TrialDeviations(kTrials, kElements, Distribution::kUniform, 42), deviations);
  EXPECT_NE(TrialDeviations(kTrials, kElements, Distribution::kUniform, 43), deviations);
  for (double d : TrialDeviations(kTrials, kElements, Distribution::kNormal, 42)) {
    ASSERT_GE(d, -1);
    ASSERT_LE(d, 1);  // cut at the tolerance
  }
}

TEST(Tolerance, TolerancesAreReadInPerCent) {
  EXPECT_EQ(ReadTolerance("5%", "--tol-l"), 0.05);
  EXPECT_EQ(ReadTolerance("0.5", "--tol-l"), 0.005);
  EXPECT_EQ(ReadElementTolerance("l3=1%"), (std::pair<std::string, double>{"L3", 0.01}));
  for (const char* bad : {"0", "100%", "-1", "1e3", "five"}) {
    EXPECT_THROW(ReadTolerance(bad, "--tol-c"), companion::UsageError) << bad;
  }
  for (const char* bad : {"L3", "=1%", "X3=1%", "L=1%", "L3=0"}) {
    EXPECT_THROW(ReadElementTolerance(bad), companion::UsageError) << bad;
  }
}

// A yield is asked in per cent, below 100 %, which no count of trials confirms.
TEST(Tolerance, TargetYieldsAreReadInPerCentBelowAll) {
  EXPECT_EQ(ReadTargetYield("99%"), 0.99);
  EXPECT_DOUBLE_EQ(ReadTargetYield("99.9"), 0.999);
  const struct {
    const char* text;
    const char* message;
  } refused[] = {
      {"100%", "no tolerance can be shown to give a yield of 100 %"},
      {"100", "no tolerance can be shown to give a yield of 100 %"},
      {"0", "a yield must lie above 0 % and below 100 %"},
      {"101%", "a yield must lie above 0 % and below 100 %"},
      {"most", "--target-yield"},
  };
  for (const auto& r : refused) {
    try {
      ReadTargetYield(r.text);
      ADD_FAILURE() << r.text;
    } catch (const companion::UsageError& error) {
      EXPECT_NE(std::string(error.what()).find(r.message), std::string::npos) << r.text << ": " << error.what();
    }
  }
}

// Each element's tolerance: its own over its kind's; none for a coil or
// capacitor of 0, and a tolerance of its own for one refused, as is a study
// that would vary nothing.
TEST(Tolerance, EachElementGetsItsOwnOrItsKinds) {
  const NetlistInfo netlist = ParseNetlist(
      "t\nVcc 1 0 AC 1\nR0 1 2 50\nL1 2 3 1e-6\nL2 3 4 0\nC3 4 0 1e-9\nC4 4 0 0\nR2 4 0 50\n"
      ".plot ac -20*log10(V(1)/V(4))\n.end\n",
      "zero.cir");
  Tolerances given;
  given.coils = 0.05, given.capacitors = 0.02;
  given.elements["C3"] = 0.01;
  EXPECT_EQ(ElementTolerances(netlist, given), (std::vector<double>{0, 0.05, 0, 0.01, 0, 0}));
  const struct {
    std::map<std::string, double> own;
    double coils;
    const char* message;
  } refused[] = {
      {{{"C4", 0.05}}, 0, "--tol C4: C4 is 0 F (an open) in zero.cir, which no tolerance moves"},
      {{{"L2", 0.05}}, 0.05, "--tol L2: L2 is 0 H (a wire) in zero.cir, which no tolerance moves"},
      {{{"L7", 0.05}}, 0.05, "--tol L7: the netlist zero.cir has no element L7"},
      {{}, 0,
       "no element of zero.cir is varied by the tolerances given (a coil or capacitor of 0 is none): the study would "
       "repeat one ladder"},
  };
  for (const auto& r : refused) {
    Tolerances tolerances;
    tolerances.coils = r.coils;
    tolerances.elements = r.own;
    try {
      ElementTolerances(netlist, tolerances);
      ADD_FAILURE() << r.message;
    } catch (const companion::UsageError& error) {
      EXPECT_EQ(std::string(error.what()), r.message);
    }
  }
}

}  // namespace
}  // namespace ladder::sim
