#include "sim/simulate.h"

#include <cmath>

#include "sim/ngspice.h"

namespace ladder::sim {
namespace {

// How far a frequency ngspice swept may lie from the grid's: its sweep
// multiplies a step thousands of times, each time rounding in the last
// place.
constexpr double kGridTolerance = 1e-9;

void Append(std::vector<Complex>& to, const std::vector<Complex>& from, size_t skip) {
  to.insert(to.end(), from.begin() + static_cast<long>(skip), from.end());
}

}  // namespace

Simulation::Simulation(const std::vector<std::string>& deck, std::string driven, std::string far)
    : driven_(std::move(driven)), far_(std::move(far)) {
  NgSpice::Instance().LoadCircuit(deck);
}

Simulation::~Simulation() {
  try {
    NgSpice::Instance().Command("remcirc");
  } catch (const SimulationError&) {
    // nothing is lost: the next deck replaces it as the current circuit
  }
}

Waves Simulation::Run(const Sweep& sweep, double scale) {
  NgSpice& spice = NgSpice::Instance();
  Waves waves;
  for (const AcRun& run : AcCommands(sweep, scale)) {
    spice.Command(run.command);
    const std::string plot = spice.CurrentPlot();
    const auto frequency = spice.Vector(plot, "frequency");
    const auto driven = spice.Vector(plot, "v(" + driven_ + ")");
    const auto near = spice.Vector(plot, "v(2)");
    const auto far = spice.Vector(plot, "v(" + far_ + ")");
    if (frequency.size() != static_cast<size_t>(run.points) || driven.size() != frequency.size() ||
        near.size() != frequency.size() || far.size() != frequency.size()) {
      throw SimulationError("ngspice's \"" + run.command + "\" gave " + std::to_string(frequency.size()) +
                            " points, not " + std::to_string(run.points));
    }
    const size_t skip = waves.hz.empty() ? 0 : 1;  // a segment begins where the one before ended
    for (size_t i = skip; i < frequency.size(); ++i) waves.hz.push_back(frequency[i].real());
    Append(waves.driven, driven, skip);
    Append(waves.near, near, skip);
    Append(waves.far, far, skip);
    spice.Command("destroy " + plot);  // keep no pile of plots
  }
  const std::vector<double> grid = SweepFrequencies(sweep);
  if (waves.hz.size() != grid.size()) {
    throw SimulationError("ngspice swept " + std::to_string(waves.hz.size()) + " points where the sweep has " +
                          std::to_string(grid.size()));
  }
  for (size_t i = 0; i < grid.size(); ++i) {
    if (std::abs(waves.hz[i] - grid[i] * scale) > kGridTolerance * grid[i] * scale) {
      throw SimulationError("ngspice swept " + std::to_string(waves.hz[i]) + " Hz where the sweep has " +
                            std::to_string(grid[i] * scale) + " Hz");
    }
  }
  return waves;
}

TwoPort SimulateTwoPort(const NetlistInfo& netlist, const Losses& losses, const std::vector<Sweep>& sweeps,
                        bool reverse) {
  std::vector<TwoPort> parts(sweeps.size());
  {
    Simulation forward(ForwardDeck(netlist, losses), "1", netlist.outputNode);
    for (size_t i = 0; i < sweeps.size(); ++i) {
      const Waves main = forward.Run(sweeps[i]);
      parts[i] = ForwardTwoPort(main, forward.Run(sweeps[i], 1 + kDelayStep), netlist.sourceOhms, netlist.loadOhms);
    }
  }
  if (reverse) {
    Simulation backward(ReverseDeck(netlist, losses), kReverseSourceNode, netlist.outputNode);
    for (size_t i = 0; i < sweeps.size(); ++i) {
      AddReverse(parts[i], backward.Run(sweeps[i]), netlist.sourceOhms, netlist.loadOhms);
    }
  }
  return Merged(parts);
}

}  // namespace ladder::sim
