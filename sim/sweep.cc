#include "sim/sweep.h"

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <limits>
#include <stdexcept>

namespace ladder::sim {
namespace {

// How far decades·(points per decade) must stay from a whole number for
// ngspice's floor() to count the steps we mean: its log10 of the span is
// off by a few units in the last place, far less than this.
constexpr double kStepCountMargin = 1e-9;
// Where a linear run's points lie within this of the geometric ones, it
// serves a logarithmic grid: the steps are then too fine for a whole number
// of points per decade that an int holds. The largest gap between the two
// over a run from a to b is about ln(b/a)^2 / 8 of the frequency.
constexpr double kLinearForGeometric = 1e-14;

std::string Number(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

std::string Command(const char* kind, long long count, double from, double to) {
  return std::string("ac ") + kind + " " + std::to_string(count) + " " + Number(from) + " " + Number(to);
}

double GridPoint(const Sweep& sweep, int i) {
  if (i == sweep.points - 1) return sweep.to;
  const double t = static_cast<double>(i) / (sweep.points - 1);
  return sweep.linear ? sweep.from + t * (sweep.to - sweep.from) : sweep.from * std::pow(sweep.to / sweep.from, t);
}

bool LinearIsGeometric(double from, double to) {
  const double span = std::log(to / from);
  return span * span / 8 <= kLinearForGeometric;
}

// A whole number of points per decade with which "ac dec" takes exactly
// `steps` steps from `from` to `to`, computed as ngspice computes them; 0
// when there is none (a step of more than a decade, say).
long long PointsPerDecade(double from, double to, int steps) {
  const double decades = std::fabs(std::log10(to / from));
  const double least = std::ceil((steps + kStepCountMargin) / decades);
  if (!(least <= std::numeric_limits<int>::max())) return 0;
  const long long perDecade = static_cast<long long>(least);
  const double count = decades * static_cast<double>(perDecade);
  if (std::floor(count) != steps || count - steps < kStepCountMargin || steps + 1 - count < kStepCountMargin) return 0;
  return perDecade;
}

}  // namespace

namespace {

std::vector<double> Grid(const Sweep& sweep) {
  std::vector<double> grid;
  for (int i = 0; i < sweep.points; ++i) grid.push_back(GridPoint(sweep, i));
  return grid;
}

bool Distinct(const std::vector<double>& grid) {
  for (size_t i = 0; i < grid.size(); ++i) {
    if (!std::isfinite(grid[i]) || !(grid[i] > (i == 0 ? 0 : grid[i - 1]))) return false;
  }
  return !grid.empty();
}

}  // namespace

bool SweepIsDistinct(const Sweep& sweep) { return sweep.points >= 1 && Distinct(Grid(sweep)); }

std::vector<double> SweepFrequencies(const Sweep& sweep) {
  std::vector<double> grid = Grid(sweep);
  if (!Distinct(grid)) throw std::logic_error("a sweep whose points are not distinct frequencies");
  return grid;
}

std::string SinglePointCommand(double hz) { return Command("lin", 1, hz, hz); }

std::vector<AcRun> AcCommands(const Sweep& sweep, double scale) {
  const std::vector<double> grid = SweepFrequencies(sweep);
  const int last = sweep.points - 1;
  std::vector<AcRun> runs;
  for (int first = 0; first <= last;) {
    const double from = grid[static_cast<size_t>(first)] * scale;
    // A run of `steps` steps from `first`, or 0 when none can be made.
    int steps = std::min(kLongestRun, last - first);
    std::string command;
    for (; steps >= 1; --steps) {
      const double to = grid[static_cast<size_t>(first + steps)] * scale;
      if (sweep.linear || LinearIsGeometric(from, to)) {
        // One step further than the run: ngspice's running sum may pass its
        // stop by more than its tolerance and leave out the last point,
        // which is then a whole step inside (and "ac lin 2" would visit
        // one point only).
        command = Command("lin", steps + 2, from, from + (to - from) / steps * (steps + 1));
        break;
      }
      if (const long long perDecade = PointsPerDecade(from, to, steps)) {
        command = Command("dec", perDecade, from, to);
        break;
      }
    }
    if (steps < 1) {
      runs.push_back({SinglePointCommand(from), first, 1});
      ++first;
      continue;
    }
    runs.push_back({command, first, steps + 1});
    first += steps + 1;
  }
  return runs;
}

}  // namespace ladder::sim
