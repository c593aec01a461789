#include "sim/sweep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <random>
#include <sstream>

namespace ladder::sim {
namespace {

// The points of one "ac" command as ngspice 39's AC analysis makes them
// (from its source, acan.c, with the deck's reltol of 1e-9): "lin n a b"
// adds (b - a)/(n - 1) to a while it stays within b plus reltol times the
// step, but visits a alone when n is 2 or less; "dec p a b" multiplies a by
// (b/a)^(1/floor(log10(b/a)·p)) while it stays within b plus reltol times
// a step.
std::vector<double> NgspicePoints(const std::string& command) {
  constexpr double kReltol = 1e-9;
  std::istringstream words(command);
  std::string ac, kind;
  double count, from, to;
  words >> ac >> kind >> count >> from >> to;
  std::vector<double> points;
  if (kind == "lin") {
    const double delta = count - 1 > 1 ? (to - from) / (count - 1) : 0;
    for (double f = from; f <= to + delta * kReltol; f += delta) {
      points.push_back(f);
      if (delta == 0) break;
    }
    return points;
  }
  const double steps = std::floor(std::fabs(std::log10(to / from)) * count);
  const double delta = std::exp(std::log(to / from) / steps);
  for (double f = from; f <= to + delta * to * kReltol; f *= delta) points.push_back(f);
  return points;
}

// The grid as the sweep defines it, written out again: end points exact.
double GridPoint(const Sweep& sweep, int i) {
  const double t = static_cast<double>(i) / (sweep.points - 1);
  if (i == sweep.points - 1) return sweep.to;
  return sweep.linear ? sweep.from + t * (sweep.to - sweep.from) : sweep.from * std::pow(sweep.to / sweep.from, t);
}

// Every run visits its share of the grid, the runs end to end and each
// point once, within 1e-12 of the grid.
void ExpectTheGrid(const Sweep& sweep, double scale) {
  SCOPED_TRACE(std::to_string(sweep.from) + " to " + std::to_string(sweep.to) + ", " + std::to_string(sweep.points) +
               (sweep.linear ? " linear" : " log") + ", scale " + std::to_string(scale));
  int next = 0;
  for (const AcRun& run : AcCommands(sweep, scale)) {
    ASSERT_EQ(run.first, next) << run.command;
    const std::vector<double> points = NgspicePoints(run.command);
    ASSERT_GE(points.size(), static_cast<size_t>(run.points)) << run.command;
    for (int k = 0; k < run.points; ++k) {
      const double want = GridPoint(sweep, run.first + k) * scale;
      ASSERT_NEAR(points[static_cast<size_t>(k)] / want, 1, 1e-12) << run.command << ", point " << k;
    }
    next += run.points;
  }
  EXPECT_EQ(next, sweep.points);
}

TEST(Sweep, TheCommandsVisitExactlyTheGrid) {
  const Sweep sweeps[] = {
      {5, 1e8, 2921, false},        // the netlist's own
      {5, 1e8, 1000, false},        // no whole number of points per decade fits one run
      {1e3, 1e5, 1001, false},      // exactly 500 to the decade, which would rest on rounding
      {144e6, 148e6, 401, false},   // a narrow band
      {130e6, 160e6, 301, false},   // dense enough that ngspice's tolerance took a point more
      {140e6, 152e6, 121, false},
      {1e6, 1e7, 2921, false},
      {1, 10, 2921, false},
      {1, 1e6, 3, false},           // steps of three decades
      {20, 20000, 7, false},        // half a decade a step
      {1e6, 2e6, 11, true},
      {1e6, 2e6, 2, false},         // two points, log or linear
      {1e6, 2e6, 2, true},
      {1, 1e11, 2, false},          // eleven decades in one step
      {1, 1.0000001, 100000, false},  // steps too fine for points per decade in an int
      {1, 1e12, 100000, false},
      {1, 1e11, 100000, true},
  };
  for (const Sweep& sweep : sweeps) {
    for (double scale : {1.0, 1 + 1e-6}) ExpectTheGrid(sweep, scale);
  }
}

// 1,000 sweeps from a fixed seed, log and linear, 2 to 100,000 points
// anywhere from 1 Hz to 100 GHz.
TEST(Sweep, EveryRandomSweepVisitsExactlyItsGrid) {
  std::mt19937_64 random(20261225);
  std::uniform_real_distribution<double> decade(0, 11), unit(0, 1);
  for (int trial = 0; trial < 1000; ++trial) {
    double a = std::pow(10, decade(random)), b = std::pow(10, decade(random));
    if (a == b) continue;
    if (a > b) std::swap(a, b);
    const int points = static_cast<int>(std::round(std::pow(10, std::log10(2) + unit(random) * (5 - std::log10(2)))));
    ExpectTheGrid({a, b, points, unit(random) < 0.5}, 1);
  }
}

TEST(Sweep, ALogarithmicGridHasOneRatio) {
  const std::vector<double> grid = SweepFrequencies({10, 1e4, 4, false});
  ASSERT_EQ(grid.size(), 4u);
  EXPECT_DOUBLE_EQ(grid[1], 100);
  EXPECT_DOUBLE_EQ(grid[2], 1000);
}

// A sweep of more points than there are doubles in its span cannot have
// them distinct (from 1 to 1 + 4 ulp lie five doubles); one whose step is
// many ulp wide has. Neither kind is ever given to ngspice as a grid of
// points that are one.
TEST(Sweep, OnlyAGridOfDistinctFrequenciesIsMade) {
  const double ulp = std::nextafter(1.0, 2.0) - 1;
  const struct {
    const char* what;
    Sweep sweep;
    bool distinct;
  } cases[] = {
      {"ten points on five doubles, linear", {1, 1 + 4 * ulp, 10, true}, false},
      {"ten points on five doubles, logarithmic", {1, 1 + 4 * ulp, 10, false}, false},
      {"two points four ulp apart", {1, 1 + 4 * ulp, 2, true}, true},
      {"a step of a thousand ulp", {1, 1 + 1e4 * ulp, 11, true}, true},
      {"six decades in a million points", {1, 1e6, 1'000'000, false}, true},
      {"from 0 Hz, logarithmic", {0, 1e6, 10, false}, false},
      {"to infinity", {1, std::numeric_limits<double>::infinity(), 10, false}, false},
      {"no points", {1, 2, 0, false}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SweepIsDistinct(c.sweep), c.distinct) << c.what;
    if (!c.distinct) {
      EXPECT_THROW(SweepFrequencies(c.sweep), std::logic_error) << c.what;
      EXPECT_THROW(AcCommands(c.sweep), std::logic_error) << c.what;
    }
  }
}

}  // namespace
}  // namespace ladder::sim
