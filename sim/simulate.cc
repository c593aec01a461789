#include "sim/simulate.h"

#include <cmath>
#include <cstdio>

#include "sim/ngspice.h"

namespace ladder::sim {
namespace {

// The newest AC plot (ac1, ac2, ...): ".op" may have run after ".ac", so the
// current plot is not necessarily the sweep.
std::string NewestAcPlot(NgSpice& spice) {
  std::string newest;
  int newestNumber = 0;
  for (const std::string& plot : spice.Plots()) {
    if (plot.size() < 3 || plot.rfind("ac", 0) != 0) continue;
    if (plot.find_first_not_of("0123456789", 2) != std::string::npos) continue;
    const int number = std::stoi(plot.substr(2));
    if (number > newestNumber) {
      newestNumber = number;
      newest = plot;
    }
  }
  if (newest.empty()) throw SimulationError("ngspice made no AC analysis of the netlist");
  return newest;
}

Curve ReadCurve(NgSpice& spice, const NetlistInfo& netlist) {
  const std::string plot = NewestAcPlot(spice);
  const auto frequency = spice.Vector(plot, "frequency");
  const auto v1 = spice.Vector(plot, "v(1)");
  const auto vout = spice.Vector(plot, "v(" + netlist.outputNode + ")");
  if (v1.size() != frequency.size() || vout.size() != frequency.size()) {
    throw SimulationError("ngspice's vectors of plot " + plot + " differ in length");
  }
  Curve curve;
  for (size_t i = 0; i < frequency.size(); ++i) {
    curve.hz.push_back(frequency[i].real());
    curve.db.push_back(AttenuationDb(v1[i], vout[i]));
  }
  return curve;
}

}  // namespace

Curve SimulateNetlist(const NetlistInfo& netlist) {
  NgSpice& spice = NgSpice::Instance();
  spice.LoadCircuit(netlist.lines);
  spice.Command("run");
  return ReadCurve(spice, netlist);
}

double SimulateAt(const NetlistInfo& netlist, const std::string& hz) {
  NgSpice& spice = NgSpice::Instance();
  spice.Command("ac lin 1 " + hz + " " + hz);
  const Curve point = ReadCurve(spice, netlist);
  spice.Command("destroy " + spice.CurrentPlot());  // one point each: keep no pile of plots
  if (point.db.size() != 1) throw SimulationError("ngspice's single-point run gave " + std::to_string(point.db.size()) + " points");
  return point.db.front();
}

std::vector<double> RefinedCrossings(const NetlistInfo& netlist, const Curve& curve, double level) {
  std::vector<double> crossings;
  for (size_t i = 0; i + 1 < curve.db.size(); ++i) {
    if ((curve.db[i] < level) == (curve.db[i + 1] < level)) continue;
    double low = std::log10(curve.hz[i]), high = std::log10(curve.hz[i + 1]);
    const bool risingAtLow = curve.db[i] < level;
    while (high - low > 1e-12) {
      const double middle = (low + high) / 2;
      char hz[40];
      std::snprintf(hz, sizeof hz, "%.17g", std::pow(10.0, middle));
      const bool belowAtMiddle = SimulateAt(netlist, hz) < level;
      (belowAtMiddle == risingAtLow ? low : high) = middle;
    }
    crossings.push_back(std::pow(10.0, (low + high) / 2));
  }
  return crossings;
}

}  // namespace ladder::sim
