#include "design/verification.h"

#include <gtest/gtest.h>

#include <complex>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>

#include "design/request.h"
#include "input/value_files.h"
#include "netlist/plan.h"
#include "values/encode.h"

namespace ladder::design {
namespace {

Real48 Stored(double value) { return values::EncodeValue(values::RecordDigits(value), false).value; }

ValueList Stored(const std::vector<double>& values, size_t spoilt = SIZE_MAX, double factor = 1) {
  std::vector<Real48> reals;
  for (size_t i = 0; i < values.size(); ++i) reals.push_back(Stored(i == spoilt ? values[i] * factor : values[i]));
  return ValueList::Of(reals);
}

// A 7th-order elliptic band-pass as designed, and its ladder with one
// capacitor `factor` off (none with SIZE_MAX), as the value files hold it.
struct EllipticBandPass {
  Band band;
  Prepared prepared;
  Design design;

  EllipticBandPass() : band(BandFrom(RequestOf(), FilterClass::kBandPass)),
                       prepared(Prepare(RequestOf(), FilterClass::kBandPass, band)),
                       design(Realise(prepared.arms, prepared.loadOhms, FilterClass::kBandPass, band, 50,
                                      FirstArm::kShunt, prepared.approximation)) {}
  static Request RequestOf() {
    Request request;
    request.filterClass = FilterClass::kBandPass;
    request.response = ResponseKind::kCauer;
    request.order = 7;
    request.rippleDb = 0.5;
    request.stopbandDb = 50;
    request.f1 = "5e6";
    request.f2 = "7e6";
    return request;
  }
  analysis::ExactResponse Ladder(size_t spoilt = SIZE_MAX, double factor = 1.01) const {
    ValueLists lists;
    lists.coils = Stored(design.coils);
    lists.capacitors = Stored(design.capacitors, spoilt, factor);
    lists.options = Stored({3, static_cast<double>(CodeOf(design.approximation)), 0});
    lists.resistors = Stored({design.sourceOhms, design.loadOhms});
    return analysis::ExactResponse(analysis::ModelOfPlan(MakePlan(lists)));
  }
};

// A 7th-order elliptic band-pass passes its check as designed and fails it
// with any one capacitor 1 % off.
TEST(Verification, RefusesADesignWithOneElementOff) {
  const EllipticBandPass filter;
  const auto verify = [&](size_t spoilt) {
    return Verify(filter.Ladder(spoilt), FilterClass::kBandPass, filter.band, filter.prepared.promise);
  };
  const Verification exact = verify(SIZE_MAX);
  EXPECT_TRUE(exact.failures.empty()) << exact.failures.front();
  EXPECT_NEAR(exact.passBandDb, 0.5, kPassBandToleranceDb);
  EXPECT_GE(exact.stopBandDb, 50 - kStopBandToleranceDb);
  for (size_t spoilt = 0; spoilt < filter.design.capacitors.size(); ++spoilt) {
    EXPECT_FALSE(verify(spoilt).failures.empty()) << "capacitor " << spoilt + 1 << " 1 % off passed";
  }
}

// A fit asked to beat a score is cut short only once it proves the ladder
// no better than that: its shortfall is then above the score and no more
// than the whole fit's; otherwise it is the whole fit.
TEST(Verification, AFitCutShortStillProvesTheLadderNoBetter) {
  const EllipticBandPass filter;
  Promise promise = filter.prepared.promise;
  promise.edgeTolerance = kDefaultEdgeTolerance;
  const auto noPhase = [](double) { return std::complex<double>(0); };
  for (const auto& [spoilt, factor] : {std::pair<size_t, double>{SIZE_MAX, 1}, {2, 1.01}, {0, 1.2}}) {
    const analysis::ExactResponse ladder = filter.Ladder(spoilt, factor);
    const Fit whole = MeasureFit(ladder, noPhase, FilterClass::kBandPass, filter.band, 7, promise);
    ASSERT_FALSE(whole.cut);
    const double score = whole.WorstShortfall(promise);
    const double never = std::numeric_limits<double>::infinity();
    for (double toBeat : {-never, score - 10, score - 1e-3, score, score + 1, never}) {
      const Fit fit = MeasureFit(ladder, noPhase, FilterClass::kBandPass, filter.band, 7, promise, toBeat);
      const std::string name = "capacitor " + std::to_string(spoilt) + " x" + std::to_string(factor) +
                               " to beat " + std::to_string(toBeat);
      if (score > toBeat) {
        EXPECT_GT(fit.WorstShortfall(promise), toBeat) << name;
        EXPECT_LE(fit.WorstShortfall(promise), score) << name;
      } else {
        EXPECT_FALSE(fit.cut) << name;
        EXPECT_EQ(fit.WorstShortfall(promise), score) << name;
        EXPECT_EQ(fit.stopBandDb, whole.stopBandDb) << name;
        EXPECT_EQ(fit.passBandDb, whole.passBandDb) << name;
      }
    }
  }
}

}  // namespace
}  // namespace ladder::design
