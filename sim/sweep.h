// The frequencies a simulation visits, and the ngspice "ac" commands that
// visit exactly those.
#pragma once

#include <string>
#include <vector>

namespace ladder::sim {

// `points` frequencies in all from `from` to `to`, both included, spaced
// evenly on a logarithmic axis or, when `linear`, a linear one.
struct Sweep {
  double from = 0;
  double to = 0;
  int points = 0;
  bool linear = false;
};

// The grid the sweep means, end points exact.
std::vector<double> SweepFrequencies(const Sweep& sweep);

// One "ac" command and how many points it gives.
struct AcRun {
  std::string command;
  int points;
};

// Commands whose points, joined end to end with each join taken once, are
// the sweep's grid; every frequency multiplied by `scale`. ngspice's
// logarithmic sweep takes a whole number of points per decade and spreads
// floor(decades·that) + 1 points from its start to its stop exactly, so a
// grid it cannot give in one run is made of segments that it can.
std::vector<AcRun> AcCommands(const Sweep& sweep, double scale = 1);

}  // namespace ladder::sim
