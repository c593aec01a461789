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
// R2 = 75 ohm, lossless and with the parts' Q, against the chain matrix of
// the three and the textbook's S parameters for real references R1 and R2
// (power waves):
//   S11 = (A R2 + B - C R1 R2 - D R1) / N,  S21 = 2 sqrt(R1 R2) / N,
//   S12 = 2 (AD - BC) sqrt(R1 R2) / N,      S22 = (-A R2 + B - C R1 R2 + D R1) / N,
//   N = A R2 + B + C R1 R2 + D R1.
// A coil of Q at f0 is L in series with 2 pi f0 L / Q; a capacitor, C beside
// a conductance 2 pi f0 C / Q.
TEST(NetlistResponse, TheTwoPortFollowsTheChainMatrix) {
  const double c1 = 1e-9, l1 = 2.2e-6, c2 = 4.7e-10, r1 = 50, r2 = 75;
  ValueLists lists;
  lists.coils = Stored({l1});
  lists.capacitors = Stored({c1, c2});
  lists.options = Stored({1, 1, 0});
  lists.resistors = Stored({r1, r2});
  for (const PartQ q : {PartQ{}, PartQ{50, 0, 3e6}, PartQ{0, 200, 1e6}, PartQ{30, 400, 4e6}}) {
    SCOPED_TRACE(testing::Message() << "coil Q " << q.coil << ", capacitor Q " << q.capacitor);
    const NetlistResponse ladder(MakePlan(lists), q);
    const double w0 = 2 * std::numbers::pi * q.hz;
    const double coilOhms = q.coil > 0 ? w0 * l1 / q.coil : 0;
    const auto siemens = [&](double farad) { return q.capacitor > 0 ? w0 * farad / q.capacitor : 0; };
    for (double hz : {1e3, 1e6, 3.3e6, 5e6, 2e7, 1e8}) {
      SCOPED_TRACE(hz);
      const double w = 2 * std::numbers::pi * hz;
      const Complex y1(siemens(c1), w * c1), z(coilOhms, w * l1), y2(siemens(c2), w * c2);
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
}

}  // namespace
}  // namespace ladder::design
