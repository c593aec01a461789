#include "sim/sweep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace ladder::sim {
namespace {

// The points of one "ac" command as ngspice 39 makes them (seen in its
// output): "lin N a b" N even steps; "dec p a b" floor(log10(b/a)·p)
// steps of one ratio from a to b exactly.
std::vector<double> NgspicePoints(const std::string& command) {
  std::istringstream words(command);
  std::string ac, kind;
  double count, from, to;
  words >> ac >> kind >> count >> from >> to;
  std::vector<double> points;
  if (kind == "lin") {
    for (int k = 0; k < count; ++k) points.push_back(count == 1 ? from : from + k * (to - from) / (count - 1));
    return points;
  }
  const int steps = static_cast<int>(std::floor(std::log10(to / from) * count));
  for (int k = 0; k <= steps; ++k) points.push_back(from * std::pow(to / from, static_cast<double>(k) / steps));
  return points;
}

TEST(Sweep, TheCommandsVisitExactlyTheGrid) {
  const Sweep sweeps[] = {
      {5, 1e8, 2921, false},       // the netlist's own: one run
      {5, 1e8, 1000, false},       // no whole number of points per decade fits: segments
      {1e3, 1e5, 1001, false},     // exactly 500 to the decade, which would rest on rounding
      {144e6, 148e6, 401, false},  // a narrow band
      {1, 1e6, 3, false},          // steps of three decades
      {20, 20000, 7, false},       // half a decade a step
      {1e6, 2e6, 11, true},
      {1, 1e12, 100000, false},
  };
  for (const Sweep& sweep : sweeps) {
    const std::vector<double> grid = SweepFrequencies(sweep);
    ASSERT_EQ(grid.size(), static_cast<size_t>(sweep.points));
    EXPECT_EQ(grid.front(), sweep.from);
    EXPECT_EQ(grid.back(), sweep.to);
    for (double scale : {1.0, 1 + 1e-6}) {
      std::vector<double> visited;
      for (const AcRun& run : AcCommands(sweep, scale)) {
        const std::vector<double> points = NgspicePoints(run.command);
        ASSERT_EQ(points.size(), static_cast<size_t>(run.points)) << run.command;
        visited.insert(visited.end(), points.begin() + (visited.empty() ? 0 : 1), points.end());
      }
      ASSERT_EQ(visited.size(), grid.size()) << sweep.from << " " << sweep.to << " " << sweep.points;
      for (size_t i = 0; i < grid.size(); ++i) ASSERT_NEAR(visited[i] / (grid[i] * scale), 1, 1e-12) << i;
    }
  }
}

TEST(Sweep, ALogarithmicGridHasOneRatio) {
  const std::vector<double> grid = SweepFrequencies({10, 1e4, 4, false});
  ASSERT_EQ(grid.size(), 4u);
  EXPECT_DOUBLE_EQ(grid[1], 100);
  EXPECT_DOUBLE_EQ(grid[2], 1000);
}

}  // namespace
}  // namespace ladder::sim
