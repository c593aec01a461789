#include "analysis/nodal_response.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <vector>

#include "tests/circuit_analysis.h"

namespace ladder::analysis {
namespace {

using Complex = std::complex<double>;

// A ladder between R0 and R2 as the model takes it; its input is node 2.
TwoPortModel Model(const std::vector<Element>& elements, int output, double r0, double r2) {
  TwoPortModel model;
  model.elements = elements;
  model.outputNode = output;
  model.sourceOhms = r0;
  model.loadOhms = r2;
  return model;
}

// The same ladder for the tests' own nodal analysis: the source at node 1,
// R0 from there to the input, R2 across the output.
testing::Circuit CircuitOf(const TwoPortModel& model) {
  testing::Circuit circuit;
  const char kinds[] = {'R', 'L', 'C'};  // in ElementKind's order
  circuit.elements.push_back({'R', 1, model.inputNode, model.sourceOhms});
  circuit.elements.push_back({'R', model.outputNode, 0, model.loadOhms});
  for (const Element& e : model.elements) circuit.elements.push_back({kinds[static_cast<int>(e.kind)], e.a, e.b, e.value});
  for (const testing::Element& e : circuit.elements) circuit.nodes = std::max({circuit.nodes, e.a, e.b});
  circuit.outputNode = model.outputNode;
  circuit.sourceOhms = model.sourceOhms;
  circuit.loadOhms = model.loadOhms;
  return circuit;
}

constexpr ElementKind kL = ElementKind::kInductor, kC = ElementKind::kCapacitor;

// The two-port of C1 (shunt), L1 (series), C2 (shunt) between R0 = 50 and
// R2 = 75 ohm, lossless and with the parts' Q, against the chain matrix of
// the three and the textbook's S parameters for real references R1 and R2
// (power waves):
//   S11 = (A R2 + B - C R1 R2 - D R1) / N,  S21 = 2 sqrt(R1 R2) / N,
//   S12 = 2 (AD - BC) sqrt(R1 R2) / N,      S22 = (-A R2 + B - C R1 R2 + D R1) / N,
//   N = A R2 + B + C R1 R2 + D R1.
// A coil of Q at f0 is L in series with 2 pi f0 L / Q; a capacitor, C beside
// a conductance 2 pi f0 C / Q. The same ladder with L1 reaching the output
// through a coil of 0 H (a wire), and a capacitor of 0 F (an open) across
// the input, is the same two-port.
TEST(NodalResponse, TheTwoPortFollowsTheChainMatrix) {
  const double c1 = 1e-9, l1 = 2.2e-6, c2 = 4.7e-10, r1 = 50, r2 = 75;
  const TwoPortModel plain = Model({{kC, 2, 0, c1}, {kL, 2, 3, l1}, {kC, 3, 0, c2}}, 3, r1, r2);
  const TwoPortModel wired =
      Model({{kC, 2, 0, c1}, {kL, 2, 5, l1}, {kC, 2, 0, 0}, {kL, 5, 3, 0}, {kC, 3, 0, c2}}, 3, r1, r2);
  for (const TwoPortModel& model : {plain, wired}) {
    for (const PartQ q : {PartQ{}, PartQ{50, 0, 3e6}, PartQ{0, 200, 1e6}, PartQ{30, 400, 4e6}}) {
      SCOPED_TRACE(::testing::Message() << model.elements.size() << " elements, coil Q " << q.coil
                                        << ", capacitor Q " << q.capacitor);
      const NodalResponse ladder(model, q);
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
        const NodalResponse::Ports ports = ladder.TwoPortAt(hz);
        EXPECT_LT(std::abs(ports.s11 - s11), 1e-12);
        EXPECT_LT(std::abs(ports.s21 - s21), 1e-12);
        EXPECT_LT(std::abs(ports.s12 - s12), 1e-12);
        EXPECT_LT(std::abs(ports.s22 - s22), 1e-12);
        EXPECT_EQ(ladder.Transmission(hz), ports.s21);
      }
    }
  }
}

// For S21 = N(s)/D(s), -d arg S21(jw)/dw = Re(D'(jw)/D(jw) - N'(jw)/N(jw));
// an N that is real on the jw axis (a constant, or 1 + s^2 L C of a notch)
// adds nothing but its jump of pi where it changes sign.
double DelayOf(const std::vector<double>& d, double w) {  // d: D's coefficients, s^0 first
  Complex value = 0, slope = 0;
  for (size_t k = d.size(); k-- > 0;) {
    slope = slope * Complex(0, w) + value;
    value = value * Complex(0, w) + d[k];
  }
  return (slope / value).real();
}

// Three low-passes of 1 ohm and 1 rad/s whose delay is known in closed form,
// taken at w = 2 pi hz:
//  - R0 = R2 = 1 with C = 1 across the input: S21 = 1/(1 + s/2), a delay of
//    (1/2)/(1 + w^2/4);
//  - the 3rd-order Butterworth, C1 = 1, L2 = 2, C3 = 1: S21 = 1/(s^3 + 2s^2
//    + 2s + 1), whose |D(jw)|^2 = 1 + w^6 and Re(D' conj D) = (2 - 3w^2)
//    (1 - 2w^2) + 4w (2w - w^3) give (2 + w^2 + 2w^4)/(1 + w^6);
//  - the 3rd-order Cauer, C1, L2 with C2 beside it, C3: by its chain matrix
//    S21 = 2(1 + s^2 L2 C2)/D, D = L2 (C2 (C1 + C3) + C1 C3) s^3 +
//    L2 (2 C2 + C1 + C3) s^2 + (L2 + C1 + C3) s + 2, taken on both sides of
//    its notch at 1/sqrt(L2 C2) and as near it as a part in 10^9, where S21
//    is down 195 dB. A difference of the phase over a step of 10^-7 there
//    straddles the notch (the phase's jump of pi), and one over a step
//    within 10^-9 keeps some 6 digits.
// Near the notch the two terms of the tank's admittance cancel: at a
// distance delta from it (relative), double's rounding of them is some
// 1e-16/delta of what is left, and the delay's tolerance grows with it.
TEST(NodalResponse, TheGroupDelayIsTheClosedFormsOfThreeLowPasses) {
  const double c1 = 0.85, l2 = 1.15, c2 = 0.11, c3 = 0.85;
  const double notch = 1 / std::sqrt(l2 * c2);
  struct Case {
    const char* name;
    TwoPortModel model;
    std::function<double(double)> delay;
    std::vector<double> w;
    double notch;  // rad/s; 0: none
  };
  const std::vector<Case> cases = {
      {"RC", Model({{kC, 2, 0, 1}}, 2, 1, 1), [](double w) { return 0.5 / (1 + w * w / 4); }, {1e-3, 0.7, 2, 50}, 0},
      {"Butterworth", Model({{kC, 2, 0, 1}, {kL, 2, 3, 2}, {kC, 3, 0, 1}}, 3, 1, 1),
       [](double w) { return (2 + w * w + 2 * std::pow(w, 4)) / (1 + std::pow(w, 6)); },
       {1e-3, 0.5, 1, 1.3, 2, 10, 300}, 0},
      {"Cauer", Model({{kC, 2, 0, c1}, {kL, 2, 3, l2}, {kC, 2, 3, c2}, {kC, 3, 0, c3}}, 3, 1, 1),
       [&](double w) {
         return DelayOf({2, l2 + c1 + c3, l2 * (2 * c2 + c1 + c3), l2 * (c2 * (c1 + c3) + c1 * c3)}, w);
       },
       {1e-3, 0.5, 1, 1.5, 2, notch * (1 - 1e-3), notch * (1 - 1e-6), notch * (1 - 1e-9), notch * (1 + 1e-9),
        notch * (1 + 1e-6), notch * (1 + 1e-3), 5, 100},
       notch},
  };
  for (const Case& c : cases) {
    const NodalResponse ladder(c.model);
    for (double w : c.w) {
      SCOPED_TRACE(::testing::Message() << c.name << " at w = " << w);
      const double expected = c.delay(w);
      const double tolerance = 1e-12 + (c.notch > 0 ? 2e-16 / std::abs(1 - w / c.notch) : 0);
      EXPECT_NEAR(ladder.GroupDelay(w / (2 * std::numbers::pi)), expected, tolerance * expected);
    }
  }
}

// Against the slope of the phase of the tests' own nodal analysis, by a
// central difference of a part in 10^5 (its truncation up to some 4e-10 of
// the delay here, its rounding less), lossless and with the parts' Q: the
// 50 to 75 ohm ladder above, and the Cauer low-pass scaled to 50 ohm and
// 1 MHz, across its pass band and the edge of its stop band (its notch is
// at 2.8 MHz).
TEST(NodalResponse, TheGroupDelayIsTheSlopeOfAnIndependentAnalysisOfThePhase) {
  const double ohms = 50, w1 = 2 * std::numbers::pi * 1e6;
  const double l = ohms / w1, c = 1 / (ohms * w1);
  const std::vector<TwoPortModel> ladders = {
      Model({{kC, 2, 0, 1e-9}, {kL, 2, 3, 2.2e-6}, {kC, 3, 0, 4.7e-10}}, 3, 50, 75),
      Model({{kC, 2, 0, 0.85 * c}, {kL, 2, 3, 1.15 * l}, {kC, 2, 3, 0.11 * c}, {kC, 3, 0, 0.85 * c}}, 3, ohms, ohms)};
  constexpr double kStep = 1e-5;
  for (const TwoPortModel& model : ladders) {
    for (const PartQ q : {PartQ{}, PartQ{50, 0, 3e6}, PartQ{0, 200, 1e6}, PartQ{30, 400, 4e6}}) {
      const NodalResponse ladder(model, q);
      const testing::Circuit circuit = testing::WithLosses(CircuitOf(model), q.coil, q.capacitor, q.hz);
      for (double hz : {3e5, 1e6, 1.6e6, 2.2e6, 4e6}) {
        SCOPED_TRACE(::testing::Message() << model.elements.size() << " elements, coil Q " << q.coil
                                          << ", capacitor Q " << q.capacitor << ", at " << hz << " Hz");
        const Complex above = testing::Transfer(circuit, hz * (1 + kStep));
        const Complex below = testing::Transfer(circuit, hz * (1 - kStep));
        const double difference = -std::arg(above / below) / (2 * std::numbers::pi * hz * 2 * kStep);
        EXPECT_NEAR(ladder.GroupDelay(hz), difference, 2e-9 * difference);
      }
    }
  }
}

}  // namespace
}  // namespace ladder::analysis
