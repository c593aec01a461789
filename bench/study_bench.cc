// The tolerance study's work: one solve of a 9-element ladder (S21, S11
// and the group delay at one frequency), and a whole study, in solves per
// second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "sim/nodal_ladder.h"
#include "sim/study.h"

namespace ladder::sim {
namespace {

// A 9th-order 0.1 dB Chebyshev low-pass at 10 MHz, 50 ohm, shunt arm first
// (its prototype's g values, scaled).
NetlistInfo NinthOrderLowPass() {
  constexpr double g[] = {1.1811, 1.4228, 2.0966, 1.5733, 2.1903, 1.5733, 2.0966, 1.4228, 1.1811};
  const double w = 2 * std::numbers::pi * 10e6;
  NetlistInfo netlist;
  netlist.path = "bench.cir";
  netlist.outputNode = "6";
  netlist.sourceOhms = netlist.loadOhms = 50;
  netlist.elements.push_back({'R', 0, "1", "2", 50});
  int node = 2, coil = 1, capacitor = 1;
  for (int i = 0; i < 9; ++i) {
    if (i % 2 == 0) {
      netlist.elements.push_back({'C', capacitor++, std::to_string(node), "0", g[i] / (50 * w)});
    } else {
      netlist.elements.push_back({'L', coil++, std::to_string(node), std::to_string(node + 1), g[i] * 50 / w});
      ++node;
    }
  }
  netlist.elements.push_back({'R', 2, "6", "0", 50});
  return netlist;
}

void BM_LadderSolve(benchmark::State& state) {
  const NetlistInfo netlist = NinthOrderLowPass();
  const NodalLadder ladder(netlist, Losses{});
  NodalLadder::Workspace work(ladder);
  double hz = 1e6;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ladder.At(hz, ladder.Values(), work));
    hz = hz < 1e8 ? hz * 1.001 : 1e6;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LadderSolve);

// Two sets of values side by side, as the nodal solve can take them (the
// study now walks its chain ladders 64 trials at a time: sim/trial_walk.h).
void BM_LadderSolvePair(benchmark::State& state) {
  const NetlistInfo netlist = NinthOrderLowPass();
  const NodalLadder ladder(netlist, Losses{});
  NodalLadder::Workspace work(ladder);
  std::vector<double> other = ladder.Values();
  for (double& value : other) value *= 1.01;
  NodalLadder::Response responses[2];
  double hz = 1e6;
  for (auto _ : state) {
    ladder.AtPair(hz, ladder.Values(), other, work, responses);
    benchmark::DoNotOptimize(responses);
    hz = hz < 1e8 ? hz * 1.001 : 1e6;
  }
  state.SetItemsProcessed(2 * state.iterations());
}
BENCHMARK(BM_LadderSolvePair);

// 1,000 trials over 1,000 frequencies, with the spread of the curves.
void BM_Study(benchmark::State& state) {
  const NetlistInfo netlist = NinthOrderLowPass();
  StudyRequest request;
  request.tolerances.coils = 0.05, request.tolerances.capacitors = 0.02;
  request.trials = 1000;
  request.spread = true;
  for (int i = 0; i < 1000; ++i) request.hz.push_back(1e6 * std::pow(100.0, i / 999.0));
  request.mask.bands.push_back({MaskBand::Kind::kPass, 0, 10e6, 1});
  for (auto _ : state) benchmark::DoNotOptimize(RunStudy(netlist, Losses{}, request, nullptr));
  state.SetItemsProcessed(state.iterations() * 1000 * 1000);
}
BENCHMARK(BM_Study)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace ladder::sim
