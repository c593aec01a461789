// The exact verdict over a mask against its peer, the sampled check it
// replaced: a Chebyshev low-pass's largest pass-band loss and least
// stop-band loss, found exactly on a ladder made afresh from its values (as
// each trial of a tolerance study makes one), against the same ladder's
// nodal analysis at the points a sampled check of that mask would take.
// The two take turns, round after round, and each figure is the median of
// its rounds, so that a change in the machine's speed reaches both alike.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "analysis/exact_response.h"
#include "analysis/nodal_response.h"

namespace {

using ladder::analysis::ElementKind;
using ladder::analysis::TwoPortModel;

constexpr double kOhms = 50, kEdgeHz = 1e6, kStopEdge = 1.5, kRippleDb = 0.1;
// What a sampled check of the mask takes: a point every 0.1 % of the edge
// up to it, and as many over the stop band's first decade.
constexpr int kSampledPoints = 2000;
constexpr int kRounds = 31;

// The Chebyshev low-pass prototype's elements g1..gn (the closed form of
// Matthaei, Young and Jones), shunt capacitor first, between 50-ohm ends.
TwoPortModel ChebyshevLowPass(int order) {
  const double beta = std::log(1 / std::tanh(kRippleDb / (40 / std::numbers::ln10))),
               gamma = std::sinh(beta / (2 * order));
  std::vector<double> g(order + 1);
  const auto a = [order](int k) { return std::sin((2 * k - 1) * std::numbers::pi / (2 * order)); };
  const auto b = [order, gamma](int k) { return gamma * gamma + std::pow(std::sin(k * std::numbers::pi / order), 2); };
  g[1] = 2 * a(1) / gamma;
  for (int k = 2; k <= order; ++k) g[k] = 4 * a(k - 1) * a(k) / (b(k - 1) * g[k - 1]);
  const double w = 2 * std::numbers::pi * kEdgeHz;
  TwoPortModel model;
  model.sourceOhms = model.loadOhms = kOhms;
  int node = model.inputNode;
  for (int k = 1; k <= order; ++k) {
    if (k % 2) {
      model.elements.push_back({ElementKind::kCapacitor, node, 0, g[k] / (kOhms * w)});
    } else {
      model.elements.push_back({ElementKind::kInductor, node, node + 1, g[k] * kOhms / w});
      ++node;
    }
  }
  model.outputNode = node;
  return model;
}

template <typename Work>
double Microseconds(Work&& work, int repeats) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < repeats; ++i) work();
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / repeats;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

volatile double sink;

void Compare(int order) {
  const TwoPortModel model = ChebyshevLowPass(order);
  const ladder::analysis::NodalResponse nodal(model);
  std::vector<double> values;
  for (const auto& e : model.elements) values.push_back(e.value);
  const ladder::analysis::ExactResponse nominal(model);
  const auto verdict = [&] {
    const ladder::analysis::ExactResponse trial = nominal.WithValues(values);
    sink = trial.LargestLoss(0, kEdgeHz).db + trial.LeastLoss(kStopEdge * kEdgeHz, INFINITY).db;
  };
  const auto sampled = [&] {
    double worst = 0;
    for (int i = 1; i <= kSampledPoints; ++i) {
      const double hz = i <= kSampledPoints / 2 ? kEdgeHz * i / (kSampledPoints / 2)
                                                : kStopEdge * kEdgeHz * std::pow(10.0, (i - kSampledPoints / 2) /
                                                                                              (kSampledPoints / 2.0));
      worst = std::max(worst, std::norm(nodal.Transmission(hz)));
    }
    sink = worst;
  };
  std::vector<double> exact, grid;
  for (int round = 0; round < kRounds; ++round) {
    exact.push_back(Microseconds(verdict, 20));
    grid.push_back(Microseconds(sampled, 5));
  }
  const double e = Median(exact), g = Median(grid);
  std::printf("%-32s exact verdict over the mask %8.1f us   sampled check (%d nodal points) %8.1f us   ratio %.2f\n",
              ("verdict, " + std::to_string(order) + "-element low-pass").c_str(), e, kSampledPoints, g, e / g);
}

}  // namespace

int main() {
  for (int order : {5, 9, 15}) Compare(order);
}
