#include "sim/trial_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include "tests/circuit_analysis.h"

namespace ladder::sim {
namespace {

// An element as both analyses take it: kind, nodes, value.
struct Part {
  char kind;
  int a, b;
  double value;
};

struct Case {
  const char* name;
  std::vector<Part> parts;  // R0 first, R2 last
  int output;
  Losses losses;
  bool walked;  // a chain driven at its first node
};

NetlistInfo NetlistOf(const Case& c) {
  NetlistInfo netlist;
  netlist.path = c.name;
  netlist.outputNode = std::to_string(c.output);
  int coils = 0, capacitors = 0;
  for (size_t i = 0; i < c.parts.size(); ++i) {
    const Part& p = c.parts[i];
    const int index = p.kind == 'L' ? ++coils : p.kind == 'C' ? ++capacitors : i == 0 ? 0 : 2;
    netlist.elements.push_back({p.kind, index, std::to_string(p.a), std::to_string(p.b), p.value});
  }
  netlist.sourceOhms = c.parts.front().value, netlist.loadOhms = c.parts.back().value;
  return netlist;
}

// The trial's circuit for the tests' own nodal analysis, with the losses
// as extra resistors at the frequency they are given for.
testing::Circuit CircuitOf(const Case& c, const std::vector<double>& values) {
  testing::Circuit circuit;
  for (size_t i = 0; i < c.parts.size(); ++i) {
    const Part& p = c.parts[i];
    circuit.elements.push_back({p.kind, p.a, p.b, values[i]});
    circuit.nodes = std::max({circuit.nodes, p.a, p.b});
  }
  circuit.outputNode = c.output;
  circuit.sourceOhms = values.front(), circuit.loadOhms = values.back();
  if (c.losses.Any()) circuit = testing::WithLosses(circuit, c.losses.coilQ, c.losses.capacitorQ, c.losses.hz);
  return circuit;
}

// -d arg(S21)/dω from central differences of the phase, extrapolated
// (Richardson) from steps of 1e-5 and 5e-6 of ω.
double DelayOf(const testing::Circuit& circuit, double hz) {
  const auto central = [&](double step) {
    const double up = std::arg(testing::ForwardS(circuit, hz * (1 + step)).s21);
    const double down = std::arg(testing::ForwardS(circuit, hz * (1 - step)).s21);
    return -std::remainder(up - down, 2 * std::numbers::pi) / (2 * step * 2 * std::numbers::pi * hz);
  };
  return (4 * central(5e-6) - central(1e-5)) / 3;
}

// A 9th-order 0.1 dB Chebyshev low-pass at 10 MHz, 50 ohm, shunt arm first.
std::vector<Part> NinthOrderLowPass() {
  constexpr double g[] = {1.1811, 1.4228, 2.0966, 1.5733, 2.1903, 1.5733, 2.0966, 1.4228, 1.1811};
  const double w = 2 * std::numbers::pi * 10e6;
  std::vector<Part> parts = {{'R', 1, 2, 50}};
  for (int i = 0, node = 2; i < 9; ++i) {
    if (i % 2 == 0) {
      parts.push_back({'C', node, 0, g[i] / (50 * w)});
    } else {
      parts.push_back({'L', node, node + 1, g[i] * 50 / w}), ++node;
    }
  }
  parts.push_back({'R', 6, 0, 50});
  return parts;
}

std::vector<Part> BandPass() {
  return {{'R', 1, 2, 50},      {'L', 2, 0, 0.5e-6}, {'C', 2, 0, 5e-9}, {'L', 2, 3, 10e-6},
          {'C', 3, 4, 250e-12}, {'L', 4, 0, 0.5e-6}, {'C', 4, 0, 5e-9}, {'R', 4, 0, 50}};
}

std::vector<Case> Cases() {
  return {
      {"low-pass, shunt arm first", NinthOrderLowPass(), 6, {}, true},
      {"low-pass with lossy parts", NinthOrderLowPass(), 6, {40, 300, 10e6}, true},
      // Series arm first, 50 ohm into 75 ohm.
      {"low-pass, series arm first",
       {{'R', 1, 2, 50}, {'L', 2, 3, 0.9e-6}, {'C', 3, 0, 520e-12}, {'L', 3, 4, 1.4e-6}, {'C', 4, 0, 300e-12},
        {'R', 4, 0, 75}},
       4, {}, true},
      // Series arms of a coil and capacitor in series (a node between them),
      // shunt arms of the two in parallel, resonant near 3.2 MHz; lossless
      // and lossy.
      {"band-pass", BandPass(), 4, {}, true},
      {"band-pass with lossy parts", BandPass(), 4, {60, 500, 3.2e6}, true},
      // Elliptic: series arms of a coil beside a capacitor, with zeros of transmission.
      {"elliptic low-pass",
       {{'R', 1, 2, 50}, {'C', 2, 0, 300e-12}, {'L', 2, 3, 1.2e-6}, {'C', 2, 3, 40e-12}, {'C', 3, 0, 420e-12},
        {'L', 3, 4, 1.0e-6}, {'C', 3, 4, 90e-12}, {'C', 4, 0, 250e-12}, {'R', 4, 0, 50}},
       4, {}, true},
      // A stub beyond the load's node: the output is not the walk's far end.
      {"output short of the far end",
       {{'R', 1, 2, 50}, {'L', 2, 3, 1e-6}, {'C', 3, 0, 400e-12}, {'L', 3, 4, 0.5e-6}, {'C', 4, 0, 100e-12},
        {'R', 3, 0, 50}},
       3, {}, true},
      // Shunt arms of a coil and capacitor in series: their middle nodes
      // leave the chain, and the nodal solve answers.
      {"band-stop",
       {{'R', 1, 2, 50}, {'L', 2, 3, 1e-6}, {'C', 3, 0, 2e-9}, {'L', 2, 4, 2e-6}, {'L', 4, 5, 1e-6}, {'C', 5, 0, 2e-9},
        {'R', 4, 0, 50}},
       4, {}, false},
  };
}

// Each case's walk against the tests' own nodal analysis, blocks of trials of
// different values at once, from a decade below its pass band to deep in
// its stop band: the powers to far below any printed digit; the delay to
// what the differences of the phase hold where it barely turns.
TEST(TrialWalk, AgreesWithTheNodalAnalysisOnATableOfLadders) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const NetlistInfo netlist = NetlistOf(c);
    const NodalLadder ladder(netlist, c.losses);
    const std::optional<TrialWalk> walk = TrialWalk::Of(ladder);
    ASSERT_EQ(walk.has_value(), c.walked);
    if (!walk) continue;
    // Each part moved its own way in each trial, the resistors too: more
    // trials than a block, the last block short.
    constexpr size_t kTrials = TrialWalk::kBlock + 3;
    std::vector<std::vector<double>> trials(kTrials);
    std::vector<double> values;
    for (size_t t = 0; t < kTrials; ++t) {
      for (size_t i = 0; i < c.parts.size(); ++i) trials[t].push_back(c.parts[i].value * (1 + 0.04 * std::sin(1.7 * i + 2.3 * t)));
      values.insert(values.end(), trials[t].begin(), trials[t].end());
    }
    const std::vector<double> byElement = TrialWalk::ByElement(values, c.parts.size());
    std::vector<double> s21Power(kTrials), s11Power(kTrials), delays(kTrials);
    for (double hz = 1e5; hz < 2e8; hz *= 1.13) {
      for (size_t first = 0; first < kTrials; first += TrialWalk::kBlock) {
        ASSERT_TRUE(walk->At(hz, byElement, first, std::min(TrialWalk::kBlock, kTrials - first), {s21Power, s11Power, delays}))
            << hz << " Hz";
      }
      for (size_t t = 0; t < kTrials; t += 5) {
        const testing::Circuit circuit = CircuitOf(c, trials[t]);
        const testing::SParameters s = testing::ForwardS(circuit, hz);
        const double s21 = std::norm(s.s21), s11 = std::norm(s.s11), delay = DelayOf(circuit, hz);
        EXPECT_NEAR(s21Power[t], s21, 1e-11 * s21) << hz << " Hz, trial " << t;
        EXPECT_NEAR(s11Power[t], s11, 1e-10 * s11 + 1e-15) << hz << " Hz, trial " << t;
        EXPECT_NEAR(delays[t], delay, 1e-5 * std::abs(delay)) << hz << " Hz, trial " << t;
      }
    }
  }
}

}  // namespace
}  // namespace ladder::sim
