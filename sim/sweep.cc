#include "sim/sweep.h"

#include <cmath>
#include <cstdio>

namespace ladder::sim {
namespace {

// How far decades·(points per decade) must stay from a whole number for
// ngspice's floor() to count the steps we mean: its log10 of the span is
// off by a few units in the last place, far less than this.
constexpr double kStepCountMargin = 1e-9;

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

}  // namespace

std::vector<double> SweepFrequencies(const Sweep& sweep) {
  std::vector<double> grid;
  for (int i = 0; i < sweep.points; ++i) grid.push_back(GridPoint(sweep, i));
  return grid;
}

std::vector<AcRun> AcCommands(const Sweep& sweep, double scale) {
  const double from = sweep.from * scale, to = sweep.to * scale;
  if (sweep.points == 1) return {{Command("lin", 1, from, from), 1}};
  if (sweep.linear) return {{Command("lin", sweep.points, from, to), sweep.points}};
  // With p points per decade and a step of s decades, a segment of n steps
  // comes out right when n·p·s lies in [n, n + 1): p·s = 1 + excess, and n
  // may be as long as the excess allows.
  const int steps = sweep.points - 1;
  const double stepDecades = std::log10(sweep.to / sweep.from) / steps;
  long long perDecade = static_cast<long long>(std::ceil(1 / stepDecades));
  double excess = perDecade * stepDecades - 1;
  if (excess < kStepCountMargin) {  // a whole number of steps would rest on ngspice's last bit
    ++perDecade;
    excess += stepDecades;
  }
  std::vector<AcRun> runs;
  if (excess > 1 - kStepCountMargin) {  // steps of half a decade and more: each step its own run
    for (int i = 0; i < steps; ++i) {
      runs.push_back({Command("lin", 2, GridPoint(sweep, i) * scale, GridPoint(sweep, i + 1) * scale), 2});
    }
    return runs;
  }
  const int longest = excess * steps <= 1 - kStepCountMargin ? steps
                                                             : static_cast<int>(std::floor((1 - kStepCountMargin) / excess));
  for (int first = 0; first < steps; first += longest) {
    const int last = std::min(steps, first + longest);
    runs.push_back({Command("dec", perDecade, GridPoint(sweep, first) * scale, GridPoint(sweep, last) * scale),
                    last - first + 1});
  }
  return runs;
}

}  // namespace ladder::sim
