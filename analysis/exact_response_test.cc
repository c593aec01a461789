#include "analysis/exact_response.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "tests/circuit_analysis.h"

namespace ladder::analysis {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// The model and the same ladder for the tests' own nodal analysis (R0 from
// node 1 to 2, R2 from the output to ground).
struct Fixture {
  TwoPortModel model;
  testing::Circuit circuit;
};

Fixture Ladder(double sourceOhms, double loadOhms, int output, const std::vector<Element>& elements) {
  Fixture f;
  f.model = {elements, kLadderInputNode, output, sourceOhms, loadOhms};
  f.circuit.elements = {{'R', 1, 2, sourceOhms}, {'R', output, 0, loadOhms}};
  f.circuit.nodes = 2;
  for (const Element& e : elements) {
    const char kind = e.kind == ElementKind::kResistor ? 'R' : e.kind == ElementKind::kInductor ? 'L' : 'C';
    f.circuit.elements.push_back({kind, e.a, e.b, e.value});
    f.circuit.nodes = std::max({f.circuit.nodes, e.a, e.b});
  }
  f.circuit.outputNode = output;
  f.circuit.sourceOhms = sourceOhms;
  f.circuit.loadOhms = loadOhms;
  return f;
}

// The normalised third-order Butterworth low-pass, 1 - 2 - 1 between 1-ohm
// ends: |S21|^2 = 1 / (1 + w^6), w in rad/s.
Fixture Butterworth3() {
  return Ladder(1, 1, 4,
                {{ElementKind::kInductor, 2, 3, 1}, {ElementKind::kCapacitor, 3, 0, 2}, {ElementKind::kInductor, 3, 4, 1}});
}

double ButterworthLoss(double w) { return 10 * std::log10(1 + std::pow(w, 6)); }

// The verdicts take parts without a Q of their own at a Q of 1e12, which
// moves this ladder's loss by some 1e-11 dB.
TEST(ExactResponse, ButterworthVerdictsAreThoseOfItsDefiningFunction) {
  const ExactResponse response(Butterworth3().model);
  const LossAt pass = response.LargestLoss(0, 1 / kTwoPi);
  EXPECT_NEAR(pass.db, ButterworthLoss(1), 1e-10);
  EXPECT_NEAR(pass.hz, 1 / kTwoPi, 1e-15);
  const LossAt stop = response.LeastLoss(2 / kTwoPi, INFINITY);
  EXPECT_NEAR(stop.db, ButterworthLoss(2), 1e-10);
  EXPECT_NEAR(stop.hz, 2 / kTwoPi, 1e-15);
  const std::vector<double> edges = response.Crossings(10 * std::log10(2.0), 0, INFINITY);
  ASSERT_EQ(edges.size(), 1u);
  EXPECT_NEAR(edges[0] * kTwoPi, 1, 1e-11);
  EXPECT_TRUE(response.Notches().empty());
  EXPECT_TRUE(response.Crossings(50, 0, 1).empty());
}

// A series arm of two parallel tanks tuned 580 Hz apart about 1 MHz: each
// is open at its own resonance, and between them the two are a short, so
// that a spike of transmission about 1 Hz wide stands in the stop band.
Fixture DetunedTraps() {
  constexpr double kFarad = 1e-10;
  const auto henry = [](double hz) { return 1 / (std::pow(kTwoPi * hz, 2) * kFarad); };
  return Ladder(50, 50, 3,
                {{ElementKind::kInductor, 2, 5, henry(1e6 - 290)},
                 {ElementKind::kCapacitor, 2, 5, kFarad},
                 {ElementKind::kInductor, 5, 3, henry(1e6 + 290)},
                 {ElementKind::kCapacitor, 5, 3, kFarad}});
}

TEST(ExactResponse, FindsASpikeInTheStopBandThatAGridSteppsOver) {
  const Fixture traps = DetunedTraps();
  const ExactResponse response(traps.model);
  constexpr double kFrom = 0.995e6, kTo = 1.005e6;
  const LossAt least = response.LeastLoss(kFrom, kTo);
  // The tests' own analysis of the lossless ladder at the frequency named:
  // the loss is as given (the verdicts' Q of 1e12 adds 0.002 dB to these
  // tanks of 1e6 ohm), and more a little to either side.
  EXPECT_NEAR(testing::TransducerLossDb(traps.circuit, least.hz), least.db, 0.01);
  EXPECT_LT(least.db, 0.01);
  for (double side : {1 - 1e-9, 1 + 1e-9}) EXPECT_GT(testing::TransducerLossDb(traps.circuit, least.hz * side), least.db);
  // 100,000 points from 5 Hz to 100 MHz, as evenly spread on a log axis as
  // a netlist's sweep, see none of it.
  double gridLeast = INFINITY;
  constexpr int kPoints = 100000;
  for (int i = 0; i < kPoints; ++i) {
    const double hz = 5 * std::pow(1e8 / 5, static_cast<double>(i) / (kPoints - 1));
    if (hz >= kFrom && hz <= kTo) gridLeast = std::min(gridLeast, testing::TransducerLossDb(traps.circuit, hz));
  }
  EXPECT_GT(gridLeast, 40);
  // Its notches are the tanks' resonances, 1 / (2 pi sqrt(LC)).
  const std::vector<double> notches = response.Notches();
  ASSERT_EQ(notches.size(), 2u);
  EXPECT_NEAR(notches[0], 1e6 - 290, 1e-11 * 1e6);
  EXPECT_NEAR(notches[1], 1e6 + 290, 1e-11 * 1e6);
}

TEST(ExactResponse, LossyPartsVerdictsHoldInTheTestsOwnAnalysis) {
  // A fifth-order 0.5 dB Chebyshev low-pass of 50 ohm at 10 MHz, coils of
  // Q 80 and capacitors of Q 400 taken at 10 MHz.
  const double g[] = {1.7058, 1.2296, 2.5408, 1.2296, 1.7058};
  const double w0 = kTwoPi * 1e7;
  std::vector<Element> elements;
  for (int k = 0; k < 5; ++k) {
    if (k % 2 == 0) {
      elements.push_back({ElementKind::kCapacitor, 2 + k / 2, 0, g[k] / (50 * w0)});
    } else {
      elements.push_back({ElementKind::kInductor, 2 + k / 2, 3 + k / 2, g[k] * 50 / w0});
    }
  }
  const Fixture f = Ladder(50, 50, 4, elements);
  const PartQ q{80, 400, 1e7};
  const ExactResponse response(f.model, q);
  const testing::Circuit lossy = testing::WithLosses(f.circuit, q.coil, q.capacitor, q.hz);
  const LossAt largest = response.LargestLoss(1e3, 1e7);
  const LossAt least = response.LeastLoss(1e3, 1e7);
  for (const LossAt& at : {largest, least}) {
    EXPECT_NEAR(testing::TransducerLossDb(lossy, at.hz), at.db, 1e-9) << at.hz;
  }
  // Each a true extreme: nothing beyond it near it, nothing beyond it on a
  // fine grid of the band.
  for (int i = 0; i <= 20000; ++i) {
    const double loss = testing::TransducerLossDb(lossy, 1e3 + (1e7 - 1e3) * i / 20000);
    EXPECT_LE(loss, largest.db + 1e-9);
    EXPECT_GE(loss, least.db - 1e-9);
  }
}

// A band-pass cauer of E24 parts (5 to 7 MHz, 0.5 dB ripple, 50 ohm):
// the doubles that isolate its crossings of 0.5 dB cannot narrow them to
// where its loss is held, and more digits must.
Fixture StandardPartsBandPass() {
  using K = ElementKind;
  return Ladder(50, 50, 6,
                {{K::kCapacitor, 2, 0, 3e-9},     {K::kInductor, 2, 0, 270e-9},   {K::kInductor, 2, 3, 3.9e-6},
                 {K::kCapacitor, 3, 4, 180e-12},  {K::kCapacitor, 2, 4, 620e-12}, {K::kInductor, 2, 4, 1.1e-6},
                 {K::kCapacitor, 4, 0, 2.7e-9},   {K::kInductor, 4, 0, 300e-9},   {K::kInductor, 4, 5, 2.4e-6},
                 {K::kCapacitor, 5, 6, 300e-12},  {K::kCapacitor, 4, 6, 1.8e-9},  {K::kInductor, 4, 6, 390e-9},
                 {K::kCapacitor, 6, 0, 1.5e-9},   {K::kInductor, 6, 0, 430e-9}});
}

// Each crossing lies where the tests' own analysis has the loss meet the
// level (on either side of it a part in 1e9 away), and is the same crossing
// (to a part in 1e12) whichever band it is asked within.
TEST(ExactResponse, EveryCrossingLiesWhereTheLossMeetsTheLevel) {
  const Fixture f = StandardPartsBandPass();
  const ExactResponse response(f.model);
  constexpr double kLevelDb = 0.5;
  struct Band {
    double from, to;
  };
  const Band bands[] = {{0, INFINITY}, {0, 6e6}, {6e6, 1e9}, {4.83656e6, 5.9e6}, {5.9e6, 7.23656e6}};
  const std::vector<double> all = response.Crossings(kLevelDb, 0, INFINITY);
  ASSERT_EQ(all.size(), 6u);
  for (const Band& band : bands) {
    for (double hz : response.Crossings(kLevelDb, band.from, band.to)) {
      const double below = testing::TransducerLossDb(f.circuit, hz * (1 - 1e-9));
      const double above = testing::TransducerLossDb(f.circuit, hz * (1 + 1e-9));
      EXPECT_LT(std::min(below, above), kLevelDb + 1e-8) << hz;
      EXPECT_GT(std::max(below, above), kLevelDb - 1e-8) << hz;
      const auto same = [hz](double other) { return std::abs(other - hz) <= 1e-12 * hz; };
      EXPECT_EQ(std::count_if(all.begin(), all.end(), same), 1) << hz << " asked within " << band.from << " to "
                                                                << band.to;
    }
  }
}

TEST(ExactResponse, ABridgeIsNoLadder) {
  const TwoPortModel bridge{{{ElementKind::kResistor, 2, 3, 1},
                             {ElementKind::kResistor, 2, 4, 1},
                             {ElementKind::kResistor, 3, 4, 1},
                             {ElementKind::kCapacitor, 3, 0, 1},
                             {ElementKind::kInductor, 4, 5, 1},
                             {ElementKind::kCapacitor, 5, 0, 1}},
                            2,
                            5,
                            1,
                            1};
  EXPECT_THROW(ExactResponse{bridge}, NotALadder);
}

}  // namespace
}  // namespace ladder::analysis
