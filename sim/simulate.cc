#include "sim/simulate.h"

#include <cmath>
#include <future>

#include "sim/ngspice.h"
#include "sim/nodal_ladder.h"

namespace ladder::sim {

// A run's vectors, cut to the points it was to visit: ngspice goes on past
// the last by less than its tolerance.
struct RunWaves {
  std::vector<Complex> frequency, driven, near, far;
  bool Fits(size_t points) const {
    return frequency.size() >= points && driven.size() == frequency.size() && near.size() == frequency.size() &&
           far.size() == frequency.size();
  }
};

namespace {

// How far a frequency ngspice swept may lie from the grid's: a run's
// running product or sum rounds in the last place at each of at most
// kLongestRun steps, some 2E-13 in all.
constexpr double kGridTolerance = 1e-12;

bool OnTheGrid(const std::vector<Complex>& frequency, const std::vector<double>& grid, const AcRun& run, double scale) {
  for (int k = 0; k < run.points; ++k) {
    const double want = grid[static_cast<size_t>(run.first + k)] * scale;
    if (!(std::abs(frequency[static_cast<size_t>(k)].real() - want) <= kGridTolerance * want)) return false;
  }
  return true;
}

void Append(std::vector<Complex>& to, const std::vector<Complex>& from, int points) {
  to.insert(to.end(), from.begin(), from.begin() + points);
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

RunWaves Simulation::Visit(const std::string& command) {
  NgSpice& spice = NgSpice::Instance();
  spice.Command(command);
  const std::string plot = spice.CurrentPlot();
  RunWaves waves{spice.Vector(plot, "frequency"), spice.Vector(plot, "v(" + driven_ + ")"), spice.Vector(plot, "v(2)"),
                 spice.Vector(plot, "v(" + far_ + ")")};
  spice.Command("destroy " + plot);  // keep no pile of plots
  return waves;
}

Waves Simulation::Run(const Sweep& sweep, double scale) {
  const std::vector<double> grid = SweepFrequencies(sweep);
  Waves waves;
  for (const AcRun& run : AcCommands(sweep, scale)) {
    std::vector<RunWaves> parts = {Visit(run.command)};
    // A run that ngspice sweeps otherwise than meant (another version's
    // rule) is visited again point by point.
    if (!parts.front().Fits(static_cast<size_t>(run.points)) || !OnTheGrid(parts.front().frequency, grid, run, scale)) {
      parts.clear();
      for (int k = 0; k < run.points; ++k) {
        parts.push_back(Visit(SinglePointCommand(grid[static_cast<size_t>(run.first + k)] * scale)));
        if (!parts.back().Fits(1)) throw SimulationError("ngspice gave no point for \"" + run.command + "\"");
      }
    }
    for (const RunWaves& part : parts) {
      const int points = parts.size() == 1 ? run.points : 1;
      for (int k = 0; k < points; ++k) waves.hz.push_back(part.frequency[static_cast<size_t>(k)].real());
      Append(waves.driven, part.driven, points);
      Append(waves.near, part.near, points);
      Append(waves.far, part.far, points);
    }
  }
  // Each point is the grid's to 1E-12; the grid's own frequency is the one
  // reported, so that the ends are the ones asked for to the bit.
  for (size_t i = 0; i < grid.size(); ++i) {
    if (!(std::abs(waves.hz[i] - grid[i] * scale) <= kGridTolerance * grid[i] * scale)) {
      throw SimulationError("ngspice swept " + std::to_string(waves.hz[i]) + " Hz where the sweep has " +
                            std::to_string(grid[i] * scale) + " Hz");
    }
    waves.hz[i] = grid[i] * scale;
  }
  return waves;
}

TwoPort SimulateTwoPort(const NetlistInfo& netlist, const Losses& losses, const std::vector<Sweep>& sweeps,
                        bool reverse) {
  std::vector<TwoPort> parts(sweeps.size());
  const NodalLadder ladder(netlist, losses);
  // The group delays take the sweeps' own frequencies, which are the
  // frequencies the waves are reported at: solved beside ngspice's runs,
  // on a core of their own where there is one.
  std::future<std::vector<std::vector<double>>> delays = std::async(std::launch::async, [&ladder, &sweeps] {
    std::vector<std::vector<double>> each;
    for (const Sweep& sweep : sweeps) each.push_back(ladder.GroupDelays(SweepFrequencies(sweep)));
    return each;
  });
  {
    Simulation forward(ForwardDeck(netlist, losses), "1", netlist.outputNode);
    std::vector<Waves> runs;
    for (const Sweep& sweep : sweeps) runs.push_back(forward.Run(sweep));
    const std::vector<std::vector<double>> delay = delays.get();
    for (size_t i = 0; i < sweeps.size(); ++i) {
      parts[i] = ForwardTwoPort(runs[i], delay[i], netlist.sourceOhms, netlist.loadOhms);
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
