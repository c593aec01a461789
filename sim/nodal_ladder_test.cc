#include "sim/nodal_ladder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

namespace ladder::sim {
namespace {

using Wide = std::complex<long double>;

// A ladder as its arms from the source on: a series arm's impedance or a
// shunt arm's admittance, each of a coil and a capacitor (in series or in
// parallel), with the netlist elements that make it.
struct Arm {
  bool series;
  bool pair;      // a coil and a capacitor; else a coil alone (series) or a capacitor alone (shunt)
  bool parallel;  // the pair in parallel; else in series
  double coil, capacitor;
};

NetlistInfo NetlistOf(const std::vector<Arm>& arms) {
  NetlistInfo netlist;
  netlist.elements.push_back({'R', 0, "1", "2", 50});
  int node = 2, next = 3, coils = 0, capacitors = 0;
  const auto add = [&](char kind, int a, int b, double value) {
    netlist.elements.push_back({kind, kind == 'L' ? ++coils : ++capacitors, std::to_string(a), std::to_string(b), value});
  };
  for (const Arm& arm : arms) {
    const int far = arm.series ? next++ : 0;
    if (!arm.pair) {
      add(arm.series ? 'L' : 'C', node, far, arm.series ? arm.coil : arm.capacitor);
    } else if (arm.parallel) {
      add('L', node, far, arm.coil);
      add('C', node, far, arm.capacitor);
    } else {
      const int middle = next++;
      add('L', node, middle, arm.coil);
      add('C', middle, far, arm.capacitor);
    }
    if (arm.series) node = far;
  }
  netlist.outputNode = std::to_string(node);
  netlist.elements.push_back({'R', 2, netlist.outputNode, "0", 50});
  netlist.sourceOhms = netlist.loadOhms = 50;
  return netlist;
}

// The arm's immittance at angular frequency w: an impedance in series, an
// admittance in shunt.
Wide Immittance(const Arm& arm, long double w) {
  const Wide coil(0, w * arm.coil), capacitor(0, w * arm.capacitor);  // jwL, jwC
  if (!arm.pair) return arm.series ? coil : capacitor;
  if (arm.series) return arm.parallel ? Wide(1) / (Wide(1) / coil + capacitor) : coil + Wide(1) / capacitor;
  return arm.parallel ? Wide(1) / coil + capacitor : Wide(1) / (coil + Wide(1) / capacitor);
}

// The textbook's chain matrices, multiplied from the source on in long
// double: S21's phase, and the group delay from central differences of it,
// extrapolated (Richardson) from steps of 1e-8 and 5e-9 of w: the error
// left, h^4 and the rounding over h, is far below the tolerance.
long double Phase(const std::vector<Arm>& arms, long double w) {
  Wide a = 1, b = 0, c = 0, d = 1;
  for (const Arm& arm : arms) {
    const Wide x = Immittance(arm, w);
    if (arm.series) {
      b += a * x, d += c * x;  // times [[1, Z], [0, 1]]
    } else {
      a += b * x, c += d * x;  // times [[1, 0], [Y, 1]]
    }
  }
  const long double r = 50;
  return std::arg(Wide(1) / (a + b / r + r * (c + d / r)));
}

long double Delay(const std::vector<Arm>& arms, double hz) {
  const long double w = 2 * std::numbers::pi_v<long double> * hz;
  const auto central = [&](long double h) {
    return -std::remainder(Phase(arms, w + h) - Phase(arms, w - h), 2 * std::numbers::pi_v<long double>) / (2 * h);
  };
  return (4 * central(5e-9L * w) - central(1e-8L * w)) / 3;
}

// The walk from the far end against the chain matrices, from the pass band
// to thousands of dB into the stop band, where a solve from the source keeps
// no digit of the output's tiny voltage: a long low-pass and band-stop and
// band-pass ladders, as ladder writes them.
TEST(NodalLadder, TheGroupDelayHoldsItsDigitsDeepIntoTheStopBand) {
  std::vector<Arm> lowPass, bandPass, bandStop;
  for (int i = 0; i < 1000; ++i) {
    const double coil = (1 + i % 9) * 1e-6, capacitor = (1 + (i * 7) % 9) * 1e-9;
    lowPass.push_back({true, false, false, coil, 0});
    lowPass.push_back({false, false, false, 0, capacitor});
  }
  for (int i = 0; i < 40; ++i) {
    // Resonant at 1.59 MHz, the arms' impedances 50 ohm there.
    bandPass.push_back({true, true, false, 5e-6 * (1 + i % 3), 2e-9 / (1 + i % 3)});
    bandPass.push_back({false, true, true, 5e-6 / (1 + i % 2), 2e-9 * (1 + i % 2)});
    bandStop.push_back({true, true, true, 5e-6 * (1 + i % 3), 2e-9 / (1 + i % 3)});
    bandStop.push_back({false, true, false, 5e-6 / (1 + i % 2), 2e-9 * (1 + i % 2)});
  }
  for (const std::vector<Arm>* arms : {&lowPass, &bandPass, &bandStop}) {
    const NodalLadder ladder(NetlistOf(*arms), {});
    std::vector<double> hz;
    for (double f = 5; f < 1e8; f *= 1.07) hz.push_back(f);
    const std::vector<double> delays = ladder.GroupDelays(hz);
    for (size_t i = 0; i < hz.size(); ++i) {
      const long double expected = Delay(*arms, hz[i]);
      EXPECT_NEAR(delays[i], static_cast<double>(expected), 1e-8 * std::abs(static_cast<double>(expected)))
          << arms->size() << " arms, " << hz[i] << " Hz";
    }
  }
}

}  // namespace
}  // namespace ladder::sim
