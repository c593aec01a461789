#include "design/verification.h"

#include <gtest/gtest.h>

#include <cstdio>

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

// A 7th-order elliptic band-pass passes its check as designed and fails it
// with any one capacitor 1 % off.
TEST(Verification, RefusesADesignWithOneElementOff) {
  Request request;
  request.filterClass = FilterClass::kBandPass;
  request.response = ResponseKind::kCauer;
  request.order = 7;
  request.rippleDb = 0.5;
  request.stopbandDb = 50;
  request.f1 = "5e6";
  request.f2 = "7e6";
  const Band band = BandFrom(request, FilterClass::kBandPass);
  const Prepared prepared = Prepare(request, FilterClass::kBandPass, band);
  const Design design = Realise(prepared.arms, prepared.loadOhms, FilterClass::kBandPass, band, 50, FirstArm::kShunt,
                                prepared.approximation);
  const auto verify = [&](size_t spoilt) {
    ValueLists lists;
    lists.coils = Stored(design.coils);
    lists.capacitors = Stored(design.capacitors, spoilt, 1.01);
    lists.options = Stored({3, static_cast<double>(CodeOf(design.approximation)), 0});
    lists.resistors = Stored({design.sourceOhms, design.loadOhms});
    return Verify(analysis::ExactResponse(analysis::ModelOfPlan(MakePlan(lists))), FilterClass::kBandPass, band,
                  prepared.promise);
  };
  const Verification exact = verify(SIZE_MAX);
  EXPECT_TRUE(exact.failures.empty()) << exact.failures.front();
  EXPECT_NEAR(exact.passBandDb, 0.5, kPassBandToleranceDb);
  EXPECT_GE(exact.stopBandDb, 50 - kStopBandToleranceDb);
  for (size_t spoilt = 0; spoilt < design.capacitors.size(); ++spoilt) {
    EXPECT_FALSE(verify(spoilt).failures.empty()) << "capacitor " << spoilt + 1 << " 1 % off passed";
  }
}

}  // namespace
}  // namespace ladder::design
