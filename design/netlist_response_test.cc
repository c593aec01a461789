#include "design/netlist_response.h"

#include <gtest/gtest.h>

#include <complex>
#include <numbers>

#include "input/value_files.h"
#include "netlist/plan.h"
#include "values/encode.h"

namespace ladder::design {
namespace {

using Complex = std::complex<double>;

ValueList Stored(const std::vector<double>& values) {
  std::vector<Real48> reals;
  for (double value : values) reals.push_back(values::EncodeValue(values::RecordDigits(value), false).value);
  return ValueList::Of(reals);
}

// The two-port of C1 (shunt), L1 (series), C2 (shunt) between R0 = 50 and
// R2 = 75 ohm, against the chain matrix of the three and the textbook's S
// parameters for real references R1 and R2 (power waves):
//   S11 = (A R2 + B - C R1 R2 - D R1) / N,  S21 = 2 sqrt(R1 R2) / N,
//   S12 = 2 (AD - BC) sqrt(R1 R2) / N,      S22 = (-A R2 + B - C R1 R2 + D R1) / N,
//   N = A R2 + B + C R1 R2 + D R1.
TEST(NetlistResponse, TheTwoPortFollowsTheChainMatrix) {
  const double c1 = 1e-9, l1 = 2.2e-6, c2 = 4.7e-10, r1 = 50, r2 = 75;
  ValueLists lists;
  lists.coils = Stored({l1});
  lists.capacitors = Stored({c1, c2});
  lists.options = Stored({1, 1, 0});
  lists.resistors = Stored({r1, r2});
  const NetlistResponse ladder(MakePlan(lists));
  for (double hz : {1e3, 1e6, 3.3e6, 5e6, 2e7, 1e8}) {
    SCOPED_TRACE(hz);
    const double w = 2 * std::numbers::pi * hz;
    const Complex y1(0, w * c1), z(0, w * l1), y2(0, w * c2);
    // [1 0; y1 1] [1 z; 0 1] [1 0; y2 1]
    const Complex a = 1.0 + z * y2, b = z, c = y1 + y2 + y1 * z * y2, d = 1.0 + y1 * z;
    const Complex n = a * r2 + b + c * r1 * r2 + d * r1;
    const double root = std::sqrt(r1 * r2);
    const Complex s11 = (a * r2 + b - c * r1 * r2 - d * r1) / n, s21 = 2 * root / n;
    const Complex s12 = 2.0 * (a * d - b * c) * root / n, s22 = (-a * r2 + b - c * r1 * r2 + d * r1) / n;
    const NetlistResponse::Ports ports = ladder.TwoPortAt(hz);
    EXPECT_LT(std::abs(ports.s11 - s11), 1e-12);
    EXPECT_LT(std::abs(ports.s21 - s21), 1e-12);
    EXPECT_LT(std::abs(ports.s12 - s12), 1e-12);
    EXPECT_LT(std::abs(ports.s22 - s22), 1e-12);
    EXPECT_EQ(ladder.Transmission(hz), ports.s21);
  }
}

}  // namespace
}  // namespace ladder::design
