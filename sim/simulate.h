// Runs the simulated copy of a netlist in ngspice over a sweep and reads
// back the node voltages of the two-port.
#pragma once

#include <string>
#include <vector>

#include "sim/deck.h"
#include "sim/netlist_info.h"
#include "sim/sweep.h"
#include "sim/two_port.h"

namespace ladder::sim {

struct RunWaves;

// A deck loaded into ngspice; one at a time, since ngspice holds the
// circuit loaded last.
class Simulation {
 public:
  Simulation(const std::vector<std::string>& deck, std::string driven, std::string far);
  ~Simulation();
  Simulation(const Simulation&) = delete;
  Simulation& operator=(const Simulation&) = delete;
  // Throws SimulationError when ngspice fails or sweeps other frequencies
  // than the sweep's grid (times `scale`).
  Waves Run(const Sweep& sweep, double scale = 1);

 private:
  RunWaves Visit(const std::string& command);
  std::string driven_, far_;
};

// What the user asked to see of the ladder: S21, S11 and the group delay
// over the sweeps, their points in one ascending list, and S12, S22 too
// when `reverse`.
TwoPort SimulateTwoPort(const NetlistInfo& netlist, const Losses& losses, const std::vector<Sweep>& sweeps,
                        bool reverse);

}  // namespace ladder::sim
