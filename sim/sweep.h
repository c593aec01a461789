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

// The grid the sweep means, end points exact. Throws std::logic_error for
// a sweep that is not SweepIsDistinct: ngspice would never finish one.
std::vector<double> SweepFrequencies(const Sweep& sweep);

// Whether the sweep's points are finite, above 0 and each above the one
// before, as doubles: a step below what a double tells apart at these
// frequencies (1 Hz to 1.0000000000000004 Hz in 10 points) makes points
// that are one, and a run that never reaches its end.
bool SweepIsDistinct(const Sweep& sweep);

// One "ac" command, and the points of the grid it visits: `points` of them
// from index `first` on.
struct AcRun {
  std::string command;
  int first;
  int points;
};

// Commands that visit the sweep's grid, each point once, in order; every
// frequency multiplied by `scale`. ngspice 39's logarithmic sweep "ac dec p
// a b" takes floor(log10(b/a)·p) steps of one ratio from a to b exactly
// (and goes on past b by less than its tolerance, which the deck keeps
// tiny); "ac lin n a b" takes n − 1 even steps while its running sum stays
// within its tolerance of b, but visits a alone when n is 2, so a linear
// run asks for one step more than it keeps. Each command covers at most
// kLongestRun steps, so that its running product or sum strays less than
// 3E-13 from the grid; a step that no logarithmic command can take
// (several decades) is a point of its own.
std::vector<AcRun> AcCommands(const Sweep& sweep, double scale = 1);
inline constexpr int kLongestRun = 1000;

// The command that visits one point alone: what a run that ngspice does
// not sweep as meant falls back to.
std::string SinglePointCommand(double hz);

}  // namespace ladder::sim
